/*
 * Checks the hardware card and the adapter update card that the setup page shows once its advanced
 * section is open. Data-driven cases call the static text rules in HardwareCardText and
 * AdapterUpdatesText directly, with fixed budgets, install records and a fixed "now". Page cases
 * open a PageScene, find items by object name, press them, and read their text back. init builds a
 * fresh rig, a loopback manifest publisher, an installer and an update service wired to the
 * profile store, and a real profiler, then exposes all four to QML under fixed names. Tests that
 * need a different profiler, or no services at all, replace or drop these exposures themselves.
 */
#include "support/FakeHttpServer.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "SetupPage.h"
#include "../Adapters/AdapterRig.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/RelativeTimePhrase.h"
#include "Core/Colours.h"
#include "Adapters/AdapterUpdateService.h"
#include "Fleet/HardwareProfiler.h"
#include "Setup/AdapterUpdatesCardModel.h"
#include "Setup/HardwareCardModel.h"

#include <QCoro/QCoroTask>

#include <QCryptographicHash>
#include <QJsonArray>

#include <unistd.h>

using namespace SetupTesting;
using namespace std::chrono_literals;
using HostRow = HardwareCardText::HostRow;
using Status = AdapterUpdatesText::Status;

// The metatype declarations let QTest::addColumn and QFETCH carry these types through data rows.
Q_DECLARE_METATYPE(std::optional<HostBudget>)
Q_DECLARE_METATYPE(HostRow)
Q_DECLARE_METATYPE(Status)

namespace {

// A fixed reference time, so relative phrases such as "3 min. ago" come out the same on every run;
// every record and probe time below is an offset from it.
const QDateTime advancedNow(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

// The sixth field is derived rather than passed in: it is false for LLMHost::mac and true for
// every other host. The seventh field is always false.
HostBudget hostBudgetFor(LLMHost host, const QString &name, bool reachable, double total, double available)
{
    return {host, name, reachable, total, available, host != LLMHost::mac, false};
}

// A profiler whose budgets a test sets.
class ScriptedProfiler : public HardwareProfiler
{
public:
    // budgets() returns this value as it stands; it is default-constructed until publish is
    // called.
    Budgets scripted;
    Budgets budgets() const override { return scripted; }
    // Assigns the budgets before emitting, so any slot that reads budgets() in response to
    // budgetsChanged sees the new map.
    void publish(const Budgets &budgets)
    {
        scripted = budgets;
        emit budgetsChanged();
    }
};

// Records come out oldest first, each one minute after the previous, with the newest one minute
// before advancedNow. For example, count 3 gives adapter-1 at -180 s, adapter-2 at -120 s and
// adapter-3 at -60 s.
QList<InstallRecord> recordsNumbered(int count)
{
    QList<InstallRecord> records;
    for (int i = 1; i <= count; ++i)
        records.append({QStringLiteral("adapter-%1").arg(i), advancedNow.addSecs(-60 * (count - i + 1)), {}});
    return records;
}

// Wraps the entries in a manifest with a fixed schema version, publish time and publisher. An
// empty array gives a manifest with no adapters, which is what init serves by default.
QJsonObject publishedManifest(const QJsonArray &entries)
{
    return {{"schema_version", 1}, {"published_at", "2025-03-01T09:00:00Z"}, {"publisher", "loopback"},
            {"adapters", entries}};
}

} // namespace

// The hardware and adapter update cards behind the advanced disclosure: their
// texts as pure rules, then the cards on the page over the real profile
// store, hardware profiler, adapter update service and installer, with the
// manifest publisher and the LAN GPU host played on loopback.
class AdvancedCardsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdapterRig> m_rig;
    // A loopback server that plays the manifest publisher; manifestGets counts how many requests
    // reach it.
    std::unique_ptr<FakeHttpServer> m_publisher;
    std::unique_ptr<AdapterInstallerService> m_installer;
    // The update service is attached to both the profile store and the installer, so cleanup
    // resets it before either of them.
    std::unique_ptr<AdapterUpdateService> m_updates;
    std::unique_ptr<HardwareProfiler> m_profiler;

