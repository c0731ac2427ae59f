/*
 * Tests the model browser in five classes. ModelBrowserColumn's pure functions decide what the
 * right-hand end of a row shows and which install or panel view a record maps to. ModelBrowserRows
 * merges a catalog with the models of fake Ollama and LM Studio servers, orders them and decides
 * which rows are enabled. ModelBrowserFixture supplies the catalog, keys and servers. The fixture
 * tests call stopMac or stopLMStudio before start so the servers' state is fixed before rows are
 * built. A tap on a disabled row dismisses the browser and posts two NotificationCenter
 * notifications; PostRecorder timestamps them, and SetupFocus turns the second into a scroll
 * anchor and a flashing card.
 */
#include "ModelBrowserFixture.h"

#include "support/TestMain.h"

#include "Core/KeychainHelper.h"
#include "Core/NotificationNames.h"
#include "Models/ModelBrowserColumn.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretService.h"
#include "Setup/SetupFocus.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Trailing = ModelBrowserColumn::Trailing;
using InstallView = ModelBrowserColumn::InstallView;

namespace {

// Wraps a state into an InstallProgress for model "m", leaving the last two fields at their
// defaults.
std::optional<InstallProgress> record(const InstallState &state)
{
    return InstallProgress{QStringLiteral("m"), state, {}, {}};
}

// Every post of one notification, with the time since the recorder was made.
struct PostRecorder
{
    struct Post
    {
        QString name;
        QVariantMap userInfo;
        // Milliseconds since the recorder's clock started.
        qint64 atMs;
    };
    // The clock starts before connecting, so every atMs is measured from the moment the recorder
    // was made.
    PostRecorder()
    {
        clock.start();
        connection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                      [this](const QString &name, const QVariantMap &info) {
                                          posts.append({name, info, clock.elapsed()});
                                      });
    }
    // The lambda captures this and the shared center lives longer than any recorder, so the
    // connection must be cut here.
    ~PostRecorder() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    QElapsedTimer clock;
    QList<Post> posts;
};

} // namespace

