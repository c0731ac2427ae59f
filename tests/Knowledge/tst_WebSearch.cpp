/*
 * Tests WebSearchService in three groups. Parsing a results page into title, address and snippet
 * triples is tested with parseDuckDuckGoHTML. Rendering those triples into a length-capped prompt
 * block is tested with contextBlock. The live search runs against a loopback TLS fake server.
 * Parsing and block tests call the static functions directly on fixture files or generated markup.
 * The service tests point the web search endpoint at a fresh fake server in init and build a new
 * service for each slot. Helpers in the anonymous namespace assemble result anchors and pages of
 * about 2 MiB, used both for parser timing and for the main-thread responsiveness check.
 */
#include "support/ChatPartnerFakes.h"
#include "support/FakeHttpServer.h"
#include "support/GuiLatency.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Knowledge/WebSearchService.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using Result = WebSearchService::Result;
using Results = QList<Result>;
// Registration lets the result list serve as a column type in readsHostilePages_data.
Q_DECLARE_METATYPE(Results)

namespace {

// Reads a file from the test source directory. A missing fixture aborts the whole run through
// qFatal instead of failing only one slot.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(DZ_TEST_SOURCE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing: %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

QString page(const QString &body)
{
    return QStringLiteral("<html><body>") + body + QStringLiteral("</body></html>");
}

// Builds one title link with rel, class and href in that order, the form the tests treat as a
// result; href and text are inserted unescaped.
QString linkTo(const QString &href, const QString &text)
{
    return QStringLiteral("<a rel=\"nofollow\" class=\"result__a\" href=\"%1\">%2</a>").arg(href, text);
}

// The exact first line and blank line that contextBlock puts before the entries whenever the
// result list is not empty.
const QString heading = QStringLiteral("Web research results (DuckDuckGo, just now):\n\n");

// The size limit shared by the hostile-page parser tests and the service's refusal of larger
// responses.
constexpr qsizetype twoMiB = 2 * 1024 * 1024;

// `piece` repeated to fill what is left of 2 MiB after `lead` (in UTF-8 bytes).
QString filledToTwoMiB(const QString &lead, const QString &piece, const QString &tail = QString())
{
    // Room is counted in UTF-8 bytes, with 64 bytes held back as slack. For example, with an empty
    // lead and tail, room is 2,097,088; a 55-byte piece is then repeated 38,128 times, which is
    // 2,097,040 bytes.
    const qsizetype room = twoMiB - lead.toUtf8().size() - tail.toUtf8().size() - 64;
    // Integer division drops the remainder, so the filler ends at or just under the room, never
    // past it.
    return lead + piece.repeated(room / piece.toUtf8().size()) + tail;
}

QString fourResults()
{
    QString results;
    for (int n = 1; n <= 4; ++n)
        results += linkTo(QStringLiteral("https://site%1.example/").arg(n), QStringLiteral("Result %1").arg(n))
                   + QStringLiteral("<a class=\"result__snippet\" href=\"x\">Snippet %1</a>").arg(n);
    return results;
}

} // namespace

// Cutting a results page into results: pure, over fixtures of the page's markup.
class WebSearchParsingTest : public QObject
{
    Q_OBJECT
private slots:
    // The fixture holds twelve results. A limit of 4 takes the first four in page order, a limit
    // above twelve returns all of them, and a zero or negative limit returns none.
    void takesTheFirstLinksInPageOrder()
    {
        const QString twelve = fixture(QStringLiteral("results-twelve.html"));
        const Results results = WebSearchService::parseDuckDuckGoHTML(twelve, 4);
        QCOMPARE(results.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QString n = QString::number(i + 1);
            QCOMPARE(results.at(i), (Result{"Result " + n, "https://site" + n + ".example/page", "Snippet number " + n}));
        }
        QCOMPARE(WebSearchService::parseDuckDuckGoHTML(twelve, 20).size(), 12);
        QVERIFY(WebSearchService::parseDuckDuckGoHTML(twelve, 0).isEmpty());
        QVERIFY(WebSearchService::parseDuckDuckGoHTML(twelve, -1).isEmpty());
    }

