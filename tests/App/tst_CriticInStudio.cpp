/*
 * Drives the app's studio end to end against two fake HTTP servers: a routing daemon that answers
 * every brief with one HTML design, and this machine's Ollama, whose model listing and generate
 * and chat answers each test scripts. The anonymous-namespace helpers open the main window, wait
 * for startup, send a brief, find items by object name and click their centres. Each test builds
 * its fakes before RodozizUvezirApp, so the endpoint overrides and the finished profile are in
 * place when the app starts. The tests then check what the window shows and which requests reached
 * Ollama. CriticInStudioTest covers the badge, its drawer and the Iterate chip.
 * OnDeviceRevisionInStudioTest scripts a flagged audit, then a revision, then a clean audit.
 */
#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Platform/Endpoints.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// Wraps the Reviewer's text, itself the issues JSON, as the `response` of a finished generate
// answer (`done` true) in compact JSON.
QByteArray reviewerReply(const QString &text)
{
    return QJsonDocument(QJsonObject{{"model", "reviewer:7b"}, {"response", text}, {"done", true}})
        .toJson(QJsonDocument::Compact);
}

// Clicks at the item's centre, mapped to the scene and truncated to whole pixels; the item must
// not be null.
void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The routing daemon with a designer's reply holding a design, and this
// machine's Ollama with one model for the Reviewer, or the models of a
// listing fixture.
struct StudioFakes
{
    // Answers POST /route with the designer's reply holding one fenced design.
    FakeHttpServer daemon;
    // Serves the model listing and whatever generate or chat answers a test adds.
    FakeHttpServer ollama;

    explicit StudioFakes(const QString &tagsFixture = {})
    {
        // The design inside the html fence is the markup that the Reviewer's prompt must end with
        // in the badge test.
        daemon.on("POST", "/route").respond(
            200, R"({"text": "Here it is\n```html\n<main><h1>Pricing</h1><button>Buy</button></main>\n```"})");
        const QJsonArray models{QJsonObject{{"name", "reviewer:7b"}, {"modified_at", "2026-12-01T12:00:00Z"}}};
        // An empty fixture path picks the one-model listing built above; otherwise the listing
        // comes from the fixture file as it stands.
        if (tagsFixture.isEmpty())
            ollama.on("GET", "/api/tags").respondJson({{"models", models}});
        else
            ollama.on("GET", "/api/tags").respondFile(tagsFixture);
        // Points the app's two endpoints at the fakes' own base URLs, so no real daemon or Ollama
        // is reached.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, daemon.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::writeFinishedProfile();
    }

    // Keeps only the generate requests whose prompt opens with "You are Reviewer", in the order
    // received, so any other generate call is left out of audit counts.
    QList<FakeHttpServer::Request> audits() const
    {
        QList<FakeHttpServer::Request> reviewer;
        for (const FakeHttpServer::Request &request : ollama.requestsTo(QStringLiteral("/api/generate"))) {
            if (request.json().value("prompt").toString().startsWith(QStringLiteral("You are Reviewer")))
                reviewer << request;
        }
        return reviewer;
    }
};

// Sends the designer a brief with the automatic critic off and waits for the
// reply's design and the Iterate chip under it: the chip, or null.
QQuickItem *replyWithIterateChip(RodozizUvezirApp &app, QQuickWindow *window)
{
    // Turning the automatic critic off leaves the reply without a loop of its own, so a later tap
    // on the chip is what starts one.
    app.chat().setAutoCriticEnabled(false);
    app.chat().setTargetAgent(QStringLiteral("designer"));
    app.chat().send(QStringLiteral("a pricing page"));
    QQuickItem *chip = nullptr;
    // The chip is searched for only once a design has arrived and sending has ended, because &&
    // short-circuits; the last item found is kept, with up to 40 s to appear.
    const bool shown = QTest::qWaitFor(
        [&] {
            return app.chat().latestArtifactHTML().has_value() && !app.chat().isSending()
                   && (chip = visibleItem(window->contentItem(), QStringLiteral("iterateChip")));
        },
        40000);
    // Waiting for polish settles the chip's geometry, so a click at its mapped centre lands on it.
    if (!shown || !QQuickTest::qWaitForPolish(window))
        return nullptr;
    return chip;
}

