#include "UnreadableFile.h"

#include "FileModes.h"

#include <QFile>
#include <QFileInfo>

namespace UnreadableFile {

QString asideName(const QString &path, const QDateTime &now, const QString &word)
{
    const QString stem = path + QLatin1Char('.') + word + QLatin1Char('-')
                         + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString candidate = stem;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n);
    return candidate;
}

std::optional<QString> keepAside(const QString &path, QString *error, const QDateTime &now, const QString &word)
{
    const QString aside = asideName(path, now, word);
    QFile file(path);
    if (!file.rename(aside)) {
        if (error)
            *error = QStringLiteral("cannot keep %1 as %2: %3").arg(path, aside, file.errorString());
        return std::nullopt;
    }
    FileModes::tightenFile(aside);
    return aside;
}

} // namespace UnreadableFile