    // The rig owns the profile store, so this reference is valid only between init and cleanup.
    ProfileStore &profiles() { return m_rig->profileStore; }

    // Turns on the advanced section and waits up to 20 s until advancedSections exists at full
    // opacity. A page that is not ready is returned untouched, so the caller's QVERIFY_SCENE
    // reports the failure.
    std::unique_ptr<PageScene> openPage()
    {
        auto page = std::make_unique<PageScene>(QSize(560, 900));
        if (page->ready()) {
            page->model()->setShowAdvanced(true);
            // Built and faded in all the way.
            const bool shown = QTest::qWaitFor([&] {
                QQuickItem *sections = page->find("advancedSections");
                return sections && sections->opacity() == 1.0;
            }, 20000);
            Q_UNUSED(shown); // a missing card fails the test at its first look
        }
        return page;
    }

    // Reads the item's "text" property as a string.
    static QString textOf(PageScene &page, const char *name) { return page.find(name)->property("text").toString(); }

    // On each poll it scrolls the button into view, waits for layout, and accepts only when the
    // button's centre lies strictly inside the window's height. It then clicks that centre. The
    // test fails if the button is not in view within 10 s.
    static void press(PageScene &page, const char *name)
    {
        QQuickItem *button = page.find(name);
        // The disclosure's content settles after it opens; scroll until the
        // button is in view.
        const bool inView = QTest::qWaitFor([&] {
            page.reveal(button);
            page.scene.waitForLayout();
            const QPoint centre = QmlScene::centreOf(button);
            return centre.y() > 0 && centre.y() < page.scene.window().height();
        }, 10000);
        QVERIFY(inView);
        page.scene.click(QmlScene::centreOf(button));
    }

    // Page tests read this before and after an action and compare the difference, which counts how
    // many manifest checks the action caused.
    int manifestGets() const { return int(m_publisher->requestsTo("/adapter-manifest.json").size()); }

private slots:
    // Registers the QML types once, before any test opens a page.
    void initTestCase()
    {
        registerSoulsQmlTypes();
        registerModelsQmlTypes();
    }

