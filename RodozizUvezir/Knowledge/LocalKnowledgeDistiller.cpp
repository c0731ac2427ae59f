/*
 * Turns each selected area below a root folder into a short description. walkAndDistill gets the
 * areas and their digests from LocalKnowledgeWalk and looks up a model once. For each area it
 * takes either distill's model summary or the metadata sentence. Every request goes through fetch,
 * which blocks until the request ends, with the tags time-out for the model list and the chat
 * time-out for summaries. The static helpers build the prompt and the JSON request, parse the
 * model list and the reply, and choose the model.
 */
#include "LocalKnowledgeDistiller.h"

#include "Core/LocalOnly.h"
#include "Platform/Graphemes.h"
#include "Platform/HostNames.h"
#include "Platform/Json.h"
#include "Platform/Network.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QCoro/QCoroTask>

namespace {

// No answer of the server this size is a summary; a bigger one is cut off.
constexpr qint64 maxReplyBytes = 4 * 1024 * 1024;
// The limit on the content samples, cut through Graphemes::left in prompt.
constexpr int maxExcerptCharacters = 5000;

// The fixed instruction; prompt appends the area's path, file counts and samples after it.
const QString promptHead = QStringLiteral(
    "You are building a private profile of one user from their own files, to help a local AI assistant "
    "understand them. Summarize what this folder is, in 2-3 sentences: its purpose, what the user does here, "
    "and what it says about their work or interests. Be concrete. Do not quote secrets or credentials.");

} // namespace

// Each distiller owns a network manager made by Net::makeManager, used only by fetch.
LocalKnowledgeDistiller::LocalKnowledgeDistiller(Settings settings)
    : m_settings(std::move(settings)), m_network(Net::makeManager())
{
}

LocalKnowledgeDistiller::~LocalKnowledgeDistiller() = default;

QList<LocalKnowledgeDistiller::FolderResult>
LocalKnowledgeDistiller::walkAndDistill(const QString &rootPath, int maxFolders, const QString &home)
{
    // The model is looked up once, before any area. Nothing here means no chat request is sent and
    // every area gets the metadata line.
    const std::optional<QString> model = firstLocalOllamaModel();
    QList<FolderResult> results;
    for (const QString &area : LocalKnowledgeWalk::selectAreas(rootPath, maxFolders)) {
        // Results are counted, not areas tried, so an area whose digest fails does not use up the
        // limit.
        if (results.size() >= maxFolders)
            break;
        const std::optional<LocalKnowledgeWalk::AreaDigest> digest = LocalKnowledgeWalk::digest(area, home);
        if (!digest)
            continue;
        // summarized is true only when the model's text was kept.
        const std::optional<QString> summary = distill(*digest, model);
        results.append({digest->rel, digest->slug,
                        summary.value_or(fallbackSummary(digest->rel, digest->fileCount, digest->extSummary)),
                        digest->fileCount, digest->extSummary, summary.has_value()});
    }
    return results;
}

std::optional<QString> LocalKnowledgeDistiller::firstLocalOllamaModel()
{
    // A server configured elsewhere than this machine gets no folder's text.
    if (!HostNames::isLoopback(m_settings.ollama))
        return std::nullopt;
    // A null body makes fetch send a GET. A failed request gives no model at all.
    const std::optional<QByteArray> body = fetch(QStringLiteral("/api/tags"), nullptr, m_settings.tagsTimeout);
    return body ? chooseModel(modelNames(*body)) : std::nullopt;
}

std::optional<QString> LocalKnowledgeDistiller::distill(const LocalKnowledgeWalk::AreaDigest &area,
                                                        const std::optional<QString> &ollamaModel)
{
    if (!ollamaModel)
        return std::nullopt;
    // The request body is serialised as compact JSON.
    const QByteArray body = QJsonDocument(chatBody(*ollamaModel, prompt(area))).toJson(QJsonDocument::Compact);
    const std::optional<QByteArray> reply = fetch(QStringLiteral("/api/chat"), &body, m_settings.chatTimeout);
    // No reply, or a reply without usable content, gives nothing.
    const std::optional<QString> content = reply ? replyContent(*reply) : std::nullopt;
    // The summary goes to a page and the capture log: one that repeats
    // something secret-looking is not kept.
    if (!content || LocalKnowledgeWalk::holdsSecret(*content))
        return std::nullopt;
    return content;
}

