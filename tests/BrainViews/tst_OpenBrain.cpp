/*
 * Exercises the overlay that shows the twin page: which file or folder a node click opens in the
 * notes vault, how the page is chosen among the twin daemon, the bundled page and an inline error
 * row, and what calls the page receives for the fleet, the chat state and source clusters. Helpers
 * in the anonymous namespace build fleet nodes, an overlay QML snippet, a refused loopback URL and
 * a URL-opener hook. They also read back the calls a recording page pushes onto window.__calls as
 * [name, argument] pairs. The loading, page and screenshot tests set the twin endpoint through
 * TempHome before building a BrainPageRig, and the screenshot test checks that every visible text
 * keeps its contrast.
 */
#include "support/ChatPartnerFakes.h"
#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/PublishedStateSeams.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BrainPageRig.h"
#include "ChatView/ChatPaneRig.h"

#include "BrainViews/OpenBrainBridge.h"
#include "BrainViews/TwinPage.h"
#include "BrainViews/OpenBrainModel.h"
#include "BrainViews/VaultOpener.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Fleet/FleetScanService.h"
#include "Knowledge/SourceRegistry.h"
#include "Platform/Endpoints.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace std::chrono_literals;

namespace {

// Default-constructed endpoint value used as "no daemon entry"; the tests expect it to give the
// bundled page and no request to the fake server.
const QString emptyTwinEntry;

// A loopback address where nothing listens: its connections are refused.
QString refusedTwinEntry()
{
    // The server takes a free loopback port and closes when it goes out of scope on return, so the
    // URL names a port with nothing listening.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/twin").arg(closed.serverPort());
}

// Catches what node clicks open, for the life of one test.
struct OpenedUrls
{
    QList<QUrl> urls;
    // Installs a hook so VaultOpener hands each URL to this list instead of opening it; only one
    // instance should be alive at a time, because the destructor clears the hook for everyone.
    OpenedUrls()
    {
        VaultOpener::setUrlOpener([this](const QUrl &url) { urls << url; });
    }
    // Resets the opener to an empty function so later tests don't write into a destroyed list.
    ~OpenedUrls() { VaultOpener::setUrlOpener({}); }
};

// Builds a reachable node with 64 GB of RAM; the RAM and the ollama flag feed the "spec" text the
// bridge JSON carries, e.g. "64 GB · Ollama" for a gpu box with ollama.
FleetNode node(const QString &id, const QString &name, const QString &kind, bool ollama = false)
{
    FleetNode n;
    n.id = id;
    n.displayName = name;
    n.kind = kind;
    n.reachable = true;
    n.ramGB = 64;
    n.runsOllama = ollama;
    return n;
}

FleetSnapshot snapshotOf(const QList<FleetNode> &nodes)
{
    // A fixed scan time and a true flag keep two snapshots of the same nodes equal, which the
    // profile and scan comparisons rely on.
    return FleetSnapshot{nodes, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC), true};
}

// The fleet overlay over the recording twin page, with a shortened or the
// default load limit.
QByteArray overlay(int loadTimeoutMs = 0, const QSize &size = {480, 360})
{
    // Zero leaves the overlay's default load limit in force; the loading test times the silent
    // daemon against OpenBrainBridge::defaultLoadTimeoutMs in that case.
    return QStringLiteral("OpenBrainView { width: %1; height: %2; loadTimeoutMs: %3 }")
        .arg(size.width())
        .arg(size.height())
        .arg(loadTimeoutMs)
        .toUtf8();
}

QObject *modelOf(BrainPageRig &rig)
{
    // The model is read off the view's "model" property, so these tests see the same object QML
    // binds to.
    return rig.view()->property("model").value<QObject *>();
}

QString pageName(BrainPageRig &rig)
{
    // Recording pages set window.__page to their own name; the fallback to '' lets callers wait
    // for a non-empty name while a page is still loading.
    return rig.evaluate(QStringLiteral("window.__page || ''")).toString();
}

// The calls of one function the page recorded.
QJsonArray callsOf(BrainPageRig &rig, const QString &name)
{
    // Each recorded call is [name, argument]; only the arguments of matching calls are kept, e.g.
    // [['setFleet', F], ['setState', 'thinking']] with "setFleet" gives [F].
    QJsonArray found;
    for (const QJsonValue &call : rig.calls()) {
        if (call.toArray().first().toString() == name)
            found.append(call.toArray().at(1));
    }
    return found;
}

const QByteArray daemonPage = "<!doctype html><html><body><script>window.__calls = []; window.__page = 'daemon';"
                              "window.OpenBrain = { setFleet: function (f) { window.__calls.push(['setFleet', f]); } };"
                              "</script></body></html>";

void collectVisibleTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    // An invisible item hides its whole subtree, so descending below it would count texts no one
    // can see.
    if (!item->isVisible())
        return;
    // Only text items with something to show are kept; empty labels have no contrast to judge.
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectVisibleTexts(child, found);
}

