#pragma once

#include <QString>
#include <QUrl>

// The studio's resource bundle: the folder with "Souls", "Cast", "Brain",
// "Components", "DesignSystem" and the catalog and seed files, copied beside
// the program by the build. RODOZIZUVEZIR_RESOURCES names another folder.
namespace ResourceBundle {

inline constexpr char locationVariable[] = "RODOZIZUVEZIR_RESOURCES";

// The bundle folder; empty when none is found.
QString root();
// The path of a file or folder inside the bundle, e.g. path("Souls/designer.md").
QString path(const QString &relative);
QUrl url(const QString &relative);
bool exists(const QString &relative);

// Points the bundle at another folder; an empty path goes back to the search.
void setRoot(const QString &folder);

} // namespace ResourceBundle
