/*
 * Tests SoulDashboardSheetModel in two ways: its static helpers (freshness grading, relative age
 * text, highlight extraction from a soul dashboard JSON document, opening-tab parsing), and its
 * state (tab selection, reading the bundled document once per appearance, and automatic brain
 * pulls against fake HTTP servers while shown). A final view test opens the SoulDashboardSheet QML
 * popup with the real pull service and the bundled documents, clicks through its tabs and saves
 * screenshots. The time helpers take a fixed "now", so grades and ages are exact. Each test that
 * shows the model hides it and waits for isPulling to clear before it ends, so no pull is left
 * running.
 */
#include "DriftFixture.h"

#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Adapters/BrainPullService.h"
#include "Core/QmlScene.h"
#include "Models/ModelsQmlTypes.h"
#include "Souls/SoulsQmlTypes.h"
#include "Platform/Endpoints.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulDashboardSheetModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Model = SoulDashboardSheetModel;

// Fixed UTC reference time that is passed as "now" to the time-dependent helpers.
const QDateTime fixedNow = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);

// Builds a minimal dashboard document: one workflow holding the given lanes. Only an Undefined
// value leaves out latest_changes. A default {} argument is a JSON null, which is still written.
QByteArray changesDocument(const QJsonValue &changes, const QJsonArray &lanes = {})
{
    QJsonObject top{{"workflows", QJsonArray{QJsonObject{{"id", "wf"}, {"name", "n"}, {"subtitle", ""}, {"lanes", lanes}}}}};
    if (!changes.isUndefined())
        top.insert("latest_changes", changes);
    return QJsonDocument(top).toJson();
}

// Gives total steps with IDs "0" and up, of which the first done have done set to true; for
// example, stepsDone(7, 12) gives 7 done steps out of 12.
QJsonArray stepsDone(int done, int total)
{
    QJsonArray steps;
    for (int i = 0; i < total; ++i)
        steps.append(QJsonObject{{"id", QString::number(i)}, {"done", i < done}});
    return steps;
}

// A compact tags listing with one model and the given modified_at time, used as the fake servers'
// reply.
QByteArray tagsWithModified(const QString &name, const QString &modifiedAt)
{
    const QJsonObject model{{"name", name}, {"size", 1}, {"modified_at", modifiedAt}};
    return QJsonDocument(QJsonObject{{"models", QJsonArray{model}}}).toJson(QJsonDocument::Compact);
}

} // namespace

class SoulDashboardSheetModelTest : public QObject
{
    Q_OBJECT

private slots:
    // These rows fix the grade boundaries. Under 6 h is FRESH, and exactly 6 h is already RECENT.
    // 23 h is STALE and 47 h is UNACCEPTABLE. Exactly 48 h, or no date at all, is BROKEN. A
    // trained time in the future counts as FRESH.
    void freshness_data()
    {
        QTest::addColumn<qint64>("ageSeconds"); // -1 for no date
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("colour");
        QTest::newRow("5 h 59 min") << qint64(5 * 3600 + 59 * 60) << "FRESH" << "#21c45e";
        QTest::newRow("30 s ahead") << qint64(-30) << "FRESH" << "#21c45e";
        QTest::newRow("exactly 6 h") << qint64(6 * 3600) << "RECENT" << "#d9b036";
        QTest::newRow("23 h") << qint64(23 * 3600) << "STALE" << "#fa8c1a";
        QTest::newRow("47 h") << qint64(47 * 3600) << "UNACCEPTABLE" << "#ed3333";
        QTest::newRow("exactly 48 h") << qint64(48 * 3600) << "BROKEN" << "#bf1a1a";
        QTest::newRow("no date") << qint64(-1) << "BROKEN" << "#bf1a1a";
    }

    void freshness()
    {
        QFETCH(qint64, ageSeconds);
        // The -1 sentinel becomes an invalid QDateTime, which stands for "no date".
        const QDateTime trained = ageSeconds == -1 ? QDateTime() : fixedNow.addSecs(-ageSeconds);
        // The -30 row passes a trained time 30 s after now, the same time that negating -30 would
        // give.
        const Model::Grade grade = Model::freshness(ageSeconds == -30 ? fixedNow.addSecs(30) : trained, fixedNow);
        QTEST(grade.label, "label");
        QTEST(grade.colour.name(), "colour");
        // Each label has one fixed message, and the grade must carry the message for its own
        // label.
        static const QMap<QString, QString> messages = {
            {"FRESH", "trained within the last 6 hours · brain is current"},
            {"RECENT", "trained in the last half-day · next cycle pending on Zode1"},
            {"STALE", "older than 12 hours · Zode1 should produce a new cycle soon"},
            {"UNACCEPTABLE", "over 24 hours old · Zode1 training daemon may have stalled"},
            {"BROKEN", "no training in days · Zode1 daemon needs attention"},
        };
        QCOMPARE(grade.message, messages.value(grade.label));
    }