    // Snippets pair with links by position, wherever they stand in the page.
    void pairsSnippetsByPosition()
    {
        const Results results =
            WebSearchService::parseDuckDuckGoHTML(fixture(QStringLiteral("results-snippets-after-links.html")), 4);
        QCOMPARE(results.size(), 4);
        QCOMPARE(results.at(0), (Result{"Four 1", "https://four1.example/", "First snippet"}));
        // Parsed snippets keep inner line breaks; contextBlock folds them into spaces later, as
        // rendersEntries shows.
        QCOMPARE(results.at(1).snippet, QStringLiteral("Second\n snippet"));
        // A position with no snippet gives an empty string.
        QCOMPARE(results.at(2).snippet, QString());
        QCOMPARE(results.at(3), (Result{"Four 4", "https://four4.example/", ""}));
    }

    void cleansTitles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // Tags are removed and the listed entities decoded.
        QTest::newRow("tags and &amp;") << "<b>Solar</b> &amp; wind" << "Solar & wind";
        QTest::newRow("apostrophes") << "a&#x27;b&#39;c&apos;d" << "a'b'c'd";
        // &nbsp; becomes an ordinary space.
        QTest::newRow("quote, angles, space") << "&quot;x&quot; &lt;y&gt;&nbsp;z" << "\"x\" <y> z";
        // Leading and trailing whitespace around the stripped tags is trimmed away.
        QTest::newRow("trimmed") << " \n <span>  padded </span>\t" << "padded";
        // Decoding is a single pass: "&amp;lt;" becomes "&lt;", never "<".
        QTest::newRow("decoded once") << "&amp;lt;b&amp;gt;" << "&lt;b&gt;";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only tags") << "<b></b>" << "";
    }
    void cleansTitles()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        const Results results =
            WebSearchService::parseDuckDuckGoHTML(page(linkTo(QStringLiteral("https://e.org/"), text)), 4);
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().title, title);
    }

    // The href comes back exactly as written: unlike the title, its entities and angle brackets
    // are not decoded.
    void leavesTheAddressUncleaned()
    {
        const QString href = QStringLiteral("https://e.org/?a=1&amp;b=<2>");
        const Results results = WebSearchService::parseDuckDuckGoHTML(page(linkTo(href, QStringLiteral("t"))), 4);
        QCOMPARE(results.value(0).url, href);
    }

    void unwrapsRedirects_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url");
        // The target in the uddg parameter is percent-decoded and replaces the redirect link.
        QTest::newRow("protocol-relative") << "//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1&rut=x"
                                           << "https://example.com/a?b=1";
        // Decoding runs a second time: "%253A" becomes "%3A" and then ":".
        QTest::newRow("escaped twice") << "/l/?uddg=https%253A%252F%252Fx.org" << "https://x.org";
        // With no uddg value, or an empty one, the link is left exactly as it was.
        QTest::newRow("no uddg") << "//duckduckgo.com/l/?kh=1" << "//duckduckgo.com/l/?kh=1";
        QTest::newRow("empty uddg") << "//duckduckgo.com/l/?uddg=&kh=1" << "//duckduckgo.com/l/?uddg=&kh=1";
        // A link without a query passes through unchanged.
        QTest::newRow("plain address") << "https://example.com/page" << "https://example.com/page";
        QTest::newRow("broken second escape") << "/l/?uddg=https%3A%2F%2Fx.org%2F100%25zz"
                                              << "https://x.org/100%zz";
        // Only the first uddg counts, and it is taken even on a host other than the redirect
        // service.
        QTest::newRow("first of two") << "https://e.org/x?uddg=https%3A%2F%2Fa.org&uddg=https%3A%2F%2Fb.org"
                                      << "https://a.org";
    }
    void unwrapsRedirects()
    {
        QFETCH(QString, link);
        QFETCH(QString, url);
        const Results results = WebSearchService::parseDuckDuckGoHTML(page(linkTo(link, QStringLiteral("t"))), 4);
        QCOMPARE(results.value(0).url, url);
    }

    // Markup the patterns do not take gives fewer results, never a crash or a hang.
    void survivesBadPages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("count");
        const QString one = linkTo(QStringLiteral("https://e.org/"), QStringLiteral("t"));
        // A title anchor without its closing tag yields nothing.
        QTest::newRow("unclosed anchor") << page("<a class=\"result__a\" href=\"https://e.org/\">never closed")
                                         << 0;
        // With href before class and no rel, the link is not matched, so attribute order matters.
        QTest::newRow("attributes in another order")
            << page("<a href=\"https://e.org/\" class=\"result__a\">t</a>") << 0;
        // Tags nested inside the title do not stop the match.
        QTest::newRow("nested tags") << page("<a rel=\"x\" class=\"result__a\" href=\"h\"><i><b>deep</b></i></a>")
                                     << 1;
        // NUL and control characters around a result do not hide it.
        QTest::newRow("NUL and control bytes") << page(QStringLiteral("\u0000\u0001") + one + QChar(0x7f)) << 1;
        QString big = QString(5 * 1024 * 1024 - 2000, u'x');
        // The parser itself takes pages beyond the 2 MiB network limit; a result after about 5 MiB
        // of filler is still found.
        QTest::newRow("5 MB with a result at its end") << page(big + one) << 1;
        QTest::newRow("5 MB unclosed at its start")
            << page("<a class=\"result__a\" href=\"h\">" + big) << 0;
        // Replacing every 'x' with "<a " gives about 1.75 million anchor starts with no complete
        // anchor among them.
        QTest::newRow("5 MB of anchor starts") << QString(5 * 1024 * 1024 / 3, u'x').replace(u'x', "<a ") << 0;
        const QString twelve = fixture(QStringLiteral("results-twelve.html"));
        // The twelve-result fixture repeated to about 5 MiB still yields exactly the limit of
        // four.
        QTest::newRow("5 MB of results") << twelve.repeated(5 * 1024 * 1024 / twelve.size()) << 4;
    }
    // Pages of 2 MiB shaped to make a backtracking reader go over them again
    // and again: each is read for what it really holds.
    void readsHostilePages_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<Results>("results");
        // Each copy opens a title anchor that never closes before the next copy opens another.
        const QString unclosedLink = QStringLiteral("<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">t ");
        const QString unclosedSnippet = QStringLiteral("<a class=\"result__snippet\" href=\"y\">s ");
        Results four;
        for (int n = 1; n <= 4; ++n)
            four << Result{QStringLiteral("Result %1").arg(n), QStringLiteral("https://site%1.example/").arg(n),
                           QStringLiteral("Snippet %1").arg(n)};
        QTest::newRow("unclosed result anchors") << filledToTwoMiB({}, unclosedLink) << Results{};
        QTest::newRow("four results, then unclosed anchors") << filledToTwoMiB(fourResults(), unclosedLink) << four;
        QTest::newRow("four results, then unclosed snippets")
            << filledToTwoMiB(fourResults(), unclosedSnippet) << four;
        // The final opening tag's attributes run on to the end of the page without a ">".
        QTest::newRow("an opening tag that never ends")
            << filledToTwoMiB(fourResults() + "<a class=\"result__a\" href=\"h\" ", "x=\"1\" ") << four;
        // Anchor starts with no class attribute at all follow the four good results.
        QTest::newRow("anchor starts without a class") << filledToTwoMiB(fourResults(), "<a <a x>") << four;
        // One mebi of '<' characters, all ASCII, so the UTF-16 count and the UTF-8 byte count
        // agree.
        const QString angles = QString(twoMiB / 2, u'<');
        QTest::newRow("a title of opening angles")
            << page(linkTo(QStringLiteral("https://e.org/"), angles + "x")) << Results{{angles + "x", "https://e.org/", ""}};
        // The expected title keeps every "<>" pair, so an empty pair is not removed as a tag.
        QTest::newRow("a title of empty tags")
            << page(linkTo(QStringLiteral("https://e.org/"), QString("<>").repeated(twoMiB / 4) + "y"))
            << Results{{QString("<>").repeated(twoMiB / 4) + "y", "https://e.org/", ""}};
        // Each copy opens an href value whose quote never closes.
        QTest::newRow("hrefs that never close")
            << filledToTwoMiB(fourResults(), "<a class=\"result__a\" href=\"") << four;
    }
    void readsHostilePages()
    {
        QFETCH(QString, html);
        QFETCH(Results, results);
        // Guards that each generated page stays within the limit, counted here in UTF-16 units.
        QVERIFY(html.size() <= twoMiB);
        QCOMPARE(WebSearchService::parseDuckDuckGoHTML(html, 4), results);
    }

    void survivesBadPages()
    {
        QFETCH(QString, html);
        QFETCH(int, count);
        // The 30-second ceiling only catches a hang or runaway rescanning of these inputs, not
        // ordinary slowness.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(WebSearchService::parseDuckDuckGoHTML(html, 4).size(), count);
        QVERIFY2(clock.elapsed() < 30'000, "parsing took too long");
    }
};
DZ_TEST(WebSearchParsingTest)