// The same, then taps the chip.
QQuickItem *iterateTheReply(RodozizUvezirApp &app, QQuickWindow *window)
{
    QQuickItem *chip = replyWithIterateChip(app, window);
    if (chip)
        click(window, chip);
    return chip;
}

// Formats a scene point for the failure message below.
QString pointText(QPointF point)
{
    return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y());
}

// The shown items under a point of the scene that take the pointer (hover
// or buttons), in paint order, and whether each is enabled: what a pointer
// resting there can meet.
QStringList pointerTakersUnder(QQuickItem *item, QPointF scenePoint)
{
    // An invisible item hides its whole subtree from the pointer, so nothing under it is listed.
    if (!item || !item->isVisible())
        return {};
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    // A clipping item's children cannot be hit outside it, but a non-clipping item is still
    // walked, since its children may lie outside its bounds.
    if (item->clip() && !inside)
        return {};
    QStringList found;
    // Listed only when the point is inside and the item takes hover or some mouse button, as
    // "ClassName objectName", with " (disabled)" appended when disabled.
    if (inside && (item->acceptHoverEvents() || item->acceptedMouseButtons() != Qt::NoButton)) {
        found << QStringLiteral("%1 %2%3").arg(QString::fromLatin1(item->metaObject()->className()),
                                              item->objectName(),
                                              item->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    // Depth first: each item comes before its children, in childItems order.
    for (QQuickItem *child : item->childItems())
        found << pointerTakersUnder(child, scenePoint);
    return found;
}

QQuickWindow *openStudio(RodozizUvezirApp &app)
{
    // Each step that fails returns null, so the caller's QVERIFY(window) fails at once.
    if (!app.showMainWindow())
        return nullptr;
    QQuickWindow *window = app.mainWindow();
    if (!WindowFocus::activate(window))
        return nullptr;
    // Up to 30 s for the startup sequence to exist and report that it has finished.
    if (!QTest::qWaitFor([&] { return app.startup() && app.startup()->hasFinished(); }, 30000))
        return nullptr;
    return window;
}

} // namespace

// The Reviewer as a new user meets it: the badge over the chat's design, its
// drawer, and the iterate chip under a designer's reply.
class CriticInStudioTest : public QObject
{
    Q_OBJECT

private slots:
    void theBadgeOpensTheReviewersDrawer()
    {
        // One warning issue in the Reviewer's answer, so the badge should move from "waiting…" to
        // "1 issue".
        StudioFakes fakes;
        fakes.ollama.on("POST", "/api/generate")
            .respond(200, reviewerReply(R"({"issues":[{"selector":"button","severity":"warning","category":"accessibility",
                "message":"The button has no accessible name.","suggestion":"Give it a label."}]})"));
        RodozizUvezirApp app;
        QQuickWindow *window = openStudio(app);
        QVERIFY(window);
        app.chat().send(QStringLiteral("a pricing page"));
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending(), 20000);

        QQuickItem *badge = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((badge = visibleItem(window->contentItem(), QStringLiteral("artifactCriticBadge"))),
                                 20000);
        QQuickItem *badgeText = visibleItem(badge, QStringLiteral("criticBadgeText"));
        QVERIFY(badgeText);
        QCOMPARE(badgeText->property("text").toString(), QStringLiteral("waiting…"));
        QTRY_COMPARE_WITH_TIMEOUT(badgeText->property("text").toString(), QStringLiteral("1 issue"), 30000);
        // Exactly one audit, whose prompt ends with "HTML:\n" followed by the markup inside the
        // daemon's fence, without the fence lines.
        QCOMPARE(fakes.audits().size(), 1);
        QVERIFY(fakes.audits().first().json().value("prompt").toString().endsWith(
            "HTML:\n<main><h1>Pricing</h1><button>Buy</button></main>"));

        // Settle the layout before the click maps the badge's centre.
        QVERIFY(QQuickTest::qWaitForPolish(window));
        click(window, badge);
        QQuickItem *panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel"))),
                                 10000);
        // contentView carries the criticDrawerOpen, holdsEscape and popupOpen properties that are
        // checked below.
        QQuickItem *content = window->findChild<QQuickItem *>(QStringLiteral("contentView"));
        QVERIFY(content && content->property("criticDrawerOpen").toBool());
        QTRY_VERIFY(visibleItem(panel, QStringLiteral("criticIssueMessage")));
        QCOMPARE(visibleItem(panel, QStringLiteral("criticIssueMessage"))->property("text").toString(),
                 QStringLiteral("The button has no accessible name."));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(window->grabWindow().save(screenshotPath("CriticDrawer-in-studio.png")));

        // Done must clear both the open flag and the shown panel.
        click(window, visibleItem(panel, QStringLiteral("criticDrawerDoneButton")));
        QTRY_VERIFY(!content->property("criticDrawerOpen").toBool());
        QTRY_VERIFY(!visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel")));

        // Escape closes the open drawer and nothing else, even with the
        // pointer resting where the badge's hover help would open.
        click(window, badge);
        QTRY_VERIFY(content->property("criticDrawerOpen").toBool());
        QVERIFY(content->property("holdsEscape").toBool());
        QTRY_VERIFY(visibleItem(window->contentItem(), QStringLiteral("criticDrawerPanel")));
        // The click left the pointer on the badge; after this pause, popupOpen still false means
        // the drawer is the only thing Escape can close.
        QTest::qWait(1500);
        QVERIFY(!content->property("popupOpen").toBool());
        // Counted so that Escape is shown to add no chat message.
        const qsizetype messages = app.chat().messages().size();
        // Escape is a window shortcut, which only the focused window hears.
        QVERIFY(WindowFocus::activate(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!content->property("criticDrawerOpen").toBool());
        QVERIFY(!content->property("holdsEscape").toBool());
        QCOMPARE(app.chat().messages().size(), messages);
    }

    void theIterateChipRunsTheLoop_data()
    {
        // Each row says whether the Reviewer answers, and gives the start that the loop's final
        // message must have.
        QTest::addColumn<bool>("reviewerUp");
        QTest::addColumn<QString>("verdict");
        // An empty issues list clears the design at the first audit.
        QTest::newRow("clean audit") << true << "✓ Cleared all issues in 1 iteration";
        // A 500 from generate ends the loop in the critic's failure, still at iteration 1.
        QTest::newRow("Ollama down") << false << "✗ Critic failed during iteration 1";
    }
    void theIterateChipRunsTheLoop()
    {
        QFETCH(bool, reviewerUp);
        QFETCH(QString, verdict);
        StudioFakes fakes;
        if (reviewerUp)
            fakes.ollama.on("POST", "/api/generate").respond(200, reviewerReply(R"({"issues":[]})"));
        else
            fakes.ollama.on("POST", "/api/generate").respond(500, "{}");
        RodozizUvezirApp app;
        QQuickWindow *window = openStudio(app);
        QVERIFY(window);
        // Set before the tap, so the loop runs with these polling values from its first step.
        app.designLoop().setPolling(200ms, 40);
        QQuickItem *chip = iterateTheReply(app, window);
        QVERIFY(chip);
        // Taken after the tap; the loop must add exactly one message, its verdict.
        const qsizetype before = app.chat().messages().size();
        QQuickItem *label = visibleItem(chip, QStringLiteral("iterateLabel"));
        QVERIFY(label);
        // The chip's label shows the first of three iterations while the loop runs.
        QTRY_COMPARE_WITH_TIMEOUT(label->property("text").toString(), QStringLiteral("Iter 1/3"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(app.chat().messages().size(), before + 1, 30000);
        const QString reported = app.chat().messages().constLast().body();
        // Only the start of the verdict is compared; QVERIFY2 prints the whole body when it
        // differs.
        QVERIFY2(reported.startsWith(verdict), qPrintable(reported));
        QVERIFY(!app.designLoop().isRunning());
    }

    // This machine's Ollama answers with an embedding model and a cloud name
    // only: a loop could only end in the Designer's failure, so neither the
    // automatic loop nor the Iterate chip starts one, and the chip says why.
    void withoutALocalChatModelNoLoopStarts()
    {
        StudioFakes fakes;
        const QJsonArray models{
            QJsonObject{{"name", "nomic-embed-text:latest"}, {"size", 274302450},
                        {"details", QJsonObject{{"family", "nomic-bert"}}}},
            QJsonObject{{"name", "deepseek-v3.1:671b-cloud"}, {"size", 384}}};
        // clear() drops the default one-model listing, so only this two-model listing is served.
        fakes.ollama.on("GET", "/api/tags").clear().respondJson({{"models", models}});
        RodozizUvezirApp app;
        QQuickWindow *window = openStudio(app);
        QVERIFY(window);
        // A missing-model line shows that the listing has been read before the brief goes out.
        QTRY_VERIFY_WITH_TIMEOUT(!app.designLoop().missingModelLine().isEmpty(), 20000);
        QList<QString> statuses;
        // Records every status line from now on, so that "Critic auditing…" can be shown never to
        // appear.
        connect(&app.chat(), &ChatViewModel::multiModelStatusChanged, this, [&] {
            statuses << app.chat().multiModelStatus().value_or(QString());
        });
        // The automatic critic stays on here, unlike in replyWithIterateChip, so the automatic
        // loop is also shown not to start.
        QVERIFY(app.chat().autoCriticEnabled());
        app.chat().setTargetAgent(QStringLiteral("designer"));
        app.chat().send(QStringLiteral("a pricing page"));
        QQuickItem *chip = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(app.chat().latestArtifactHTML().has_value() && !app.chat().isSending()
                                     && (chip = visibleItem(window->contentItem(), QStringLiteral("iterateChip"))),
                                 40000);
        QVERIFY(!chip->isEnabled());
        // The help text is read from the chip's actions object, not from the tooltip itself.
        QCOMPARE(chip->property("actions").value<QObject *>()->property("iterateHelp").toString(),
                 QStringLiteral("Needs a local chat model — install one from Browse free models"));
        // The pointer rests on the chip; the windows of other tests on the
        // same screen may move it away now and then, so it is put back.
        const QQmlProperty helpShown(chip, QStringLiteral("ToolTip.visible"), qmlContext(chip));
        // Each rest is a pixel off the last, so that every one is a move.
        int rests = 0;
        // Each call offsets x by -1, 0, +1 in turn (rests 0, 1, 2 give -1, 0, +1, then 3 gives -1
        // again) and returns whether the help is shown; qWaitFor repeats it for up to 40 s.
        const auto restOnChip = [&] {
            QQuickTest::qWaitForPolish(window);
            const QPointF spot(chip->width() / 2 + (rests++ % 3) - 1, chip->height() / 2);
            QTest::mouseMove(window, chip->mapToScene(spot).toPoint());
            return helpShown.read().toBool();
        };
        if (!QTest::qWaitFor(restOnChip, 40000)) {
            // The topmost items under the pointer are the ones that matter.
            const QPointF centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2));
            // Only the last six entries go into the failure message.
            const QStringList under = pointerTakersUnder(window->contentItem(), centre);
            QFAIL(qPrintable(QStringLiteral("no help over the chip at %1; what takes the pointer there, topmost last: %2")
                                 .arg(pointText(centre), under.mid(qMax(0, under.size() - 6)).join(u'|'))));
        }
        QTest::qWait(800); // the help's delay
        QVERIFY(window->grabWindow().save(screenshotPath("Iterate-without-local-model.png")));

        // Clicking the disabled chip must change nothing: no message, no running loop, no result,
        // no quality loop and no chat request to Ollama.
        const qsizetype messages = app.chat().messages().size();
        click(window, chip);
        QTest::qWait(1500);
        QCOMPARE(app.chat().messages().size(), messages);
        QVERIFY(!app.designLoop().isRunning());
        QVERIFY(!app.designLoop().lastResult());
        QVERIFY2(!statuses.contains(QStringLiteral("Critic auditing…")), qPrintable(statuses.join(u',')));
        QVERIFY(!app.chat().messages().constLast().qualityLoop());
        QVERIFY(fakes.ollama.requestsTo(QStringLiteral("/api/chat")).isEmpty());

        // A chat model installed meanwhile: the next listing lets the loop run.
        fakes.ollama.on("GET", "/api/tags").clear().respondJson(
            {{"models", QJsonArray{QJsonObject{{"name", "reviewer:7b"}, {"size", 4000000000LL}}}}});
        // QCoro::waitFor blocks until the catalog's refresh has read the new listing, so the chip
        // can enable without a restart.
        QCoro::waitFor(app.ollamaCatalog().refresh());
        QTRY_VERIFY(chip->isEnabled());
        QVERIFY(app.designLoop().canRun());
    }
};
// This machine's Ollama standing in for the on-device model: the Reviewer
// flags the designer's design once, the on-device model revises it, and the
// Reviewer clears the revision.
class OnDeviceRevisionInStudioTest : public QObject
{
    Q_OBJECT

