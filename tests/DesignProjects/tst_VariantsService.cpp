/*
 * Tests a service that turns one brief into three design variants by sending one generate request
 * per style direction (Minimal, Dense, Experimental) at the same time to a fake model server. It
 * then publishes a DesignVariant for each answer as it comes back. The helpers rebuild the exact
 * prompt and fallback card the service must produce, and they map each recorded request back to
 * its style by finding the direction line inside its prompt. VariantsRig attaches the service to
 * the fakes' cluster, catalog and bundled responder. Its run blocks until the whole generation
 * ends, so every check sees the final state. Tests map arrivals to styles with stylesByArrival
 * instead of assuming the order in which the service sends the three requests.
 */
#include "DesignModelFakes.h"

#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "DesignProjects/VariantsService.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The service's prompts are compared by exact equality, so this text, the direction lines and the
// closing must match its text character for character.
const QString variantsOpening = QStringLiteral(
    "You are a design generator. Produce a single self-contained HTML snippet that addresses this brief.\n");
const QString closing = QStringLiteral("\nReply with ONLY one fenced ```html block. No prose around it.\n\nBRIEF: ");
const QMap<QString, QString> directionLines = {
    {"Minimal", "Style direction: MINIMAL. Generous whitespace, one accent color, system font, no decoration."},
    {"Dense", "Style direction: DENSE. Information-rich, multiple sections, badges + counts, slightly tighter "
              "spacing."},
    {"Experimental", "Style direction: EXPERIMENTAL. Bold typography, unconventional layout, asymmetric grid, "
                     "playful color."},
};

// An unknown style yields an empty direction line, because QMap::value returns a
// default-constructed string.
QString expectedPrompt(const QString &style, const QString &brief)
{
    return variantsOpening + directionLines.value(style) + closing + brief;
}

// The style whose prompt a request carried.
QString styleOf(const FakeHttpServer::Request &request)
{
    // Returns an empty string when no direction line appears in the prompt, for example when a
    // request has no prompt key.
    const QString prompt = request.json().value("prompt").toString();
    for (auto it = directionLines.begin(); it != directionLines.end(); ++it) {
        if (prompt.contains(it.value()))
            return it.key();
    }
    return {};
}

// The label is the upper-cased style name, and briefStart is pasted in unescaped, so any markup in
// the brief stays live markup. The default reason is the one shown when a model exists but a
// style's request or reply fails.
QString expectedCard(const QString &label, const QString &briefStart,
                     const QString &why = QStringLiteral("Connect a faster LLM lane in Setup to produce real variants."))
{
    return QStringLiteral("<div style=\"padding:24px;background:#1a1d2a;border:1px dashed rgba(255,255,255,.2);"
                          "border-radius:14px;font:14px system-ui;color:#e6e6f0;max-width:480px\">\n"
                          "  <div style=\"font:600 22px system-ui;letter-spacing:2px;color:#9b9ea8\">")
           + label + QStringLiteral("</div>\n  <p style=\"margin:8px 0 0;font-size:28px;line-height:1.3\">") + why
           + QStringLiteral("</p>\n  <h2 style=\"margin:12px 0 0;font-size:24px;font-weight:500;color:#b4b7c2\">")
           + briefStart + QStringLiteral("</h2>\n</div>");
}

// Returns the first variant whose styleHint matches, or nullptr when none does.
const DesignVariant *variantOf(const VariantsService &service, const QString &style)
{
    for (const DesignVariant &variant : service.variants()) {
        if (variant.styleHint == style)
            return &variant;
    }
    return nullptr;
}

QStringList stylesInOrder(const VariantsService &service)
{
    QStringList styles;
    for (const DesignVariant &variant : service.variants())
        styles << variant.styleHint;
    return styles;
}

struct VariantsRig : DesignModelFakes
{
    VariantsService service;

    VariantsRig() { service.attach(&cluster, &catalog, &bundled); }

