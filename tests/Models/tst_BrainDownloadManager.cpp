/*
 * Tests BrainDownloadManager. It records an agent's chosen brain tier under a defaults key and
 * runs `ollama pull` for a chosen model this machine lacks. While the pull runs it keeps per-agent
 * progress, status text and last error. Every test plays the tool from BrainToolFixture's path,
 * either as hand-written bash or as a FakeTools script that records its arguments. An attached
 * OllamaCatalogService decides what counts as installed. init gives each test an empty bundled
 * catalog and clears saved tiers, so nothing one test selects is restored in the next.
 */
#include "BrainOptions.h"
#include "BrainToolFixture.h"
#include "CatalogFixture.h"

#include "Models/BrainCatalog.h"
#include "Models/BrainDownloadManager.h"
#include "Models/OllamaCatalogService.h"

#include "Core/StandardAgents.h"

#include "Platform/UserDefaults.h"
#include "support/FakeHttpServer.h"
#include "support/FakeTools.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Tier = BrainOption::Tier;
using ProgressLine = BrainDownloadManager::ProgressLine;

// Compact tags body in which every model has the same size and modification time.
QByteArray tagsBody(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"size", 1000}, {"modified_at", "2025-06-01T10:20:30Z"}});
    return QJsonDocument(QJsonObject{{"models", models}}).toJson(QJsonDocument::Compact);
}


} // namespace

class BrainDownloadManagerTest : public QObject
{
    Q_OBJECT
private:
    // Made in init and dropped in cleanup, so each test gets a fresh bundle folder and no cached
    // catalog.
    std::unique_ptr<CatalogFixture> m_catalogFiles;

    // A catalog that has listed `onMac` on this machine and `onLan` on a LAN host.
    void refreshCatalog(OllamaCatalogService &catalog, FakeHttpServer &mac, FakeHttpServer &lan,
                        const QStringList &onMac, const QStringList &onLan)
    {
        // Both hosts have their answers before the endpoints point at them, and refresh is awaited
        // to its end, so the catalog's fetch already sees these lists.
        mac.on("GET", "/api/tags").respond(200, tagsBody(onMac));
        lan.on("GET", "/api/tags").respond(200, tagsBody(onLan));
        TempHome::overrideEndpoint(Endpoints::ollamaMac, mac.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, lan.baseUrl().toString());
        QCoro::waitFor(catalog.refresh());
    }

private slots:
    // Runs once for the whole class; each test then only swaps what sits at the fixture path.
    void initTestCase() { BrainToolFixture::pointEndpointAtIt(); }
    void init()
    {
        m_catalogFiles = std::make_unique<CatalogFixture>();
        m_catalogFiles->writeBundle(R"({"entries": []})");
        // Covers every public agent and the two extra ids used here, so a manager made in one test
        // never restores another test's choice.
        for (const QString &agentID : StandardAgents::publicIDs() + QStringList{"lab-agent", "builder"})
            UserDefaults::standard().remove(BrainDownloadManager::defaultsKeyPrefix + agentID);
    }
    void cleanup()
    {
        m_catalogFiles.reset();
        SystemCapability::setSource({});
    }

