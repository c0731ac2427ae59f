#pragma once

#include <QString>
#include <QStringList>

namespace TextMatch {

// Whether `text` holds any of `phrases`, exactly as written (callers lower-case
// or pad the text first when their phrases need it).
bool containsAny(const QString &text, const QStringList &phrases);

} // namespace TextMatch
