/*
 * Runs one web search and turns its results page into results and a prompt block. search() drops a
 * blank query, refuses while Local only is on, raises the searching state, then fetches the page
 * with a deadline, a browser user agent and a body cap. The page is decoded and parsed on a
 * worker, and only a changed result list is stored and signalled. Parsing pairs result links with
 * snippets by position, unwraps redirect links through their "uddg" parameter, and strips tags and
 * entities from titles and snippets. contextBlock numbers the results within a grapheme budget,
 * unless a process-wide function has been installed in its place.
 */
#include "WebSearchService.h"

#include "Core/LocalOnly.h"
#include "Knowledge/ResultPageReader.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"
#include "Platform/Network.h"
#include "Platform/TransportError.h"
#include "Platform/Utf8.h"
#include "Platform/Worker.h"

#include <QUrlQuery>
#include <QVariantMap>

namespace {

// One function shared by every service, filled by setContextBlockFunction; while it is empty,
// contextBlock uses renderedBlock.
WebSearchService::ContextBlockFunction &contextBlockFunction()
{
    static WebSearchService::ContextBlockFunction function;
    return function;
}

// "&amp;" goes last, so "&amp;lt;" reads "&lt;" and is not decoded a second time.
QString decodedEntities(QString text)
{
    static const QList<QPair<QString, QString>> entities = {
        {QStringLiteral("&lt;"), QStringLiteral("<")},     {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},  {QStringLiteral("&#39;"), QStringLiteral("'")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},   {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
        {QStringLiteral("&#x27;"), QStringLiteral("'")},   {QStringLiteral("&amp;"), QStringLiteral("&")},
    };
    for (const auto &[entity, character] : entities)
        text.replace(entity, character);
    return text;
}

// Built in place: a page's text may be megabytes long.
QString cleaned(QStringView html)
{
    // Tags go before entities, so an escaped "&lt;b&gt;" in a title ends as the visible text "<b>"
    // and is not removed as a tag.
    return decodedEntities(ResultPageReader::withoutTags(html)).trimmed();
}

// The value of one hex digit in either case, e.g. 'B' gives 11; any other character gives nothing.
std::optional<int> hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return std::nullopt;
}

// Nothing for a "%" without two hex digits after it, or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        // A "%" needs two more bytes: for "a%4" (size 3) at i = 1, 1 + 2 >= 3, so decoding fails.
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const auto high = hexValue(QLatin1Char(utf8.at(i + 1)));
        const auto low = hexValue(QLatin1Char(utf8.at(i + 2)));
        if (!high || !low)
            return std::nullopt;
        // E.g. "%C3%A9" adds the bytes C3 and A9, which the strict decode below reads as "é".
        bytes.append(char(*high * 16 + *low));
        i += 2;
    }
    return Utf8::strictlyDecoded(bytes);
}

Dazeror::LaneError searchError(int code, const QString &description)
{
    return {WebSearchService::errorDomain, code, description};
}

