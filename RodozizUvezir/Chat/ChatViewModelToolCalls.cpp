// Tool calls in a reply: finding them, dispatching them and appending their results.

#include "ChatViewModel.h"

#include "Chat/MeetingService.h"
#include "Core/ComponentCatalog.h"
#include "Core/LocalOnly.h"
#include "Platform/Graphemes.h"
#include "Skills/ToolTexts.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTimer>

#include <algorithm>

// Tool calls that agents write into their replies. Only replies are scanned:
// tool results are posted past appendAndPersist, so a result can never start
// a tool, and what an agent may run is the dispatcher's own per-agent check.

namespace {

const QString &toolAuthor = ChatAuthors::tool;
const QString toolKeyInQuotes = QStringLiteral("\"tool\"");
constexpr qsizetype toolKeyWindow = 80;
// Bounds the code units looked at for the window: 80 characters averaging
// more than four code units each is not text a model writes.
constexpr qsizetype windowCodeUnitBound = toolKeyWindow * 4;
constexpr int webSearchLimit = 4;

QColor toolAccent() { return QColor::fromRgbF(0.5f, 0.5f, 0.55f); }
QColor iteratedDesignAccent() { return QColor::fromRgbF(0.0f, 0.78f, 0.95f); }

// Whether the 80 characters from `start` hold the key, given the first key at
// or after `start` (the earliest-ending one, so the only one to test).
bool windowHoldsToolKey(const QString &text, qsizetype start, qsizetype nextKey)
{
    const qsizetype spanEnd = nextKey + toolKeyInQuotes.size();
    const qsizetype span = spanEnd - start;
    if (span <= toolKeyWindow)
        return true;
    if (span > windowCodeUnitBound)
        return false;
    // Below U+0300 and without a CR, every code unit is a character of its
    // own; only other spans need the costlier count.
    const QStringView view = QStringView(text).mid(start, span);
    const bool plain = std::all_of(view.begin(), view.end(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; });
    return !plain && Graphemes::count(view.toString()) <= toolKeyWindow;
}

// The index of the brace closing the object that opens at `start`; nothing
// when the text ends first. Braces inside strings, escaped quotes included,
// count for nothing.
std::optional<qsizetype> closingBrace(const QString &text, qsizetype start)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (inString) {
            if (character == u'\\')
                ++i;
            else if (character == u'"')
                inString = false;
        } else if (character == u'"') {
            inString = true;
        } else if (character == u'{') {
            ++depth;
        } else if (character == u'}') {
            if (depth == 1)
                return i;
            --depth;
        }
    }
    return std::nullopt;
}

struct ToolCall
{
    QString name;
    QJsonObject args;
};

std::optional<ToolCall> parseToolCall(const QString &objectText)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(objectText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue name = object.value(QStringLiteral("tool"));
    if (!name.isString())
        return std::nullopt;
    return ToolCall{name.toString(), object.value(QStringLiteral("args")).toObject()};
}

QString resultLine(const ToolDispatcher::ToolResult &result, const QString &toolName)
{
    return (result.success ? QStringLiteral("🔧 ") : QStringLiteral("⚠️ ")) + toolName + QStringLiteral(": ")
           + result.text;
}

QString webSearchQuery(const QJsonObject &args)
{
    for (const QString &key : {QStringLiteral("query"), QStringLiteral("q")}) {
        if (const QJsonValue value = args.value(key); value.isString())
            return value.toString();
    }
    return {};
}

bool isBlankOfSpacesAndTabs(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// A URL cannot hold a line break or tab (URL parsers drop them); dropping
// them here keeps a page from writing extra lines into the agent's context.
QString urlOnOneLine(QString url)
{
    url.remove(u'\r');
    url.remove(u'\n');
    url.remove(u'\t');
    return url;
}

QString webSearchHeading(const QString &query) { return QStringLiteral("🔎 web_search '") + query + u'\''; }

QString webSearchSourcesText(const QString &query, const QList<WebSearchService::Result> &results)
{
    QStringList entries;
    for (qsizetype k = 0; k < results.size() && k < webSearchLimit; ++k) {
        const WebSearchService::Result &result = results.at(k);
        entries << QString::number(k + 1) + QStringLiteral(". ")
                       + MeetingService::sanitizeForPromptInjection(result.title) + QStringLiteral(" — ")
                       + urlOnOneLine(result.url) + QStringLiteral("\n   ")
                       + MeetingService::sanitizeForPromptInjection(result.snippet);
    }
    return webSearchHeading(query) + QStringLiteral(" — ") + QString::number(results.size())
           + QStringLiteral(" live sources (ground your answer in these + your training; cite them):\n")
           + entries.join(u'\n');
}

// Holds the engine weakly: a search that outlives it posts nothing.
QCoro::Task<> runWebSearch(QPointer<ChatViewModel> chat, QString query)
{
    QPointer<WebSearchService> service = chat ? chat->webSearch() : nullptr;
    if (!service)
        co_return;
    auto search = service->search(query, webSearchLimit);
    const Dazeror::Expected<QList<WebSearchService::Result>> outcome = co_await search;
    if (!chat)
        co_return;
    if (!outcome) {
        const Dazeror::LaneError &error = outcome.error();
        chat->appendToolResultMessage(error.domain == LocalOnly::domain
                                          ? error.description
                                          : webSearchHeading(query) + QStringLiteral(" failed: ") + error.description);
        co_return;
    }
    if (outcome.value().isEmpty()) {
        chat->appendToolResultMessage(webSearchHeading(query) + QStringLiteral(": no results."));
        co_return;
    }
    const QString text = webSearchSourcesText(query, outcome.value());
    chat->appendToolResultMessage(text);
    if (CaptureService *capture = chat->captureService()) {
        const QString agent = chat->targetAgent();
        capture->record(agent, QStringLiteral("Web research: ") + query, text, false,
                        QStringLiteral("web-research-") + agent, QStringLiteral("none"),
                        QStringLiteral("web-research"), 2.0);
    }
}

} // namespace

