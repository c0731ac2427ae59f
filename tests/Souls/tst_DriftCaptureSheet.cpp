/*
 * Tests the drift-capture flow at two levels. DriftCapturePresenterTest drives
 * DriftCapturePresenter directly against a DriftBridgeService whose phase is set by hand or driven
 * by a fake model fleet, and checks the labels, the status texts and the two actions.
 * DriftCaptureSheetTest loads the DriftCaptureSheet QML popup over the application-wide service
 * from DriftFixture, types and clicks through it, and checks what is shown and which requests
 * reach the fake server. Both wipe the data tree that holds the done phase's counter file before
 * each test and after the last. The sheet tests also reset the shared service before each test,
 * because that service outlives every scene.
 */
#include "DriftFixture.h"

#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "Core/AppPaths.h"
#include "Core/QmlScene.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/DriftCapturePresenter.h"
#include "Souls/SoulsQmlTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

using namespace DriftFixture;
using Kind = DriftBridgePhase::Kind;

void clearLearningTree()
{
    // Removes the whole data/lora-train directory under the app root, so a counter file written by
    // one test cannot show up in the next.
    QDir(QDir(AppPaths::claudeRoot()).filePath("data/lora-train")).removeRecursively();
}

} // namespace

// What the sheet shows for each phase of the app-wide service, and what its
// two actions do.
class DriftCapturePresenterTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each starts with no learning data on disk.
    void init() { clearLearningTree(); }
    void cleanupTestCase() { clearLearningTree(); }

    // One row per phase kind. Running is expected only for drafting and writing. Detail and
    // footnote are expected only for done and failed. The done row hands in the full counter path
    // as a file URL but expects it shown under "~".
    void showsEachPhase_data()
    {
        QTest::addColumn<DriftBridgePhase>("phase");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("footnote");
        // The real counter path for "designer", turned into a file URL for the done phase below.
        const QString counter = DriftBridgeService::counterFilePath("designer");
        QStringList tenLines;
        for (int i = 1; i <= 10; ++i)
            tenLines.append("line " + QString::number(i));
        QTest::newRow("idle") << DriftBridgePhase::idle() << "idle" << false << "" << "" << "";
        QTest::newRow("drafting") << DriftBridgePhase::drafting("designer") << "drafting" << true
                                  << "Asking designer to draft pairs against its own soul\u2026" << "" << "";
        QTest::newRow("writing") << DriftBridgePhase::writing() << "writing" << true
                                 << "Writing to Zode1's training queue\u2026" << "" << "";
        QTest::newRow("done") << DriftBridgePhase::done("designer", 5, QUrl::fromLocalFile(counter)) << "done"
                              << false << "5 pairs captured for designer"
                              << "~/.claude/data/lora-train/learning/o-designer-identity-counter.jsonl"
                              << "Syncthing mirrors this to Zode1 within ~30s. Next agent-train.py cycle for "
                                 "designer absorbs the pairs.";
        QTest::newRow("failed, cut to eight lines")
            << DriftBridgePhase::failed(tenLines.join('\n')) << "failed" << false << "Drift capture failed"
            << tenLines.mid(0, 8).join('\n') << "";
    }

    // Each row sets a single phase on a fresh service and checks every text the presenter derives
    // from it. The primary label reads "Drafting…" exactly when running, and "Capture another" is
    // offered only in the done phase.
    void showsEachPhase()
    {
        QFETCH(DriftBridgePhase, phase);
        QFETCH(QString, kind);
        QFETCH(bool, running);
        DriftBridgeService service;
        DriftCapturePresenter presenter;
        presenter.setAgentID("designer");
        presenter.setDriftBridge(&service);
        int announced = 0;
        // Connected after setDriftBridge, so attaching the service is not counted and only the
        // setPhase below is.
        connect(&presenter, &DriftCapturePresenter::statusChanged, this, [&] { ++announced; });

        service.setPhase(phase);

        // One phase change must give one statusChanged, not one per changed text.
        QCOMPARE(announced, 1);
        QCOMPARE(presenter.statusKind(), kind);
        QCOMPARE(presenter.isRunning(), running);
        QCOMPARE(presenter.primaryLabel(), running ? "Drafting\u2026" : "Draft 5 counter-examples");
        QCOMPARE(presenter.showCaptureAnother(), kind == "done");
        QTEST(presenter.statusText(), "status");
        QTEST(presenter.detailText(), "detail");
        QTEST(presenter.footnoteText(), "footnote");
    }

    // The expected heading comes from the agent's title and not from its ID: "overlord" is
    // expected as "M", while "lab", with no title, is expected as the capitalised ID.
    void headingUsesTheTitle_data()
    {
        QTest::addColumn<QString>("agentID");
        QTest::addColumn<QString>("heading");
        QTest::newRow("built-in") << "designer" << "Capture drift for Designer";
        QTest::newRow("built-in, odd title") << "overlord" << "Capture drift for M";
        QTest::newRow("no title") << "lab" << "Capture drift for Lab";
    }

    void headingUsesTheTitle()
    {
        QFETCH(QString, agentID);
        DriftCapturePresenter presenter;
        presenter.setAgentID(agentID);
        QTEST(presenter.heading(), "heading");
    }

    // The note is only whitespace, and the prompt is still expected to open with the agent's
    // title. The fake reply is held back 200 ms, so the second draft() lands while the first run
    // is still going.
    void draftSendsTheTrimmedNoteOnce()
    {
        OllamaFleet fleet;
        // This machine lists the agent's own model, and the second list, which holds models on
        // other hosts, is empty.
        fleet.discover({"o-designer:latest"}, {});
        // A single pair comes back, after a delay long enough for isRunning to be checked.
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1"))).after(std::chrono::milliseconds(200));
        DriftCapturePresenter presenter;
        presenter.setDriftBridge(&fleet.drift);
        presenter.setAgentID("designer");
        presenter.setDriftNote("  \n\t ");

        presenter.draft();
        QVERIFY(presenter.isRunning());
        presenter.draft(); // ignored while running
        QTRY_COMPARE(presenter.statusKind(), QStringLiteral("done"));

        const auto requests = fleet.mac.requestsTo("/api/generate");
        // Exactly one generate request shows that the draft() made during the run sent nothing.
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests.first().json().value("prompt").toString().startsWith("You are Designer. You've been showing"));
        // The note stays after a run; only "Capture another" clears it.
        QCOMPARE(presenter.driftNote(), QStringLiteral("  \n\t "));

        // captureAnother resets the service to idle and clears both the note and the status text.
        presenter.captureAnother();
        QCOMPARE(fleet.drift.phase().kind, Kind::idle);
        QCOMPARE(presenter.driftNote(), QString());
        QCOMPARE(presenter.statusText(), QString());
    }

    // With no service attached, draft and captureAnother do nothing and the status stays idle. A
    // service that is already failed shows at once when attached. Destroying the service sends the
    // presenter back to idle.
    void withoutAServiceNothingHappens()
    {
        DriftCapturePresenter presenter;
        presenter.setAgentID("designer");
        presenter.draft();
        presenter.captureAnother();
        QCOMPARE(presenter.statusKind(), QStringLiteral("idle"));

        // Held in a unique_ptr so the service can be destroyed partway through the test.
        auto service = std::make_unique<DriftBridgeService>();
        service->setPhase(DriftBridgePhase::failed("x"));
        presenter.setDriftBridge(service.get());
        QCOMPARE(presenter.statusKind(), QStringLiteral("failed"));
        service.reset();
        QCOMPARE(presenter.statusKind(), QStringLiteral("idle"));
    }
};

