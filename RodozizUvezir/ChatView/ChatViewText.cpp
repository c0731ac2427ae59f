/*
 * Static helpers for QML chat bubbles. Most forward to ChatBubbleText, ComposerPreview,
 * RevisionPrompt, Graphemes or ArtifactFileActions, and the rest turn optional or variant results
 * into plain values, where an empty string or URL means there is nothing to show.
 */
#include "ChatViewText.h"

#include "Chat/ChatRecords.h"
#include "DesignProjects/RevisionPrompt.h"

#include "ChatBubbleText.h"
#include "ComposerPreview.h"

#include "Platform/ArtifactFileActions.h"
#include "Platform/Graphemes.h"

#include <QVariantMap>

QString ChatViewText::qualityLine(const QVariant &qualityLoop)
{
    const QVariantMap badge = qualityLoop.toMap();
    // A badge that is not a map, or an empty one, gives no line; missing keys read as zero or
    // empty, and a nullopt from ChatBubbleText becomes an empty string.
    if (badge.isEmpty())
        return {};
    return ChatBubbleText::qualityLine(badge.value(QStringLiteral("iterations")).toInt(),
                                       badge.value(QStringLiteral("stoppedReason")).toString(),
                                       badge.value(QStringLiteral("elapsedSeconds")).toDouble())
        .value_or(QString());
}

QString ChatViewText::pillText(int artifactCount)
{
    return ChatBubbleText::pillText(artifactCount);
}

bool ChatViewText::showsFeedbackRow(const QString &author, bool isError)
{
    return ChatBubbleText::showsFeedbackRow(author, isError);
}

QString ChatViewText::bubbleText(const QString &author, const QString &body, const QString &prose)
{
    return ChatBubbleText::bubbleText(author, body, prose);
}

bool ChatViewText::showsArtifactRow(const QString &author, bool isError, int artifactCount)
{
    return ChatBubbleText::showsArtifactRow(author, isError, artifactCount);
}

bool ChatViewText::showsAsImage(const QString &skillName, const QString &filePath)
{
    return ChatBubbleText::showsAsImage(skillName, filePath);
}

QString ChatViewText::revisionSummary(const QString &author, const QString &body)
{
    // Only the user's own messages get a revision summary.
    if (author != ChatAuthors::user)
        return {};
    return RevisionPrompt::summary(body).value_or(QString());
}

QString ChatViewText::shownProse(const QString &prose)
{
    // Prose too long for the editor is shown as its preview; the note below then reports the full
    // length and the preview length in UTF-16 units.
    return ComposerPreview::fitsEditor(prose) ? prose : ComposerPreview::preview(prose);
}

QString ChatViewText::longProseNote(const QString &prose)
{
    if (ComposerPreview::fitsEditor(prose))
        return {};
    return ComposerPreview::messageNote(prose.size(), ComposerPreview::preview(prose).size());
}

int ChatViewText::graphemeCount(const QString &text)
{
    // The count is narrowed to int for QML.
    return int(Graphemes::count(text));
}

QUrl ChatViewText::imageSource(const QString &filePath)
{
    // Only paths starting with '/' give a file URL; anything else yields an empty URL.
    if (!filePath.startsWith(QLatin1Char('/')))
        return {};
    return QUrl::fromLocalFile(filePath);
}

void ChatViewText::openArtifact(const QString &filePath)
{
    ArtifactFileActions::open(filePath);
}

void ChatViewText::revealArtifact(const QString &filePath)
{
    ArtifactFileActions::reveal(filePath);
}