void checkContrast(BrainPageRig &rig)
{
    QList<QQuickItem *> texts;
    collectVisibleTexts(rig.scene->root(), texts);
    // An empty list would let the loop below pass without checking anything.
    QVERIFY(!texts.isEmpty());
    for (QQuickItem *text : std::as_const(texts)) {
        // The worst ratio against what is drawn behind the text must reach the level Contrast
        // requires for that item; a failure names the text and its ratio.
        const double worst = Contrast::worstBehind(rig.scene->window(), text);
        QVERIFY2(worst >= Contrast::required(text),
                 qPrintable(QStringLiteral("%1: %2:1").arg(text->property("text").toString()).arg(worst)));
    }
}

} // namespace

// Which page a node click opens, on the temporary home's notes vault.
class VaultOpenerTest : public QObject
{
    Q_OBJECT

    QString m_home;
    // Vault root under the temporary home; every expected path in the rows is resolved relative to
    // the home.
    QString m_vault;

private slots:
    void init()
    {
        // The vault gets a page only in wiki-system, one only in wiki, one in both, plain notes, a
        // script and a launcher, plus two files outside the vault in the home.
        m_home = QDir::homePath();
        m_vault = m_home + "/Documents/Claude";
        writeFile(m_vault + "/wiki-system/pages/Present.md", "p");
        writeFile(m_vault + "/wiki/pages/WikiOnly.md", "w");
        writeFile(m_vault + "/wiki-system/pages/Both.md", "b");
        writeFile(m_vault + "/wiki/pages/Both.md", "b");
        writeFile(m_vault + "/notes/page.md", "n");
        writeFile(m_vault + "/notes/run.sh", "#!/bin/sh\n");
        writeFile(m_vault + "/notes/app.desktop", "[Desktop Entry]\n");
        writeFile(m_home + "/.bashrc", "x");
        writeFile(m_home + "/secret.md", "s");
        // A file link inside the vault that points outside it, for the row that must not follow
        // it.
        QVERIFY(QFile::link(m_home + "/secret.md", m_vault + "/out.md"));
        // A folder link inside the vault pointing at the home, for the row that must not follow it
        // either.
        QVERIFY(QFile::link(m_home, m_vault + "/outside"));
    }
    void cleanup()
    {
        // The two links live inside the vault folder, so removing it recursively removes them too.
        QDir(m_home + "/Documents/Claude").removeRecursively();
        QFile::remove(m_home + "/.bashrc");
        QFile::remove(m_home + "/secret.md");
    }

    // "" opens nothing; "vault" the vault folder; anything else the file
    // under the home.
    void nodeClicks_data()
    {
        // "opened" is empty when nothing may open, "vault" when the vault folder opens, else a
        // path relative to the home.
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<QString>("opened");
        // A node click with the given vaultPage and id; the values stay QJsonValue so rows can
        // pass non-text fields.
        const auto click = [](const QJsonValue &vaultPage, const QJsonValue &id) {
            return QJsonValue(QJsonObject{{"type", "nodeClick"}, {"vaultPage", vaultPage}, {"id", id}});
        };
        // The type is matched case-sensitively: "NodeClick" is refused outright, not sent to the
        // vault.
        QTest::newRow("type in another case")
            << QJsonValue(QJsonObject{{"type", "NodeClick"}, {"vaultPage", ""}, {"id", "Present"}}) << "";
        // Neither the vaultPage nor the last "::" part of the id names an existing page, so the
        // vault folder opens as the fallback.
        QTest::newRow("no such pages") << click("missing.md", "a::b::Tokens") << "vault";
        // When vaultPage is missing, the id's last "::" segment ("Present") is looked up as a page
        // name.
        QTest::newRow("page name in wiki-system")
            << click("missing.md", "a::b::Present") << "Documents/Claude/wiki-system/pages/Present.md";
        // A message without vaultPage still resolves through the id alone.
        QTest::newRow("page name in wiki")
            << QJsonValue(QJsonObject{{"type", "nodeClick"}, {"id", "WikiOnly"}}) << "Documents/Claude/wiki/pages/WikiOnly.md";
        // "Both" exists in wiki-system and wiki; wiki-system is searched first.
        QTest::newRow("wiki-system first") << click("", "x::Both") << "Documents/Claude/wiki-system/pages/Both.md";
        // An existing vaultPage wins over the id, even when the id names a real page.
        QTest::newRow("page under the vault") << click("notes/page.md", "Present") << "Documents/Claude/notes/page.md";
        QTest::newRow("a folder in the vault") << click("notes", "") << "Documents/Claude/notes";
        // Absolute paths outside the vault, ".." climbs and links resolving outside all fall back
        // to the vault folder rather than being refused.
        QTest::newRow("/etc/passwd") << click("/etc/passwd", "") << "vault";
        QTest::newRow("climbing out") << click("../../.bashrc", "") << "vault";
        QTest::newRow("a link out of the vault") << click("out.md", "") << "vault";
        QTest::newRow("a folder link out of the vault") << click("outside", "") << "vault";
        // Executables and desktop launchers inside the vault are not opened; the vault folder
        // opens instead.
        QTest::newRow("a script") << click("notes/run.sh", "") << "vault";
        QTest::newRow("a launcher") << click("notes/app.desktop", "") << "vault";
        // Fields that are not strings are ignored, which leaves only the vault fallback.
        QTest::newRow("non-text fields") << click(7, QJsonArray{"Present"}) << "vault";
        // Messages that are not JSON objects are refused, so nothing opens.
        QTest::newRow("a string") << QJsonValue("nodeClick") << "";
        QTest::newRow("an array") << QJsonValue(QJsonArray{QJsonObject{{"type", "nodeClick"}, {"id", "Present"}}}) << "";
        // A 1 << 20 = 1048576 character vaultPage is refused outright, not even falling back to
        // the vault.
        QTest::newRow("a megabyte page") << click(QString(1 << 20, QLatin1Char('a')), "Present") << "";
    }
    void nodeClicks()
    {
        QFETCH(QJsonValue, message);
        QFETCH(QString, opened);
        OpenedUrls opens;
        // The return value must be true exactly when a URL was handed to the opener.
        const bool acted = VaultOpener::open(message);
        QCOMPARE(acted, !opened.isEmpty());
        if (opened.isEmpty()) {
            QVERIFY(opens.urls.isEmpty());
            return;
        }
        QCOMPARE(opens.urls.size(), 1);
        // Paths are canonicalized because the temporary home may sit behind links; a missing file
        // would make canonicalFilePath empty, which the next check catches.
        const QString expected = opened == QLatin1String("vault") ? m_vault : QFileInfo(m_home + "/" + opened).canonicalFilePath();
        QVERIFY(!expected.isEmpty());
        QCOMPARE(opens.urls.first(), QUrl::fromLocalFile(expected));
    }