DZ_TEST(DriftCapturePresenterTest)

// The sheet itself, with the application's kind of service behind it.
class DriftCaptureSheetTest : public QObject
{
    Q_OBJECT

    static DriftBridgeService &service() { return appDriftBridge(); }

    // Popups live in the window's overlay, outside the scene's root item.
    static QQuickItem *item(QmlScene &scene, const QString &name)
    {
        // Depth-first search: first the item's own name, then its QObject descendants through
        // findChild, which is recursive, then each visual child item. Popup content is reached
        // through visual children, and those need not be QObject children.
        std::function<QObject *(QQuickItem *)> search = [&](QQuickItem *at) -> QObject * {
            if (at->objectName() == name)
                return at;
            if (QObject *child = at->findChild<QObject *>(name))
                return child;
            for (QQuickItem *child : at->childItems())
                if (QObject *found = search(child))
                    return found;
            return nullptr;
        };
        // Starts at the window's contentItem rather than the scene root, so the overlay that holds
        // popups is searched too. A match that is not a QQuickItem gives null.
        return qobject_cast<QQuickItem *>(search(scene.window().contentItem()));
    }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *found = item(scene, name);
        // A missing item gives "<no name>" instead of an empty string, so a failed comparison
        // names the item that was not found.
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    static bool shown(QmlScene &scene, const QString &name)
    {
        QQuickItem *found = item(scene, name);
        // False both when the item is absent and when it is hidden.
        return found && found->isVisible();
    }

    static QByteArray sheetScene(const QString &agentID)
    {
        // The agentID is spliced straight into a single-quoted QML string. driftBridge names the
        // same service that service() returns, since the tests see clicks in the sheet reach
        // service().phase().
        return "Item { width: 600; height: 460\n  DriftCaptureSheet { objectName: 'sheet'; agentID: '" + agentID.toUtf8()
            + "'; driftBridge: DriftBridgeService } }";
    }