    static constexpr char flagged[] = R"({"issues":[{"selector":"button","severity":"warning",
        "category":"accessibility","message":"The button has no accessible name.","suggestion":"Give it a label."}]})";
    // The markup the revised reply and the chat's latest design must equal; its id="revised" is
    // what the canvas check looks for.
    static constexpr char revisedMarkup[] =
        R"(<main id="revised"><h1>Pricing</h1><button aria-label="Buy the plan">Buy</button></main>)";

    struct Revising : StudioFakes
    {
        // The listing comes from the on-device tags fixture instead of the one-model listing.
        Revising() : StudioFakes(QStringLiteral(DZ_FIXTURES_DIR "/wire/ollama-tags-on-device.json"))
        {
            // The two answers are used in order: the first audit gets the flagged issue and the
            // second gets a clean list.
            ollama.on("POST", "/api/generate")
                .respond(200, reviewerReply(QString::fromUtf8(flagged)))
                .respond(200, reviewerReply(R"({"issues":[]})"));
            // The single revision request is answered from the final-chat fixture.
            ollama.on("POST", "/api/chat").respondFile(DZ_FIXTURES_DIR "/wire/ollama-chat-final.json");
        }

        // The one revision, asked of the smallest chat model with the loop's words.
        void checkTheRevisionRequest() const
        {
            // One chat request only, to the model named here, holding a system message and a user
            // prompt with the brief and the flagged issue.
            const QList<FakeHttpServer::Request> revisions = ollama.requestsTo(QStringLiteral("/api/chat"));
            QCOMPARE(revisions.size(), 1);
            const QJsonObject body = revisions.first().json();
            QCOMPARE(body.value("model").toString(), QStringLiteral("qwen2.5:3b"));
            const QJsonArray messages = body.value("messages").toArray();
            QCOMPARE(messages.size(), 2);
            QCOMPARE(messages[0].toObject().value("content").toString(),
                     QStringLiteral("You are Designer. Critic feedback is the source of truth — address every "
                                    "flagged issue."));
            const QString prompt = messages[1].toObject().value("content").toString();
            QVERIFY2(prompt.startsWith(QStringLiteral("You previously generated this design from the brief: "
                                                      "\"a pricing page\"")),
                     qPrintable(prompt));
            QVERIFY(prompt.contains(QStringLiteral("- [WARNING] accessibility @ button: The button has no "
                                                   "accessible name.\n  Fix: Give it a label.")));
            // Two audits, the original design and the revision, and no request reached an
            // unscripted route.
            QCOMPARE(audits().size(), 2);
            QVERIFY(ollama.unexpected().isEmpty());
        }
    };

    // Returns null when the studio fails to open or the on-device model is not available within 20
    // s; otherwise the polling is set and the designer is targeted.
    static QQuickWindow *openRevisingStudio(RodozizUvezirApp &app)
    {
        QQuickWindow *window = openStudio(app);
        if (!window || !QTest::qWaitFor([&] { return app.appleAI().isAvailable(); }, 20000))
            return nullptr;
        app.designLoop().setPolling(200ms, 100);
        app.chat().setTargetAgent(QStringLiteral("designer"));
        return window;
    }

    // What the design plane shows: the page it composed from the chat's design.
    static QString canvasPage(QQuickWindow *window)
    {
        // Empty when the plane or its state is missing, so the contains() checks below simply keep
        // retrying.
        QQuickItem *plane = visibleItem(window->contentItem(), QStringLiteral("designPlane"));
        QObject *state = plane ? plane->property("planeState").value<QObject *>() : nullptr;
        return state ? state->property("page").toString() : QString();
    }

