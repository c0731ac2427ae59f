/*
 * Checks the brain picker. BrainPickerPresenter takes a machine's memory, an agent ID and a
 * BrainDownloadManager, and turns the manager's selection and pull state into four cards plus a
 * title, a subtitle and an active-tier name. The QML BrainPickerView shows those cards. Each
 * presenter test builds a fresh manager and presenter, then sets capability, agent and manager
 * before reading any card. init clears every stored per-agent selection so a choice written by one
 * row cannot change the active card in the next. Pulls run against a fake ollama tool scripted
 * through BrainToolFixture, so their progress and failures are predictable.
 */
#include "BrainOptions.h"
#include "BrainToolFixture.h"

#include "Core/QmlScene.h"
#include "Models/BrainCatalog.h"
#include "Models/BrainDownloadManager.h"
#include "Models/BrainPickerPresenter.h"
#include "Models/ModelsQmlTypes.h"

#include "Core/StandardAgents.h"

#include "Platform/UserDefaults.h"
#include "support/FakeTools.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QTest>

namespace {

using Tier = BrainOption::Tier;

// Only memory and an eight-processor count are set, so any difference between data rows comes from
// the memory size alone.
SystemCapability pickerMachine(double memoryGB)
{
    SystemCapability capability;
    capability.physicalMemoryGB = memoryGB;
    capability.processorCount = 8;
    return capability;
}


} // namespace

class BrainPickerViewTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole class, before any manager exists, so every pull started later goes
    // to the fixture.
    void initTestCase() { BrainToolFixture::pointEndpointAtIt(); }
    void init()
    {
        // Removes the stored tier of every public agent, keyed by defaultsKeyPrefix plus the agent
        // ID; a row that stores "cloud" or "bundled" would otherwise decide the active card of
        // later rows.
        for (const QString &agentID : StandardAgents::publicIDs())
            UserDefaults::standard().remove(BrainDownloadManager::defaultsKeyPrefix + agentID);
    }

    void cardsShowTheirState_data()
    {
        QTest::addColumn<double>("memoryGB");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<Tier>("tier");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("enabled");
        // The chips of a card that is active and recommended but not yet downloaded.
        const QStringList downloadRecommended = {"Active", "Recommended", "Download"};
        // 17.18 is 16 GiB in decimal gigabytes (16 × 1.0737); an empty selection stores nothing,
        // so the presenter chooses the active tier itself.
        QTest::newRow("16 GiB cloud") << 17.18 << "" << Tier::cloud << QStringList{"Installed"} << "Use this" << true;
        // At 16 GiB the full tier is still offered but carries the RAM warning, while partial is
        // both active and recommended; at 24 GiB full takes both roles.
        QTest::newRow("16 GiB full") << 17.18 << "" << Tier::full << QStringList{"Download", "Tight on RAM"}
                                     << "Download · use" << true;
        QTest::newRow("16 GiB partial") << 17.18 << "" << Tier::partial << downloadRecommended << "Download · use"
                                        << true;
        QTest::newRow("16 GiB bundled") << 17.18 << "" << Tier::bundled << QStringList{"Installed"} << "Use this"
                                        << true;
        QTest::newRow("24 GiB full") << 25.77 << "" << Tier::full << downloadRecommended << "Download · use" << true;
        // Once a tier is stored, its card's button reads "Active" and is disabled, and the
        // recommended full card drops "Active" but keeps "Recommended".
        QTest::newRow("24 GiB cloud chosen") << 25.77 << "cloud" << Tier::cloud << QStringList{"Active", "Installed"}
                                             << "Active" << false;
        QTest::newRow("24 GiB full not active") << 25.77 << "cloud" << Tier::full
                                                << QStringList{"Recommended", "Download"} << "Download · use" << true;
        // 8.59 is 8 GiB; here bundled is the recommended tier, and once chosen it shows Active,
        // Recommended and Installed together.
        QTest::newRow("8 GiB bundled chosen") << 8.59 << "bundled" << Tier::bundled
                                              << QStringList{"Active", "Recommended", "Installed"} << "Active"
                                              << false;
    }
    void cardsShowTheirState()
    {
        QFETCH(double, memoryGB);
        QFETCH(QString, selection);
        QFETCH(Tier, tier);
        QFETCH(QStringList, chips);
        QFETCH(QString, button);
        // The choice is written before the manager is constructed, because the test expects the
        // manager to read it as it starts.
        if (!selection.isEmpty())
            UserDefaults::standard().setValue("dazeror.brain.tier.designer", selection);
        BrainDownloadManager manager;
        BrainPickerPresenter presenter;
        presenter.setCapability(pickerMachine(memoryGB));
        presenter.setAgentID("designer");
        presenter.setManager(&manager);

        // Cards are indexed by the tier's integer value: cloud 0, full 1, partial 2, bundled 3, as
        // the badges and signs below confirm.
        const BrainPickerCard card = presenter.cards().at(int(tier));
        QCOMPARE(card.chipTexts(), chips);
        QCOMPARE(card.buttonText, button);
        // QTEST compares against the "enabled" column directly, so that column needs no QFETCH.
        QTEST(card.buttonEnabled, "enabled");
        // No pull has been started, so no card may carry progress or an error line.
        QVERIFY(!card.progress);
        QVERIFY(!card.errorLine);
    }

    void headerBadgesAndFooter()
    {
        BrainDownloadManager manager;
        BrainPickerPresenter presenter;
        presenter.setCapability(pickerMachine(17.18));
        presenter.setAgentID("designer");
        presenter.setManager(&manager);

        QCOMPARE(presenter.title(), QStringLiteral("Designer's brain"));
        QCOMPARE(presenter.subtitle(),
                 QStringLiteral("Choose where their brain lives — cloud, full local, partial local, or bundled."));
        // With nothing stored at 16 GiB the default active tier is partial, matching the data rows
        // above.
        QCOMPARE(presenter.activeTierName(), QStringLiteral("Partial local · 0.5B"));
        const QList<BrainPickerCard> cards = presenter.cards();
        // The cloud card has no badges; each local card shows its download size and then the RAM
        // it needs.
        QCOMPARE(cards.at(0).badgeLabels(), QStringList());
        QCOMPARE(cards.at(1).badgeLabels(), QStringList({"8.9 GB", "16 GB RAM"}));
        QCOMPARE(cards.at(2).badgeLabels(), QStringList({"500 MB", "2 GB RAM"}));
        QCOMPARE(cards.at(3).badgeLabels(), QStringList({"300 MB", "1 GB RAM"}));
        QCOMPARE(cards.at(1).badges.first().icon, QStringLiteral("internaldrive"));
        QStringList signs;
        for (const BrainPickerCard &card : cards)
            signs << card.sign;
        QCOMPARE(signs, QStringList({"💎", "🧠", "🪶", "📦"}));

        // Nothing has been selected yet, so raising the memory alone moves the default active tier
        // from partial to full.
        presenter.setCapability(pickerMachine(25.77));
        QCOMPARE(presenter.activeTierName(), QStringLiteral("Full local · 14B"));
        // A selection made through the manager shows up in the presenter without calling
        // setManager again.
        manager.select(optionOf("designer", Tier::bundled));
        QCOMPARE(presenter.activeTierName(), QStringLiteral("Bundled built-in"));
        manager.select(optionOf("designer", Tier::cloud));
        QCOMPARE(presenter.activeTierName(), QStringLiteral("Cloud (Frontier API)"));
    }

    void progressAndErrorFollowOnlyTheSelectedTier()
    {
        FakeTools tools;
        // The fake tool prints one progress line and then waits to be killed, so the pull stays at
        // 30% for the rest of the test.
        BrainToolFixture::playScript(tools.add("ollama").printLine("pulling 30%").sleepUntilTerminated().install());
        BrainDownloadManager manager;
        BrainPickerPresenter presenter;
        presenter.setCapability(pickerMachine(17.18));
        presenter.setAgentID("designer");
        presenter.setManager(&manager);

        manager.select(optionOf("designer", Tier::full));
        // Polls because progress comes from the child process's output asynchronously; the line
        // "pulling 30%" must become 0.3.
        QTRY_COMPARE_WITH_TIMEOUT(presenter.cards().at(1).progress, std::optional<double>(0.3), pullTimeoutMs);
        QCOMPARE(presenter.cards().at(1).statusLine, std::optional<QString>("pulling 30%"));
        // While downloading, the full card keeps its button text and stays clickable.
        QCOMPARE(presenter.cards().at(1).buttonText, QStringLiteral("Download · use"));
        QVERIFY(presenter.cards().at(1).buttonEnabled);
        // Progress appears only on the selected tier's card.
        for (int other : {0, 2, 3})
            QVERIFY(!presenter.cards().at(other).progress);

        // Switching away while the pull runs: the bar is on no card.
        manager.select(optionOf("designer", Tier::cloud));
        // After cloud is selected no card shows progress, yet the pull is still running, so the
        // bar follows the selection rather than the process.
        for (const BrainPickerCard &card : presenter.cards())
            QVERIFY(!card.progress);
        QVERIFY(manager.isPulling("designer"));
    }

    void errorShowsOnlyOnTheFailedSelectedCard()
    {
        FakeTools tools;
        // The fake tool writes an error line and exits with status 1.
        BrainToolFixture::playScript(tools.add("ollama").printError("no space left").exitWith(1).install());
        BrainDownloadManager manager;
        BrainPickerPresenter presenter;
        presenter.setCapability(pickerMachine(17.18));
        presenter.setAgentID("designer");
        presenter.setManager(&manager);

        manager.select(optionOf("designer", Tier::partial));
        // lastError is keyed by agent ID; polls until the designer's failure has been recorded.
        QTRY_VERIFY_WITH_TIMEOUT(manager.lastError().contains("designer"), pullTimeoutMs);
        const QList<BrainPickerCard> cards = presenter.cards();
        // The error line holds the exit status and the tool's error text, trailing newline
        // included.
        QCOMPARE(cards.at(2).errorLine, std::optional<QString>("⚠️ Download failed (exit 1): no space left\n"));
        for (int other : {0, 1, 3})
            QVERIFY(!cards.at(other).errorLine);

        // Another failure kept in the map but a different selection: no warning anywhere.
        UserDefaults::standard().setValue("dazeror.brain.tier.designer", "bundled");
        // A new manager reads the stored "bundled" choice; setManager can be called again, and the
        // cards then come from the new manager.
        BrainDownloadManager restarted;
        presenter.setManager(&restarted);
        for (const BrainPickerCard &card : presenter.cards())
            QVERIFY(!card.errorLine);
    }

    void viewLoadsAndChoosesThroughTheManager()
    {
        // Registration must come before the scene is built, or BrainPickerView would not resolve.
        registerModelsQmlTypes();
        BrainDownloadManager manager;
        // The scene is compiled from an inline QML snippet and shown at 900 × 760.
        QmlScene scene("BrainPickerView { agentID: 'designer'; width: 900; height: 760 }", {900, 760});
        QVERIFY2(scene.root(), qPrintable(scene.errors()));
        QVERIFY(scene.ready());
        // The manager is handed over only after loading, so the view has to pick it up late
        // through the property.
        scene.root()->setProperty("manager", QVariant::fromValue(&manager));

        QCOMPARE(scene.find<QObject>("title")->property("text").toString(), QStringLiteral("Designer's brain"));
        // The free space moves while other programs write; the rest must match.
        const QRegularExpression freeSpace(QStringLiteral("\\d+ GB free$"));
        // The shown line must equal SystemCapability::current().summary() once both trailing
        // free-space numbers are replaced.
        QString shown = scene.find<QObject>("machineLine")->property("text").toString();
        QString measured = SystemCapability::current().summary();
        QVERIFY2(freeSpace.match(shown).hasMatch(), qPrintable(shown));
        QCOMPARE(shown.replace(freeSpace, QStringLiteral("N GB free")),
                 measured.replace(freeSpace, QStringLiteral("N GB free")));
        // Each card is found by the object name "card-" plus the tier name; the buttons follow the
        // same pattern.
        for (const char *tier : {"cloud", "full", "partial", "bundled"})
            QVERIFY2(scene.find("card-" + QString::fromLatin1(tier)), tier);
        QVERIFY(scene.find<QObject>("footer")->property("text").toString().startsWith("Active brain · "));

        QQuickItem *button = scene.find("button-cloud");
        QVERIFY(button);
        // Waits until layout has given the button a size; before that its centre would not be a
        // point on the button.
        QTRY_VERIFY(button->width() > 0);
        // The screenshot goes to a "screenshots" folder beside the test binary; mkpath creates it
        // if missing, and the save must succeed.
        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        QVERIFY(scene.window().grabWindow().save(QDir(shots).filePath("BrainPickerView.png")));

        scene.click(QmlScene::centreOf(button));
        // The default of bundled means a missing entry cannot pass as cloud.
        QTRY_COMPARE(manager.selections().value("designer", Tier::bundled), Tier::cloud);
        QTRY_VERIFY(scene.find<QObject>("footer")->property("text").toString().contains("Cloud (Frontier API)"));
        // Looks the button up again instead of reusing the pointer; once cloud is active its
        // button is disabled, as in the data rows.
        QTRY_COMPARE(scene.find<QObject>("button-cloud")->property("enabled").toBool(), false);
    }
};

DZ_TEST(BrainPickerViewTest)
#include "tst_BrainPickerView.moc"