QStringList ChatViewModel::extractToolCallObjects(const QString &text)
{
    QStringList objects;
    qsizetype nextKey = text.indexOf(toolKeyInQuotes);
    qsizetype i = 0;
    // Past the last key no brace can open a call. Finding the next key once
    // per key (not per brace) keeps a reply full of braces linear.
    while (i < text.size() && nextKey >= 0) {
        if (nextKey < i) {
            nextKey = text.indexOf(toolKeyInQuotes, i);
            continue;
        }
        if (text.at(i) != u'{' || !windowHoldsToolKey(text, i, nextKey)) {
            ++i;
            continue;
        }
        const std::optional<qsizetype> end = closingBrace(text, i);
        if (!end)
            break; // an unclosed object ends the search
        objects << text.mid(i, *end - i + 1);
        i = *end + 1;
    }
    return objects;
}

void ChatViewModel::dispatchToolCalls(const QString &text)
{
    QStringList lines;
    for (const QString &objectText : extractToolCallObjects(text)) {
        const std::optional<ToolCall> call = parseToolCall(objectText);
        if (!call)
            continue;
        if (call->name == QLatin1String("paletteInsert")) {
            // Any agent, or a call smuggled into a reply, would otherwise change the design.
            if (ToolDispatcher::isAllowed(call->name, m_targetAgent))
                handlePaletteInsertTool(call->args);
            else
                lines << resultLine({call->name, false, ToolTexts::notAvailable(call->name, m_targetAgent), {}},
                                    call->name);
        } else if (call->name == QLatin1String("web_search")) {
            const QString query = webSearchQuery(call->args);
            // Searches start once this reply's own work is done, as their
            // messages must follow the dispatcher's results.
            if (!isBlankOfSpacesAndTabs(query))
                QTimer::singleShot(0, this, [this, query] { runWebSearch(QPointer<ChatViewModel>(this), query); });
        } else if (m_toolDispatcher) {
            if (const auto result = m_toolDispatcher->dispatch(call->name, call->args, m_targetAgent))
                lines << resultLine(*result, call->name);
        }
    }
    if (!lines.isEmpty())
        appendToolResultMessage(lines.join(QStringLiteral("\n\n")));
}

void ChatViewModel::handlePaletteInsertTool(const QJsonObject &args)
{
    const QJsonValue category = args.value(QStringLiteral("category"));
    const QJsonValue name = args.value(QStringLiteral("name"));
    if (!category.isString() || !name.isString())
        return;
    if (const std::optional<QString> html = ComponentCatalog::snippet(category.toString(), name.toString())) {
        insertBlockSnippet(*html, category.toString() + QStringLiteral(" · ") + name.toString());
        return;
    }
    appendAndPersist(makeMessage(QStringLiteral("Design Plane"), ChatColors::orange(),
                                 QStringLiteral("↑ Designer requested paletteInsert(") + category.toString() + u'/'
                                     + name.toString() + QStringLiteral(") but no such block is in the catalogue.")));
}

void ChatViewModel::appendToolResultMessage(const QString &text)
{
    const Message message = makeMessage(toolAuthor, toolAccent(), text);
    // Logged but never spoken, tagged or scanned: results cannot call tools.
    QTimer::singleShot(0, this, [this, message] {
        appendMessage(message);
        if (m_conversationStore)
            m_conversationStore->record(message.author(), message.body(), false, m_targetAgent, selectedLLMID());
    });
}

void ChatViewModel::appendIteratedDesign(const QString &text)
{
    appendAndPersist(makeMessage(QStringLiteral("Designer (iterated)"), iteratedDesignAccent(), text));
}