// The prompt block: a heading, then numbered entries while they fit.
class WebSearchBlockTest : public QObject
{
    Q_OBJECT
private slots:
    void rendersEntries()
    {
        // An empty result list gives an empty string, not even the heading.
        QCOMPARE(WebSearchService::contextBlock({}, 1500), QString());
        const Results results{{"Solar & wind", "https://example.com/a?b=1", "Cheap power"},
                              {"Second", "https://x.org", "line one\nline two\nline three"}};
        // Each entry is "N. title — snippet [url]". The title is kept as given, with the literal
        // "&", and snippet line breaks become single spaces.
        QCOMPARE(WebSearchService::contextBlock(results, 1500),
                 heading + "1. Solar & wind — Cheap power [https://example.com/a?b=1]\n"
                     + "2. Second — line one line two line three [https://x.org]\n");
    }

    void countsUserPerceivedCharacters()
    {
        // "1. 👍🏽 — s [u]\n" is 13 characters, though 16 UTF-16 units.
        const Results results{{QStringLiteral("👍🏽"), "u", "s"}};
        const QString entry = QStringLiteral("1. 👍🏽 — s [u]\n");
        // The heading is ASCII, so heading.size() is also its character count, and the budget
        // covers heading and entries together.
        QCOMPARE(WebSearchService::contextBlock(results, heading.size() + 13), heading + entry);
        QCOMPARE(WebSearchService::contextBlock(results, heading.size() + 12), heading);
    }