    // The absolute path of a page inside the vault opens directly; without a
    // vault the folder's path is still what opens (nothing shows).
    void absolutePagesAndNoVault()
    {
        OpenedUrls opens;
        // An absolute vaultPage inside the vault is accepted as it is.
        QVERIFY(VaultOpener::open(QJsonObject{{"type", "nodeClick"}, {"vaultPage", m_vault + "/notes/page.md"}}));
        QCOMPARE(opens.urls.last(), QUrl::fromLocalFile(QFileInfo(m_vault + "/notes/page.md").canonicalFilePath()));
        // Removing the vault shows that the fallback still hands out the vault path and returns
        // true even when that folder is gone.
        QVERIFY(QDir(m_vault).removeRecursively());
        QVERIFY(VaultOpener::open(QJsonObject{{"type", "nodeClick"}, {"vaultPage", "Present.md"}, {"id", "Present"}}));
        QCOMPARE(opens.urls.last(), QUrl::fromLocalFile(m_vault));
    }
};

// Where the overlay's page comes from: the twin daemon (a loopback fake),
// the bundled page, or an error row.
class OpenBrainLoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void loading_data()
    {
        // "daemon" picks how the fake server answers, or "refused" and "" for no server; "bundled"
        // says whether the pages folder is given; "limitMs" is the load limit (0 for the default);
        // "shows" is the page expected, and "error" the expected error text when no page shows.
        QTest::addColumn<QString>("daemon");
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("shows");
        QTest::addColumn<QString>("error");
        // A failed load's message begins with this prefix and carries more after it, unlike the
        // missing-page message, which must match exactly.
        const QString loadFailed = OpenBrainBridge::loadFailedPrefix;
        // A loaded machine can take longer than the real limit to load even a
        // page that answers at once; the real limit is timed by the silent row.
        QTest::newRow("answers") << "answers" << true << 40000 << "daemon" << "";
        // A refused connection moves on to the bundled page without showing an error.
        QTest::newRow("refused") << "refused" << true << 0 << "bundled" << "";
        QTest::newRow("never answers, in real time") << "silent" << true << 0 << "bundled" << "";
        QTest::newRow("never answers, shortened") << "silent" << true << 1500 << "bundled" << "";
        // For a 500 or a garbled answer either page is accepted; "shows" with a space means either
        // name may appear.
        QTest::newRow("answers 500") << "500" << true << 3000 << "daemon or bundled" << "";
        QTest::newRow("answers garbage") << "garbage" << true << 3000 << "daemon or bundled" << "";
        // With the daemon refused and no bundled page, the load-failed message shows in the error
        // row.
        QTest::newRow("refused, no bundled page") << "refused" << false << 0 << "" << loadFailed;
        QTest::newRow("entry empty") << "" << true << 0 << "bundled" << "";
        // No daemon entry and no bundled page leaves nothing to load, which gives the missing-page
        // message.
        QTest::newRow("entry empty, no bundled page") << "" << false << 0 << "" << OpenBrainBridge::missingPageMessage;
    }
    void loading()
    {
        QFETCH(QString, daemon);
        QFETCH(bool, bundled);
        QFETCH(int, limitMs);
        QFETCH(QString, shows);
        QFETCH(QString, error);
        FakeHttpServer twin;
        auto &route = twin.on("GET", "/twin");
        // The route is set only for the daemon cases; for "refused" and "" the server runs but is
        // never the entry.
        if (daemon == "answers")
            route.respond(200, daemonPage, "text/html");
        else if (daemon == "silent")
            route.neverAnswer();
        else if (daemon == "500")
            route.respond(500, daemonPage, "text/html");
        else if (daemon == "garbage")
            route.garbage(QByteArray(4096, '\x01'));
        // Empty daemon gives the empty entry, "refused" a closed port, and every other case the
        // fake server's /twin URL.
        const QString entry = daemon.isEmpty()      ? emptyTwinEntry
                              : daemon == "refused" ? refusedTwinEntry()
                                                    : twin.url("/twin").toString();
        TempHome::overrideEndpoint(Endpoints::twinDaemon, entry);
        QTemporaryDir noPages;
        // Seconds before the rig starts, the lower bound for the cache-busting stamp checked
        // below.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QElapsedTimer clock;
        clock.start();
        // An empty temporary folder stands in for a pages folder without the bundled page.
        BrainPageRig rig(overlay(limitMs), bundled ? QStringLiteral(DZ_TEST_SOURCE_DIR "/pages") : noPages.path());
        QVERIFY_SCENE(*rig.scene);
        QObject *model = modelOf(rig);

        if (!shows.isEmpty()) {
            // Waits until a page exists and has named itself; the name then tells which candidate
            // loaded.
            QVERIFY(QTest::qWaitFor([&] { return rig.page() && !pageName(rig).isEmpty(); }, PageProbe::pageTimeoutMs));
            if (shows.contains(' '))
                QVERIFY(QStringList({"daemon", "bundled"}).contains(pageName(rig)));
            else
                QCOMPARE(pageName(rig), shows);
            QCOMPARE(model->property("brainLoadError").toString(), QString());
            QVERIFY(!rig.scene->find("openBrainError")->isVisible());
        } else {
            // With no page expected, the model's brainLoadError must become non-empty within the
            // page timeout.
            QTRY_VERIFY_WITH_TIMEOUT(!model->property("brainLoadError").toString().isEmpty(), PageProbe::pageTimeoutMs);
            const QString shown = model->property("brainLoadError").toString();
            // The shown text must begin with the expected error and equal it exactly only for the
            // missing-page message.
            QVERIFY2(shown.startsWith(error) && (error == OpenBrainBridge::missingPageMessage) == (shown == error),
                     qPrintable(shown));
            QQuickItem *row = rig.scene->find("openBrainError");
            QTRY_VERIFY(row->isVisible());
            QCOMPARE(QmlScene::itemBelow(row, "inlineErrorMessage")->property("text").toString(), shown);
        }

        // The daemon is fetched as /twin?_cb=<seconds>, with the stamp taken between the start of
        // the test and now.
        if (daemon == "answers") {
            const QString target = twin.requestsTo("/twin").first().target;
            QVERIFY2(target.startsWith("/twin?_cb="), qPrintable(target));
            const qint64 stamp = target.section('=', 1).toLongLong();
            QVERIFY(stamp >= before && stamp <= QDateTime::currentSecsSinceEpoch());
        }
        // A silent daemon must hold the load for the limit (or the default when 0) before moving
        // on; 5 % slack absorbs timer granularity.
        if (daemon == "silent")
            QVERIFY2(clock.elapsed() >= (limitMs > 0 ? limitMs : OpenBrainBridge::defaultLoadTimeoutMs) * 0.95,
                     qPrintable(QString::number(clock.elapsed())));
        // An empty entry must not contact the server at all.
        if (daemon.isEmpty())
            QVERIFY(twin.requests().isEmpty());
    }

    // Retry hides the row and loads nothing again.
    void retryOnlyHidesTheRow()
    {
        TempHome::overrideEndpoint(Endpoints::twinDaemon, refusedTwinEntry());
        QTemporaryDir noPages;
        BrainPageRig rig(overlay(), noPages.path());
        QVERIFY_SCENE(*rig.scene);
        QQuickItem *row = rig.scene->find("openBrainError");
        QTRY_VERIFY_WITH_TIMEOUT(row->isVisible(), PageProbe::pageTimeoutMs);
        QObject *bridge = rig.bridge();
        // The refused daemon and the missing bundled page together count as a single load.
        const int loads = bridge->property("loadCount").toInt();
        QCOMPARE(loads, 1);
        QQuickItem *retry = QmlScene::itemBelow(row, "inlineErrorRetry");
        // Clicking retry clears brainLoadError and hides the row; the half-second pause then shows
        // no new load starts and the candidate index stays at 0.
        QTest::mouseClick(&rig.scene->window(), Qt::LeftButton, {}, QmlScene::centreOf(retry));
        QTRY_VERIFY(!row->isVisible());
        QCOMPARE(modelOf(rig)->property("brainLoadError").toString(), QString());
        QTest::qWait(500);
        QCOMPARE(bridge->property("loadCount").toInt(), loads);
        QCOMPARE(bridge->property("loadIndex").toInt(), 0);
    }

    void cacheBusting_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("busted");
        // With no query the stamp starts one: "/twin" plus 42 becomes "/twin?_cb=42"; with a query
        // it is appended after "&".
        QTest::newRow("no query") << "http://10.0.0.5:8765/twin" << "http://10.0.0.5:8765/twin?_cb=42";
        QTest::newRow("a query") << "http://10.0.0.5:8765/twin?a=1" << "http://10.0.0.5:8765/twin?a=1&_cb=42";
    }
    void cacheBusting()
    {
        QFETCH(QString, url);
        QTEST(TwinPage::cacheBusted(QUrl(url), 42).toString(), "busted");
    }

    // A loopback or non-web entry is not taken for a daemon.
    void onlyWebEntriesAreDaemons()
    {
        // A file URL and text that is not a URL both give an empty daemon page.
        TempHome::overrideEndpoint(Endpoints::twinDaemon, QStringLiteral("file:///etc/passwd"));
        QCOMPARE(TwinPage::daemonPage(), QUrl());
        TempHome::overrideEndpoint(Endpoints::twinDaemon, QStringLiteral("not a url"));
        QCOMPARE(TwinPage::daemonPage(), QUrl());
        TempHome::overrideEndpoint(Endpoints::twinDaemon, emptyTwinEntry);
        // With no entry the candidates are only the bundled page, if one exists: 0 + true = 1, or
        // 0 without it.
        QCOMPARE(OpenBrainBridge::loadCandidates().size(), 0 + !TwinPage::bundledPage().isEmpty());
    }
};