    // waitFor spins an event loop until the generate task finishes, which lets the fake server's
    // delayed replies and timers fire in the meantime.
    void run(const QString &brief) { QCoro::waitFor(service.generate(brief)); }

    // The style each arrival carried, in arrival order: the fake answers the
    // n-th request with its n-th behaviour.
    QStringList stylesByArrival() const
    {
        QStringList styles;
        for (const FakeHttpServer::Request &request : generated())
            styles << styleOf(request);
        return styles;
    }
};

} // namespace

class VariantsServiceTest : public QObject
{
    Q_OBJECT
private slots:
    // The brief keeps its leading and trailing whitespace and newlines because the expected prompt
    // uses it unchanged. The model sent is the listed name up to the first space, while the label
    // keeps the full listed name.
    void oneGenerationAsksForThreeStylesAtOnce()
    {
        VariantsRig rig;
        rig.list({QStringLiteral("gemma3:4b q4 (tuned)")});
        // A single scripted answer serves all three requests here. Each is held 1500 ms, so all
        // three are open together and the peak of three proves they run concurrently.
        rig.generate().respond(200, generateReply("```html\n<div>v</div>\n```")).after(1500ms);
        const QString brief = QStringLiteral("  a plant shop\nwith a cart \n");

        rig.run(brief);

        // With no timeout set, the service uses 90 seconds.
        QCOMPARE(rig.service.requestTimeout(), 90s);
        QCOMPARE(rig.generated().size(), 3);
        QCOMPARE(rig.mac->peakOpenRequests(), 3);
        QSet<QString> prompts, expected;
        for (const FakeHttpServer::Request &request : rig.generated()) {
            prompts << request.json().value("prompt").toString();
            QCOMPARE(request.json().value("model").toString(), QStringLiteral("gemma3:4b"));
        }
        for (const QString &style : QStringList{"Minimal", "Dense", "Experimental"})
            expected << expectedPrompt(style, brief);
        QCOMPARE(prompts, expected);

        QCOMPARE(rig.service.variants().size(), 3);
        QSet<QUuid> ids;
        for (const DesignVariant &variant : rig.service.variants()) {
            QCOMPARE(variant.html, QStringLiteral("<div>v</div>"));
            QCOMPARE(variant.modelLabel, QStringLiteral("gemma3:4b q4 (tuned)"));
            QVERIFY(variant.createdAt.isValid());
            QVERIFY(qAbs(variant.createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
            ids << variant.id;
        }
        // Three distinct ids show that each variant gets its own id even when the html is
        // identical.
        QCOMPARE(ids.size(), 3);
        const QStringList styles = stylesInOrder(rig.service);
        // The three answers have equal delays, so their finishing order is not fixed and only the
        // set of styles is checked.
        QCOMPARE(QSet<QString>(styles.cbegin(), styles.cend()), (QSet<QString>{"Minimal", "Dense", "Experimental"}));
        QVERIFY(!rig.service.inFlight());
    }

    // Each variant is published alone, in the order the answers came back;
    // the service is in flight until the last one.
    void variantsArriveInFinishingOrder()
    {
        VariantsRig rig;
        rig.list({QStringLiteral("m1")});
        // Arrival 0 finishes at 1200 ms, arrival 1 at 100 ms and arrival 2 at 600 ms, so the
        // published order is arrivals 1, 2, 0.
        const QList<std::chrono::milliseconds> delays{1200ms, 100ms, 600ms};
        for (auto delay : delays)
            rig.generate().respond(200, generateReply("```html\n<p>x</p>\n```")).after(delay);
        QList<bool> inFlightAtAppend;
        // If inFlight is true at every append, the flag drops only after the third variant has
        // been added.
        connect(&rig.service, &VariantsService::variantsChanged, this,
                [&] { inFlightAtAppend << rig.service.inFlight(); });
        SignalRecorder recorder(&rig.service);

        rig.run(QStringLiteral("a dashboard"));

        // Arrival n got delay n, so the finishing order follows the delays.
        const QStringList byArrival = rig.stylesByArrival();
        QCOMPARE(stylesInOrder(rig.service), (QStringList{byArrival.at(1), byArrival.at(2), byArrival.at(0)}));
        QCOMPARE(inFlightAtAppend, (QList<bool>{true, true, true}));
        // inFlightChanged brackets the run once on each side, with exactly one variantsChanged per
        // variant.
        QCOMPARE(recorder.names(), (QStringList{"inFlightChanged", "variantsChanged", "variantsChanged",
                                                "variantsChanged", "inFlightChanged"}));
    }

    // Every style reads its own reply; failures and prose fall back alone.
    void replyFormsStyleByStyle_data()
    {
        QTest::addColumn<QByteArrayList>("answers"); // one per arrival
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QStringList>("htmls");      // per arrival; "card" for the fallback card
        // A fenced block yields only its inner markup. Unfenced text that contains markup is kept
        // whole but trimmed. An opener with no closing fence is kept verbatim, minus surrounding
        // whitespace.
        QTest::newRow("block, markup with prose, unclosed opener")
            << QByteArrayList{generateReply("Here:\n```html\n<div>a</div>\n```\nbye"),
                              generateReply("  Sure! <div>b</div> enjoy \n"), generateReply("```html\n<div>c</div>\n")}
            << QList<int>{200, 200, 200}
            << QStringList{"<div>a</div>", "Sure! <div>b</div> enjoy", "```html\n<div>c</div>"};
        // Prose with no markup and an HTTP 500 both fall back to the card, even though the 500
        // body holds markup. An empty fenced block yields an empty string rather than a card.
        QTest::newRow("prose, failure, empty block")
            << QByteArrayList{generateReply("Just words, no markup."), generateReply("<p>unused</p>"),
                              generateReply("```html```")}
            << QList<int>{200, 500, 200} << QStringList{"card", "card", ""};
        // An empty response, a body that is not JSON and JSON without a response key each fall
        // back to the card.
        QTest::newRow("empty reply, undecodable, no response key")
            << QByteArrayList{generateReply(""), QByteArray("not json"), QByteArray(R"({"model": "m"})")}
            << QList<int>{200, 200, 200} << QStringList{"card", "card", "card"};
    }
    void replyFormsStyleByStyle()
    {
        QFETCH(QByteArrayList, answers);
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, htmls);
        VariantsRig rig;
        rig.list({QStringLiteral("m1 (fast)")});
        // Spaced out, so arrivals and answers pair up one to one.
        for (int i = 0; i < 3; ++i)
            rig.generate().respond(statuses.at(i), answers.at(i)).after(std::chrono::milliseconds(300 * (i + 1)));

        rig.run(QStringLiteral("brief"));

        const QStringList byArrival = rig.stylesByArrival();
        QCOMPARE(rig.service.variants().size(), 3);
        for (int i = 0; i < 3; ++i) {
            const DesignVariant *variant = variantOf(rig.service, byArrival.at(i));
            QVERIFY(variant);
            // A fallback carries the bundled responder's label instead of the listed model's name.
            if (htmls.at(i) == QLatin1String("card")) {
                QCOMPARE(variant->html, expectedCard(byArrival.at(i).toUpper(), QStringLiteral("brief")));
                QCOMPARE(variant->modelLabel, QStringLiteral("Companion · bundled"));
            } else {
                QCOMPARE(variant->html, htmls.at(i));
                QCOMPARE(variant->modelLabel, QStringLiteral("m1 (fast)"));
            }
        }
        // A style that falls back does not set lastError.
        QVERIFY(!rig.service.lastError().has_value());
    }

    // No chat model on this machine (an embedding model and a cloud name
    // only; a LAN model does not count): three cards of the real responder,
    // each saying so with the way on and the first 80 characters of the
    // brief, markup left as markup.
    void noLocalModelGivesThreePlaceholderCards()
    {
        VariantsRig rig;
        // The first list holds only an embedding model and a cloud name, and the second holds a
        // LAN model. The expected result is that none of them counts as a local chat model.
        rig.list({QStringLiteral("nomic-embed-text:latest"), QStringLiteral("gpt-oss:20b-cloud")},
                 {QStringLiteral("qwen3:14b")});
        // The emoji is five UTF-16 units but one user-perceived character.
        const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one character, three code points
        // The prefix "<b>Plant</b> shop " is 18 characters, and 61 'a's bring it to 79.
        const QString head = QStringLiteral("<b>Plant</b> shop ") + QString(61, QLatin1Char('a'));
        QCOMPARE(head.size(), 79);
        QString brief = head + emoji;
        // The brief is 79 + 5 + 120 = 204 UTF-16 units. The card keeps head plus emoji, so the
        // 80-character cut counts the emoji as one character, keeps it whole, and drops every 'z'.
        brief += QString(200 - 80, QLatin1Char('z'));

        rig.run(brief);

        // No generate request is sent when no local chat model exists.
        QVERIFY(rig.generated().isEmpty());
        QCOMPARE(rig.service.variants().size(), 3);
        for (const QString &style : QStringList{"Minimal", "Dense", "Experimental"}) {
            const DesignVariant *variant = variantOf(rig.service, style);
            QVERIFY(variant);
            QCOMPARE(variant->modelLabel, QStringLiteral("Companion · bundled"));
            QCOMPARE(variant->html, expectedCard(style.toUpper(), head + emoji,
                                                 QStringLiteral("No local chat model — install one from Browse free "
                                                                "models")));
            QVERIFY(variant->html.contains(QStringLiteral("color:#b4b7c2\"><b>Plant</b>")));
        }
        QVERIFY(!rig.service.inFlight());
    }

    void withoutAnyResponderNothingAppears()
    {
        VariantsRig rig;
        // A LAN model is listed, but attaching with a null bundled responder leaves nothing to
        // answer. The only signals are the two inFlight toggles, and no error is recorded.
        rig.list({}, {QStringLiteral("qwen3:14b")});
        rig.service.attach(&rig.cluster, &rig.catalog, nullptr);
        SignalRecorder recorder(&rig.service);
        rig.run(QStringLiteral("a brief"));
        QVERIFY(rig.service.variants().isEmpty());
        QVERIFY(!rig.service.inFlight());
        QVERIFY(!rig.service.lastError().has_value());
        QCOMPARE(recorder.names(), (QStringList{"inFlightChanged", "inFlightChanged"}));
    }

    // A brief of only spaces, tabs and line breaks leaves the earlier variants in place and emits
    // no signal.
    void blankBriefsRepeatsAndClear()
    {
        VariantsRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("<p>first</p>"));
        rig.run(QStringLiteral("first"));
        QCOMPARE(rig.service.variants().size(), 3);
        const QList<DesignVariant> earlier = rig.service.variants();

        SignalRecorder recorder(&rig.service);
        rig.run(QStringLiteral(" \n\t \r\n "));
        QCOMPARE(rig.service.variants(), earlier);
        QVERIFY(recorder.names().isEmpty());

        // A second call while one runs returns at once and changes nothing.
        rig.generate().respond(200, generateReply("<p>second</p>")).after(500ms);
        // start launches a generation without waiting, so the service is in flight while
        // generate("third") is called.
        rig.service.start(QStringLiteral("second"));
        QVERIFY(rig.service.inFlight());
        recorder.clear();
        auto again = rig.service.generate(QStringLiteral("third"));
        QVERIFY(again.isReady());
        QVERIFY(recorder.names().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service.inFlight(), 20000);
        // Six requests means three from "first", three from "second" and none from "third".
        QCOMPARE(rig.generated().size(), 6);

        // clear empties the variants and leaves no error behind.
        rig.service.clear();
        QVERIFY(rig.service.variants().isEmpty());
        QVERIFY(!rig.service.lastError().has_value());
    }