    void stopsAtTheFirstEntryThatDoesNotFit()
    {
        // With 100 characters to spare, the first entry fits and the 500-character second does
        // not. The short third entry is then dropped too, because rendering stops instead of
        // skipping.
        const Results results{{"a", "u", QString(50, 's')}, {"long", "u", QString(500, 's')}, {"c", "u", "s"}};
        const QString first = "1. a — " + QString(50, 's') + " [u]\n";
        QCOMPARE(WebSearchService::contextBlock(results, heading.size() + first.size() + 100), heading + first);
        // Budgets smaller than the heading itself, including zero and negative ones, still return
        // the heading alone.
        QCOMPARE(WebSearchService::contextBlock(results, 10), heading);
        QCOMPARE(WebSearchService::contextBlock(results, 0), heading);
        QCOMPARE(WebSearchService::contextBlock(results, -5), heading);
    }

    void keepsFourOrdinaryResultsIn1500()
    {
        Results results;
        // Each entry comes to about 230 characters, so all four with the heading stay well below
        // 1500.
        for (int i = 1; i <= 4; ++i)
            results << Result{"A fairly ordinary result title " + QString::number(i),
                              "https://www.example.com/articles/2025/ordinary-result-" + QString::number(i),
                              "An ordinary snippet of about two lines of text that describes the page and "
                              "what it holds for a reader who searched for the topic."};
        const QString block = WebSearchService::contextBlock(results, 1500);
        QVERIFY(block.contains("\n4. A fairly ordinary result title 4 — "));
    }

    void anInstalledFunctionAnswersInstead()
    {
        // The lambda replaces contextBlock's work through setContextBlockFunction; echoing its
        // inputs shows that both the results and the budget are forwarded.
        ScopedStaticFunction installed(&WebSearchService::setContextBlockFunction,
                                       WebSearchService::ContextBlockFunction(
                                           [](const Results &results, qsizetype maxChars) {
                                               return QStringLiteral("%1 in %2").arg(results.size()).arg(maxChars);
                                           }));
        QCOMPARE(WebSearchService::contextBlock({{"t", "u", "s"}}, 1500), QStringLiteral("1 in 1500"));
    }
};
DZ_TEST(WebSearchBlockTest)

