#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// The message list's texts and file actions for QML, as the singleton
// `ChatViewText`; the rules themselves are in ChatBubbleText.
class ChatViewText : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // "Iterated n× · …", or empty for no badge or a single pass.
    Q_INVOKABLE static QString qualityLine(const QVariant &qualityLoop);
    Q_INVOKABLE static QString pillText(int artifactCount);
    Q_INVOKABLE static bool showsFeedbackRow(const QString &author, bool isError);
    Q_INVOKABLE static QString bubbleText(const QString &author, const QString &body, const QString &prose);
    Q_INVOKABLE static bool showsArtifactRow(const QString &author, bool isError, int artifactCount);
    Q_INVOKABLE static bool showsAsImage(const QString &skillName, const QString &filePath);
    // The user's own Revise, told in a few words ("Revise: 1 comment, 0
    // edits") with its prompt folded away; empty for any other message.
    Q_INVOKABLE static QString revisionSummary(const QString &author, const QString &body);
    // What a bubble shows of its text (see bubbleText): all of it, or the
    // beginning of a text too long to lay out at once.
    Q_INVOKABLE static QString shownProse(const QString &prose);
    // Empty when the bubble shows the whole text.
    Q_INVOKABLE static QString longProseNote(const QString &prose);
    // Characters as the user perceives them.
    Q_INVOKABLE static int graphemeCount(const QString &text);
    // The address of a picture on this machine, with every character of the
    // path ("#", "%", "?") kept as part of the file name; empty for a path
    // that is not absolute.
    Q_INVOKABLE static QUrl imageSource(const QString &filePath);
    Q_INVOKABLE static void openArtifact(const QString &filePath);
    Q_INVOKABLE static void revealArtifact(const QString &filePath);
};