// What the right-hand end of a row shows, from the row and the record.
class ModelBrowserColumnTest : public QObject
{
    Q_OBJECT
private slots:
    void trailingFollowsTheFirstRuleThatApplies_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<AuthRequirement>("requirement");
        QTest::addColumn<bool>("ollama");
        QTest::addColumn<std::optional<InstallProgress>>("progress");
        QTest::addColumn<Trailing>("expected");
        const AuthRequirement local = AuthRequirement::localOllama;
        const std::optional<InstallProgress> none;
        // An enabled local row with a complete record shows the installed pill even with Ollama
        // down.
        QTest::newRow("installed") << true << local << false << record(InstallState::complete()) << Trailing::installedPill;
        QTest::newRow("enabled, no record") << true << local << true << none << Trailing::activePill;
        QTest::newRow("enabled, failed") << true << local << true << record(InstallState::failed("x")) << Trailing::activePill;
        QTest::newRow("enabled, cancelled") << true << local << true << record(InstallState::cancelled()) << Trailing::activePill;
        // For a key row a complete record does not matter; being enabled gives the active pill.
        QTest::newRow("key row with a complete record")
            << true << AuthRequirement(AuthRequirement::anthropicKey) << true << record(InstallState::complete())
            << Trailing::activePill;
        // A disabled local row gets the install column only while Ollama is up; with Ollama down
        // even a running download falls back to the setup hint.
        QTest::newRow("missing, Ollama up") << false << local << true << none << Trailing::installColumn;
        QTest::newRow("missing, Ollama down, downloading")
            << false << local << false << record(InstallState::downloading(40)) << Trailing::setUpHint;
        // Disabled rows that need a key, LM Studio or a cloud sign-in always show the setup hint,
        // whatever Ollama's state.
        QTest::newRow("groq") << false << AuthRequirement(AuthRequirement::groqKey) << true << none << Trailing::setUpHint;
        QTest::newRow("lmstudio") << false << AuthRequirement(AuthRequirement::lmstudio) << true << none << Trailing::setUpHint;
        QTest::newRow("cloud") << false << AuthRequirement(AuthRequirement::ollamaCloudSignin) << true << none
                               << Trailing::setUpHint;
    }
    void trailingFollowsTheFirstRuleThatApplies()
    {
        QFETCH(bool, enabled);
        QFETCH(AuthRequirement, requirement);
        QFETCH(bool, ollama);
        QFETCH(std::optional<InstallProgress>, progress);
        QFETCH(Trailing, expected);
        // trailing takes the requirement, the enabled flag, Ollama's availability and the record,
        // and returns the first rule that matches.
        QCOMPARE(ModelBrowserColumn::trailing(requirement, enabled, ollama, progress), expected);
    }

    void installColumnFollowsTheRecord_data()
    {
        QTest::addColumn<std::optional<InstallProgress>>("progress");
        QTest::addColumn<InstallView>("expected");
        // No record and an idle record both show the Install button; probing shows as starting.
        QTest::newRow("none") << std::optional<InstallProgress>() << InstallView::installButton;
        QTest::newRow("idle") << record(InstallState::idle()) << InstallView::installButton;
        QTest::newRow("probing") << record(InstallState::probing()) << InstallView::starting;
        QTest::newRow("downloading") << record(InstallState::downloading(42.6)) << InstallView::downloading;
        QTest::newRow("verifying") << record(InstallState::verifying()) << InstallView::verifying;
        QTest::newRow("complete") << record(InstallState::complete()) << InstallView::installed;
        QTest::newRow("failed") << record(InstallState::failed("boom")) << InstallView::failed;
        QTest::newRow("cancelled") << record(InstallState::cancelled()) << InstallView::cancelled;
    }
    void installColumnFollowsTheRecord()
    {
        QFETCH(std::optional<InstallProgress>, progress);
        QFETCH(InstallView, expected);
        QCOMPARE(ModelBrowserColumn::installView(progress), expected);
    }

    void customPanelFollowsTheRecord_data()
    {
        QTest::addColumn<InstallState>("state");
        QTest::addColumn<QString>("expected");
        // In the panel, idle and cancelled both show only the tag, and probing and verifying share
        // the spinner.
        QTest::newRow("idle") << InstallState::idle() << "tagOnly";
        QTest::newRow("probing") << InstallState::probing() << "spinner";
        QTest::newRow("downloading") << InstallState::downloading(3) << "downloading";
        QTest::newRow("verifying") << InstallState::verifying() << "spinner";
        QTest::newRow("complete") << InstallState::complete() << "installed";
        QTest::newRow("failed") << InstallState::failed("x") << "failed";
        QTest::newRow("cancelled") << InstallState::cancelled() << "tagOnly";
    }
    void customPanelFollowsTheRecord()
    {
        QFETCH(InstallState, state);
        QFETCH(QString, expected);
        // record always returns a value here; name turns the panel view into the text compared
        // against.
        QCOMPARE(ModelBrowserColumn::name(ModelBrowserColumn::panelView(*record(state))), expected);
    }

    void textsAndEstimates()
    {
        // percentText rounds to the nearest whole number, so 42.6 becomes "43%".
        QCOMPARE(ModelBrowserColumn::percentText(42.6), QStringLiteral("43%"));
        QCOMPARE(ModelBrowserColumn::percentText(100), QStringLiteral("100%"));
        QCOMPARE(ModelBrowserColumn::percentText(0), QStringLiteral("0%"));
        QCOMPARE(ModelBrowserColumn::installTooltip("qwen2.5:7b"), QStringLiteral("Run `ollama pull qwen2.5:7b`"));
        // A size of 0 falls back to a 5.0 GB estimate; a known size passes through unchanged.
        QCOMPARE(ModelBrowserColumn::estimateGB(0), 5.0);
        QCOMPARE(ModelBrowserColumn::estimateGB(4.7), 4.7);
    }
};

DZ_TEST(ModelBrowserColumnTest)

// Rows from the catalog, this machine's Ollama and LM Studio, their order and
// whether each can be used, against fake servers.
class ModelBrowserRowsTest : public QObject
{
    Q_OBJECT
private slots:
    void rowsMergeCatalogAndDiscoveredModels()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        const QStringList ids = fixture.ids();