// What the page receives: the fleet, the chat's state, the clusters, and
// what its node clicks open.
class OpenBrainPageTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The empty entry makes each page test load the bundled page, and removing the profile
        // file starts each test without a stored profile.
        TempHome::overrideEndpoint(Endpoints::twinDaemon, emptyTwinEntry);
        QFile::remove(ProfileStore::profilePath());
    }

    void fleetFromProfileThenScanThenNone()
    {
        ProfileStore profiles;
        FleetScanService::Options options;
        options.hostFacts = [] {
            HostFacts facts;
            facts.hostName = QStringLiteral("scanned-host");
            return facts;
        };
        FleetScanService scan(options);
        // Before any scan and without a profile, the fleet is an empty JSON array; null stores
        // give the same.
        QCOMPARE(OpenBrainModel::fleetJSON(&profiles, &scan), QStringLiteral("[]"));
        QCOMPARE(OpenBrainModel::fleetJSON(nullptr, nullptr), QStringLiteral("[]"));
        QCoro::waitFor(scan.scan());
        // After a scan the scanned host appears, and a profile without a stored fleet still leaves
        // the scan in use.
        QVERIFY(OpenBrainModel::fleetJSON(&profiles, &scan).contains("scanned-host"));
        profiles.createProfile("a@b.c", "");
        QVERIFY(OpenBrainModel::fleetJSON(&profiles, &scan).contains("scanned-host"));
        const FleetSnapshot stored = snapshotOf({node("gpu", "Tower", FleetNode::gpuBox, true)});
        profiles.recordFleetScan(stored);
        // Once the profile stores a fleet scan, that snapshot wins over the live scan.
        QCOMPARE(OpenBrainModel::fleetJSON(&profiles, &scan), stored.bridgeJSON());
        // The bridge JSON names each node's kind as text and joins RAM and the ollama flag into
        // "spec".
        QCOMPARE(stored.bridgeJSON(),
                 QStringLiteral(R"([{"id":"gpu","name":"Tower","kind":"gpuBox","spec":"64 GB · Ollama","reachable":true,"gpu":true}])"));
    }

    void fleetAndStateCalls()
    {
        ChatPaneRig chatRig;
        ProfileStore profiles;
        QmlEnvironment::expose(profiles, "ProfileStore");
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("(window.__calls || []).some(function (c) { return c[0] === 'setFleet' })"));
        // The first fleet sent to the bundled page is empty, since no profile or scan exists yet.
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setFleet' && c[1].length === 0 })"));
        QCOMPARE(OpenBrainBridge::fleetCall("[]"), QStringLiteral("window.OpenBrain && window.OpenBrain.setFleet([]);"));
        // Text that is not JSON falls back to the empty fleet rather than being sent to the page.
        QCOMPARE(OpenBrainBridge::fleetCall("not json"), OpenBrainBridge::fleetCall("[]"));
        // Each call is guarded by a check that its function exists, so a page lacking one of them
        // doesn't throw.
        QCOMPARE(OpenBrainBridge::stateScript(true, R"(["a"])"),
                 QStringLiteral("if (window.OpenBrain && window.OpenBrain.setThinking) { window.OpenBrain.setThinking(true); }\n"
                                "if (window.BrainSphere && window.BrainSphere.setState) { window.BrainSphere.setState('thinking'); }\n"
                                "if (window.BrainSphere && window.BrainSphere.setThoughts) { window.BrainSphere.setThoughts([\"a\"]); }"));
        // Without a scan service the pill cannot scan.
        QVERIFY(!rig.scene->find("openBrainRescan")->isEnabled());

        // While the chat sends: thinking, with the thoughts of its messages.
        chatRig.chat->appendMessage(chatRig.chat->makeMessage("O", Qt::white, "Orbit the tower. Then rest."));
        // Sending switches the page to thinking and passes thoughts cut from the messages: "Orbit
        // the tower. Then rest." gives "Orbit the tower" first.
        ChatEngineTestSeam::setSending(*chatRig.chat, true);
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setState' && c[1] === 'thinking' })"));
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setThinking' && c[1] === true })"));
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setThoughts' && c[1][0] === 'Orbit the tower' })"));
        ChatEngineTestSeam::setSending(*chatRig.chat, false);
        // The last setThinking call must be false once sending stops.
        QVERIFY(rig.waitFor("window.__calls.filter(function (c) { return c[0] === 'setThinking' }).pop()[1] === false"));

        // A new fleet once; the same fleet again, nothing more; a new load, again.
        auto *bridge = qobject_cast<OpenBrainBridge *>(rig.bridge());
        profiles.createProfile("a@b.c", "");
        profiles.recordFleetScan(snapshotOf({node("m", "Mini", FleetNode::appleDevice)}));
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setFleet' && c[1].length === 1 })"));
        const int fleets = callsOf(rig, "setFleet").size();
        const int states = callsOf(rig, "setState").size();
        const QString fleet = modelOf(rig)->property("fleetJSON").toString();
        // Two updates with the fleet already sent each resend the state but not the fleet:
        // setState grows by two while setFleet stays the same.
        bridge->update(fleet, false, "[]");
        bridge->update(fleet, false, "[]");
        QVERIFY(rig.waitFor(QStringLiteral("window.__calls.filter(function (c) { return c[0] === 'setState' }).length >= %1")
                                .arg(states + 2)));
        QCOMPARE(callsOf(rig, "setFleet").size(), fleets);
        // The flag set before the reload is gone in the new document, proving a fresh page; the
        // fleet is then sent again exactly once to it.
        rig.evaluate("window.__before = true; location.reload(); true");
        QVERIFY(rig.waitFor("!window.__before && (window.__calls || []).some(function (c) { return c[0] === 'setFleet' })"));
        const QJsonArray again = callsOf(rig, "setFleet");
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.first().toArray().first().toObject().value("name").toString(), QStringLiteral("Mini"));
    }

    // A fleet of thousands is sent whole, once per change.
    void aLargeFleet()
    {
        ProfileStore profiles;
        QmlEnvironment::expose(profiles, "ProfileStore");
        profiles.createProfile("a@b.c", "");
        QList<FleetNode> nodes;
        // 5000 LAN devices, all sent in a single setFleet call.
        for (int i = 0; i < 5000; ++i)
            nodes << node(QStringLiteral("n%1").arg(i), QStringLiteral("Node %1").arg(i), FleetNode::lanDevice);
        profiles.recordFleetScan(snapshotOf(nodes));
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("(window.__calls || []).some(function (c) { return c[0] === 'setFleet' && c[1].length === 5000 })"));
        // A profile change that leaves the fleet as it was must not resend it; the pause gives a
        // resend time to show.
        profiles.update([](Profile &p) { p.localBrainName = QStringLiteral("Other"); });
        QTest::qWait(500);
        QCOMPARE(callsOf(rig, "setFleet").size(), 1);
    }

    void rescanAgainstASlowScan()
    {
        ProfileStore profiles;
        profiles.createProfile("a@b.c", "");
        QmlEnvironment::expose(profiles, "ProfileStore");
        FleetScanService::Options options;
        options.hostFacts = [] {
            // The sleep keeps the scan running long enough to see the pill's busy label, spinner
            // and disabled state.
            QThread::msleep(1500);
            HostFacts facts;
            facts.hostName = QStringLiteral("rescanned");
            // The page must show this memory as spec "34 GB" once the rescan lands.
            facts.memoryBytes = 34'359'738'368;
            return facts;
        };
        FleetScanService scan(options);
        QmlEnvironment::expose(scan, "FleetScanService");
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("(window.__calls || []).some(function (c) { return c[0] === 'setFleet' })"));
        QQuickItem *pill = rig.scene->find("openBrainRescan");
        QQuickItem *label = QmlScene::itemBelow(pill, "pillLabel");
        QTRY_VERIFY(pill->isEnabled());
        QCOMPARE(label->property("text").toString(), QStringLiteral("Re-scan"));
        QTest::mouseClick(&rig.scene->window(), Qt::LeftButton, {}, QmlScene::centreOf(pill));
        QTRY_COMPARE(label->property("text").toString(), QStringLiteral("Scanning…"));
        QVERIFY(!pill->isEnabled());
        QVERIFY(QmlScene::itemBelow(pill, "pillSpinner")->isVisible());
        // A second press while it runs starts nothing.
        QMetaObject::invokeMethod(modelOf(rig), "rescan");
        // The scan's snapshot is recorded into the profile; the profile's copy must equal the
        // scan's last snapshot, and the page then gets that single rescanned node.
        QTRY_VERIFY_WITH_TIMEOUT(profiles.profile()->fleetSnapshot.has_value(), 20000);
        QCOMPARE(profiles.profile()->fleetSnapshot, scan.lastSnapshot());
        QTRY_COMPARE(label->property("text").toString(), QStringLiteral("Re-scan"));
        QVERIFY(pill->isEnabled());
        QVERIFY(rig.waitFor("window.__calls.some(function (c) { return c[0] === 'setFleet' && c[1].length === 1"
                            " && c[1][0].name === 'rescanned' && c[1][0].spec === '34 GB' })"));
    }

    // With no registered source folder, no setTwin call arrives in the second after the first
    // fleet.
    void noFolderNoClusters()
    {
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("(window.__calls || []).some(function (c) { return c[0] === 'setFleet' })"));
        QTest::qWait(1000);
        QVERIFY(callsOf(rig, "setTwin").isEmpty());
    }

    void clustersOfTheFirstFolder()
    {
        QTemporaryDir folders;
        // Twelve zero-padded folders (c00 to c11) of 31 markdown files each in the first source,
        // more than the page receives.
        for (int c = 0; c < 12; ++c) {
            for (int f = 0; f < 31; ++f)
                writeFile(folders.filePath(QStringLiteral("first/c%1/f%2.md").arg(c, 2, 10, QLatin1Char('0')).arg(f)), "x");
        }
        // The second source's only folder must not show up: clusters come from the first folder
        // alone.
        writeFile(folders.filePath("second/onlyHere/x.py"), "x");
        SourceRegistry::shared().add(folders.filePath("first"));
        SourceRegistry::shared().add(folders.filePath("second"));
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("(window.__calls || []).some(function (c) { return c[0] === 'setTwin' })"));
        const QJsonArray clusters = callsOf(rig, "setTwin").first().toArray();
        // The cap gives 11 clusters of 30 nodes each, and markdown files are sent with category
        // "doc".
        QCOMPARE(clusters.size(), 11);
        for (const QJsonValue &cluster : clusters) {
            QVERIFY(cluster.toObject().value("name").toString().startsWith('c'));
            QCOMPARE(cluster.toObject().value("nodes").toArray().size(), 30);
        }
        QCOMPARE(clusters.first().toObject().value("nodes").toArray().first().toObject().value("cat").toString(),
                 QStringLiteral("doc"));
    }

    // Clicks posted through the page's handler, and none from a page the
    // view was led away to.
    void nodeClicksThroughThePage()
    {
        OpenedUrls opens;
        writeFile(QDir::homePath() + "/Documents/Claude/wiki/pages/Tokens.md", "t");
        // The vault made here is removed even if a check fails and returns early.
        const auto removeVault = qScopeGuard([] { QDir(QDir::homePath() + "/Documents/Claude").removeRecursively(); });
        FakeHttpServer elsewhere;
        elsewhere.on("GET", "/elsewhere")
            .respond(200, "<!doctype html><html><body><script>window.__page = 'elsewhere';</script></body></html>", "text/html");
        BrainPageRig rig(overlay());
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.waitFor("window.__page === 'bundled' && !!window.webkit"));
        // A message posted through the page's "dazeror" handler takes the same path as
        // VaultOpener: the id's last part finds wiki/pages/Tokens.md.
        rig.evaluate("window.webkit.messageHandlers.dazeror.postMessage({type: 'nodeClick', vaultPage: '', id: 'a::Tokens'}); true");
        QTRY_COMPARE(opens.urls.size(), 1);
        QCOMPARE(opens.urls.first().toLocalFile(),
                 QFileInfo(QDir::homePath() + "/Documents/Claude/wiki/pages/Tokens.md").canonicalFilePath());

        // Thousands at once: at most one open per spacing while they arrive.
        QTest::qWait(OpenBrainBridge::clickSpacingMs * 2);
        // Waiting two spacings first leaves the click throttle idle, so the flood's first click
        // may open at once.
        QElapsedTimer flood;
        flood.start();
        // 2000 clicks with distinct vaultPages fall back to the vault; opens are limited to about
        // one per spacing.
        QVERIFY(rig.evaluate("for (var i = 0; i < 2000; ++i) window.webkit.messageHandlers.dazeror.postMessage("
                             "{type: 'nodeClick', vaultPage: 'x' + i, id: 'a::Tokens'}); true").toBool());
        // The answer comes after the messages: they are all in once it is here.
        QVERIFY(rig.evaluate("true").toBool());
        const qint64 spent = flood.elapsed();
        QTRY_VERIFY(opens.urls.size() >= 2);
        // The bound allows the first open plus one per spacing spent, plus one for a click at the
        // edge of the window.
        QVERIFY2(opens.urls.size() <= 2 + spent / OpenBrainBridge::clickSpacingMs,
                 qPrintable(QStringLiteral("%1 opens in %2 ms").arg(opens.urls.size()).arg(spent)));
        const qsizetype before = opens.urls.size();
        // Leading the view to another server's page; clicks from it must open nothing, even after
        // the throttle window has passed.
        rig.page()->setProperty("url", elsewhere.url("/elsewhere"));
        QVERIFY(rig.waitFor("window.__page === 'elsewhere' && !!window.webkit"));
        QTest::qWait(OpenBrainBridge::clickSpacingMs * 2);
        rig.evaluate("window.webkit.messageHandlers.dazeror.postMessage({type: 'nodeClick', vaultPage: '', id: 'a::Tokens'}); true");
        QTest::qWait(1500);
        QCOMPARE(opens.urls.size(), before);
    }
};