    // Each unit is floored. Under 60 s counts seconds, under an hour counts minutes, and under a
    // day counts hours, so 3599 s is "59m" and 86399 s is "23h". 90000 s, which is 25 h, is "1d".
    // A future time keeps its sign, as in "-30s".
    void relativeAge_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("59.9 s") << qint64(59'900) << "59s ago";
        QTest::newRow("60 s") << qint64(60'000) << "1m ago";
        QTest::newRow("3599 s") << qint64(3'599'000) << "59m ago";
        QTest::newRow("86399 s") << qint64(86'399'000) << "23h ago";
        QTest::newRow("90000 s") << qint64(90'000'000) << "1d ago";
        QTest::newRow("30 s ahead") << qint64(-30'000) << "-30s ago";
    }

    void relativeAge()
    {
        QFETCH(qint64, ageMs);
        QTEST(Model::relativeAge(fixedNow.addMSecs(-ageMs), fixedNow), "text");
    }

    // The line is built from at most the first three changes, each as "★ skill — note" and joined
    // by "  ·  ". A missing note drops the dash, and a missing skill leaves a blank after the
    // star. If no change is usable, the line falls back to done and total steps summed over all
    // lanes, with the percent floored: 7/12 gives 58% and 2/3 gives 66%.
    void highlights_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("line"); // empty for none
        // A null QString leaves the key out, while an empty string is written as "", so the rows
        // can tell missing from empty.
        const auto change = [](const QString &skill, const QString &note) {
            QJsonObject object;
            if (!skill.isNull())
                object.insert("skill", skill);
            if (!note.isNull())
                object.insert("note", note);
            return object;
        };
        const QJsonArray five = {change("a", "one"), change("b", {}), change({}, "three"), change("d", "four"),
                                 change("e", "five")};
        QTest::newRow("first three changes") << changesDocument(five)
                                             << "★ a — one  ·  ★ b  ·  ★  — three";
        // A missing pair, an empty pair and a numeric skill each yield nothing, so the line falls
        // through to the step count.
        const QJsonArray empties = {change({}, {}), change("", ""), QJsonObject{{"skill", 3}}};
        QTest::newRow("empty changes fall through")
            << changesDocument(empties, {QJsonObject{{"id", "l"}, {"name", "L"}, {"steps", stepsDone(7, 12)}}})
            << "7/12 skills trained · 58% complete";
        QTest::newRow("changes not objects fall through")
            << changesDocument(QJsonArray{"x"}, {QJsonObject{{"steps", stepsDone(2, 3)}}})
            << "2/3 skills trained · 66% complete";
        QTest::newRow("empty changes list") << changesDocument(QJsonArray{}, {QJsonObject{{"steps", stepsDone(0, 2)}}})
                                            << "0/2 skills trained · 0% complete";
        // A step counts as done only when done is the boolean true. The string "true" and a
        // missing field add to the total only, which gives 1/3 and 33%. The lane with no steps
        // adds nothing.
        QJsonArray oddSteps = stepsDone(1, 1);
        oddSteps.append(QJsonObject{{"id", "x"}, {"done", "true"}});
        oddSteps.append(QJsonObject{{"id", "y"}});
        QTest::newRow("done must be a boolean")
            << changesDocument({}, {QJsonObject{{"steps", oddSteps}}, QJsonObject{{"name", "no steps"}}})
            << "1/3 skills trained · 33% complete";
        // Zero steps in total gives no line instead of "0/0".
        QTest::newRow("no steps, no line") << changesDocument({}, {QJsonObject{{"steps", QJsonArray{}}}}) << "";
        QTest::newRow("not JSON") << QByteArray("not json") << "";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "";
    }

    // An empty line is expected as a missing result (nullopt), never as an empty string.
    void highlights()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, line);
        const auto result = Model::soulHighlightsFrom(document);
        QCOMPARE(result.value_or(QString()), line);
        QCOMPARE(result.has_value(), !line.isEmpty());
    }

    // Matching ignores case but must be exact. Surrounding spaces, extra characters, very long
    // input or an unknown name all fall back to the Soul tab.
    void openingTab_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<Model::Tab>("tab");
        QTest::newRow("briefs") << "briefs" << Model::Tab::briefs;
        QTest::newRow("BRIEFS") << "BRIEFS" << Model::Tab::briefs;
        QTest::newRow("market") << "market" << Model::Tab::market;
        QTest::newRow("gaps") << "Gaps" << Model::Tab::gaps;
        QTest::newRow("brain") << "brain" << Model::Tab::brain;
        QTest::newRow("empty") << "" << Model::Tab::soul;
        QTest::newRow("trailing space") << "Market " << Model::Tab::soul;
        QTest::newRow("unknown") << "library" << Model::Tab::soul;
        QTest::newRow("10 KB") << QString(10 * 1024, 'b') << Model::Tab::soul;
        QTest::newRow("odd Unicode") << QStringLiteral("\u0130brain\U0001F9E0") << Model::Tab::soul;
    }

    void openingTab()
    {
        QFETCH(QString, initial);
        QTEST(Model::openingTab(initial), "tab");
    }

    // The tabs come in a fixed order of five. setCurrentTab matches the name in any case and
    // stores the tab bar's own spelling. An unknown name leaves the current tab as it was.
    void titleAndTabs()
    {
        Model model;
        model.setAgentID("designer");
        QCOMPARE(model.title(), QStringLiteral("Designer · Soul & Training"));
        QCOMPARE(model.pullHelp(), QStringLiteral("Check Zode1 for a newer trained o-designer adapter via Ollama, "
                                                  "pull it to this machine if newer."));
        QCOMPARE(model.tabs(), (QStringList{"Soul", "Brain", "Briefs", "Gaps", "Market"}));
        QCOMPARE(model.currentTab(), QStringLiteral("Soul"));
        model.setCurrentTab("Brain");
        QCOMPARE(model.currentTab(), QStringLiteral("Brain"));
        model.setCurrentTab("brain");
        QCOMPARE(model.currentTab(), QStringLiteral("Brain"));
        model.setCurrentTab("Briefs");
        QCOMPARE(model.currentTab(), QStringLiteral("Briefs"));
        model.setCurrentTab("Gaps");
        QCOMPARE(model.currentTab(), QStringLiteral("Gaps"));
        model.setCurrentTab("Market");
        QCOMPARE(model.currentTab(), QStringLiteral("Market"));
        model.setCurrentTab("Unknown");
        QCOMPARE(model.currentTab(), QStringLiteral("Market"));
    }

    // An initial tab opens only a tab that is in the bar.
    void initialTabInTheBar_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("opened");
        QTest::newRow("gaps") << "gaps" << "Gaps";
        QTest::newRow("market") << "market" << "Market";
        QTest::newRow("a tab that does not exist") << "ledger" << "Soul";
    }

    // The initial tab takes effect when the model is shown. Showing also starts a pull, so the
    // test hides the model and waits for the pull to end.
    void initialTabInTheBar()
    {
        QFETCH(QString, initial);
        Model model;
        model.setAgentID("designer");
        model.setInitialTab(initial);
        model.setShown(true);
        QTEST(model.currentTab(), "opened");
        model.setShown(false);
        // Lets the pull started by showing finish before the model is destroyed.
        QTRY_VERIFY(!model.brainPull()->isPulling());
    }

    // The dashboard document is read when the sheet appears, not again each
    // time the banner changes while it stays up.
    void highlightsAreReadOncePerAppearance()
    {
        // A temporary bundle holds Souls/designer.soul.json, and the lambda rewrites it with a
        // single change named after the given skill.
        QTemporaryDir bundle;
        QVERIFY(QDir(bundle.path()).mkpath("Souls"));
        const auto writeChange = [&](const QString &skill) {
            QFile file(bundle.filePath("Souls/designer.soul.json"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(changesDocument(QJsonArray{QJsonObject{{"skill", skill}}}));
        };
        writeChange("a");
        ResourceBundle::setRoot(bundle.path());
        // Puts the default bundle root back even if a check fails.
        const auto restore = qScopeGuard([] { ResourceBundle::setRoot({}); });

        Model model;
        model.setAgentID("designer");
        QSignalSpy changed(&model, &Model::highlightsChanged);
        model.setShown(true);
        QCOMPARE(model.highlights(), QStringLiteral("★ a"));
        // The file changes while the sheet is shown, and a clock change follows. Neither makes the
        // model read the document again.
        writeChange("b");
        model.setClock([] { return fixedNow; });
        QCOMPARE(model.highlights(), QStringLiteral("★ a"));

        model.setShown(false);
        model.setShown(true);
        QCOMPARE(model.highlights(), QStringLiteral("★ b"));
        // One emission for each appearance. Hiding and the clock change emit nothing.
        QCOMPARE(changed.size(), 2);
        model.setShown(false);
        QTRY_VERIFY(!model.brainPull()->isPulling());
    }

    // Showing the sheet pulls at once and again after each pull; hiding it
    // stops the automatic pulls. The banner follows the dates found.
    void autoPullWhileShown()
    {
        // Both fake servers list the agent's model as modified two hours ago, so the expected
        // grade is FRESH, this machine's age is "2h ago" and the pull reports "up to date".
        FakeHttpServer mac, zode1(QStringLiteral("127.0.0.2"));
        const QString recent = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600).toString(Qt::ISODate);
        mac.on("GET", "/api/tags").respond(200, tagsWithModified("o-designer:latest", recent));
        zode1.on("GET", "/api/tags").respond(200, tagsWithModified("o-designer:latest", recent));
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::trainingHost, zode1.baseUrl().toString());
        // The training host and its fallback both point at the same fake server.
        TempHome::overrideEndpoint(Endpoints::trainingHostFallback, zode1.baseUrl().toString());
        Model model;
        model.setAgentID("designer");
        model.setInitialTab("brain");
        // A 1 s interval lets a repeat pull show up well inside the 5 s wait below.
        model.setAutoPullIntervalSeconds(1);
        // Before the first pull no date is known, so the model shows BROKEN, "Probing…" and dashes
        // for both ages.
        QCOMPARE(model.gradeLabel(), QStringLiteral("BROKEN"));
        QCOMPARE(model.trainedDateText(), QStringLiteral("Probing…"));
        QCOMPARE(model.thisMachineAge(), QStringLiteral("—"));
        QCOMPARE(model.zode1Age(), QStringLiteral("—"));

        // Showing switches to the initial tab and starts a pull at once. That pull disables the
        // pull button until it ends.
        model.setShown(true);
        QCOMPARE(model.currentTab(), QStringLiteral("Brain"));
        QVERIFY(model.brainPull()->isPulling());
        QVERIFY(!model.pullEnabled());
        QVERIFY(mac.waitForRequests(1));
        QTRY_VERIFY(!model.brainPull()->isPulling());
        QCOMPARE(model.gradeLabel(), QStringLiteral("FRESH"));
        QCOMPARE(model.thisMachineAge(), QStringLiteral("2h ago"));
        QCOMPARE(model.pullLabel(), QStringLiteral("Pull latest brain"));
        QVERIFY2(model.brainPull()->status().contains("up to date"), qPrintable(model.brainPull()->status()));
        const int afterFirst = int(mac.requests().size());
        // A request after the first pull's count shows that the pull repeats.
        QTRY_VERIFY_WITH_TIMEOUT(mac.requests().size() > afterFirst, 5000);

        model.setShown(false);
        QTRY_VERIFY(!model.brainPull()->isPulling());
        const int afterHiding = int(mac.requests().size());
        // Waits longer than the 1 s interval and expects no new request once the model is hidden.
        QTest::qWait(1500);
        QCOMPARE(int(mac.requests().size()), afterHiding);
        // Neither server received a request it was not set up to answer.
        QVERIFY(mac.unexpected().isEmpty() && zode1.unexpected().isEmpty());
    }
};