        // A model found both on this machine and in the catalog yields one row, and the catalog's
        // display name shows it is the catalog row.
        QCOMPARE(ids.count("qwen2.5:7b"), 1); // on this machine and in the catalog: the catalog row
        QCOMPARE(fixture.row("qwen2.5:7b")->displayName, QStringLiteral("Qwen 2.5 7B"));
        QVERIFY(!ids.contains("lan-extra:3b")); // LAN-only models get no row
        QCOMPARE(ids.count("kimi-k2:1t-cloud"), 1);

        // A model found only on this machine gets its own row with the local lane, the ollama
        // provider, a fixed description and the discovery flag.
        const auto extra = fixture.row("mac-extra:1b");
        QVERIFY(extra);
        QCOMPARE(extra->lane, QStringLiteral("local"));
        QCOMPARE(extra->provider, QStringLiteral("ollama"));
        QCOMPARE(extra->description, QStringLiteral("Discovered in your local Ollama. Ready to use."));
        QVERIFY(extra->isDynamicDiscovery);

        // A cloud name listed under this machine and not in the catalog.
        const auto cloud = fixture.row("gpt-oss:120b-cloud");
        QVERIFY(cloud);
        QCOMPARE(cloud->provider, QStringLiteral("ollama"));
        // A cloud model reported by this machine is enabled without any sign-in.
        QVERIFY(fixture.rows->isEnabled(*cloud));

        // Every LM Studio model, also one named like a catalog id.
        QVERIFY(ids.contains("lmstudio:qwen2.5:7b"));
        QVERIFY(ids.contains("lmstudio:qwen-coder"));
        // A catalog "qwen-coder" row and an "lmstudio:"-prefixed row exist side by side.
        QVERIFY(ids.contains("qwen-coder"));
        QCOMPARE(fixture.row("lmstudio:qwen-coder")->provider, QStringLiteral("lm studio"));
        QCOMPARE(fixture.row("lmstudio:qwen-coder")->description, QStringLiteral("Loaded in LM Studio's local server."));