    // Partners are looked up for every style: one lost between two
    // generations counts from the next.
    void aPartnerLostBetweenGenerationsFallsBack()
    {
        // A separate catalog is attached and refreshed, then destroyed between the two runs. The
        // generated count staying at 3 shows that the second run sends no request and every style
        // falls back.
        VariantsRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("<p>model</p>"));
        auto catalog = std::make_unique<OllamaCatalogService>();
        rig.service.attach(&rig.cluster, catalog.get(), &rig.bundled);
        QCoro::waitFor(catalog->refresh());
        rig.run(QStringLiteral("brief"));
        QCOMPARE(rig.service.variants().first().modelLabel, QStringLiteral("m1"));
        catalog.reset();
        rig.run(QStringLiteral("brief"));
        QCOMPARE(rig.service.variants().size(), 3);
        QCOMPARE(rig.service.variants().first().modelLabel, QStringLiteral("Companion · bundled"));
        QCOMPARE(rig.generated().size(), 3);
    }

    // Broken exchanges end each style's request in a failure or a reply,
    // never a hang; the styles fall back on their own.
    void brokenAnswersFallBack_data()
    {
        // Case 0 sends headers promising 900 bytes but delivers only a fragment. Case 1 closes the
        // connection without answering. Case 2 sends nothing until the timeout.
        QTest::addColumn<int>("kind");
        QTest::newRow("cut off mid-way") << 0;
        QTest::newRow("closed without answer") << 1;
        QTest::newRow("silent past the time-out") << 2;
    }
    void brokenAnswersFallBack()
    {
        QFETCH(int, kind);
        VariantsRig rig;
        rig.list({QStringLiteral("m1")});
        // The timeout is shortened so the silent case ends after 1.5 s instead of 90 s.
        rig.service.setRequestTimeout(1500ms);
        if (kind == 0)
            rig.generate().garbage("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n{\"response\": \"<p>");
        else if (kind == 1)
            rig.generate().closeWithoutAnswer();
        else
            rig.generate().neverAnswer();
        rig.run(QStringLiteral("brief"));
        QCOMPARE(rig.service.variants().size(), 3);
        for (const DesignVariant &variant : rig.service.variants())
            QCOMPARE(variant.modelLabel, QStringLiteral("Companion · bundled"));
    }

    // Gone while its three requests run: they are dropped and nothing lands.
    void destroyedWhileRequestsRun()
    {
        DesignModelFakes fakes;
        fakes.list({QStringLiteral("m1")});
        fakes.generate().neverAnswer();
        auto service = std::make_unique<VariantsService>();
        service->attach(&fakes.cluster, &fakes.catalog, &fakes.bundled);
        QSignalSpy variantsChanged(service.get(), &VariantsService::variantsChanged);
        auto generation = service->generate(QStringLiteral("brief"));
        // The service sends one listing request and three generate requests, so waiting for four
        // ensures all three generates are open before teardown.
        QVERIFY(fakes.mac->waitForRequests(4, 10s)); // the listing and three generates
        service.reset();
        // Destroying the service abandons all three open generate requests. Its generate task
        // still completes, and no variant is published.
        QTRY_COMPARE_WITH_TIMEOUT(fakes.mac->abandoned().size(), 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(generation.isReady(), 10000);
        QCOMPARE(variantsChanged.size(), 0);
    }

    void variantsCompareAndHashOverAllFields()
    {
        const DesignVariant a = DesignVariant::make("<p/>", "m", "Dense");
        DesignVariant b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // A one-millisecond difference in createdAt makes two variants unequal, while make gives
        // each call a new id.
        b.createdAt = b.createdAt.addMSecs(1);
        QVERIFY(a != b);
        QVERIFY(a.id != DesignVariant::make("<p/>", "m", "Dense").id);
    }
};
DZ_TEST(VariantsServiceTest)

#include "tst_VariantsService.moc"