DZ_TEST(SoulDashboardSheetModelTest)

// The sheet under Xvfb with the real pull service (every server closed) and
// the real soul dashboard over the bundled documents.
class SoulDashboardSheetViewTest : public QObject
{
    Q_OBJECT

    static QQuickItem *below(QQuickItem *from, const QString &name) { return QmlScene::itemBelow(from, name); }
    // Finds items through QmlScene::itemBelow, starting from the window's contentItem.
    static QQuickItem *item(QmlScene &scene, const QString &name) { return below(scene.window().contentItem(), name); }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *found = item(scene, name);
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    static void screenshot(QmlScene &scene, const QString &name)
    {
        // Screenshots are saved in a screenshots folder next to the test binary.
        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        QVERIFY(scene.window().grabWindow().save(QDir(shots).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        registerSoulsQmlTypes();
        registerModelsQmlTypes();
        // Creates the app-wide drift service before any scene binds DriftBridgeService.
        DriftFixture::appDriftBridge();
    }

    void showsTheSoulBrainAndBriefsTabs()
    {
        QmlScene scene("Item { width: 1100; height: 800\n  SoulDashboardSheet { objectName: 'sheet'; "
                       "agentID: 'designer'; driftBridge: DriftBridgeService } }",
                       {1100, 800});
        QVERIFY_SCENE(scene);
        QObject *sheet = scene.find<QObject>("sheet");
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        // The sheet exposes its model as a property, and opening the sheet must mark that model as
        // shown.
        auto *model = sheet->property("model").value<SoulDashboardSheetModel *>();
        QVERIFY(model && model->shown());

        QCOMPARE(textOf(scene, "sheetTitle"), QStringLiteral("Designer · Soul & Training"));
        // No pull has finished yet, so the header still shows the no-date state.
        QCOMPARE(textOf(scene, "gradeLabel"), QStringLiteral("BROKEN"));
        QCOMPARE(textOf(scene, "trainedDate"), QStringLiteral("Probing…"));
        QCOMPARE(textOf(scene, "hostAge-This machine"), QStringLiteral("—"));
        // The highlights come from the bundled designer document and must not be empty.
        QVERIFY(!textOf(scene, "highlights").isEmpty());
        QTRY_VERIFY(item(scene, "workflowTitle"));
        QVERIFY(item(scene, "tab-Soul") && item(scene, "tab-Brain"));
        QVERIFY(item(scene, "tab-Market"));
        // Every server is closed: the pull ends with its status in the header.
        QTRY_VERIFY_WITH_TIMEOUT(!model->brainPull()->isPulling(), 15000);
        QVERIFY(!textOf(scene, "pullStatus").isEmpty());
        // The pull button is enabled again once the failed pull has ended.
        QVERIFY(item(scene, "pullButton")->isEnabled());
        screenshot(scene, "SoulDashboardSheetSoul.png");

        scene.click(QmlScene::centreOf(item(scene, "tab-Brain")));
        QTRY_COMPARE(model->currentTab(), QStringLiteral("Brain"));
        // Waits until no item named freshnessBanner is left in the tree.
        QTRY_VERIFY(!item(scene, "freshnessBanner"));
        screenshot(scene, "SoulDashboardSheetBrain.png");

        // Briefs comes right after Brain and shows the grid of the seven public agents.
        const QQuickItem *brainTab = item(scene, "tab-Brain");
        const QQuickItem *briefsTab = item(scene, "tab-Briefs");
        // Tab order is checked by x position: Briefs must sit to the right of Brain.
        QVERIFY(briefsTab && briefsTab->x() > brainTab->x());
        scene.click(QmlScene::centreOf(item(scene, "tab-Briefs")));
        QTRY_VERIFY(item(scene, "briefsGrid"));
        // Each agent must have a tile named briefTile_ followed by its ID.
        for (const char *id : {"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"})
            QTRY_VERIFY2(item(scene, QStringLiteral("briefTile_") + id), id);
        QVERIFY(item(scene, "page")->width() >= 900 && item(scene, "page")->height() >= 600);
        screenshot(scene, "SoulDashboardSheetBriefs.png");

        // Gaps follows Briefs and holds the gap tracker, at least 900 by 600.
        const QQuickItem *gapsTab = item(scene, "tab-Gaps");
        QVERIFY(gapsTab && gapsTab->x() > item(scene, "tab-Briefs")->x());
        scene.click(QmlScene::centreOf(item(scene, "tab-Gaps")));
        QTRY_VERIFY(item(scene, "gapTitle"));
        // The bundled gap data is expected to give zero counts at every priority and nothing
        // resolved.
        QTRY_COMPARE(textOf(scene, "gapStatusLine"), QStringLiteral("P0:0 · P1:0 · P2:0 · P3:0 · 0 resolved"));
        QVERIFY(item(scene, "page")->width() >= 900 && item(scene, "page")->height() >= 600);
        screenshot(scene, "SoulDashboardSheetGaps.png");

        // Escape closes the popup, and closing must also clear the model's shown flag.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QVERIFY(!model->shown());
    }
};

DZ_TEST(SoulDashboardSheetViewTest)
#include "tst_SoulDashboardSheetModel.moc"