        // The expected total adds the fixture's fixed rows, the known cloud models less kimi
        // (already a catalog row) and two LM Studio rows; with five known cloud models it is 17 +
        // 1 + 4 + 2 = 24.
        const int cloudRows = int(OllamaCatalogService::knownCloudModels().size()) - 1; // kimi is in the catalog
        QCOMPARE(ids.size(), 17 + 1 + cloudRows + 2);
        QCOMPARE(fixture.rows->totalCount(), ids.size());
    }

    void rowsAreOrderedByLaneThenTestedThenName()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        const QList<ModelBrowserRow> rows = fixture.rows->rows();
        // Lane ranks must never decrease from one row to the next.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            QVERIFY2(ModelBrowserRows::laneOrder(rows[i - 1].lane) <= ModelBrowserRows::laneOrder(rows[i].lane),
                     qPrintable(rows[i].id));
        }
        const QStringList ids = fixture.ids();
        QCOMPARE(ids.first(), QStringLiteral("gpt-4o")); // tested first within its lane
        QVERIFY(ids.indexOf("claude") < ids.indexOf("gemini"));
        // Names compare without regard to case; compared by code point, "Beta" would come before
        // "alpha".
        QVERIFY(ids.indexOf("alpha") < ids.indexOf("Beta"));
        QVERIFY(ids.indexOf("Beta") < ids.indexOf("mac-extra:1b"));
        QVERIFY(ids.indexOf("bundled-a") < ids.indexOf("llama3.2:3b"));
        // "eleven" has an unknown lane, rank 99, so it sorts after every known lane.
        QCOMPARE(ids.last(), QStringLiteral("eleven")); // an unknown lane after every known one
    }

    void laneRanksAndAccents_data()
    {
        QTest::addColumn<QString>("lane");
        QTest::addColumn<int>("rank");
        QTest::addColumn<QColor>("accent");
        // Cyan is the accent of dazerorFree and of any unknown lane; local and lmstudio share the
        // green.
        const QColor cyan = QColor::fromRgbF(0.024f, 0.714f, 0.831f);
        const QColor green = QColor::fromRgbF(0.18f, 0.71f, 0.55f);
        QTest::newRow("frontier") << "frontier" << 0 << QColor::fromRgbF(0.61f, 0.44f, 0.94f);
        QTest::newRow("free") << "free" << 1 << QColor::fromRgbF(0.95f, 0.66f, 0.21f);
        QTest::newRow("dazerorFree") << "dazerorFree" << 2 << cyan;
        QTest::newRow("local") << "local" << 3 << green;
        QTest::newRow("lmstudio") << "lmstudio" << 4 << green;
        QTest::newRow("other") << "voice" << 99 << cyan;
        // Lane matching is case-sensitive, so "Frontier" gets the unknown rank and accent.
        QTest::newRow("case matters") << "Frontier" << 99 << cyan;
    }
    void laneRanksAndAccents()
    {
        QFETCH(QString, lane);
        QFETCH(int, rank);
        QFETCH(QColor, accent);
        QCOMPARE(ModelBrowserRows::laneOrder(lane), rank);
        QCOMPARE(ModelBrowserRows::laneAccent(lane), accent);
    }

    void equalNamesKeepBuildOrder()
    {
        // Three local rows needing no auth: two whose display names differ only in case, and a
        // tested one whose name sorts last.
        ModelBrowserFixture fixture({{"second", "Same", "none", "local"},
                                     {"first", "same", "none", "local"},
                                     {"tested", "zzz", "none", "local", 0, true}});
        // Stopping both servers leaves only these three entries to build rows from.
        fixture.stopMac();
        fixture.stopLMStudio();
        fixture.start();
        // The tested row leads despite its "zzz" name; "Same" and "same" compare equal and keep
        // the order they were built in.
        QCOMPARE(fixture.ids(), QStringList({"tested", "second", "first"}));
    }

    void enablingAndHints_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("enabledWithout");
        QTest::addColumn<QString>("hint");
        // Columns: row id, the key account that enables it, whether it is enabled with no keys,
        // and its setup hint.
        QTest::newRow("none") << "alpha" << "" << true << "";
        QTest::newRow("openai") << "gpt-4o" << "frontier.openai" << false
                                << "Paste an OpenAI API key in Setup → Frontier.";
        QTest::newRow("anthropic") << "claude" << "frontier.anthropic" << false
                                   << "Paste an Anthropic API key in Setup → Frontier.";
        QTest::newRow("google") << "gemini" << "frontier.google" << false
                                << "Paste a Google API key in Setup → Frontier.";
        QTest::newRow("groq") << "groq-llama" << "frontier.groq" << false
                              << "Paste a Groq API key in Setup → Frontier.";
        QTest::newRow("elevenlabs") << "eleven" << "frontier.elevenlabs" << false
                                    << "Paste an ElevenLabs API key in Setup → Voice.";
        // A cloud model found on this machine is enabled and one that is not found is disabled,
        // yet both share the sign-in hint.
        QTest::newRow("cloud discovered") << "kimi-k2:1t-cloud" << "" << true
                                          << "Sign in to Ollama Cloud in Setup → Free.";
        QTest::newRow("cloud missing") << "nomad-cloud" << "" << false << "Sign in to Ollama Cloud in Setup → Free.";
        QTest::newRow("local on this machine") << "qwen2.5:7b" << "" << true
                                               << "Install via Setup → Local · or click the Install button on this row.";
        // A local model listed only by the LAN host is enabled though not installed here.
        QTest::newRow("local on a LAN host only") << "lan-only:7b" << "" << true
                                                  << "Install via Setup → Local · or click the Install button on this row.";
        QTest::newRow("local missing") << "phi-missing" << "" << false
                                       << "Install via Setup → Local · or click the Install button on this row.";
        QTest::newRow("lmstudio loaded") << "qwen-coder" << "" << true
                                         << "Start LM Studio and load this model (Developer tab → Start Server).";
        QTest::newRow("lmstudio row") << "lmstudio:qwen2.5:7b" << "" << true
                                      << "Start LM Studio and load this model (Developer tab → Start Server).";
        QTest::newRow("lmstudio not loaded") << "mlx-model" << "" << false
                                             << "Start LM Studio and load this model (Developer tab → Start Server).";
    }
    void enablingAndHints()
    {
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(bool, enabledWithout);
        QFETCH(QString, hint);
        ModelBrowserFixture fixture;
        fixture.start();
        const auto row = fixture.row(id);
        QVERIFY(row);
        QCOMPARE(fixture.rows->isEnabled(*row), enabledWithout);
        QCOMPARE(fixture.rows->setupHint(row->requiredAuth), hint);
        const QString tooltip = fixture.shown(id, ModelBrowserRows::TooltipRole).toString();
        // The tooltip gives the ready text for an enabled row and the setup hint otherwise.
        QCOMPARE(tooltip, enabledWithout ? QStringLiteral("Active — %1 is ready to use").arg(row->displayName) : hint);
        if (!key.isEmpty()) {
            // Keys are read while rows are built, so adding one only takes effect after rebuild.
            fixture.keys.insert(key);
            fixture.rows->rebuild();
            QVERIFY(fixture.shown(id, ModelBrowserRows::EnabledRole).toBool());
        }
    }

    void keyringIsReadOncePerAccountAndPass()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        // Resets the counter after start so only this one rebuild is counted.
        fixture.keyLookups = 0;
        fixture.rows->rebuild();
        QCOMPARE(fixture.keyLookups, 5); // five key accounts, each asked once
    }

    void keyRowsFollowTheRealKeyring()
    {
        // Without a running Secret Service the real keyring cannot be reached, so the test is
        // skipped.
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
        ModelBrowserFixture fixture;
        fixture.start();
        // An empty lookup makes the rows read the real keyring instead of the fixture's key set.
        fixture.rows->setKeyLookup({}); // the real keyring from here on
        const QStringList accounts = {"frontier.openai", "frontier.anthropic", "frontier.google", "frontier.groq",
                                      "frontier.elevenlabs"};
        const QStringList ids = {"gpt-4o", "claude", "gemini", "groq-llama", "eleven"};
        // Deleting first makes the starting state independent of whatever the keyring already
        // held.
        for (const QString &account : accounts)
            KeychainHelper::deleteItem(account);
        fixture.rows->rebuild();
        for (const QString &id : ids)
            QVERIFY2(!fixture.shown(id, ModelBrowserRows::EnabledRole).toBool(), qPrintable(id));
        const int activeBefore = fixture.rows->activeCount();

        for (const QString &account : accounts)
            QVERIFY(KeychainHelper::set("test-key", account));
        fixture.rows->rebuild();
        for (const QString &id : ids)
            QVERIFY2(fixture.shown(id, ModelBrowserRows::EnabledRole).toBool(), qPrintable(id));
        // Exactly the five key rows become active, so no other row depends on these accounts.
        QCOMPARE(fixture.rows->activeCount(), activeBefore + 5);
        // Removes the test keys so later runs and other programs see the keyring as it was.
        for (const QString &account : accounts)
            KeychainHelper::deleteItem(account);
    }

    void localHintFollowsOllamaWhileOpen()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        // Ollama must be up at first, so the change below comes from stopping it.
        QVERIFY(fixture.installer->ollamaAvailable());
        QCOMPARE(fixture.shown("phi-missing", ModelBrowserRows::TrailingRole).toString(), QStringLiteral("installColumn"));

        fixture.stopMac();
        // The spy exists before the probe, so the change signal caused by its result is caught.
        QSignalSpy changed(fixture.rows.get(), &QAbstractItemModel::dataChanged);
        // Re-probing after the stop updates the rows with no rebuild call.
        QCoro::waitFor(fixture.installer->probeOllamaAvailable());
        QTRY_VERIFY(changed.count() > 0);
        QCOMPARE(fixture.shown("phi-missing", ModelBrowserRows::SetupHintRole).toString(),
                 QStringLiteral("Install Ollama first, then run `ollama pull` for this model."));
        QCOMPARE(fixture.shown("phi-missing", ModelBrowserRows::TrailingRole).toString(), QStringLiteral("setUpHint"));
        // Still listed by the LAN host, so still enabled.
        QVERIFY(fixture.shown("lan-only:7b", ModelBrowserRows::EnabledRole).toBool());
    }

    void countsBadgesAndAnEmptyBrowser()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        int active = 0;
        // Counts the enabled rows independently, so activeCount and countLine are checked against
        // isEnabled.
        for (const ModelBrowserRow &row : fixture.rows->rows())
            active += fixture.rows->isEnabled(row) ? 1 : 0;
        QCOMPARE(fixture.rows->activeCount(), active);
        QCOMPARE(fixture.rows->countLine(), QStringLiteral("%1 active · %2 total").arg(active).arg(fixture.ids().size()));
        // Size badges have one decimal, so 12 becomes "12.0 GB"; a row with no known size gets an
        // empty badge.
        QCOMPARE(fixture.shown("qwen2.5:7b", ModelBrowserRows::SizeBadgeRole).toString(), QStringLiteral("4.7 GB"));
        QCOMPARE(fixture.shown("mistral-nemo:12b", ModelBrowserRows::SizeBadgeRole).toString(), QStringLiteral("12.0 GB"));
        QCOMPARE(fixture.shown("phi-missing", ModelBrowserRows::SizeBadgeRole).toString(), QString());

        // With an empty catalog, both servers stopped and the LAN host answering 500, no source
        // can yield a row.
        ModelBrowserFixture empty(QList<FixtureEntry>{});
        empty.stopMac();
        empty.stopLMStudio();
        empty.lanOllama.on("GET", "/api/tags").respond(500, "{}");
        empty.start();
        QCOMPARE(empty.rows->countLine(), QStringLiteral("0 active · 0 total"));
        QCOMPARE(empty.rows->rowCount(), 0);
    }

    void runtimeBanner_data()
    {
        QTest::addColumn<bool>("ollama");
        QTest::addColumn<bool>("lmStudio");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("getOllama");
        QTest::newRow("both") << true << true << "" << false;
        // A missing LM Studio only earns an optional notice, while a missing Ollama also shows the
        // "get Ollama" button.
        QTest::newRow("Ollama only") << true << false << "LM Studio not detected (optional)." << false;
        QTest::newRow("LM Studio only") << false << true << "Ollama not detected." << true;
        QTest::newRow("neither") << false << false << "Neither Ollama nor LM Studio detected." << true;
    }
    void runtimeBanner()
    {
        QFETCH(bool, ollama);
        QFETCH(bool, lmStudio);
        QFETCH(QString, title);
        QFETCH(bool, getOllama);
        ModelBrowserFixture fixture;
        if (!ollama)
            fixture.stopMac();
        if (!lmStudio)
            fixture.stopLMStudio();
        fixture.start();
        QCOMPARE(fixture.rows->bannerTitle(), title);
        QCOMPARE(fixture.rows->bannerVisible(), !title.isEmpty());
        QCOMPARE(fixture.rows->showsGetOllama(), getOllama);
        // Only the LM Studio-only case checks the body; the styled form puts the command in a
        // monospace font tag instead of backticks.
        if (!ollama && lmStudio) {
            QCOMPARE(fixture.rows->bannerBody(),
                     QStringLiteral("Dazeror Free rows install via `ollama pull` — install Ollama from ollama.com "
                                    "to enable them."));
            QCOMPARE(fixture.rows->bannerBodyStyled(),
                     QStringLiteral("Dazeror Free rows install via <font face=\"monospace\">ollama pull</font> — "
                                    "install Ollama from ollama.com to enable them."));
        }
    }

    void getOllamaHandsTheDownloadPageToTheOpener()
    {
        // The override changes what Endpoints::url returns but not the defaults table, which keeps
        // the public download page.
        TempHome::overrideEndpoint(Endpoints::ollamaDownloadPage, "https://download.example/ollama");
        ModelBrowserRows rows;
        QList<QUrl> opened;
        // The opener stands in for the system browser and records each URL it is given.
        rows.setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
        rows.getOllama();
        QCOMPARE(Endpoints::defaults().value(Endpoints::ollamaDownloadPage), QStringLiteral("https://ollama.com/download"));
        QCOMPARE(opened, QList<QUrl>{Endpoints::url(Endpoints::ollamaDownloadPage)});
        // Every call opens the page again; nothing limits it to once.
        rows.getOllama();
        QCOMPARE(opened.size(), 2);
    }

    void manyAndUnusualNamesBuild()
    {
        QList<FixtureEntry> entries;
        const QStringList lanes = {"frontier", "local", "dazerorFree", "elsewhere"};
        // 1000 entries cycle through three naming styles (CJK with an emoji, Arabic, plain ASCII),
        // four lanes including an unknown one, and sizes 0 to 6.
        for (int i = 0; i < 1000; ++i) {
            const QString name = i % 3 == 0 ? QStringLiteral("模型 🦙 %1").arg(i)
                                            : i % 3 == 1 ? QStringLiteral("نموذج %1").arg(i) : QStringLiteral("m%1").arg(i);
            entries.append({QStringLiteral("id-%1").arg(i), name, "none", lanes[i % lanes.size()], double(i % 7)});
        }
        ModelBrowserFixture fixture(entries);
        fixture.stopMac();
        fixture.stopLMStudio();
        fixture.start();
        QCOMPARE(fixture.rows->totalCount(), 1000);
        // Every entry needs no auth and both servers are stopped, so all 1000 rows must be
        // enabled.
        QCOMPARE(fixture.rows->activeCount(), 1000);
    }
};