    // The first number followed by '%', with blanks allowed between them, gives percent/100 with
    // no clamping. The label is the trimmed line cut to 80 characters, and a blank line has no
    // label. A number too large to read gives no percent but keeps the label. In the last row the
    // 5% lies beyond the cut, so the percent is read from the whole line.
    void parsesProgressLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<double>>("percent");
        QTest::addColumn<std::optional<QString>>("label");
        const QString long80 = QString(100, QLatin1Char('x')) + " 5%";
        QTest::newRow("among text") << "  pulling abc 42% …  " << std::optional<double>(0.42)
                                    << std::optional<QString>("pulling abc 42% …");
        QTest::newRow("blank before sign") << "100 %" << std::optional<double>(1.0) << std::optional<QString>("100 %");
        QTest::newRow("above 100") << "250%" << std::optional<double>(2.5) << std::optional<QString>("250%");
        QTest::newRow("first match wins") << "3% of 7%" << std::optional<double>(0.03)
                                          << std::optional<QString>("3% of 7%");
        QTest::newRow("no number") << "no number" << std::optional<double>() << std::optional<QString>("no number");
        QTest::newRow("empty") << "" << std::optional<double>() << std::optional<QString>();
        QTest::newRow("spaces") << " \t\n " << std::optional<double>() << std::optional<QString>();
        QTest::newRow("too large") << "99999999999999999999%" << std::optional<double>()
                                   << std::optional<QString>("99999999999999999999%");
        QTest::newRow("long label cut") << long80 << std::optional<double>(0.05)
                                        << std::optional<QString>(QString(80, QLatin1Char('x')));
    }
    void parsesProgressLines()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<double>, percent);
        QFETCH(std::optional<QString>, label);
        const ProgressLine parsed = BrainDownloadManager::parseOllamaProgressLine(line);
        QCOMPARE(parsed.percent, percent);
        QCOMPARE(parsed.label, label);
    }

    void choosingAnInstalledOptionSavesItAndSaysSo()
    {
        BrainDownloadManager manager;
        // Cloud needs no download. select saves the tier's raw value under "dazeror.brain.tier."
        // plus the agent id, reports it as selected and starts no pull.
        manager.select(optionOf("designer", Tier::cloud));
        QCOMPARE(manager.selections().value("designer"), Tier::cloud);
        QCOMPARE(UserDefaults::standard().string("dazeror.brain.tier.designer"), QStringLiteral("cloud"));
        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("Selected · Cloud (Frontier)"));
        QVERIFY(!manager.lastError().contains("designer"));
        QVERIFY(!manager.isPulling("designer"));
        QCOMPARE(manager.selectionsForScreens().value("designer").toString(), QStringLiteral("cloud"));
    }

    void choosingAMissingModelPullsItWithItsOwnHome()
    {
        // The script records its arguments and its $HOME, so the test can check the exact pull
        // command and that the tool runs with the test's home. '%%' gives printf a literal percent
        // sign.
        BrainToolFixture::writeBash(R"(printf '%s\n' "$@" > "$HOME/brain-tool/args"
printf '%s' "$HOME" > "$HOME/brain-tool/home"
sleep 0.3
printf 'pulling manifest\npulling abc 10%%\npulling abc 42%% of 8.9 GB\n'
sleep 0.5)");
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));

        // Before any output arrives, the agent shows 0.01 and a starting message naming the model.
        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("Starting download · o-designer:latest…"));
        QCOMPARE(manager.downloadProgress().value("designer"), 0.01);
        QTRY_COMPARE_WITH_TIMEOUT(manager.downloadProgress().value("designer"), 0.42, pullTimeoutMs);
        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("pulling abc 42% of 8.9 GB"));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isPulling("designer"), pullTimeoutMs);

        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("Downloaded · o-designer:latest"));
        // On success the progress entry is removed rather than set to 1.
        QVERIFY(!manager.downloadProgress().contains("designer"));
        QFile args(QDir::home().filePath("brain-tool/args")), home(QDir::home().filePath("brain-tool/home"));
        QVERIFY(args.open(QIODevice::ReadOnly) && home.open(QIODevice::ReadOnly));
        QCOMPARE(args.readAll(), QByteArray("pull\no-designer:latest\n"));
        QCOMPARE(QString::fromUtf8(home.readAll()), QDir::homePath());
    }

    void latestLineEndsWithEitherBreak_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("status");
        // Each row is printf format text, so its backslash escapes become line feeds or carriage
        // returns and %% a percent sign.
        QTest::newRow("line feeds") << QByteArray("pulling 10%%\\npulling 20%%\\n") << 0.2 << "pulling 20%";
        QTest::newRow("carriage returns") << QByteArray("pulling 10%%\\rpulling 30%%\\r") << 0.3 << "pulling 30%";
        // Only the latest line counts, and one without a percentage changes nothing.
        QTest::newRow("latest line without percent") << QByteArray("pulling 40%%\\nverifying digest\\n") << 0.01
                                                     << "Starting download · dazerorcompanion-mac…";
        // A trailing blank line is skipped, so the 50% line still counts as the latest.
        QTest::newRow("blank lines after") << QByteArray("pulling 50%%\\n\\n") << 0.5 << "pulling 50%";
    }
    void latestLineEndsWithEitherBreak()
    {
        QFETCH(QByteArray, output);
        QFETCH(double, percent);
        QFETCH(QString, status);
        // Each printf is its own chunk (the separate program writes its whole
        // output at once, where bash's own would write line by line); the
        // pause lets the manager read it.
        BrainToolFixture::writeBash("/usr/bin/printf '" + output + "'\nsleep 0.4\nprintf 'pulling \\377\\376 99%%\\n'\nwhile :; do sleep 0.1; done");
        BrainDownloadManager manager;
        manager.select(optionOf("companion", Tier::partial));
        QTRY_COMPARE_WITH_TIMEOUT(manager.downloadProgress().value("companion"), percent, pullTimeoutMs);
        QCOMPARE(manager.statusMessage().value("companion"), status);
        // Waits past the script's 0.4 s pause so the undecodable chunk has been read.
        QTest::qWait(700);
        // The undecodable chunk changed nothing.
        QCOMPARE(manager.downloadProgress().value("companion"), percent);
    }

    // The tool draws its bar with three-byte characters; a read may end inside one.
    void aCharacterSplitBetweenReadsStillMovesTheBar()
    {
        const QString gate = QDir::home().filePath("brain-tool/go");
        QFile::remove(gate);
        // The first printf ends two bytes into a three-byte character, and the script then waits
        // for the gate file, so the two reads are sure to split that character.
        BrainToolFixture::writeBash(R"(printf 'pulling abc  10%% \342\226'
while [ ! -e "$HOME/brain-tool/go" ]; do sleep 0.02; done
printf '\210 1 GB\rpulling abc  42%% \342\226\210\342\226\210'
while :; do sleep 0.1; done)");
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));
        // The partial character must not keep the 10% in the first read from showing.
        QTRY_COMPARE_WITH_TIMEOUT(manager.downloadProgress().value("designer"), 0.10, pullTimeoutMs);
        QFile go(gate);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        // The second read begins with the split character's last byte. Reaching 42% shows it is
        // decoded together with the bytes held from the first read.
        QTRY_COMPARE_WITH_TIMEOUT(manager.downloadProgress().value("designer"), 0.42, pullTimeoutMs);
        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("pulling abc  42% ██"));
        QFile::remove(gate);
    }

    void failuresEndTheDownloadWithAnError()
    {
        FakeTools tools;
        BrainToolFixture::playScript(tools.add("ollama").printLine("pulling 5%").printError("Error: pull model manifest: file does not exist").exitWith(1).install());
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isPulling("designer"), pullTimeoutMs);
        // The tool's error output follows the exit code verbatim, trailing newline included.
        QCOMPARE(manager.lastError().value("designer"),
                 QStringLiteral("Download failed (exit 1): Error: pull model manifest: file does not exist\n"));
        // A failure clears status and progress but keeps the selection.
        QVERIFY(!manager.statusMessage().contains("designer"));
        QVERIFY(!manager.downloadProgress().contains("designer"));
        QCOMPARE(tools.calls("ollama"), QList<QStringList>({{"pull", "o-designer:latest"}}));
        // The choice stays after a failure.
        QCOMPARE(manager.selections().value("designer"), Tier::full);
    }

    void floodOfErrorTextNeverStallsTheTool()
    {
        // Far more than a pipe holds; a tool that blocks on it would never exit.
        BrainToolFixture::writeBash("head -c 3000000 /dev/zero | tr '\\0' 'e' >&2\nexit 3");
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isPulling("designer"), pullTimeoutMs);
        // 3,000,000 'e' characters go to stderr, and the reported error keeps only 160 of them.
        QCOMPARE(manager.lastError().value("designer"), "Download failed (exit 3): " + QString(160, QLatin1Char('e')));
    }

    void missingOrBrokenToolIsReported()
    {
        QFile::remove(BrainToolFixture::path());
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));
        const QString missing = manager.lastError().value("designer");
        // The tool is sought in its fixture folder and then three standard folders, and the
        // message lists them in that order. It is set during select itself, with no waiting.
        QVERIFY2(missing.startsWith("Couldn't find the `ollama` binary at " + QFileInfo(BrainToolFixture::path()).path()
                                    + ", /usr/local/bin, /opt/homebrew/bin, /opt/local/bin")
                     && missing.endsWith(". Is Ollama installed?"),
                 qPrintable(missing));
        QVERIFY(!manager.statusMessage().contains("designer"));
        QVERIFY(!manager.downloadProgress().contains("designer"));

        // Executable, but not a program the system can start.
        BrainToolFixture::writeFile(QByteArray("\x7f" "ELF not really a program", 25));
        manager.select(optionOf("designer", Tier::full));
        QTRY_VERIFY_WITH_TIMEOUT(manager.lastError().value("designer").startsWith("Could not start ollama pull: "),
                                 pullTimeoutMs);
        QVERIFY(!manager.statusMessage().contains("designer"));
        QVERIFY(!manager.downloadProgress().contains("designer"));
        QVERIFY(!manager.isPulling("designer"));
    }

    void oneRunningPullPerAgent()
    {
        FakeTools tools;
        // sleepUntilTerminated keeps the first pull alive for the rest of the test.
        BrainToolFixture::playScript(tools.add("ollama").printLine("pulling 7%").sleepUntilTerminated().install());
        BrainDownloadManager manager;
        manager.select(optionOf("designer", Tier::full));
        QTRY_COMPARE_WITH_TIMEOUT(manager.downloadProgress().value("designer"), 0.07, pullTimeoutMs);
        // Selecting the same option again, or another missing option of the same agent, starts no
        // second pull but does change the saved tier.
        manager.select(optionOf("designer", Tier::full));
        manager.select(optionOf("designer", Tier::partial));
        QCOMPARE(manager.selections().value("designer"), Tier::partial);

        // Another agent pulls beside it, with an id the tool gets as one argument.
        manager.select(optionOf("my agent", Tier::full));
        // Waits for the second recorded call, then pauses so that any further pull would reach the
        // call list.
        QTRY_COMPARE_WITH_TIMEOUT(tools.calls("ollama").size(), 2, pullTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(tools.calls("ollama"),
                 QList<QStringList>({{"pull", "o-designer:latest"}, {"pull", "o-my agent:latest"}}));
        // The designer's bar is untouched by the later selections.
        QCOMPARE(manager.downloadProgress().value("designer"), 0.07);
        QVERIFY(manager.isPulling("my agent"));
    }

    void installedTestReadsThisMachinesModels()
    {
        BrainDownloadManager manager;
        // With no catalog attached, only cloud and bundled count as installed.
        for (Tier tier : {Tier::full, Tier::partial})
            QVERIFY(!manager.isInstalled(optionOf("designer", tier)));
        QVERIFY(manager.isInstalled(optionOf("designer", Tier::cloud)));
        QVERIFY(manager.isInstalled(optionOf("designer", Tier::bundled)));

        FakeHttpServer mac, lan("127.0.0.3");
        OllamaCatalogService catalog;
        // This machine has the designer's partial model in other case with a tag, plus a stamped
        // build of the builder's partial. The LAN host has the designer's full and the companion's
        // partial models.
        refreshCatalog(catalog, mac, lan, {"RodozizUvezirer-mac:latest", "dazerorbuilder-mac-20250101-0101"},
                       {"o-designer:latest", "dazerorcompanion-mac"});
        manager.attach(&catalog);

        // Models found only on the LAN host don't count. On this machine, a differently cased
        // name, a ':latest' tag and a trailing stamp still match.
        QVERIFY(!manager.isInstalled(optionOf("designer", Tier::full)));
        QVERIFY(manager.isInstalled(optionOf("designer", Tier::partial)));
        QVERIFY(manager.isInstalled(optionOf("builder", Tier::partial)));
        QVERIFY(!manager.isInstalled(optionOf("companion", Tier::partial)));
        // The id is not lower-cased: a capitalised id never matches a lower-cased name.
        QVERIFY(!manager.isInstalled(optionOf("Builder", Tier::partial)));

        // Installed options are chosen without a pull.
        manager.select(optionOf("designer", Tier::partial));
        QCOMPARE(manager.statusMessage().value("designer"), QStringLiteral("Selected · Partial local · 0.5B"));
        QVERIFY(!manager.isPulling("designer"));
    }

    void successfulPullRefreshesTheCatalog()
    {
        FakeHttpServer mac, lan("127.0.0.3");
        OllamaCatalogService catalog;
        refreshCatalog(catalog, mac, lan, {}, {});
        // The catalog starts empty and only afterwards does this machine list the model, so only a
        // refresh after the pull can mark it installed.
        mac.on("GET", "/api/tags").respond(200, tagsBody({"o-designer:latest"}));
        FakeTools tools;
        BrainToolFixture::playScript(tools.add("ollama").printLine("success").install());
        BrainDownloadManager manager;
        manager.attach(&catalog);

        manager.select(optionOf("designer", Tier::full));
        QTRY_COMPARE_WITH_TIMEOUT(manager.statusMessage().value("designer"),
                                  QStringLiteral("Downloaded · o-designer:latest"), pullTimeoutMs);
        // No test code refreshes the catalog, so this shows the manager refreshing it after a
        // successful pull.
        QTRY_VERIFY_WITH_TIMEOUT(manager.isInstalled(optionOf("designer", Tier::full)), pullTimeoutMs);
        QVERIFY(manager.lastError().isEmpty());
    }

    void restoresOnlyValidChoicesOfPublicAgents()
    {
        UserDefaults &defaults = UserDefaults::standard();
        // Wrong case, a number and a list are all rejected on restore; only lex's well-formed
        // "bundled" survives.
        defaults.setValue("dazeror.brain.tier.designer", "Full");
        defaults.setValue("dazeror.brain.tier.companion", 2);
        defaults.setValue("dazeror.brain.tier.o", QStringList{"full", "cloud"});
        defaults.setValue("dazeror.brain.tier.lex", "bundled");
        {
            // The scope destroys the first manager before the second is made, so the second reads
            // only what was saved.
            BrainDownloadManager first;
            first.select(optionOf("lab-agent", Tier::cloud));
            first.select(optionOf("videdi", Tier::bundled));
        }
        // A non-public agent's choice is saved, yet below it is not restored.
        QCOMPARE(defaults.string("dazeror.brain.tier.lab-agent"), QStringLiteral("cloud"));

        BrainDownloadManager restarted;
        QCOMPARE(restarted.selections(), (QHash<QString, Tier>{{"lex", Tier::bundled}, {"videdi", Tier::bundled}}));
        QCOMPARE(restarted.effectiveTier("lex"), Tier::bundled);
        SystemCapability::setSource([] { SystemCapability c; c.physicalMemoryGB = 30; return c; });
        // With no valid saved choice, effectiveTier falls back to the recommendation, which is
        // full for 30 GB.
        QCOMPARE(restarted.effectiveTier("designer"), Tier::full);
        // Neither selecting nor restoring writes the global tier key.
        QVERIFY(!defaults.contains(StandardAgents::globalTierKey));
    }
};

DZ_TEST(BrainDownloadManagerTest)
#include "tst_BrainDownloadManager.moc"