std::optional<QString> LocalKnowledgeDistiller::chooseModel(const QStringList &names)
{
    // Preferred fragments match as substrings, and the outer loop runs over the server's order. If
    // the server lists A then B and both match, A is chosen even when B's fragment is earlier in
    // this list.
    static const QStringList preferred{QStringLiteral("qwen2.5:7b"), QStringLiteral("llama3.2"),
                                       QStringLiteral("gemma")};
    QStringList local;
    for (const QString &name : names) {
        // Cloud-relay names are removed before either pass.
        if (!LocalOnly::isCloudRelayName(name))
            local.append(name);
    }
    for (const QString &name : std::as_const(local)) {
        if (std::any_of(preferred.begin(), preferred.end(),
                        [&name](const QString &fragment) { return name.contains(fragment); }))
            return name;
    }
    // The fallback is the first local name without "embed". A server that lists only embedding
    // models gives nothing.
    for (const QString &name : std::as_const(local)) {
        if (!name.contains(QLatin1String("embed")))
            return name;
    }
    return std::nullopt;
}

QStringList LocalKnowledgeDistiller::modelNames(const QByteArray &tagsBody)
{
    QStringList names;
    // A body that is not a JSON object gives an empty list, and chooseModel then gives nothing.
    const std::optional<QJsonObject> object = Json::parseObject(tagsBody);
    if (!object)
        return names;
    // A missing "models" key reads as an empty array, and entries whose "name" is not a string are
    // skipped.
    for (const QJsonValue &model : object->value(QLatin1String("models")).toArray()) {
        const QJsonValue name = model.toObject().value(QLatin1String("name"));
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

QString LocalKnowledgeDistiller::fallbackSummary(const QString &rel, int fileCount, const QString &extSummary)
{
    // Multi-argument arg fills every placeholder in one step, so a "%1" inside rel is not expanded
    // again. rel "src/app" with 12 files gives "Folder src/app: 12 files (...)." with the
    // extension summary inside the parentheses.
    return QStringLiteral("Folder %1: %2 files (%3).").arg(rel, QString::number(fileCount), extSummary);
}

QString LocalKnowledgeDistiller::prompt(const LocalKnowledgeWalk::AreaDigest &area)
{
    const QString samples = area.heads.isEmpty() ? QStringLiteral("(no readable text files)")
                                                 : Graphemes::left(area.heads, maxExcerptCharacters);
    return promptHead + QStringLiteral("\n\nFolder: ") + area.rel + QStringLiteral("\nFiles: ")
           + QString::number(area.fileCount) + QStringLiteral(" (") + area.extSummary
           + QStringLiteral(")\n\nContent samples:\n") + samples;
}

QJsonObject LocalKnowledgeDistiller::chatBody(const QString &model, const QString &prompt)
{
    // With "stream" false the answer arrives as one JSON object, which is what replyContent
    // parses.
    return QJsonObject{
        {QStringLiteral("model"), model},
        {QStringLiteral("stream"), false},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), prompt}}}},
        {QStringLiteral("options"), QJsonObject{{QStringLiteral("temperature"), 0.3}}},
    };
}

std::optional<QString> LocalKnowledgeDistiller::replyContent(const QByteArray &chatBody)
{
    const std::optional<QJsonObject> object = Json::parseObject(chatBody);
    if (!object)
        return std::nullopt;
    // A missing "message" or "content" level reads as undefined, which is not a string.
    const QJsonValue content = object->value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    const QString trimmed = content.toString().trimmed();
    // An answer of only whitespace counts as no answer.
    if (!content.isString() || trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The status code is not examined: whatever body arrives is read. Only a
// transport failure, the deadline or an oversized body gives nothing; a
// redirect is an answer of its own and is never followed.
std::optional<QByteArray> LocalKnowledgeDistiller::fetch(const QString &path, const QByteArray *postBody,
                                                          std::chrono::milliseconds timeout)
{
    const QUrl url = m_settings.ollama.resolved(QUrl(path));
    Net::Options options;
    options.deadline = timeout;
    options.maxBodyBytes = maxReplyBytes;
    // waitFor blocks the calling thread until the request's task finishes, which is why the
    // distiller must not run on the main thread.
    const Net::Response response =
        QCoro::waitFor(postBody ? Net::post(*m_network, url, *postBody, QByteArrayLiteral("application/json"), options)
                                : Net::get(*m_network, url, options));
    if (!response.finished())
        return std::nullopt;
    return response.body;
}
