/*
 * Turns the composer text and the attached file URLs into the single message string the engine
 * receives, and picks each attachment's chip symbol. assembleMessage renders each URL through
 * renderAttachmentForPrompt. That function inlines a small UTF-8 text file in a fenced block
 * headed by its name, and describes anything else by name, size and path. The text-type list
 * decides which files are tried as text. The icon table is separate, so an extension such as
 * "toml" is inlined but shows the generic "doc" symbol.
 */
#include "ChatComposerText.h"

#include "Platform/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sys/stat.h>

#include <optional>

namespace ChatComposerText {

namespace {

// The opening of each attachment header: a paperclip and the start of a bold file name, whose
// closing "**" is added where the header is built.
const QString paperclip = QStringLiteral("📎 **");
const QString fence = QStringLiteral("```");

QString lowerExtension(const QString &fileName)
{
    return QFileInfo(fileName).suffix().toLower();
}

// The file's text when it is a regular file small enough to inline and valid
// UTF-8. Links are resolved first and the type is checked before opening, so
// a pipe, a device or a huge file is never read.
std::optional<QString> readInlineText(const QString &path)
{
    // canonicalFilePath is empty for a file that does not exist, which ends the attempt before
    // stat is called.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return std::nullopt;
    struct stat status{};
    // stat runs on the resolved path, so the type and size are those of the link's target. A
    // non-regular file, or one over inlineLimit bytes, is never opened.
    if (::stat(QFile::encodeName(resolved).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > inlineLimit)
        return std::nullopt;
    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed tells a file that grew since the check.
    const QByteArray bytes = file.read(inlineLimit + 1);
    if (bytes.size() > inlineLimit)
        return std::nullopt;
    // The result of Utf8::decoded is passed on as it is, so it alone settles whether the text is
    // inlined or the file is described.
    return Utf8::decoded(bytes);
}

QString describedForm(const QFileInfo &info)
{
    // A missing file, or a negative size, is shown as size 0, so a vanished attachment is still
    // described rather than dropped.
    const qint64 size = info.exists() ? qMax<qint64>(0, info.size()) : 0;
    const QString formatted = QLocale().formattedDataSize(size, 1, QLocale::DataSizeSIFormat);
    return paperclip + info.fileName() + QStringLiteral("** (") + formatted + QStringLiteral(" · binary, path: ")
           + info.absoluteFilePath() + QLatin1Char(')');
}

} // namespace

const QStringList &textTypes()
{
    // A function-local static: it is built once on the first call, and every caller shares it by
    // reference.
    static const QStringList types{
        QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("json"), QStringLiteral("yaml"),
        QStringLiteral("yml"),  QStringLiteral("swift"), QStringLiteral("py"),  QStringLiteral("js"),
        QStringLiteral("ts"),   QStringLiteral("jsx"),  QStringLiteral("tsx"),  QStringLiteral("go"),
        QStringLiteral("rs"),   QStringLiteral("c"),    QStringLiteral("h"),    QStringLiteral("cpp"),
        QStringLiteral("hpp"),  QStringLiteral("java"), QStringLiteral("kt"),   QStringLiteral("rb"),
        QStringLiteral("php"),  QStringLiteral("html"), QStringLiteral("css"),  QStringLiteral("sh"),
        QStringLiteral("bash"), QStringLiteral("zsh"),  QStringLiteral("sql"),  QStringLiteral("xml"),
        QStringLiteral("toml"), QStringLiteral("ini"),  QStringLiteral("cfg"),  QStringLiteral("log")};
    return types;
}

bool isTextType(const QString &lowerCaseExtension)
{
    // A file with no suffix is never treated as text.
    return !lowerCaseExtension.isEmpty() && textTypes().contains(lowerCaseExtension);
}

QString attachmentIconName(const QUrl &url)
{
    // Rows are searched in order, and the first row listing the extension wins. Entries are lower
    // case to match lowerExtension.
    static const QList<QPair<QStringList, QString>> table{
        {{"png", "jpg", "jpeg", "gif", "webp", "heic"}, QStringLiteral("photo")},
        {{"pdf"}, QStringLiteral("doc.richtext")},
        {{"swift", "py", "js", "ts", "go", "rs", "c", "h", "cpp", "java", "kt"},
         QStringLiteral("chevron.left.forwardslash.chevron.right")},
        {{"md", "txt", "json", "yaml", "yml"}, QStringLiteral("doc.text")},
        {{"mp3", "wav", "m4a", "aac"}, QStringLiteral("waveform")},
        {{"mp4", "mov", "m4v"}, QStringLiteral("play.rectangle")},
        {{"xlsx", "xls", "csv"}, QStringLiteral("tablecells")},
        {{"docx", "doc"}, QStringLiteral("doc")},
        {{"pptx", "ppt"}, QStringLiteral("rectangle.on.rectangle")},
    };
    // fileName() is the URL's last path segment, so ".../Photo.HEIC" gives "heic" and the photo
    // symbol. An unlisted extension, or none, falls through to "doc".
    const QString extension = lowerExtension(url.fileName());
    if (!extension.isEmpty()) {
        for (const auto &[extensions, symbol] : table) {
            if (extensions.contains(extension))
                return symbol;
        }
    }
    return QStringLiteral("doc");
}

QString renderAttachmentForPrompt(const QUrl &url)
{
    // A URL that is not a local file gives an empty path, so it fails the text check and is
    // described with size 0.
    const QFileInfo info(url.toLocalFile());
    const QString extension = lowerExtension(info.fileName());
    if (isTextType(extension)) {
        if (const std::optional<QString> text = readInlineText(info.absoluteFilePath())) {
            // The extension doubles as the fence's language tag. For example, notes.md holding
            // "hi" becomes the bold name line, then ```md, "hi", and a closing ```.
            return paperclip + info.fileName() + QStringLiteral("**\n") + fence + extension + QLatin1Char('\n')
                   + *text + QLatin1Char('\n') + fence;
        }
    }
    return describedForm(info);
}

QString assembleMessage(const QString &composer, const QList<QUrl> &attachments)
{
    if (attachments.isEmpty())
        return composer;
    QStringList forms;
    forms.reserve(attachments.size());
    for (const QUrl &url : attachments)
        forms << renderAttachmentForPrompt(url);
    const QString joined = forms.join(QStringLiteral("\n\n"));
    // Only an empty composer drops the separator. A composer of only spaces still gets
    // "\n\n---\n\n" before the attachments.
    return composer.isEmpty() ? joined : composer + QStringLiteral("\n\n---\n\n") + joined;
}

bool hasSendableText(const QString &composer)
{
    // Attachments play no part here; the pane adds them in its own send test.
    return !composer.trimmed().isEmpty();
}

} // namespace ChatComposerText
