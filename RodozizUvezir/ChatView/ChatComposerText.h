#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The text form of a composed chat message: the typed text, then each
// attached file either inlined as a fenced block or described in one line.
namespace ChatComposerText {

// Files larger than this are described, never inlined.
inline constexpr qint64 inlineLimit = 200000;

// The 32 extensions (lower case) whose files are inlined as text.
const QStringList &textTypes();
bool isTextType(const QString &lowerCaseExtension);

// The chip symbol of an attached file, by its extension in any case.
QString attachmentIconName(const QUrl &url);

// One attachment's text form. Only a regular file (after following links)
// of at most `inlineLimit` bytes that decodes as UTF-8 is read and inlined;
// anything else, also a vanished file, a pipe or a device, is described at
// once with the size its attributes give (0 when unknown).
QString renderAttachmentForPrompt(const QUrl &url);

// The composer text, "\n\n---\n\n" and the attachments joined by "\n\n";
// the attachments alone when the composer holds zero characters; the text
// unchanged without attachments.
QString assembleMessage(const QString &composer, const QList<QUrl> &attachments);

// Something other than blanks and line breaks.
bool hasSendableText(const QString &composer);

} // namespace ChatComposerText