// The query as one value of "q": everything but the unreserved characters is
// escaped, so "&", "=" and "+" in it cannot start or bend a parameter.
std::optional<QUrl> requestUrl(const QString &query)
{
    // toPercentEncoding leaves only unreserved characters, so "a&b=c" goes out as "a%26b%3Dc".
    const QString text = Endpoints::value(Endpoints::webSearch) + QStringLiteral("?q=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(query));
    const QUrl url(text, QUrl::StrictMode);
    // Only an https URL with a host is sent; anything else ends as badURLCode.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

WebSearchService::WebSearchService(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_network(network)
{
}

QCoro::Task<Dazeror::Expected<QList<WebSearchService::Result>>> WebSearchService::search(QString query, int limit)
{
    using Found = Dazeror::Expected<QList<Result>>;
    const QString trimmed = query.trimmed();
    // A blank query sends nothing and leaves every property as it was.
    if (trimmed.isEmpty())
        co_return QList<Result>();
    // The query is the user's or an agent's text, and the page is outside.
    if (const std::optional<QString> refused = LocalOnly::refusal(QStringLiteral("web search")))
        co_return Found(LocalOnly::error(*refused));

    // The service may be destroyed while a co_await is pending; after each one, a null `self`
    // means no member is touched.
    QPointer self(this);
    // Raised before the URL is built, so the bad URL path below must lower the flag again.
    beginSearch(trimmed);
    const std::optional<QUrl> url = requestUrl(trimmed);
    if (!url) {
        endSearch();
        co_return Found(searchError(badURLCode, QStringLiteral("bad URL")));
    }
    Net::Options options;
    options.deadline = m_timeout;
    options.headers = {{"User-Agent", userAgent}};
    options.maxBodyBytes = maxPageBytes;
    // QPointer turns null if the given manager is destroyed, and the shared manager is then used
    // as well.
    QNetworkAccessManager &network = m_network ? *m_network : Net::sharedManager();
    auto exchange = Net::get(network, *url, options);
    Net::Response response = co_await exchange;

    std::optional<Found> failure;
    if (!response.finished()) {
        failure = Found(TransportError::from(response));
    } else if (response.status != 200) {
        // A response without a status (0 or below) is reported with code -1.
        const int code = response.status > 0 ? response.status : -1;
        failure = Found(searchError(code, QStringLiteral("HTTP %1").arg(code)));
    }
    if (failure) {
        if (self)
            endSearch();
        co_return *failure;
    }
    // The page is outside input: it is decoded and read on a worker, so no
    // page, however shaped, holds up the window.
    const QByteArray body = std::exchange(response.body, {});
    // The worker gets its own copy of the body and of limit, so it depends on nothing the service
    // owns.
    auto reading = Worker::run([body, limit]() -> std::optional<QList<Result>> {
        const std::optional<QString> page = Utf8::strictlyDecoded(body);
        if (!page)
            return std::nullopt;
        return parseDuckDuckGoHTML(*page, limit);
    });
    const std::optional<QList<Result>> parsed = co_await reading;
    // The flag is lowered before the decode check, so a non-UTF-8 page also ends the searching
    // state.
    if (self)
        endSearch();
    if (!parsed)
        co_return Found(searchError(nonUTF8Code, QStringLiteral("non-utf8 body")));
    const QList<Result> &results = *parsed;
    // An equal list emits nothing, so views do not rebuild for a repeated search with the same
    // answer.
    if (self && m_lastResults != results) {
        m_lastResults = results;
        emit lastResultsChanged();
    }
    co_return results;
}

void WebSearchService::beginSearch(const QString &query)
{
    if (!m_isSearching) {
        m_isSearching = true;
        emit isSearchingChanged();
    }
    if (m_lastQuery != query) {
        m_lastQuery = query;
        emit lastQueryChanged();
    }
    if (m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
}

void WebSearchService::endSearch()
{
    if (!m_isSearching)
        return;
    m_isSearching = false;
    emit isSearchingChanged();
}

QList<WebSearchService::Result> WebSearchService::parseDuckDuckGoHTML(const QString &page, int limit)
{
    QList<Result> results;
    // A limit of zero or below returns nothing without reading the page.
    if (limit <= 0)
        return results;
    // Snippets pair with links by position alone; no more are needed than links are looked at.
    const QList<ResultPageReader::Anchor> links =
        ResultPageReader::anchors(page, u"class=\"result__a\"", true, limit);
    const QList<ResultPageReader::Anchor> snippets =
        ResultPageReader::anchors(page, u"class=\"result__snippet\"", false, limit);
    // Three links and two snippets give three results, the third with an empty snippet.
    for (qsizetype position = 0; position < links.size(); ++position) {
        const ResultPageReader::Anchor &link = links.at(position);
        results.append({cleaned(link.inner), unwrapRedirect(link.href),
                        position < snippets.size() ? cleaned(snippets.at(position).inner) : QString()});
    }
    return results;
}

QString WebSearchService::unwrapRedirect(const QString &link)
{
    const QString redirectPrefix =
        QStringLiteral("//") + Endpoints::value(Endpoints::webSearchRedirectHost) + QStringLiteral("/l/?");
    // Any one of the three marks a redirect; other links are returned unchanged.
    const bool redirect = link.contains(QLatin1String("/l/?")) || link.startsWith(redirectPrefix)
                          || link.contains(QLatin1String("uddg="));
    if (!redirect)
        return link;
    // A protocol-relative "//host/l/?…" gets "https:", so QUrl sees a host and a query.
    const QUrl url(link.startsWith(QLatin1String("//")) ? QStringLiteral("https:") + link : link);
    if (!url.isValid() || !url.hasQuery())
        return link;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("uddg")))
        return link;
    // FullyDecoded already decodes once; the second decode below handles a target that was encoded
    // twice.
    const QString once = query.queryItemValue(QStringLiteral("uddg"), QUrl::FullyDecoded);
    if (once.isEmpty())
        return link;
    // If the second decode fails, e.g. a target holding "100%", the once-decoded value is kept.
    return percentDecoded(once).value_or(once);
}

QString WebSearchService::contextBlock(const QList<Result> &results, qsizetype maxChars)
{
    const ContextBlockFunction &function = contextBlockFunction();
    return function ? function(results, maxChars) : renderedBlock(results, maxChars);
}

void WebSearchService::setContextBlockFunction(ContextBlockFunction function)
{
    contextBlockFunction() = std::move(function);
}

// Every entry ends with a line feed, which always ends a character, so the
// block's length is the sum of its pieces' lengths.
QString WebSearchService::renderedBlock(const QList<Result> &results, qsizetype maxChars)
{
    if (results.isEmpty())
        return {};
    // The header is kept even when no entry fits, so an exceeded budget still yields the header
    // alone, not "".
    QString block = QStringLiteral("Web research results (DuckDuckGo, just now):\n\n");
    qsizetype length = Graphemes::count(block);
    for (qsizetype i = 0; i < results.size(); ++i) {
        const Result &result = results.at(i);
        QString snippet = result.snippet;
        // Line feeds in a snippet become spaces, so each entry stays one numbered line.
        snippet.replace(u'\n', u' ');
        const QString entry = QString::number(i + 1) + QStringLiteral(". ") + result.title + QStringLiteral(" — ")
                              + snippet + QStringLiteral(" [") + result.url + QStringLiteral("]\n");
        const qsizetype entryLength = Graphemes::count(entry);
        // The first entry that does not fit stops the loop: at length 80 with maxChars 100, an
        // entry of 30 ends the block, and later shorter entries are not tried.
        if (length + entryLength > maxChars)
            break;
        block += entry;
        length += entryLength;
    }
    return block;
}

QVariantList WebSearchService::lastResultsForQml() const
{
    QVariantList list;
    // One map per result with the keys "title", "url" and "snippet", in the list's order.
    for (const Result &result : m_lastResults)
        list << QVariantMap{{QStringLiteral("title"), result.title},
                            {QStringLiteral("url"), result.url},
                            {QStringLiteral("snippet"), result.snippet}};
    return list;
}

size_t qHash(const WebSearchService::Result &result, size_t seed)
{
    // Hashes the same three fields operator== compares, so equal results hash alike.
    return qHashMulti(seed, result.title, result.url, result.snippet);
}