    void init()
    {
        // By default the ollamaDera2 endpoint points at a loopback address; only
        // hardwareCardAfterARealProbe overrides it with a live server.
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, QStringLiteral("http://127.0.0.1:9"));
        m_rig = std::make_unique<AdapterRig>();
        m_rig->installOllama();
        m_publisher = std::make_unique<FakeHttpServer>();
        // Every manifest request gets the empty manifest unless a test replaces this handler.
        m_publisher->on("GET", "/adapter-manifest.json").respondJson(publishedManifest({}));
        profiles().setAdapterManifestURL(m_publisher->url("/adapter-manifest.json").toString());
        m_installer = std::make_unique<AdapterInstallerService>();
        m_installer->attach(&profiles(), nullptr);
        // Linked with updates off, so no check has run when a test starts.
        profiles().setAdapterUpdatesEnabled(false);
        m_updates = std::make_unique<AdapterUpdateService>();
        m_updates->attach(&profiles(), m_installer.get());
        m_updates->stopPolling();
        // Switched back on so the auto-install switch opens checked; polling stays stopped until a
        // test calls startPolling.
        profiles().setAdapterUpdatesEnabled(true);
        // The real profiler backs the hardware card; hardwareCardFromBudgets exposes its own
        // profiler in its place.
        m_profiler = std::make_unique<HardwareProfiler>();
        // These names are the ones the page's QML looks up; withoutServicesOnlyHeaders shows the
        // cards with none of them present.
        QmlEnvironment::expose(profiles(), "ProfileStore");
        QmlEnvironment::expose(*m_installer, "AdapterInstallerService");
        QmlEnvironment::expose(*m_updates, "AdapterUpdateService");
        QmlEnvironment::expose(*m_profiler, "HardwareProfiler");
    }

    void cleanup()
    {
        // Resets in reverse of the wiring order: the update service first, then the installer it
        // was attached to, and the rig that owns the profile store last.
        m_updates.reset();
        m_installer.reset();
        m_profiler.reset();
        m_publisher.reset();
        m_rig.reset();
    }

    // ---- Hardware rows ---------------------------------------------------------

    void machineLines_data()
    {
        QTest::addColumn<std::optional<HostBudget>>("budget");
        QTest::addColumn<QStringList>("lines");
        // With no budget, the machine card shows a single "Probing…" line.
        QTest::newRow("none") << std::optional<HostBudget>() << QStringList{"Probing…"};
        // Totals and available memory are printed to one decimal place. The core count comes from
        // machineLines' second argument, which is 12 here.
        QTest::newRow("16 GB") << std::optional(hostBudgetFor(LLMHost::mac, "this machine", true, 16.0, 10.0))
                               << QStringList{"16.0 GB total · 10.0 GB available", "12 CPU cores · discrete RAM"};
        QTest::newRow("4 GB") << std::optional(hostBudgetFor(LLMHost::mac, "this machine", true, 4.0, 0.0))
                              << QStringList{"4.0 GB total · 0.0 GB available", "12 CPU cores · discrete RAM"};
        // A total of 1e6 GB prints as a plain decimal, not in scientific notation.
        QTest::newRow("huge") << std::optional(hostBudgetFor(LLMHost::mac, "this machine", true, 1e6, 999994.0))
                              << QStringList{"1000000.0 GB total · 999994.0 GB available",
                                             "12 CPU cores · discrete RAM"};
    }

    void machineLines()
    {
        QFETCH(std::optional<HostBudget>, budget);
        QFETCH(QStringList, lines);
        // The core count is fixed at 12 so these rows do not depend on the machine running the
        // test.
        QCOMPARE(HardwareCardText::machineLines(budget, 12), lines);
    }

    void clusterRows_data()
    {
        QTest::addColumn<std::optional<HostBudget>>("budget");
        QTest::addColumn<HostRow>("row");
        // With no budget the row is not reachable and reads "probing…".
        QTest::newRow("none") << std::optional<HostBudget>() << HostRow{false, "probing…"};
        QTest::newRow("reachable")
            << std::optional(hostBudgetFor(LLMHost::ollamaDera2, "GPU host", true, 64, 47.6)) << HostRow{true, "GPU host · 48 GB usable"};
        QTest::newRow("unreachable")
            << std::optional(hostBudgetFor(LLMHost::ollamaDera2, "GPU host", false, 64, 48)) << HostRow{false, "GPU host · offline"};
        QTest::newRow("nothing usable")
            << std::optional(hostBudgetFor(LLMHost::ollamaDera2, "GPU host", true, 0, 0)) << HostRow{true, "GPU host · 0 GB usable"};
    }

    void clusterRows()
    {
        QFETCH(std::optional<HostBudget>, budget);
        QFETCH(HostRow, row);
        QCOMPARE(HardwareCardText::clusterRow(budget), row);
    }

    void probeLine()
    {
        // With no probe time the line reads "Not probed yet"; a probe 180 s before now reads "3
        // min. ago".
        QCOMPARE(HardwareCardText::probeLine(std::nullopt, advancedNow), QStringLiteral("Not probed yet"));
        QCOMPARE(HardwareCardText::probeLine(advancedNow.addSecs(-180), advancedNow), QStringLiteral("Last probed 3 min. ago"));
    }

    // Fake budgets on the page: this machine's lines, the three cluster rows
    // in order, and a long name on one elided line.
    void hardwareCardFromBudgets()
    {
        // Declared before the page so it is destroyed after it. The cast hands expose the base
        // type, which replaces the real profiler that init exposed.
        ScriptedProfiler profiler;
        QmlEnvironment::expose(static_cast<HardwareProfiler &>(profiler), "HardwareProfiler");
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        QCOMPARE(textOf(*page, "machineLine0"), QStringLiteral("Probing…"));
        // All three cluster rows read "probing…" until a budget is published.
        for (const char *row : {"clusterRow0", "clusterRow1", "clusterRow2"})
            QCOMPARE(QmlScene::itemBelow(page->find(row), "clusterText")->property("text").toString(), QStringLiteral("probing…"));
        QCOMPARE(textOf(*page, "probeLine"), QStringLiteral("Not probed yet"));

        // A 2000-character name, long enough that the row must elide it.
        const QString longName(2000, QLatin1Char('g'));
        profiler.publish({{LLMHost::mac, hostBudgetFor(LLMHost::mac, "this machine", true, 16.0, 10.0)},
                          {LLMHost::ollamaDera2, hostBudgetFor(LLMHost::ollamaDera2, longName, true, 64, 47.6)}});
        // QTRY waits for the page to react to budgetsChanged.
        QTRY_COMPARE(textOf(*page, "machineLine0"), QStringLiteral("16.0 GB total · 10.0 GB available"));
        // On the page, the core count comes from the online processor count, unlike the pure rule
        // above, which fixes it at 12.
        QCOMPARE(textOf(*page, "machineLine1"),
                 QStringLiteral("%1 CPU cores · discrete RAM").arg(::sysconf(_SC_NPROCESSORS_ONLN)));
        QQuickItem *dera2 = QmlScene::itemBelow(page->find("clusterRow0"), "clusterText");
        // The text property keeps the whole name; only the drawn text is elided. The truncated
        // flag and a height under 30 confirm it stays on one line.
        QCOMPARE(dera2->property("text").toString(), longName + " · 48 GB usable");
        QVERIFY(dera2->property("truncated").toBool());
        QVERIFY(dera2->height() < 30);
        // The published map has no entry for the host in the second row, so that row still reads
        // "probing…".
        QCOMPARE(QmlScene::itemBelow(page->find("clusterRow1"), "clusterText")->property("text").toString(), QStringLiteral("probing…"));
    }

    // The real profiler with the LAN GPU host on loopback: the two other
    // cluster hosts keep "probing…"; the probe time shows.
    void hardwareCardAfterARealProbe()
    {
        // The LAN GPU host answers on a second loopback address with an empty model list.
        FakeHttpServer dera2(QStringLiteral("127.0.0.2"));
        dera2.on("GET", "/api/tags").respondJson(QJsonObject{{"models", QJsonArray()}});
        // Overrides the endpoint that init set, before the page or any probe reads it.
        TempHome::overrideEndpoint(Endpoints::ollamaDera2, dera2.baseUrl().toString());
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        press(*page, "reprobeButton");
        press(*page, "reprobeButton"); // overlapping probes; the last to end wins
        // Waits until a probe has finished and recorded its time.
        QTRY_VERIFY(m_profiler->lastProbe().has_value());
        QTRY_COMPARE(QmlScene::itemBelow(page->find("clusterRow0"), "clusterText")->property("text").toString(),
                     HardwareProfiler::lanGPUHostName + " · 48 GB usable");
        QCOMPARE(QmlScene::itemBelow(page->find("clusterRow1"), "clusterText")->property("text").toString(), QStringLiteral("probing…"));
        QCOMPARE(QmlScene::itemBelow(page->find("clusterRow2"), "clusterText")->property("text").toString(), QStringLiteral("probing…"));
        QVERIFY(textOf(*page, "probeLine").startsWith("Last probed "));
        // Only the suffix is checked, because this machine's real memory differs from one host to
        // another.
        QVERIFY(textOf(*page, "machineLine0").endsWith(" GB available"));
    }

    // The first page lives in its own block and is destroyed before the second opens. The switch's
    // state can therefore reach the second page only through the stored profile, which the test
    // checks in the file.
    void tensorSplitOutlivesThePage()
    {
        {
            auto page = openPage();
            QVERIFY_SCENE(page->scene);
            QVERIFY(!page->find("tensorSplitSwitch")->property("checked").toBool());
            press(*page, "tensorSplitSwitch");
            QTRY_VERIFY(profileFile().value("tensorSplitEnabled").toBool());
        }
        auto again = openPage();
        QVERIFY_SCENE(again->scene);
        QVERIFY(again->find("tensorSplitSwitch")->property("checked").toBool());
    }

    // ---- Adapter update rows ----------------------------------------------------

    void status_data()
    {
        QTest::addColumn<bool>("installing");
        QTest::addColumn<bool>("checking");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("installed");
        QTest::addColumn<Status>("status");
        // The rows show the precedence: installing beats checking and an error, checking beats an
        // error, and an error beats the installed count.
        QTest::newRow("installing wins") << true << true << "designer 20250301-0900" << "boom" << 2
                                         << Status{"installing", "Installing designer 20250301-0900…"};
        // When no current entry is named, the text falls back to "adapter".
        QTest::newRow("installing, unnamed") << true << false << "" << "" << 0 << Status{"installing", "Installing adapter…"};
        QTest::newRow("checking over an error") << false << true << "" << "boom" << 1
                                                << Status{"checking", "Checking manifest…"};
        QTest::newRow("an error hides the count")
            << false << false << "" << "manifest HTTP 404" << 3 << Status{"error", "manifest HTTP 404"};
        // The count uses the singular for 1 and the plural otherwise.
        QTest::newRow("one") << false << false << "" << "" << 1 << Status{"installed", "1 new adapter installed this session"};
        QTest::newRow("three") << false << false << "" << "" << 3
                               << Status{"installed", "3 new adapters installed this session"};
        // Nothing going on gives a default-constructed Status.
        QTest::newRow("nothing") << false << false << "" << "" << 0 << Status{};
    }

    void status()
    {
        QFETCH(bool, installing);
        QFETCH(bool, checking);
        QFETCH(QString, current);
        QFETCH(QString, error);
        QFETCH(int, installed);
        QFETCH(Status, status);
        QCOMPARE(AdapterUpdatesText::status(installing, checking, current, error, installed), status);
    }

    void installedRowsAndIntervals()
    {
        // Eleven records give only the 8 newest, oldest first. adapter-4 sits at -60*(11-4+1) =
        // -480 s, which is "8 min. ago"; adapter-11 sits at -60 s, "1 min. ago".
        const QList<AdapterUpdatesText::InstalledRow> rows =
            AdapterUpdatesText::installedRows(recordsNumbered(11), advancedNow);
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows.first(), (AdapterUpdatesText::InstalledRow{"adapter-4", "8 min. ago"}));
        QCOMPARE(rows.last(), (AdapterUpdatesText::InstalledRow{"adapter-11", "1 min. ago"}));
        // olderLine gives the count beyond 8, so 11 gives +3 and 10000 gives +9992; at exactly 8
        // it is empty.
        QCOMPARE(AdapterUpdatesText::olderLine(11), QStringLiteral("(+3 older)"));
        QCOMPARE(AdapterUpdatesText::olderLine(8), QString());
        QCOMPARE(AdapterUpdatesText::olderLine(10000), QStringLiteral("(+9992 older)"));
        QCOMPARE(AdapterUpdatesText::installedRows(recordsNumbered(8), advancedNow).size(), 8);
        QVERIFY(AdapterUpdatesText::installedRows({}, advancedNow).isEmpty());
        // A record in the future gets whatever RelativeTimePhrase says for two hours ahead;
        // installedRows adds no rule of its own.
        const QList<InstallRecord> future{{"ahead", advancedNow.addSecs(7200), {}}};
        QCOMPARE(AdapterUpdatesText::installedRows(future, advancedNow).first().when,
                 RelativeTimePhrase::text(advancedNow.addSecs(7200), advancedNow));

        // A null check time gives "Not yet checked".
        QCOMPARE(AdapterUpdatesText::checkLine({}, advancedNow), QStringLiteral("Not yet checked"));
        QCOMPARE(AdapterUpdatesText::checkLine(advancedNow.addSecs(-180), advancedNow), QStringLiteral("Last check 3 min. ago"));
        // The picker's four choices are 15, 60, 240 and 1440 minutes, at indices 0 to 3; any other
        // value, such as 5 or 30, gives -1.
        const QList<std::pair<qint64, int>> intervals{{15, 0}, {60, 1}, {240, 2}, {1440, 3}, {5, -1}, {30, -1}};
        for (const auto &[minutes, index] : intervals)
            QCOMPARE(AdapterUpdatesText::intervalIndex(minutes), index);
        // Empty and whitespace-only drafts cannot be saved; any draft with a non-blank character
        // can, even with spaces around it.
        for (const QString &draft : {QString(), QStringLiteral("   "), QStringLiteral("\n\t")})
            QVERIFY(!AdapterUpdatesText::canSaveManifest(draft));
        QVERIFY(AdapterUpdatesText::canSaveManifest(QStringLiteral(" x ")));
    }

    // The switch and the interval write the profile first, then tell the
    // service.
    void toggleAndIntervalReachTheService()
    {
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        // The switch starts checked because init turned updates back on.
        QVERIFY(page->find("autoInstallSwitch")->property("checked").toBool());
        // Starts polling, then waits for the first check to finish, so later request counts start
        // from a quiet service.
        m_updates->startPolling();
        QTRY_VERIFY(!m_updates->isChecking());
        QVERIFY(m_updates->pollIntervalSeconds() > 0);

        QStringList order;
        // Both slots append to the same list, so it records the order of the profile write and the
        // polling change.
        connect(&profiles(), &ProfileStore::profileChanged, this, [&] { order << "stored"; });
        connect(m_updates.get(), &AdapterUpdateService::pollingChanged, this,
                [&] { order << (m_updates->pollIntervalSeconds() > 0 ? "polling" : "stopped"); });
        press(*page, "autoInstallSwitch");
        // toBool(true) makes a missing key count as true, so only a stored false passes.
        QTRY_COMPARE(profileFile().value("adapterUpdatesEnabled").toBool(true), false);
        QCOMPARE(order.value(0), QStringLiteral("stored"));
        QCOMPARE(order.last(), QStringLiteral("stopped"));
        // An interval of 0 seconds is how the service reports that polling has stopped.
        QCOMPARE(m_updates->pollIntervalSeconds(), 0);

        const int before = manifestGets();
        press(*page, "autoInstallSwitch");
        QTRY_VERIFY(profileFile().value("adapterUpdatesEnabled").toBool());
        // Switching updates back on starts exactly one check at once.
        QTRY_COMPARE(manifestGets(), before + 1); // an immediate check

        QQuickItem *picker = page->find("intervalPicker");
        // Index 0 is the 15-minute choice under intervalIndex.
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
        QTRY_VERIFY(!m_updates->isChecking());
        const int beforeHour = manifestGets();
        // Emits the picker's activated signal with index 1, as a user's choice would. The profile
        // stores 60 minutes, the service polls every 3600 s, and one more check follows.
        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
        QTRY_COMPARE(profileFile().value("adapterUpdateIntervalMinutes").toInt(), 60);
        QCOMPARE(m_updates->pollIntervalSeconds(), 3600);
        QTRY_COMPARE(manifestGets(), beforeHour + 1);

        // A stored interval that is not among the picker's choices leaves it with no selection
        // (-1).
        profiles().setAdapterUpdateIntervalMinutes(5);
        QTRY_COMPARE(picker->property("currentIndex").toInt(), -1);
    }

    // "Change", "Cancel" and "Save" over the stored address; one check per save.
    void theManifestEditor()
    {
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        // Change turns the address text into a field prefilled with the stored address, and the
        // button itself reads "Cancel".
        const QString stored = profiles().profile()->adapterManifestURL;
        QCOMPARE(textOf(*page, "manifestURLText"), stored);
        press(*page, "manifestChangeButton");
        QTRY_VERIFY(page->find("manifestURLField")->isVisible());
        QCOMPARE(textOf(*page, "manifestURLField"), stored);
        QCOMPARE(textOf(*page, "manifestChangeButton"), QStringLiteral("Cancel"));
        // Blank drafts keep Save disabled.
        for (const QString &draft : {QString(), QStringLiteral("   ")}) {
            page->model()->setManifestURLDraft(draft);
            QVERIFY(!page->find("manifestSaveButton")->isEnabled());
        }
        // A draft followed by Cancel leaves the stored address as it was.
        page->model()->setManifestURLDraft("https://elsewhere.invalid/adapter-manifest.json");
        press(*page, "manifestChangeButton");
        QTRY_VERIFY(page->find("manifestURLText")->isVisible());
        QCOMPARE(profiles().profile()->adapterManifestURL, stored);

        press(*page, "manifestChangeButton");
        QTRY_VERIFY(page->find("manifestURLField")->isVisible());
        QCOMPARE(textOf(*page, "manifestURLField"), stored);
        const int before = manifestGets();
        // The draft is padded with spaces but saves as the stored address. The 300 ms wait after
        // the check confirms that the save caused exactly one check and no second one.
        page->model()->setManifestURLDraft("  " + stored + "  ");
        press(*page, "manifestSaveButton");
        QTRY_VERIFY(page->find("manifestURLText")->isVisible());
        QCOMPARE(profileFile().value("adapterManifestURL").toString(), stored);
        QTRY_COMPARE(manifestGets(), before + 1);
        QTRY_VERIFY(!m_updates->isChecking());
        QTest::qWait(300);
        QCOMPARE(manifestGets(), before + 1);
    }

    // The service's own failures, verbatim in the warning colour; a refused
    // address leaves the check time as it was and connects nowhere.
    void failuresShowVerbatim()
    {
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        QCOMPARE(textOf(*page, "checkLine"), QStringLiteral("Not yet checked"));
        // Failures are compared against the light palette's warning colour.
        const QColor warning = Colours::shared().light()->warning;
        // Each refused address gives "invalid manifest URL: " followed by the address, in the
        // warning colour, and leaves the check time unset.
        for (const QString &refused : {QStringLiteral("not a url"), QStringLiteral("file:///etc/passwd"),
                                       QStringLiteral("javascript:x"), QStringLiteral("http://example.invalid/m.json")}) {
            profiles().setAdapterManifestURL(refused);
            press(*page, "checkNowButton");
            QTRY_COMPARE(textOf(*page, "updateStatusText"), "invalid manifest URL: " + refused);
            QCOMPARE(page->find("updateStatusText")->property("color").value<QColor>(), warning);
            QCOMPARE(textOf(*page, "checkLine"), QStringLiteral("Not yet checked"));
        }
        // None of the refused addresses reached the publisher.
        QCOMPARE(manifestGets(), 0);

        // A 404 from the publisher is a completed check: the status reads "manifest HTTP 404" and
        // the check time is set, unlike with the refused addresses.
        m_publisher->on("GET", "/missing.json").respond(404, "{}");
        profiles().setAdapterManifestURL(m_publisher->url("/missing.json").toString());
        press(*page, "checkNowButton");
        QTRY_COMPARE(textOf(*page, "updateStatusText"), QStringLiteral("manifest HTTP 404"));
        QVERIFY(textOf(*page, "checkLine").startsWith("Last check "));
    }

    // A slow install: "Check now" is off while it runs, the row names the
    // entry, and the session count follows. The advanced section with
    // budgets, the install running and eleven records reads at 4.5:1.
    void anInstallRunningOnThePage()
    {
        // Eleven records before the page opens give 8 rows and "(+3 older)".
        for (const InstallRecord &record : recordsNumbered(11))
            m_installer->appendRecord(record);
        const QByteArray weights(4096, 'w');
        // The weights arrive only after 3 s, so the install is still running while the page is
        // inspected.
        m_publisher->on("GET", "/weights/designer.gguf").respond(200, weights, "application/octet-stream").after(3000ms);
        // clear() drops the empty-manifest handler. The single entry's size and sha256 are
        // computed from the bytes that are actually served, so they match the download.
        m_publisher->on("GET", "/adapter-manifest.json")
            .clear()
            .respondJson(publishedManifest(
                {QJsonObject{{"child", "designer"},
                             {"version", "20250301-0900"},
                             {"base_model", "llama3.2:3b"},
                             {"ollama_model_name", "dazerordesigner-20250301-0900"},
                             {"download_url", m_publisher->url("/weights/designer.gguf").toString()},
                             {"size_bytes", weights.size()},
                             {"sha256", QString::fromLatin1(
                                            QCryptographicHash::hash(weights, QCryptographicHash::Sha256).toHex())}}}));
        // Awaiting a probe gives the hardware card real budgets for the contrast check.
        QCoro::waitFor(m_profiler->probe());
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        QCOMPARE(page->find("installedRows")->property("count").toInt(), 8);
        QCOMPARE(textOf(*page, "olderLine"), QStringLiteral("(+3 older)"));

        press(*page, "checkNowButton");
        // The status names the entry's child and version taken from the manifest.
        QTRY_COMPARE(textOf(*page, "updateStatusText"), QStringLiteral("Installing designer 20250301-0900…"));
        QVERIFY(page->find("updateSpinner")->isVisible());
        QVERIFY(!page->find("checkNowButton")->isEnabled());

        QList<QQuickItem *> texts;
        for (const char *card : {"hardwareCard", "adapterUpdatesCard"})
            collectShownTexts(page->find(card), texts);
        // A disabled control's label ("Check now" while installing) is
        // exempt, as the contrast guidelines exempt inactive components.
        texts.removeIf([](QQuickItem *text) { return !text->isEnabled(); });
        // unreadable lists each shown text that fails its contrast requirement; they are joined
        // into the failure message.
        const QStringList unreadable = page->unreadable(texts);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(" | ")));
        // Each screenshot is taken after scrolling its section into view and waiting for layout.
        page->reveal(page->find("updateStatusRow"));
        QVERIFY(page->scene.waitForLayout());
        QVERIFY(page->scene.window().grabWindow().save(artifactsDir() + "/SetupView-adapter-updates.png"));
        page->reveal(page->find("hardwareCard"));
        QVERIFY(page->scene.waitForLayout());
        QVERIFY(page->scene.window().grabWindow().save(artifactsDir() + "/SetupView-hardware.png"));

        // Allows up to 60 s for the check and install to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!m_updates->isChecking(), 60000);
        QTRY_COMPARE(textOf(*page, "updateStatusText"), QStringLiteral("1 new adapter installed this session"));
        QVERIFY(page->find("checkNowButton")->isEnabled());
        // The install adds a twelfth record; 12 minus the 8 shown gives "(+4 older)".
        QCOMPARE(textOf(*page, "olderLine"), QStringLiteral("(+4 older)"));
    }

    // Where the studio exposes none of the services: header and blurb only.
    void withoutServicesOnlyHeaders()
    {
        // Drops every service before the page opens. init at the end rebuilds them, so the
        // framework's own cleanup after this test has objects to reset.
        cleanup();
        auto page = openPage();
        QVERIFY_SCENE(page->scene);
        QVERIFY(!page->find("hardwareContent")->isVisible());
        QVERIFY(!page->find("adapterUpdatesContent")->isVisible());
        QVERIFY(QmlScene::itemBelow(page->find("adapterUpdatesCard"), "cardBlurb")->isVisible());
        init();
    }
};

DZ_TEST(AdvancedCardsTest)
#include "tst_AdvancedCards.moc"
