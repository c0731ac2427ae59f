#include "StudioRig.h"
#include "ToolDetectorRig.h"

#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Onboarding/AutoDetectCardModel.h"
#include "Setup/SetupViewModel.h"

#include <QSignalSpy>

using namespace Onboarding;
using namespace ToolDetection;
using namespace std::chrono_literals;

namespace {

AutoDetectCardModel *cardModel(QQuickItem *card)
{
    return card ? card->property("model").value<AutoDetectCardModel *>() : nullptr;
}

// Rows shown on the card, by tool name.
QStringList rowNames(QQuickItem *card)
{
    QStringList names;
    for (QQuickItem *name : itemsNamed(card, QStringLiteral("toolName"))) {
        if (name->isVisible())
            names << name->property("text").toString();
    }
    return names;
}

} // namespace

// The card where a user meets it: on the setup page of the first run, and
// in the setup drawer, over the studio's one detector.
class AutoDetectCardInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The page's keys stay in this test: the session's keyring belongs to
        // the tests that take its lock.
        SetupViewModel::seams().keyStore = {[](const QString &) { return std::optional<QString>(); },
                                            [](const QString &, const QString &) { return true; },
                                            [](const QString &) { return true; }};
    }
    void init() { removeProfileFiles(); }
    void cleanup() { QDir(QDir::home().filePath("hermes")).removeRecursively(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void aNewUserAtTheSetupStageSeesTheScanThenTheRows()
    {
        writeProfile(profileWith(flagKeys.mid(0, 4)));
        writeFile(QDir::home().filePath("hermes/config.json"), "{}");
        ToolServers servers;
        // The scan lasts the whole limit, so it can be seen.
        servers.ollama.on("GET", "/api/tags").neverAnswer();
        servers.lmStudioWithOneModel();
        Studio studio;
        QVERIFY(studio.show());

        // The scan starts as the card comes.
        QTRY_VERIFY(studio.item("autoDetectCard") && studio.app.toolDetector().probing());
        QQuickItem *card = studio.item("autoDetectCard");
        QCOMPARE(studio.item("autoDetectSubtitle")->property("text").toString(), QStringLiteral("probing 8 tools…"));
        QCOMPARE(studio.item("autoDetectEmpty")->property("text").toString(), QStringLiteral("scanning…"));
        QCOMPARE(cardModel(card)->detector(), &studio.app.toolDetector());
        // Directly under the page's header.
        QQuickItem *slot = studio.item("detectedToolsCardSlot");
        QCOMPARE(slot->property("item").value<QQuickItem *>(), card);
        QCOMPARE(slot->parentItem()->childItems().indexOf(slot), 1);
        QTRY_VERIFY(studio.settledOn("setup") || !studio.app.toolDetector().probing());
        if (studio.app.toolDetector().probing())
            QVERIFY(studio.shoot("AutoDetectCard-first-run-scanning.png"));

        QTRY_VERIFY_WITH_TIMEOUT(!studio.app.toolDetector().probing(), 15000);
        QTRY_COMPARE(rowNames(card).size(), 8);
        const QList<DetectedTool> &found = studio.app.toolDetector().detected();
        // (LM Studio's fake shares the busy first-run thread, so its answer
        // may miss the limit here; the probe tests time it on their own.)
        QCOMPARE(summary(*toolWithId(found, "ollama")), QStringLiteral("ollama notFound"));
        QCOMPARE(summary(*toolWithId(found, "hermes")), QStringLiteral("hermes detected(config found)"));
        QVERIFY(studio.item("autoDetectSubtitle")->property("text").toString().endsWith(
            QStringLiteral(" of 8 ready — one click to connect")));
        QTRY_VERIFY(studio.settledOn("setup"));
        QTest::qWait(300);
        QVERIFY(studio.shoot("AutoDetectCard-first-run-rows.png"));
        studio.window->close();
    }

    // The drawer builds a new page at each opening; only the first finds
    // the list empty and scans.
    void theSetupDrawerShowsTheCard()
    {
        TempHome::writeFinishedProfile();
        ToolServers servers;
        servers.ollamaWithOneModel();
        servers.lmStudioWithOneModel();
        Studio studio;
        QVERIFY(studio.show());
        QTRY_VERIFY(studio.item("setupShortcut"));
        QSignalSpy published(&studio.app.toolDetector(), &ToolDetectorService::detectedChanged);

        studio.click("setupShortcut");
        QTRY_VERIFY(studio.item("autoDetectCard"));
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(studio.item("autoDetectCard")).size(), 8, 15000);
        QCOMPARE(published.size(), 1);
        QVERIFY(studio.item("autoDetectSubtitle")->property("text").toString().endsWith(
            QStringLiteral(" of 8 ready — one click to connect")));
        QTest::qWait(800); // the drawer slides in
        QVERIFY(studio.shoot("AutoDetectCard-setup-drawer.png"));

        QMetaObject::invokeMethod(studio.item("setupDrawer"), "close");
        QTRY_VERIFY(!studio.item("autoDetectCard"));
        studio.click("setupShortcut");
        QTRY_VERIFY(studio.item("autoDetectCard"));
        QCOMPARE(rowNames(studio.item("autoDetectCard")).size(), 8);
        QTest::qWait(300);
        QVERIFY(!studio.app.toolDetector().probing());
        QCOMPARE(published.size(), 1);
        studio.window->close();
    }
};

DZ_TEST(AutoDetectCardInStudioTest)
#include "tst_AutoDetectCardInStudio.moc"