    static QObject *openSheet(QmlScene &scene)
    {
        // Returns null if the scene has no item named 'sheet'. open is called by name through the
        // meta-object system.
        QObject *sheet = scene.find<QObject>("sheet");
        if (sheet)
            QMetaObject::invokeMethod(sheet, "open");
        return sheet;
    }

private slots:
    void initTestCase() { registerSoulsQmlTypes(); }
    void init()
    {
        clearLearningTree();
        // The shared service keeps its phase between scenes, so a leftover done or failed phase
        // would otherwise show in the next test.
        service().reset();
    }
    // Lets queued events run for 50 ms before the next test resets the service.
    void cleanup() { QTest::qWait(50); }
    void cleanupTestCase() { clearLearningTree(); }

    // The full path: open, type, draft, watch the running state, see the done texts, take a
    // screenshot, then capture another.
    void draftsThroughTheSheet()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        // Five pairs, delayed 400 ms so the disabled controls can be checked while the run is
        // under way.
        fleet.generate(fleet.mac).respond(200, generateBody(pairLines(5).join('\n'))).after(std::chrono::milliseconds(400));
        // Points the shared service at the fake fleet, so drafting from the sheet reaches the fake
        // server.
        service().attach(&fleet.cluster, &fleet.catalog);
        QmlScene scene(sheetScene("designer"), {600, 460});
        QVERIFY_SCENE(scene);
        QObject *sheet = openSheet(scene);
        QTRY_VERIFY(sheet->property("opened").toBool());

        // The popup has a fixed 480 by 360 size inside the 600 by 460 window.
        QCOMPARE(sheet->property("width").toInt(), 480);
        QCOMPARE(sheet->property("height").toInt(), 360);
        QCOMPARE(textOf(scene, "headingText"), "Capture drift for Designer");
        QCOMPARE(item(scene, "noteField")->property("placeholderText").toString(),
                 "e.g. \"introduced himself as the Apprentice\"");
        QCOMPARE(textOf(scene, "draftLabel"), "Draft 5 counter-examples");
        // While idle, the status area and the "Capture another" button are both hidden.
        QVERIFY(!shown(scene, "statusArea"));
        QVERIFY(!shown(scene, "captureAnotherButton"));

        // Opening must move focus to the note field, or the typed keys would go nowhere.
        QTRY_VERIFY(item(scene, "noteField")->hasActiveFocus());
        // The markup checks that the note is kept and sent exactly as typed.
        typeText(scene.window(), "called itself <b>Reviewer</b>");
        scene.click(QmlScene::centreOf(item(scene, "draftButton")));

        // While the model drafts, nothing can start a second run.
        QTRY_COMPARE(textOf(scene, "draftLabel"), "Drafting\u2026");
        QVERIFY(!item(scene, "draftButton")->isEnabled());
        QVERIFY(!item(scene, "noteField")->isEnabled());
        QCOMPARE(textOf(scene, "statusText"), "Asking designer to draft pairs against its own soul\u2026");

        QTRY_COMPARE(textOf(scene, "statusText"), "5 pairs captured for designer");
        QCOMPARE(textOf(scene, "detailText"), "~/.claude/data/lora-train/learning/o-designer-identity-counter.jsonl");
        // The detail is set to plain text, so paths or model output that contain markup are shown
        // literally.
        QCOMPARE(item(scene, "detailText")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(textOf(scene, "footnoteText"), "Syncthing mirrors this to Zode1 within ~30s. Next agent-train.py "
                                                "cycle for designer absorbs the pairs.");
        QVERIFY(shown(scene, "captureAnotherButton"));
        QVERIFY(item(scene, "draftButton")->isEnabled());
        // The note survives a successful run, as in the presenter test.
        QCOMPARE(textOf(scene, "noteField"), "called itself <b>Reviewer</b>");
        const QString prompt = fleet.mac.requestsTo("/api/generate").first().json().value("prompt").toString();
        // The typed note appears unchanged inside the prompt sent to the model.
        QVERIFY(prompt.contains("you drifted: called itself <b>Reviewer</b>. Close it"));

        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        // The screenshot goes into a screenshots folder next to the test binary.
        QVERIFY(scene.window().grabWindow().save(QDir(shots).filePath("DriftCaptureSheet.png")));

        // "Capture another" hides the status, clears the note and returns the shared service to
        // idle.
        scene.click(QmlScene::centreOf(item(scene, "captureAnotherButton")));
        QTRY_VERIFY(!shown(scene, "statusArea"));
        QCOMPARE(textOf(scene, "noteField"), QString());
        QCOMPARE(service().phase().kind, Kind::idle);
    }

