/*
 * Builds the tag capture sheet's count line, path text, button label and apply check from plain
 * inputs.
 */
#include "TagCaptureSheetText.h"

#include "Core/AppPaths.h"

#include <QDir>
#include <QUrl>

QString TagCaptureSheetText::countLine(int capturedCount)
{
    // 1 gives "1 turn captured so far"; 0 or 2 gives "turns".
    return QString::number(capturedCount) + QStringLiteral(" turn") +
           (capturedCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" captured so far");
}

QString TagCaptureSheetText::displayPath(const QVariant &lastCaptureURL)
{
    // Uses the app's home folder; the two-argument form takes any home.
    return displayPath(lastCaptureURL, AppPaths::home());
}

QString TagCaptureSheetText::displayPath(const QVariant &lastCaptureURL, const QString &home)
{
    const QUrl url = lastCaptureURL.toUrl();
    // A null variant or a non-file URL gives an empty text.
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    // cleanPath drops a trailing "/", so a home of "/home/ann/" still matches.
    const QString homePath = QDir::cleanPath(home);
    // Only the home folder itself becomes "~": "/home/ann" in "/home/anna/…"
    // is another user's folder.
    if (homePath.isEmpty() || homePath == QStringLiteral("/"))
        return path;
    if (path == homePath)
        return QStringLiteral("~");
    // "/home/ann/x.jsonl" becomes "~/x.jsonl".
    if (path.startsWith(homePath + u'/'))
        return u'~' + path.mid(homePath.size());
    return path;
}

QString TagCaptureSheetText::mainButtonLabel(const QStringList &currentTags)
{
    return currentTags.isEmpty() ? QStringLiteral("Start capturing") : QStringLiteral("Update tags");
}

bool TagCaptureSheetText::mayApply(const QString &draft)
{
    return !draft.trimmed().isEmpty();
}