private slots:
    void aFlaggedReplyIsRevisedByTheOnDeviceModel()
    {
        Revising fakes;
        RodozizUvezirApp app;
        QQuickWindow *window = openRevisingStudio(app);
        QVERIFY(window);
        // The on-device service reports the Ollama model that stands in for it.
        QCOMPARE(app.appleAI().modelInUse(), QStringLiteral("qwen2.5:3b via this machine's Ollama"));
        app.chat().send(QStringLiteral("a pricing page"));

        // Up to 90 s for the last message to carry a quality-loop record.
        QTRY_VERIFY_WITH_TIMEOUT(!app.chat().messages().isEmpty() && app.chat().messages().constLast().qualityLoop(),
                                 90000);
        const ChatMessage reply = app.chat().messages().constLast();
        // Two iterations: the flagged audit forced one revision, and the revision's audit was
        // clean.
        QCOMPARE(reply.qualityLoop()->iterations, 2);
        QCOMPARE(reply.qualityLoop()->stoppedReason, QStringLiteral("clean"));
        QVERIFY2(reply.body().contains(QString::fromUtf8(revisedMarkup)), qPrintable(reply.body()));
        QCOMPARE(app.chat().latestArtifactHTML().value_or(QString()), QString::fromUtf8(revisedMarkup));
        fakes.checkTheRevisionRequest();

        QQuickItem *quality = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((quality = visibleItem(window->contentItem(), QStringLiteral("qualityText"))), 20000);
        const QString line = quality->property("text").toString();
        QVERIFY2(line.startsWith(QStringLiteral("Iterated 2× · cleared all critic issues · ")), qPrintable(line));
        // The summary line must not show a raw failure reason.
        QVERIFY(!line.contains(QStringLiteral("designerFailed")));
        // The canvas catches up with the revised design after the chat does.
        QTRY_VERIFY_WITH_TIMEOUT(canvasPage(window).contains(QStringLiteral("id=\"revised\"")), 20000);
        QVERIFY(QQuickTest::qWaitForPolish(window));
        QVERIFY(window->grabWindow().save(screenshotPath("OnDeviceRevision-in-studio.png")));
    }

    void theIterateChipRevisesThroughTheOnDeviceModel()
    {
        Revising fakes;
        RodozizUvezirApp app;
        QQuickWindow *window = openRevisingStudio(app);
        QVERIFY(window);
        // The helper turns the automatic critic off, so only the chip's tap starts a loop here.
        QQuickItem *chip = replyWithIterateChip(app, window);
        QVERIFY(chip);
        // The reply's design also goes to the live critic. Its audit takes
        // the Reviewer's first answer, the flagged one; a tap while it waits
        // for the model would cancel it, and the loop's audit of the same
        // design would get the second answer instead.
        const QString design = app.chat().latestArtifactHTML().value_or(QString()).trimmed();
        const DesignCritic &critic = app.designCritic();
        // The design is compared trimmed, the same way the critic's last analysed HTML is checked.
        QTRY_VERIFY_WITH_TIMEOUT(!critic.isAnalyzing() && critic.lastAnalyzedHTML() == design, 30000);
        click(window, chip);
        // Counted after the tap; the iterated reply arrives as exactly one new message.
        const qsizetype before = app.chat().messages().size();
        QTRY_COMPARE_WITH_TIMEOUT(app.chat().messages().size(), before + 1, 90000);
        const ChatMessage iterated = app.chat().messages().constLast();
        QCOMPARE(iterated.author(), QStringLiteral("Designer (iterated)"));
        // Two iterations here, against one in the clean row above, because the first audit flags
        // the button.
        QVERIFY2(iterated.body().startsWith(QStringLiteral("✓ Cleared all issues in 2 iterations")),
                 qPrintable(iterated.body()));
        QVERIFY(iterated.body().contains(QString::fromUtf8(revisedMarkup)));
        QCOMPARE(app.chat().latestArtifactHTML().value_or(QString()), QString::fromUtf8(revisedMarkup));
        fakes.checkTheRevisionRequest();
        QTRY_VERIFY_WITH_TIMEOUT(canvasPage(window).contains(QStringLiteral("id=\"revised\"")), 20000);
    }
};

DZ_TEST(CriticInStudioTest)
DZ_TEST(OnDeviceRevisionInStudioTest)

#include "tst_CriticInStudio.moc"