    // No chat model on this machine (a LAN model, an embedding model and a
    // cloud name do not count): the sheet says so and how to get one, before
    // any press, and never sends.
    void withoutAChatModelTheSheetSaysSoAndSendsNothing()
    {
        OllamaFleet fleet;
        // This machine lists only an embedding model and a cloud-named model, and the agent's own
        // model is only on the other host's list.
        fleet.discover({"nomic-embed-text:latest", "deepseek-v3.1:671b-cloud"}, {"o-designer:latest"});
        service().attach(&fleet.cluster, &fleet.catalog);
        QmlScene scene(sheetScene("designer"), {600, 460});
        QVERIFY_SCENE(scene);
        QObject *sheet = openSheet(scene);
        QTRY_VERIFY(sheet->property("opened").toBool());

        QVERIFY(shown(scene, "missingModelRow"));
        QCOMPARE(textOf(scene, "missingModelText"), "No local chat model — install one from Browse free models");
        QVERIFY(!item(scene, "draftButton")->isEnabled());
        // A click on the disabled button, then 300 ms of waiting, shows that nothing starts and no
        // request is sent.
        scene.click(QmlScene::centreOf(item(scene, "draftButton")));
        QTest::qWait(300);
        QCOMPARE(service().phase().kind, Kind::idle);
        QCOMPARE(fleet.generateRequests(), 0);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("DriftCaptureSheet-no-local-model.png")));

        // A model installed meanwhile: the next listing lets the sheet draft.
        fleet.mac.on("GET", "/api/tags").clear().respond(200, tagsBody({"llama3.2:3b"}));
        QCoro::waitFor(fleet.catalog.refresh());
        QTRY_VERIFY(!shown(scene, "missingModelRow"));
        QVERIFY(item(scene, "draftButton")->isEnabled());
    }

    void failureKeepsTheNoteAndShowsPlainText()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        // The reply has no pairs and contains an HTML image tag, which must come back as literal
        // text in the detail.
        fleet.generate(fleet.mac).respond(200, generateBody("<img src=\"http://127.0.0.1:9/x.png\"> no pairs"));
        service().attach(&fleet.cluster, &fleet.catalog);
        QmlScene scene(sheetScene("designer"), {600, 460});
        QVERIFY_SCENE(scene);
        QObject *sheet = openSheet(scene);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QTRY_VERIFY(item(scene, "noteField")->hasActiveFocus());
        typeText(scene.window(), "wrong name");

        scene.click(QmlScene::centreOf(item(scene, "draftButton")));

        QTRY_COMPARE(textOf(scene, "statusText"), "Drift capture failed");
        QCOMPARE(textOf(scene, "detailText"), "Agent returned no parseable JSONL pairs. Raw:\n"
                                              "<img src=\"http://127.0.0.1:9/x.png\"> no pairs");
        // After a failure the "Capture another" button stays hidden, and the note and the idle
        // label return so the user can retry.
        QVERIFY(!shown(scene, "captureAnotherButton"));
        QCOMPARE(textOf(scene, "noteField"), "wrong name");
        QCOMPARE(textOf(scene, "draftLabel"), "Draft 5 counter-examples");
    }

    // The run belongs to the shared service and not to the sheet, so closing the sheet during a
    // run does not stop it.
    void closingDoesNotStopARun()
    {
        OllamaFleet fleet;
        fleet.discover({"o-designer:latest"}, {});
        fleet.generate(fleet.mac).respond(200, generateBody(pairLine("1"))).after(std::chrono::milliseconds(300));
        service().attach(&fleet.cluster, &fleet.catalog);
        QmlScene scene(sheetScene("lab"), {600, 460});
        QVERIFY_SCENE(scene);
        QObject *sheet = openSheet(scene);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(textOf(scene, "headingText"), "Capture drift for Lab");

        scene.click(QmlScene::centreOf(item(scene, "draftButton")));
        QTRY_VERIFY(service().phase().isRunning());
        // Escape closes the popup while the service is still running.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // "lab" has no model of its own: this machine's chat model answers.
        QTRY_COMPARE(service().phase().kind, Kind::done);
        QCOMPARE(service().phase().agentID, QStringLiteral("lab"));

        // Reopened, the sheet shows that run's outcome with an empty note.
        openSheet(scene);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(textOf(scene, "statusText"), "1 pairs captured for lab");
        QCOMPARE(textOf(scene, "noteField"), QString());

        // The close button also closes the sheet.
        scene.click(QmlScene::centreOf(item(scene, "closeButton")));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }
};

DZ_TEST(DriftCaptureSheetTest)
#include "tst_DriftCaptureSheet.moc"