// The search itself, against a loopback HTTPS fake of the search page.
class WebSearchServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each slot gets a new TLS fake whose certificate is trusted, and the web search endpoint
        // is pointed at its /html/ path.
        m_server = std::make_unique<FakeHttpServer>(FakeHttpServer::Transport::Tls);
        FakeHttpServer::trustTlsCertificate();
        TempHome::overrideEndpoint(Endpoints::webSearch, m_server->baseUrl().toString() + "/html/");
        m_service = std::make_unique<WebSearchService>();
    }
    void cleanup()
    {
        // Reset in the reverse order of creation.
        m_service.reset();
        m_server.reset();
    }

    void blankQueryMakesNoRequest()
    {
        SignalRecorder recorder(m_service.get());
        // A whitespace-only query succeeds with an empty list, emits no signal and leaves
        // lastQuery unset.
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("  \n "), 4));
        QVERIFY(found && found.value().isEmpty());
        QVERIFY(recorder.names().isEmpty());
        // The pause gives any stray request time to reach the server before the check.
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(!m_service->lastQuery());
    }

    void searchesAndPublishes()
    {
        m_server->on("GET", "/html/")
            .respond(200, fixture(QStringLiteral("results-twelve.html")).toUtf8(), "text/html; charset=utf-8")
            .after(300ms);
        auto task = m_service->search(QStringLiteral(" solar panels "), 4);
        QVERIFY(m_service->isSearching());
        // The query is trimmed before it is recorded and sent.
        QCOMPARE(m_service->lastQuery(), std::optional<QString>("solar panels"));
        const auto found = QCoro::waitFor(std::move(task));
        QVERIFY2(found, qPrintable(found.error().description));
        QVERIFY(!m_service->isSearching());
        QCOMPARE(found.value().size(), 4);
        QCOMPARE(m_service->lastResults(), found.value());
        QVERIFY(!m_service->lastError());

        QCOMPARE(m_server->requests().size(), 1);
        const FakeHttpServer::Request request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        // The space goes out as %20, not '+'.
        QCOMPARE(request.target, QStringLiteral("/html/?q=solar%20panels"));
        QVERIFY(request.body.isEmpty());
        // Every search sends this fixed browser user agent.
        QCOMPARE(request.headers.value("user-agent"),
                 QByteArray("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                            "Version/17.4 Safari/605.1.15"));
    }

    // The query is one value: nothing in it can add or bend a parameter.
    void encodesTheQueryAsOneValue_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sent");
        // Reserved characters are percent-encoded inside q, so "&", "=" and "?" cannot start or
        // split a parameter, and '+' becomes %2B instead of meaning a space.
        QTest::newRow("ampersand, plus") << "C++ & Qt" << "q=C%2B%2B%20%26%20Qt";
        QTest::newRow("equals, question") << "a=b?c/d" << "q=a%3Db%3Fc%2Fd";
        // The emoji and its variation selector go out as their UTF-8 bytes.
        QTest::newRow("emoji") << QStringLiteral("☀️ panels") << "q=%E2%98%80%EF%B8%8F%20panels";
    }
    void encodesTheQueryAsOneValue()
    {
        QFETCH(QString, query);
        QFETCH(QString, sent);
        m_server->on("GET", "/html/").respond(200, "<html></html>", "text/html");
        const auto found = QCoro::waitFor(m_service->search(query, 4));
        QVERIFY(found);
        QCOMPARE(m_server->requests().value(0).target, "/html/?" + sent);
    }

    void sendsUnusualQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("10,000 characters") << QString(10'000, u'q');
        QTest::newRow("right to left") << QStringLiteral("שלום עולם");
        QTest::newRow("control characters") << QStringLiteral("a\u0001b\u007fc");
    }
    void sendsUnusualQueries()
    {
        QFETCH(QString, query);
        m_server->on("GET", "/html/").respond(200, "<html></html>", "text/html");
        const auto found = QCoro::waitFor(m_service->search(query, 4));
        // The query is either sent or refused with badURLCode. When it is sent, decoding
        // everything after "?q=" must give back the exact query.
        QVERIFY2(found || found.error().code == WebSearchService::badURLCode, qPrintable(found.error().description));
        if (found) {
            const QString target = m_server->requests().value(0).target;
            QCOMPARE(QUrl::fromPercentEncoding(target.section(QStringLiteral("?q="), 1).toUtf8()), query);
        }
    }

    void failsWithTheStatusAndKeepsTheResults()
    {
        // The fake answers the first request with the fixture and the second with 503, in that
        // order.
        m_server->on("GET", "/html/")
            .respond(200, fixture(QStringLiteral("results-twelve.html")).toUtf8(), "text/html")
            .respond(503, "busy", "text/plain");
        const Results before = QCoro::waitFor(m_service->search(QStringLiteral("first"), 2)).value();
        QCOMPARE(before.size(), 2);

        SignalRecorder recorder(m_service.get());
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("second"), 2));
        QVERIFY(!found);
        // The HTTP status becomes the error code under the "WebSearch" domain.
        QCOMPARE(found.error(), (Dazeror::LaneError{"WebSearch", 503, "HTTP 503"}));
        QVERIFY(!m_service->isSearching());
        // A failed search keeps the earlier results and leaves lastError unset, while lastQuery
        // moves to the new query.
        QCOMPARE(m_service->lastResults(), before);
        QCOMPARE(m_service->lastQuery(), std::optional<QString>("second"));
        QVERIFY(!m_service->lastError());
        // The signals are searching on, the query change and searching off; there is no results
        // signal, because the results are unchanged.
        QCOMPARE(recorder.names(), QStringList({"isSearchingChanged", "lastQueryChanged", "isSearchingChanged"}));
    }

    void refusesABodyThatIsNotUtf8()
    {
        // Bytes 0xFF and 0xFE cannot occur in UTF-8, so the body is refused with code 2.
        m_server->on("GET", "/html/").respond(200, "<html>\xff\xfe</html>", "text/html");
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("x"), 4));
        QVERIFY(!found);
        QCOMPARE(found.error(), (Dazeror::LaneError{"WebSearch", 2, "non-utf8 body"}));
    }

    void reportsATimeOutAsATimeOut()
    {
        m_server->on("GET", "/html/").neverAnswer();
        // The 400 ms timeout is checked against 350 ms to allow for timer granularity.
        m_service->setTimeout(400ms);
        QElapsedTimer clock;
        clock.start();
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("x"), 4));
        QVERIFY(!found);
        // A timeout is reported under networkDomain with timedOutCode, not as an HTTP status.
        QCOMPARE(found.error().domain, WebSearchService::networkDomain);
        QCOMPARE(found.error().code, WebSearchService::timedOutCode);
        QVERIFY(clock.elapsed() >= 350);
        QVERIFY(!m_service->isSearching());
    }

    void aPageWithoutResultsIsAnEmptyList()
    {
        m_server->on("GET", "/html/")
            .respond(200, fixture(QStringLiteral("results-twelve.html")).toUtf8(), "text/html")
            .respond(200, "<html><body>No results.</body></html>", "text/html");
        QCOMPARE(QCoro::waitFor(m_service->search(QStringLiteral("first"), 4)).value().size(), 4);
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("nothing"), 4));
        // A page without results still succeeds and replaces the earlier four with an empty list,
        // unlike a failure.
        QVERIFY(found && found.value().isEmpty());
        QVERIFY(m_service->lastResults().isEmpty());
    }

    // The page is read away from the window: a hostile one of 2 MiB leaves
    // every event posted to the main thread served at once, and still gives
    // its results.
    void aHostilePageLeavesTheWindowResponsive()
    {
        // The filler repeats an unclosed title anchor with a bold tag after the four good results.
        const QString hostile = filledToTwoMiB(
            fourResults(), QStringLiteral("<a rel=\"x\" class=\"result__a\" href=\"https://e.org/\">t <b>"));
        QVERIFY(hostile.toUtf8().size() <= twoMiB);
        m_server->on("GET", "/html/").respond(200, hostile.toUtf8(), "text/html");
        GuiLatencyProbe latency;
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("x"), 4));
        QVERIFY2(found, qPrintable(found.error().description));
        QCOMPARE(found.value().size(), 4);
        QCOMPARE(found.value().last(), (Result{"Result 4", "https://site4.example/", "Snippet 4"}));
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
    }

    void refusesAPageAboveTwoMiB()
    {
        m_server->on("GET", "/html/")
            .respond(200, fixture(QStringLiteral("results-twelve.html")).toUtf8(), "text/html")
            .respond(200, QByteArray(twoMiB + 1, 'x'), "text/html");
        const Results before = QCoro::waitFor(m_service->search(QStringLiteral("first"), 4)).value();
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("big"), 4));
        QVERIFY(!found);
        QCOMPARE(found.error().description, QStringLiteral("response larger than 2 MiB"));
        // The refused page leaves the results from the first search in place.
        QCOMPARE(m_service->lastResults(), before);
        QVERIFY(!m_service->isSearching());
    }

    // The address is fixed to HTTPS: a plain-HTTP endpoint is no search page.
    void refusesAPlainAddress()
    {
        // The plain-HTTP address is refused with code 1 and "bad URL".
        TempHome::overrideEndpoint(Endpoints::webSearch, QStringLiteral("http://127.0.0.1:9/html/"));
        const auto found = QCoro::waitFor(m_service->search(QStringLiteral("x"), 4));
        QVERIFY(!found);
        QCOMPARE(found.error(), (Dazeror::LaneError{"WebSearch", 1, "bad URL"}));
    }

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<WebSearchService> m_service;
};
DZ_TEST(WebSearchServiceTest)

#include "tst_WebSearch.moc"