DZ_TEST(ModelBrowserRowsTest)

// A tap on a greyed row closes the browser and sends the user to setup.
class ModelBrowserTapTest : public QObject
{
    Q_OBJECT
private slots:
    void enabledRowDoesNothing()
    {
        ModelBrowserRows rows;
        PostRecorder recorder;
        QSignalSpy dismissed(&rows, &ModelBrowserRows::dismissRequested);
        // An enabled row neither dismisses the browser nor posts anything within 600 ms.
        rows.handleRowTap({"alpha", "alpha", "x", "local"}, true);
        QTest::qWait(600);
        QCOMPARE(dismissed.count(), 0);
        QVERIFY(recorder.posts.isEmpty());
    }

    void greyedRowClosesThenPostsTwice()
    {
        auto rows = std::make_unique<ModelBrowserRows>();
        PostRecorder recorder;
        QSignalSpy dismissed(rows.get(), &ModelBrowserRows::dismissRequested);
        ModelBrowserRow row{"groq-llama", "Groq Llama", "groq", "free"};
        row.requiredAuth = AuthRequirement::groqKey;
        rows->handleRowTap(row, false);
        // Dismissal is synchronous, while the two posts come later.
        QCOMPARE(dismissed.count(), 1); // at once
        rows.reset();                   // the sheet is gone; the posts still arrive

        QTRY_COMPARE(recorder.posts.size(), 2);
        const auto reopen = recorder.posts.at(0);
        const auto focus = recorder.posts.at(1);
        QCOMPARE(reopen.name, NotificationNames::dazerorReopenSetup);
        QVERIFY(reopen.userInfo.isEmpty());
        // The reopen post lands about 100 ms after the tap and the focus post about 450 to 500 ms
        // after; the windows allow scheduling slack.
        QVERIFY2(reopen.atMs >= 90 && reopen.atMs < 350, qPrintable(QString::number(reopen.atMs)));
        QCOMPARE(focus.name, NotificationNames::dazerorFocusSetupAuth);
        // The requirement travels as its name in text under the "auth" key.
        QCOMPARE(focus.userInfo, (QVariantMap{{"auth", "groqKey"}}));
        QVERIFY2(focus.atMs >= 440 && focus.atMs < 700, qPrintable(QString::number(focus.atMs)));
    }
};

