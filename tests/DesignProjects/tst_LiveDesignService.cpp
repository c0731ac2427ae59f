/*
 * Exercises LiveDesignService, which turns brief edits into quick design previews. Each change
 * waits a quiet time, then one request goes to a local model, and the first html or svg fenced
 * block of the answer becomes the ghost preview. LiveRig wires the service to the toolbar state,
 * whose live mode gates requests, and to the fakes from DesignModelFakes, which answer model
 * listing and generation. The tests cover debouncing, trimming, cancelling a running request,
 * answers without a block or with errors, and the placeholder card when no local chat model
 * exists. They also cover committing the ghost to a chat and destroying the partners mid-flight.
 */
#include "DesignModelFakes.h"

#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/LiveDesignService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString liveOpening = QStringLiteral(
    "Quick design preview — produce one self-contained ```html block for this brief.\n"
    "Keep it minimal, single component, no boilerplate.\n\nBRIEF: ");

// Builds the placeholder card expected when no model can be asked: a fixed header, an optional
// bold line giving the reason, and the brief's start as markup.
QString expectedGhostCard(const QString &briefStart, const QString &why = {})
{
    // An empty reason leaves the reason paragraph out entirely, as in the card for a service with
    // no partners.
    const QString whyLine = why.isEmpty() ? QString()
                                          : "  <p style=\"margin:8px 0 0;font-size:14px;line-height:1.5;"
                                            "font-weight:600\">" + why + "</p>\n";
    return QStringLiteral("<div style=\"padding:30px;background:#0c0e15;border:1px dashed rgba(155,111,240,.3);"
                          "border-radius:12px;font:14px system-ui;color:#e6e6f0;max-width:420px\">\n"
                          "  <div style=\"font:600 10px system-ui;letter-spacing:1.5px;color:#9b9ea8\">LIVE PREVIEW"
                          "</div>\n")
           + whyLine + QStringLiteral("  <p style=\"margin:8px 0 0;font-size:12px;line-height:1.5\">") + briefStart
           + QStringLiteral("</p>\n</div>");
}

// The live service over the real toolbar state, catalog, cluster client and
// fallback responder, with this machine's Ollama as a loopback fake. The
// quiet time is shortened; everything else is as shipped.
struct LiveRig : DesignModelFakes
{
    // Held in unique_ptrs so a test can destroy the toolbar or the service mid-flight; the service
    // is declared after the toolbar and so is destroyed first.
    std::unique_ptr<DesignToolbarState> toolbar = std::make_unique<DesignToolbarState>();
    std::unique_ptr<LiveDesignService> service = std::make_unique<LiveDesignService>();
    // A short quiet time keeps the tests fast; the shipped value is checked in theShippedTimes.
    static constexpr auto quiet = 200ms;

    explicit LiveRig(bool live = true)
    {
        service->attach(&cluster, &catalog, &bundled, toolbar.get());
        service->setQuietTime(quiet);
        toolbar->setLiveMode(live);
    }

    // Collects the prompt field of each generate request the fake saw, in order.
    QStringList prompts() const
    {
        QStringList all;
        for (const FakeHttpServer::Request &request : generated())
            all << request.json().value("prompt").toString();
        return all;
    }

    bool waitIdle(std::chrono::milliseconds after = 0ms)
    {
        // Waits out the quiet time plus 100 ms so any pending wait has fired, then up to 20 s for
        // a started request to finish.
        QTest::qWait(int((quiet + after).count()) + 100);
        return QTest::qWaitFor([&] { return !service->isGenerating(); }, 20000);
    }
};

} // namespace

class LiveDesignServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void theShippedTimes()
    {
        LiveDesignService service;
        // These are the shipped quiet time and request timeout.
        QCOMPARE(service.quietTime(), 800ms);
        QCOMPARE(service.requestTimeout(), 30s);
        // The prompt is the fixed opening followed by the brief.
        QCOMPARE(LiveDesignService::prompt(QStringLiteral("b")), liveOpening + QStringLiteral("b"));
    }

    void liveModeOffClearsTheGhostAndSendsNothing()
    {
        LiveRig rig(false);
        rig.list({QStringLiteral("m1")});
        rig.service->onBriefChanged(QStringLiteral("no model is asked"));
        rig.waitIdle();
        // With live mode off, a change sends nothing and leaves no ghost.
        QVERIFY(rig.generated().isEmpty());
        QVERIFY(!rig.service->ghostHTML());

        // A ghost made while live is dropped by the next change with live off.
        rig.generate().respond(200, generateReply("```html\n<p>g</p>\n```"));
        rig.toolbar->setLiveMode(true);
        rig.service->onBriefChanged(QStringLiteral("first"));
        QTRY_COMPARE(rig.service->ghostHTML(), std::optional<QString>(QStringLiteral("<p>g</p>")));
        rig.toolbar->setLiveMode(false);
        QSignalSpy cleared(rig.service.get(), &LiveDesignService::ghostHTMLChanged);
        rig.service->onBriefChanged(QStringLiteral("first and more"));
        // Clearing the ghost emits one change signal at once, before any quiet time passes.
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!rig.service->ghostHTML());
        rig.waitIdle();
        // Only the request made while live ever reached the model.
        QCOMPARE(rig.generated().size(), 1);
    }

    // Turning live mode off does not stop a wait already running.
    void aPendingWaitRunsAfterLiveModeGoesOff()
    {
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("```html\n<p>late</p>\n```"));
        rig.service->onBriefChanged(QStringLiteral("waiting"));
        rig.toolbar->setLiveMode(false);
        rig.service->onBriefChanged(QStringLiteral("waiting more"));
        // Two requests reach the fake: the model listing, then the generate call.
        QVERIFY(rig.mac->waitForRequests(2, 10s)); // tags, then the preview
        // The pending wait keeps the brief it started with; the later change made with live off
        // neither replaces nor cancels it.
        QCOMPARE(rig.prompts(), QStringList{liveOpening + QStringLiteral("waiting")});
        QTRY_COMPARE(rig.service->ghostHTML(), std::optional<QString>(QStringLiteral("<p>late</p>")));
    }

    void aBurstSendsOneRequestAfterTheQuietTime()
    {
        LiveRig rig;
        rig.list({QStringLiteral("gemma3:4b")});
        rig.generate().respond(200, generateReply("```html\n<div>ghost</div>\n```"));
        QElapsedTimer sinceLast;
        // Three changes come 50 ms apart, less than the quiet time, so each one restarts the wait.
        for (const QString &brief : {QStringLiteral("a"), QStringLiteral("a p"), QStringLiteral("  a plant shop \n")}) {
            rig.service->onBriefChanged(brief);
            sinceLast.start();
            QTest::qWait(50);
        }
        QVERIFY(QTest::qWaitFor([&] { return !rig.generated().isEmpty(); }, 10000));
        // The request came no sooner than the quiet time after the last change, less 5 ms for
        // timer slack.
        QVERIFY(sinceLast.elapsed() >= LiveRig::quiet.count() - 5);
        QTRY_VERIFY(!rig.service->isGenerating());
        // Leading and trailing whitespace is trimmed before the brief is sent.
        QCOMPARE(rig.prompts(), QStringList{liveOpening + QStringLiteral("a plant shop")});
        const QJsonObject body = rig.generated().first().json();
        // The one local model in the listing is the one used.
        QCOMPARE(body.value("model").toString(), QStringLiteral("gemma3:4b"));
        QCOMPARE(rig.service->ghostHTML(), std::optional<QString>(QStringLiteral("<div>ghost</div>")));
        QVERIFY(!rig.service->lastError());

        // The same text with a trailing blank or line break: nothing new.
        rig.service->onBriefChanged(QStringLiteral("a plant shop "));
        rig.service->onBriefChanged(QStringLiteral("a plant shop\n"));
        rig.waitIdle();
        // A change that trims to the text already previewed sends nothing.
        QCOMPARE(rig.generated().size(), 1);
    }

    // Back to the text of the latest preview while another waits: the
    // waiting one is not cancelled and runs for its own text.
    void editingBackLeavesTheWaitingPreview()
    {
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("```html\n<p>x</p>\n```"));
        rig.service->onBriefChanged(QStringLiteral("one"));
        QVERIFY(QTest::qWaitFor([&] { return rig.generated().size() == 1 && !rig.service->isGenerating(); }, 10000));
        rig.service->onBriefChanged(QStringLiteral("two"));
        rig.service->onBriefChanged(QStringLiteral("one"));
        rig.waitIdle();
        // Worked: "two" starts a wait. Changing back to "one" matches the latest preview, so it
        // adds no third request, and "two" still goes out.
        QCOMPARE(rig.prompts(), (QStringList{liveOpening + QStringLiteral("one"), liveOpening + QStringLiteral("two")}));
    }

    void anEmptiedBriefKeepsTheGhost()
    {
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("```html\n<p>kept</p>\n```"));
        rig.service->onBriefChanged(QStringLiteral("something"));
        QTRY_VERIFY(rig.service->ghostHTML().has_value());
        // A brief of only whitespace trims to empty; it is not sent and does not clear the ghost.
        rig.service->onBriefChanged(QStringLiteral(" \n "));
        rig.waitIdle();
        QCOMPARE(rig.generated().size(), 1);
        QCOMPARE(rig.service->ghostHTML(), std::optional<QString>(QStringLiteral("<p>kept</p>")));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("ghost"); // "previous": unchanged
        QTest::addColumn<QString>("error"); // empty: unchanged
        // Text around the fence is dropped, and only the block's content becomes the ghost.
        QTest::newRow("fenced block") << 200 << generateReply("Sure:\n```html\n<b>new</b>\n```\nbye") << "<b>new</b>"
                                      << "";
        QTest::newRow("svg block") << 200 << generateReply("```svg\n<svg/>\n```") << "<svg/>" << "";
        // An answer without a block keeps the previous ghost and sets no error.
        QTest::newRow("no block") << 200 << generateReply("Just words.") << "previous" << "";
        // A failing status keeps the ghost and reports the status as the error.
        QTest::newRow("HTTP 500") << 500 << QByteArray("{}") << "previous" << "HTTP 500";
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, ghost);
        QFETCH(QString, error);
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        // A successful preview comes first, so the second answer's effect on an existing ghost can
        // be seen.
        rig.generate().respond(200, generateReply("```html\n<i>previous</i>\n```"));
        rig.service->onBriefChanged(QStringLiteral("first"));
        QTRY_VERIFY(rig.service->ghostHTML().has_value());
        rig.generate().respond(status, answer);
        QSignalSpy errors(rig.service.get(), &LiveDesignService::lastErrorChanged);

        rig.service->onBriefChanged(QStringLiteral("second"));
        QVERIFY(QTest::qWaitFor([&] { return rig.generated().size() == 2; }, 10000));
        QTRY_VERIFY(!rig.service->isGenerating());
        QCOMPARE(*rig.service->ghostHTML(), ghost == QLatin1String("previous") ? QStringLiteral("<i>previous</i>") : ghost);
        // The error signal fires only for the failing row.
        QCOMPARE(errors.size(), error.isEmpty() ? 0 : 1);
        QCOMPARE(rig.service->lastError().value_or(QString()), error);
    }

    // No chat model of this machine (a LAN model does not count): the ghost
    // is the card, saying so with the way on, and the brief's start as
    // markup, cut at 160 characters as the user sees them.
    void noLocalModelGivesThePlaceholderCard()
    {
        LiveRig rig;
        // The only local model listed is an embedding model and the chat model is on the LAN, so
        // neither qualifies.
        rig.list({QStringLiteral("nomic-embed-text:latest")}, {QStringLiteral("lan-only")});
        const QString brief = QStringLiteral("<b>bold</b> 👩‍👩‍👧 ") + QString(200, QLatin1Char('x'));
        rig.service->onBriefChanged(brief);
        QTRY_VERIFY(rig.service->ghostHTML().has_value());
        // No generate request goes to either machine; the card appears without asking a model.
        QVERIFY(rig.generated().isEmpty());
        QVERIFY(rig.lan->requestsTo(QStringLiteral("/api/generate")).isEmpty());
        // Worked: the prefix counts as 14 characters a user sees, with the family emoji as one, so
        // 146 filler characters bring the start to 160. The markup goes in unescaped.
        const QString start = QStringLiteral("<b>bold</b> 👩‍👩‍👧 ") + QString(160 - 14, QLatin1Char('x'));
        QCOMPARE(*rig.service->ghostHTML(),
                 expectedGhostCard(start, QStringLiteral("No local chat model — install one from Browse free models")));
        QVERIFY(!rig.service->lastError());

        // Without partners at all, the same card.
        LiveDesignService bare;
        DesignToolbarState toolbar;
        toolbar.setLiveMode(true);
        // With every model partner null, the service still shows a card, this time without the
        // reason line.
        bare.attach(nullptr, nullptr, nullptr, &toolbar);
        bare.setQuietTime(10ms);
        bare.onBriefChanged(QStringLiteral("short"));
        QTRY_COMPARE(bare.ghostHTML(), std::optional<QString>(expectedGhostCard(QStringLiteral("short"))));
    }

    // A change while the request runs aborts it (the server sees the client
    // go) and waits anew; the cancellation stays the last error.
    void aChangeDuringTheRequestAbortsIt()
    {
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        // The fake holds the first request open, so the second change arrives while it runs.
        rig.generate().neverAnswer();
        rig.service->onBriefChanged(QStringLiteral("slow one"));
        QVERIFY(QTest::qWaitFor([&] { return rig.generated().size() == 1; }, 10000));
        QVERIFY(rig.service->isGenerating());
        rig.generate().respond(200, generateReply("```html\n<p>fast</p>\n```"));

        rig.service->onBriefChanged(QStringLiteral("fast one"));
        QTRY_VERIFY(!rig.service->isGenerating());
        QVERIFY(rig.service->lastError().has_value());
        const QString cancelled = *rig.service->lastError();
        // The server sees the aborted client disconnect.
        QTRY_COMPARE(rig.mac->abandoned().size(), 1);
        QTRY_COMPARE(rig.service->ghostHTML(), std::optional<QString>(QStringLiteral("<p>fast</p>")));
        QCOMPARE(rig.prompts(), (QStringList{liveOpening + QStringLiteral("slow one"), liveOpening + QStringLiteral("fast one")}));
        // The later success does not clear the error, so the cancellation stays the last error.
        QCOMPARE(*rig.service->lastError(), cancelled);
    }

    void commitGhostPostsOneLivePreviewMessage()
    {
        LiveRig rig;
        ChatViewModel chat(rig.cluster);
        // With no ghost, committing posts nothing.
        rig.service->commitGhost(&chat);
        QVERIFY(chat.messages().isEmpty());

        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("```html\n<section>ghost</section>\n```"));
        rig.service->onBriefChanged(QStringLiteral("a brief"));
        QTRY_VERIFY(rig.service->ghostHTML().has_value());
        rig.service->commitGhost(&chat);
        QCOMPARE(chat.messages().size(), 1);
        const ChatMessage &message = chat.messages().first();
        QCOMPARE(message.author(), QStringLiteral("Live preview"));
        QCOMPARE(message.accent(), ChatColors::purple());
        // The message body wraps the ghost back in an html fence, so the chat finds it as an
        // artifact.
        QCOMPARE(message.body(), QStringLiteral("```html\n<section>ghost</section>\n```"));
        QCOMPARE(message.artifactCount(), 1);
        QVERIFY(!message.isError());
        QCOMPARE(chat.latestArtifactHTML(), std::optional<QString>(QStringLiteral("<section>ghost</section>")));
        // Committing consumes the ghost, so a second commit posts nothing.
        QVERIFY(!rig.service->ghostHTML());
        rig.service->commitGhost(&chat);
        QCOMPARE(chat.messages().size(), 1);
    }

    // A megabyte of brief and a thousand changes: one request, the brief whole.
    void aBurstOfAThousandChangesOfAMegabyte()
    {
        LiveRig rig;
        rig.list({QStringLiteral("m1")});
        rig.generate().respond(200, generateReply("```html\n<p>big</p>\n```"));
        QString brief(1024 * 1024, QLatin1Char('b'));
        for (int i = 0; i < 1000; ++i) {
            // Each change alters one more character, so every change differs and each one restarts
            // the wait.
            brief[i] = QLatin1Char('c');
            rig.service->onBriefChanged(brief);
        }
        QVERIFY(QTest::qWaitFor([&] { return !rig.generated().isEmpty(); }, 20000));
        rig.waitIdle();
        QCOMPARE(rig.generated().size(), 1);
        // The whole megabyte goes into the prompt; unlike the card's text, the request is not cut.
        QCOMPARE(rig.prompts().first(), liveOpening + brief);
    }

    void partnersGoingAwayLeaveNoLateUpdate()
    {
        {
            // Destroyed while waiting.
            LiveRig rig;
            rig.list({QStringLiteral("m1")});
            rig.generate().respond(200, generateReply("```html\n<p>x</p>\n```"));
            rig.service->onBriefChanged(QStringLiteral("waiting"));
            // The service is destroyed during the quiet time, so its pending wait never sends a
            // request.
            rig.service.reset();
            QTest::qWait(int(LiveRig::quiet.count()) + 300);
            QVERIFY(rig.generated().isEmpty());
        }
        {
            // Destroyed while requesting: the request is dropped.
            LiveRig rig;
            rig.list({QStringLiteral("m1")});
            // The answer is delayed 3 s so the service is destroyed while the request is still
            // open.
            rig.generate().respond(200, generateReply("```html\n<p>x</p>\n```")).after(3s);
            rig.service->onBriefChanged(QStringLiteral("requesting"));
            QVERIFY(QTest::qWaitFor([&] { return rig.generated().size() == 1; }, 10000));
            rig.service.reset();
            // The fake sees its client abandon the request.
            QTRY_COMPARE(rig.mac->abandoned().size(), 1);
        }
        {
            // The toolbar state gone while live: the next change is as with live off.
            LiveRig rig;
            rig.list({QStringLiteral("m1")});
            // With the toolbar state gone, the service treats live mode as off.
            rig.toolbar.reset();
            rig.service->onBriefChanged(QStringLiteral("no toolbar"));
            rig.waitIdle();
            QVERIFY(rig.generated().isEmpty());
            QVERIFY(!rig.service->ghostHTML());
        }
    }
};

DZ_TEST(LiveDesignServiceTest)
#include "tst_LiveDesignService.moc"