// The overlay with the real twin page, a fleet and a connected folder, and
// its error row; every text readable.
class OpenBrainScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    // The overlay with the real twin page and a fleet, and its error row.
    void screenshots()
    {
        // The empty entry makes the first view use the bundled twin page from
        // ResourceBundle::root().
        TempHome::overrideEndpoint(Endpoints::twinDaemon, emptyTwinEntry);
        ChatPaneRig chatRig;
        ProfileStore profiles;
        QmlEnvironment::expose(profiles, "ProfileStore");
        profiles.createProfile("a@b.c", "");
        // One node of each kind, so every kind is drawn in the screenshot.
        profiles.recordFleetScan(snapshotOf({node("this-mac", "ws", FleetNode::thisMac),
                                             node("tower", "Tower", FleetNode::gpuBox, true),
                                             node("mini", "Mac mini", FleetNode::appleDevice),
                                             node("router", "Router · 10.0.0.1", FleetNode::router),
                                             node("tv", "Living room", FleetNode::lanDevice)}));
        chatRig.chat->appendMessage(chatRig.chat->makeMessage("O", Qt::white, "The tower is warm. The mini rests."));
        QTemporaryDir sources;
        // Four folders with six file types each, expected to show as "4 source clusters" in the
        // page's status line.
        const QStringList files{"a.md", "b.py", "c.json", "d.png", "e.gguf", "f.txt"};
        for (const char *folder : {"design", "notes", "models", "scripts"}) {
            for (const QString &file : files)
                writeFile(sources.filePath(QString(folder) + "/" + file), "x");
        }
        SourceRegistry::shared().add(sources.path());
        {
            BrainPageRig rig(overlay(0, {1100, 700}), ResourceBundle::root(), {1100, 700});
            QVERIFY_SCENE(*rig.scene);
            QVERIFY(rig.waitFor("!!window.OpenBrain && document.getElementById('status').textContent.indexOf('4 source clusters') >= 0"));
            // A pause before grabbing the window, after the page reported its clusters.
            QTest::qWait(1500);
            QVERIFY(rig.scene->window().grabWindow().save(screenshotPath("OpenBrain-fleet.png")));
            checkContrast(rig);
        }
        // A refused daemon and a pages folder with only the icons give the error row with its
        // icons drawn.
        TempHome::overrideEndpoint(Endpoints::twinDaemon, refusedTwinEntry());
        // The studio's icons, but no twin page.
        QTemporaryDir noPages;
        QVERIFY(QFile::link(ResourceBundle::root() + "/Icons", noPages.filePath("Icons")));
        BrainPageRig rig(overlay(0, {1100, 700}), noPages.path(), {1100, 700});
        QVERIFY_SCENE(*rig.scene);
        QTRY_VERIFY_WITH_TIMEOUT(rig.scene->find("openBrainError")->isVisible(), PageProbe::pageTimeoutMs);
        QTest::qWait(500);
        QVERIFY(rig.scene->window().grabWindow().save(screenshotPath("OpenBrain-error.png")));
        checkContrast(rig);
    }
};

// Each Q_OBJECT class defined in this .cpp needs the moc output included below to build.
DZ_TEST(VaultOpenerTest)
DZ_TEST(OpenBrainLoadingTest)
DZ_TEST(OpenBrainPageTest)
DZ_TEST(OpenBrainScreenshotTest)
#include "tst_OpenBrain.moc"
