#include "ImageRequests.h"

#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/Network.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace ImageRequests {
namespace {

// The daemon's body is the PNG itself; anything this short is an error page.
constexpr qsizetype imageRequestsLeastBody = 2000;
constexpr qsizetype imageRequestsShortestPrompt = 3;

template <std::size_t N>
bool imageRequestsHasAny(const QString &lowerText, const std::array<QStringView, N> &table)
{
    return std::any_of(table.cbegin(), table.cend(),
                       [&](QStringView entry) { return lowerText.contains(entry); });
}

// Where the request wording in front of the subject ends. Every prefix is
// ASCII, and only characters that lower-case to one ASCII character can match
// one, so an offset into the lower-cased text is the same offset into the
// text as typed.
qsizetype imageRequestsFillerEnd(QStringView lowerText)
{
    qsizetype start = 0;
    for (bool dropped = true; dropped;) {
        const QStringView rest = lowerText.mid(start);
        const auto prefix = std::find_if(fillerPrefixes.cbegin(), fillerPrefixes.cend(),
                                         [&](QStringView entry) { return rest.startsWith(entry); });
        dropped = prefix != fillerPrefixes.cend();
        if (dropped)
            start += prefix->size();
    }
    return start;
}

// `.` under (*ANY) stops at every kind of line break, so a prompt lies on one
// line; the lazy group ends at the first "]]".
const QRegularExpression &imageDirectivePattern()
{
    static const QRegularExpression pattern(QStringLiteral("(*ANY)\\[\\[image:\\s*(.+?)\\]\\]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The file appears whole or not at all, so a crash or a full disk never
// leaves a cut picture behind under a picture's name. The user's download
// keeps the ordinary file mode.
std::optional<QString> saveGeneratedImage(const QByteArray &png)
{
    const QString folder = AppPaths::generatedImagesDir();
    // A folder that cannot be made shows as the failed write below.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/gen-")
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
    if (!Json::writeBytesAtomically(path, png, nullptr, false))
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> detectImageIntent(const QString &text)
{
    const QString lowerText = text.toLower();
    const bool asks = imageRequestsHasAny(lowerText, drawingPhrases)
                      || (imageRequestsHasAny(lowerText, nouns) && imageRequestsHasAny(lowerText, verbs));
    if (!asks)
        return std::nullopt;
    const QString typed = text.trimmed();
    const QString subject = typed.mid(imageRequestsFillerEnd(typed.toLower())).trimmed();
    return Graphemes::count(subject) >= imageRequestsShortestPrompt ? subject : typed;
}

ImageGenService::Directive extractImageDirective(const QString &text)
{
    const QRegularExpressionMatch match = imageDirectivePattern().match(text);
    if (!match.hasMatch())
        return {text, std::nullopt};
    QString prompt = match.captured(0);
    prompt.remove(QStringLiteral("[[image:")).remove(QStringLiteral("]]"));
    prompt = prompt.trimmed();
    const QString remaining = QString(text).remove(match.capturedStart(), match.capturedLength()).trimmed();
    if (prompt.isEmpty())
        return {remaining, std::nullopt};
    return {remaining, prompt};
}

QCoro::Task<std::optional<QString>> generate(QString prompt, std::chrono::milliseconds timeout)
{
    const QString trimmed = prompt.trimmed();
    if (Graphemes::count(trimmed) < imageRequestsShortestPrompt)
        co_return std::nullopt;
    const QUrl url = Endpoints::url(Endpoints::imageDaemon).resolved(QUrl(QStringLiteral("/image")));
    const QJsonObject body{{QStringLiteral("prompt"), trimmed}, {QStringLiteral("ar"), QStringLiteral("1:1")}};
    auto exchange = Net::postJson(Net::sharedManager(), url, body, {.deadline = timeout});
    const Net::Response response = co_await exchange;
    if (!response.finished() || response.status != 200 || response.body.size() <= imageRequestsLeastBody)
        co_return std::nullopt;
    co_return saveGeneratedImage(response.body);
}

void install()
{
    ImageGenService::setDirectiveFunction(&extractImageDirective);
    ImageGenService::setIntentFunction(&detectImageIntent);
    ImageGenService::setGenerateFunction([](QString prompt) { return generate(std::move(prompt)); });
}

} // namespace ImageRequests
