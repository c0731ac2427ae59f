/*
 * Loads the chat engine's fixed prompt texts from one JSON object, where each key holds a string
 * or an array of lines, and compiles the coding-word pattern. Missing texts read as empty, and
 * only the first problem is kept in error. bundled loads the resource copy once, logs any error,
 * and hands every caller the same instance.
 */
#include "ChatPromptTexts.h"

#include "Platform/Diagnostics.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"

#include <QJsonArray>

namespace {

// A text, or a list of lines joined with line breaks.
QString textAt(const QJsonObject &object, const QString &key, QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    if (value.isArray()) {
        QStringList lines;
        // An array element that is not a string becomes an empty line.
        for (const QJsonValue &line : value.toArray())
            lines << line.toString();
        return lines.join(QLatin1Char('\n'));
    }
    // Only the first missing key is reported; a later miss leaves the message as it is.
    if (error->isEmpty())
        *error = ChatPromptTexts::file + QStringLiteral(": no text \"") + key + QLatin1Char('"');
    return {};
}

} // namespace

ChatPromptTexts ChatPromptTexts::load(const QString &path)
{
    ChatPromptTexts texts;
    // When the file cannot be read as an object, the reader's message stays in error and every
    // text stays empty.
    const std::optional<QJsonObject> object = Json::readObjectFile(path, &texts.error);
    if (!object)
        return texts;
    QString *error = &texts.error;
    texts.designModeLine = textAt(*object, QStringLiteral("designModeLine"), error);
    texts.planModeLine = textAt(*object, QStringLiteral("planModeLine"), error);
    texts.conversationModeLine = textAt(*object, QStringLiteral("conversationModeLine"), error);
    texts.terseLine = textAt(*object, QStringLiteral("terseLine"), error);
    texts.languageText = textAt(*object, QStringLiteral("languageText"), error);
    texts.deliverableText = textAt(*object, QStringLiteral("deliverableText"), error);
    texts.artifactsText = textAt(*object, QStringLiteral("artifactsText"), error);
    texts.designDemandText = textAt(*object, QStringLiteral("designDemandText"), error);
    texts.voiceText = textAt(*object, QStringLiteral("voiceText"), error);
    texts.noSoulIntro = textAt(*object, QStringLiteral("noSoulIntro"), error);
    texts.noSoulUIRule = textAt(*object, QStringLiteral("noSoulUIRule"), error);
    // Case-insensitive, with Unicode properties, so classes such as \w and \b match letters beyond
    // ASCII.
    texts.codingWords = QRegularExpression(textAt(*object, QStringLiteral("codingWordPattern"), error),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::UseUnicodePropertiesOption);
    // A pattern that fails to compile is reported, with the file name in front, only when no
    // earlier problem took the message.
    if (!texts.codingWords.isValid() && error->isEmpty())
        *error = file + QStringLiteral(": ") + texts.codingWords.errorString();
    return texts;
}

const ChatPromptTexts &ChatPromptTexts::bundled()
{
    // A function-local static is initialised once, and thread-safely, so the file is read and any
    // error logged only on the first call.
    static const ChatPromptTexts texts = [] {
        ChatPromptTexts loaded = load(ResourceBundle::path(file));
        if (!loaded.error.isEmpty())
            Diagnostics::log(QStringLiteral("Chat"), loaded.error);
        return loaded;
    }();
    return texts;
}