DZ_TEST(ModelBrowserTapTest)

// The setup screen's focus on a requirement.
class SetupFocusTest : public QObject
{
    Q_OBJECT
private slots:
    void requirementsScrollToTheirCard_data()
    {
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("card");
        // All five key requirements share the frontier anchor and card.
        for (const char *key : {"openaiKey", "anthropicKey", "googleKey", "groqKey", "elevenLabsKey"})
            QTest::newRow(key) << key << "anchor.frontier" << "frontier";
        QTest::newRow("cloud") << "ollamaCloudSignin" << "anchor.free" << "free";
        QTest::newRow("local") << "localOllama" << "anchor.local" << "local";
        QTest::newRow("lmstudio") << "lmstudio" << "anchor.local" << "local";
        // "none" gives no anchor, flashes no card and emits no scroll.
        QTest::newRow("none") << "none" << "" << "";
    }
    void requirementsScrollToTheirCard()
    {
        QFETCH(QString, auth);
        QFETCH(QString, anchor);
        QFETCH(QString, card);
        SetupFocus focus;
        QSignalSpy scrolled(&focus, &SetupFocus::scrollRequested);
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, {{"auth", auth}});
        QCOMPARE(focus.focusedAuthRequirementText(), auth);
        QCOMPARE(focus.scrollAnchor(), anchor);
        for (const char *each : {"frontier", "free", "local"})
            QCOMPARE(focus.isFlashing(each), each == card);
        QCOMPARE(scrolled.count(), anchor.isEmpty() ? 0 : 1);
        if (!anchor.isEmpty())
            QCOMPARE(scrolled.first().first().toString(), anchor);
    }

    void unusableNotificationsAreIgnored_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::newRow("no user info") << QVariantMap();
        QTest::newRow("a number") << QVariantMap{{"auth", 7}};
        // Requirement names are case-sensitive, so "GroqKey" is ignored like a number or a
        // different key.
        QTest::newRow("wrong case") << QVariantMap{{"auth", "GroqKey"}};
        QTest::newRow("other key") << QVariantMap{{"requirement", "groqKey"}};
    }
    void unusableNotificationsAreIgnored()
    {
        QFETCH(QVariantMap, userInfo);
        SetupFocus focus;
        NotificationCenter::shared().post(NotificationNames::dazerorFocusSetupAuth, userInfo);
        QVERIFY(!focus.focusedAuthRequirement());
        QVERIFY(!focus.isFlashing("frontier"));
    }

    void focusClearsAfterOneAndAHalfSeconds()
    {
        SetupFocus focus;
        QSignalSpy changed(&focus, &SetupFocus::focusedAuthRequirementChanged);
        QElapsedTimer clock;
        clock.start();
        // Focuses directly instead of through a notification; the change signal fires at once.
        focus.focus(AuthRequirement::groqKey);
        QCOMPARE(changed.count(), 1);
        // The second change signal is the clearing; waits up to 2.5 s for it.
        QVERIFY(changed.wait(2500));
        // 1450 ms leaves 50 ms of timer slack below the 1.5-second delay.
        QVERIFY2(clock.elapsed() >= 1450, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!focus.focusedAuthRequirement());
    }

    void aLaterFocusIsNotClearedByTheEarlierTimer()
    {
        SetupFocus focus;
        // A 300 ms delay keeps the test short; the second focus comes 150 ms into it.
        focus.setClearDelay(300ms);
        focus.focus(AuthRequirement::groqKey);
        QTest::qWait(150);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        focus.focus(AuthRequirement::localOllama);
        QCOMPARE(focus.focusedAuthRequirementText(), QStringLiteral("localOllama"));
        QTRY_VERIFY(!focus.focusedAuthRequirement());
        // The earlier timer would have cleared it 150 ms after the later focus;
        // a busy machine only makes the clearing later.
        QVERIFY2(sinceSecond.elapsed() >= 280, qPrintable(QString::number(sinceSecond.elapsed())));
    }
};

