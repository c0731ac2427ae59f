#pragma once

#include <QString>
#include <QUrl>

// Where a brain page lives in the resource bundle: "Brain/<name>.html", then
// "<name>.html" at the top level; the first file that exists wins.
namespace BrainPageLocator {

enum class Candidates { BrainFolderAndTopLevel, BrainFolderOnly };

// The page's file path, or empty when none exists.
QString find(const QString &name, Candidates candidates = Candidates::BrainFolderAndTopLevel);
QUrl url(const QString &name, Candidates candidates = Candidates::BrainFolderAndTopLevel);

} // namespace BrainPageLocator