DZ_TEST(SetupFocusTest)

// Showing the browser probes Ollama, then refreshes the Ollama catalog, then
// LM Studio, one after another.
class ModelBrowserAppearanceTest : public QObject
{
    Q_OBJECT
private slots:
    void appearanceRunsItsStepsInOrder()
    {
        ModelBrowserFixture fixture;
        // start already includes LM Studio's first refresh, so those requests happen before the
        // recorders are connected.
        fixture.start(); // includes LM Studio's own first refresh
        QStringList order;
        // note returns a slot that appends the server's label to order each time that server
        // receives a request.
        auto note = [&order](const QString &who) {
            return [&order, who](const FakeHttpServer::Request &) { order.append(who); };
        };
        connect(&fixture.macOllama, &FakeHttpServer::requestReceived, this, note("mac"));
        connect(&fixture.lanOllama, &FakeHttpServer::requestReceived, this, note("lan"));
        connect(&fixture.lmStudio, &FakeHttpServer::requestReceived, this, note("lmstudio"));
        // appear returns a task; waitFor runs it to the end, so every request it makes is recorded
        // before the comparison.
        QCoro::waitFor(fixture.rows->appear());
        // The probe, the catalog's own request to this machine and to the LAN host, then LM Studio.
        QCOMPARE(order, QStringList({"mac", "mac", "lan", "lmstudio"}));
    }
};

DZ_TEST(ModelBrowserAppearanceTest)

#include "tst_ModelBrowser.moc"
