/*
 * Tests ComputeStatusService's per-surface snapshots (reachable, active, engine, last turn time)
 * for iphone, mac, zode1 and cloud. The inputs are a ClusterClient, a ChatViewModel and an
 * OllamaCatalogService passed to attach, plus setIPhonePeer. The tests change these through test
 * seams, wait for snapshotsChanged, then read every surface. A second class feeds snapshots to
 * ComputeDotsModel's static functions and checks the tooltip text, status text and colours they
 * return.
 */
#include "support/PatientWaits.h"
#include "support/PublishedStateSeams.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Core/LLM.h"
#include "Fleet/ComputeDotsModel.h"
#include "Fleet/ComputeStatusService.h"
#include "Lanes/ClusterClient.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

using ComputeSurface = ComputeStatusService::Surface;
using ComputeSnapshot = ComputeStatusService::Snapshot;

namespace {

LLM listedModel(const QString &name)
{
    // Only id and name are set, both to the same value.
    LLM llm;
    llm.id = name;
    llm.name = name;
    return llm;
}

QString describeSnapshot(const ComputeSnapshot &s)
{
    // Used in failure messages. An absent engine or turn time prints as "none".
    return QStringLiteral("{reachable %1, active %2, engine %3, lastTurnMs %4}")
        .arg(s.reachable)
        .arg(s.active)
        .arg(s.engine.value_or(QStringLiteral("none")))
        .arg(s.lastTurnMs ? QString::number(*s.lastTurnMs) : QStringLiteral("none"));
}

} // namespace

// The four surfaces as the real chat engine, catalog and cluster client
// publish their state, step by step as a session goes.
class ComputeStatusServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void surfacesByRawValue()
    {
        // allCases gives this fixed order, which the other tests index by.
        QCOMPARE(ComputeStatusService::allCases(), (QList<ComputeSurface>{ComputeSurface::iphone, ComputeSurface::mac, ComputeSurface::zode1, ComputeSurface::cloud}));
        QStringList ids, shorts, fulls;
        for (ComputeSurface surface : ComputeStatusService::allCases()) {
            ids << ComputeStatusService::id(surface);
            shorts << ComputeStatusService::shortLabel(surface);
            fulls << ComputeStatusService::fullLabel(surface);
            // surface() inverts id().
            QCOMPARE(ComputeStatusService::surface(ComputeStatusService::id(surface)), std::optional(surface));
        }
        QCOMPARE(ids, (QStringList{"iphone", "mac", "zode1", "cloud"}));
        QCOMPARE(shorts, (QStringList{"iPh", "Mac", "Zode1", "Cld"}));
        QCOMPARE(fulls, (QStringList{"iPhone", "This machine", "Zode1", "Cloud"}));
        // The match is exact: case, a trailing space, an extra suffix or an empty string all give
        // nullopt.
        for (const char *other : {"", "Mac", "windows", "iphone ", "cloudy"})
            QVERIFY2(!ComputeStatusService::surface(QString::fromLatin1(other)), other);
    }

    void snapshotsCompareAndHashOverEveryField()
    {
        const ComputeSnapshot base{true, false, QStringLiteral("x"), 5};
        QCOMPARE(base, (ComputeSnapshot{true, false, QStringLiteral("x"), 5}));
        QCOMPARE(qHash(base), qHash(ComputeSnapshot{true, false, QStringLiteral("x"), 5}));
        // Each entry differs from base in one field. An empty engine differs from none, and 0 ms
        // differs from no turn.
        for (const ComputeSnapshot &other : {ComputeSnapshot{false, false, QStringLiteral("x"), 5}, ComputeSnapshot{true, true, QStringLiteral("x"), 5},
                                      ComputeSnapshot{true, false, std::nullopt, 5}, ComputeSnapshot{true, false, QStringLiteral(""), 5},
                                      ComputeSnapshot{true, false, QStringLiteral("x"), std::nullopt},
                                      ComputeSnapshot{true, false, QStringLiteral("x"), 0}}) {
            QVERIFY(!(other == base));
            QVERIFY(qHash(other) != qHash(base));
        }
    }

    void beforeAttachThePhoneAloneIsReachable()
    {
        ComputeStatusService service;
        QCOMPARE(service.snapshots().size(), 4);
        // The iPhone snapshot starts reachable with no engine, although iphoneReachable() is
        // false. That property follows setIPhonePeer, not the snapshot.
        QCOMPARE(service.snapshot(ComputeSurface::iphone), (ComputeSnapshot{true, false, {}, {}}));
        for (ComputeSurface surface : {ComputeSurface::mac, ComputeSurface::zode1, ComputeSurface::cloud})
            QCOMPARE(service.snapshot(surface), ComputeSnapshot{});
        QVERIFY(!service.iphoneReachable());
        QVERIFY(!service.iphoneEngine());
    }

    void followsTheSessionStepByStep()
    {
        ClusterClient cluster;
        auto chat = std::make_unique<ChatViewModel>(cluster);
        auto catalog = std::make_unique<OllamaCatalogService>();
        cluster.setLlms({listedModel(QStringLiteral("qwen2.5:7b")), listedModel(QStringLiteral("cloudy:1b"))});
        // The catalog's "mac" entry drives the mac surface and its "windows" entry drives zode1,
        // as the steps below show.
        OllamaCatalogTestSeam::setReach(*catalog, {{"mac", true}, {"windows", false}});
        ComputeStatusService service;
        using S = ComputeSnapshot;
        const std::optional<QString> none;
        // The iPhone engine text while no peer has reported one.
        const QString presumed = QStringLiteral("iPhone — presumed");

        // A label for failure messages, the action, and the expected snapshots in allCases order.
        struct Step
        {
            const char *change;
            std::function<void()> act;
            // iphone, mac, zode1, cloud
            QList<ComputeSnapshot> expected;
        };
        // Traced through: the dispatched host becomes active and shows the engine. Its turn time
        // stays after it stops, as mac keeps 1234. Zode1's reachability follows the catalog's
        // "windows" entry. Cloud is reachable only after a successful probe, and "Cloud" or
        // "peer3" activate nothing.
        const QList<Step> steps{
            {"attach", [&] { service.attach(&cluster, chat.get(), catalog.get()); },
             {S{true, false, presumed, {}}, S{true, false, none, {}}, S{}, S{}}},
            {"sending on mac", [&] {
                 ChatEngineTestSeam::setDispatch(*chat, QStringLiteral("mac"), QStringLiteral("llama3.2:3b"));
                 ChatEngineTestSeam::setSending(*chat, true);
             },
             {S{true, false, presumed, {}}, S{true, true, QStringLiteral("llama3.2:3b"), {}}, S{}, S{}}},
            {"sending off after 1234 ms", [&] {
                 ChatEngineTestSeam::setTurnMs(*chat, 1234);
                 ChatEngineTestSeam::setSending(*chat, false);
             },
             {S{true, false, presumed, {}}, S{true, false, QStringLiteral("llama3.2:3b"), 1234}, S{}, S{}}},
            {"sending on zode1", [&] {
                 ChatEngineTestSeam::setTurnMs(*chat, 800);
                 ChatEngineTestSeam::setDispatch(*chat, QStringLiteral("zode1"), QStringLiteral("qwen2.5:14b"));
                 ChatEngineTestSeam::setSending(*chat, true);
             },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{false, true, QStringLiteral("qwen2.5:14b"), 800}, S{}}},
            {"host windows, reachable", [&] {
                 ChatEngineTestSeam::setHost(*chat, QStringLiteral("windows"));
                 OllamaCatalogTestSeam::setReach(*catalog, {{"mac", true}, {"windows", true}});
             },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, true, QStringLiteral("qwen2.5:14b"), 800}, S{}}},
            {"host cloud", [&] { ChatEngineTestSeam::setHost(*chat, QStringLiteral("cloud")); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{false, true, none, {}}}},
            {"host Cloud", [&] { ChatEngineTestSeam::setHost(*chat, QStringLiteral("Cloud")); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{}}},
            {"host peer3", [&] { ChatEngineTestSeam::setHost(*chat, QStringLiteral("peer3")); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{}}},
            // A cloud name in this machine's listing says nothing of a sign-in.
            {"a cloud model listed, then an observed change", [&] {
                 // The reach map must change as well, since the listing alone publishes nothing.
                 cluster.setLlms({listedModel(QStringLiteral("qwen2.5:7b")), listedModel(QStringLiteral("x-cloud"))});
                 OllamaCatalogTestSeam::setReach(*catalog, {{"mac", true}, {"windows", false}});
             },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{false, false, none, 800}, S{}}},
            {"the free lane's probe works", [&] { catalog->recordCloudProbe(true); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{false, false, none, 800}, S{true, false, none, {}}}},
            {"the free lane's probe fails", [&] { catalog->recordCloudProbe(false); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{false, false, none, 800}, S{}}},
            {"it works again", [&] {
                 // A probe that works again makes cloud reachable, and windows reachable again
                 // restores zode1.
                 catalog->recordCloudProbe(true);
                 OllamaCatalogTestSeam::setReach(*catalog, {{"mac", true}, {"windows", true}});
             },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{true, false, none, {}}}},
            {"phone advertising gemma3n", [&] { service.setIPhonePeer(true, QStringLiteral("gemma3n")); },
             {S{true, false, QStringLiteral("gemma3n"), {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{true, false, none, {}}}},
            {"phone advertising nothing", [&] { service.setIPhonePeer(true, none); },
             {S{true, false, QStringLiteral("Apple Intelligence"), {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{true, false, none, {}}}},
            {"phone gone", [&] { service.setIPhonePeer(false, none); },
             {S{true, false, presumed, {}}, S{true, false, none, 1234}, S{true, false, none, 800}, S{true, false, none, {}}}},
            {"catalog and chat engine gone, then refresh", [&] {
                 ChatEngineTestSeam::setSending(*chat, true);
                 ChatEngineTestSeam::setHost(*chat, QStringLiteral("mac"));
                 // Sending and host are set first, yet after the reset and refresh nothing is
                 // active. Mac and zode1 turn unreachable but keep their turn times, and cloud
                 // returns to the default snapshot.
                 chat.reset();
                 catalog.reset();
                 service.refresh();
             },
             {S{true, false, presumed, {}}, S{false, false, none, 1234}, S{false, false, none, 800}, S{}}},
        };

        for (const Step &step : steps) {
            // A fresh spy per step, so the wait only sees this step's publishes.
            QSignalSpy published(&service, &ComputeStatusService::snapshotsChanged);
            step.act();
            // The observers are queued: let every delivery land.
            QTRY_VERIFY2(published.count() > 0, step.change);
            // Lets any further queued delivery from the same step land before the snapshots are
            // read.
            QCoreApplication::processEvents();
            const QList<ComputeSurface> order = ComputeStatusService::allCases();
            for (int i = 0; i < order.size(); ++i) {
                const ComputeSnapshot actual = service.snapshot(order.at(i));
                QVERIFY2(actual == step.expected.at(i),
                         qPrintable(QStringLiteral("%1, %2: %3, expected %4")
                                        .arg(QString::fromLatin1(step.change), ComputeStatusService::id(order.at(i)),
                                             describeSnapshot(actual), describeSnapshot(step.expected.at(i)))));
            }
        }
    }

    // Engine text and turn time are read at the next observed change, never
    // on their own; every refresh publishes once, even with nothing new.
    void refreshesOnlyOnObservedChanges()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        OllamaCatalogService catalog;
        ComputeStatusService service;
        service.attach(&cluster, &chat, &catalog);
        QTest::qWait(50);
        SignalRecorder recorder(&service);

        ChatEngineTestSeam::setTurnMs(chat, 99);
        ChatEngineTestSeam::setDispatch(chat, std::nullopt, QStringLiteral("e"));
        cluster.setLlms({listedModel(QStringLiteral("a-cloud"))});
        QTest::qWait(100);
        // A turn time, a dispatch and a cloud-named listing within 100 ms publish nothing.
        QCOMPARE(recorder.names(), QStringList());
        QVERIFY(!service.snapshot(ComputeSurface::cloud).reachable);

        ChatEngineTestSeam::setHost(chat, QStringLiteral("mac"));
        QTRY_COMPARE(recorder.names(), QStringList{"snapshotsChanged"});
        // Setting the host is observed, and the one publish picks up the earlier engine "e" and 99
        // ms for mac. Mac stays unreachable because this catalog has no reach entries.
        QCOMPARE(service.snapshot(ComputeSurface::mac), (ComputeSnapshot{false, false, QStringLiteral("e"), 99}));
        QVERIFY(!service.snapshot(ComputeSurface::cloud).reachable);

        recorder.clear();
        service.refresh();
        QCOMPARE(recorder.names(), QStringList{"snapshotsChanged"});

        recorder.clear();
        service.setIPhonePeer(true, QStringLiteral("gemma3n"));
        // The three signals arrive synchronously, in this order, with no wait needed.
        QCOMPARE(recorder.names(), (QStringList{"iphoneReachableChanged", "iphoneEngineChanged", "snapshotsChanged"}));
    }

    void oddHostTagsActivateOnlyWhatTheyName_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("active");
        // Rows pair a host tag with the one surface id that must become active. An empty id means
        // none.
        QTest::newRow("empty") << QString() << QString();
        // 4 << 20 is 4,194,304 characters with no surface name.
        QTest::newRow("megabytes") << QString(4 << 20, QLatin1Char('m')) << QString();
        // 2,097,152 'm' followed by lowercase "cloud" still activates cloud. "CLOUD" and "Mac" do
        // not.
        QTest::newRow("megabytes with cloud") << QString(2 << 20, QLatin1Char('m')) + "cloud" << "cloud";
        QTest::newRow("CLOUD") << "CLOUD" << QString();
        QTest::newRow("ollama-cloud") << "ollama-cloud" << "cloud";
        QTest::newRow("Mac") << "Mac" << QString();
        QTest::newRow("iphone") << "iphone" << "iphone";
        QTest::newRow("zode1") << "zode1" << "zode1";
    }
    void oddHostTagsActivateOnlyWhatTheyName()
    {
        QFETCH(QString, host);
        QFETCH(QString, active);
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        ComputeStatusService service;
        // attach accepts a null catalog.
        service.attach(&cluster, &chat, nullptr);
        QSignalSpy published(&service, &ComputeStatusService::snapshotsChanged);
        ChatEngineTestSeam::setHost(chat, host);
        ChatEngineTestSeam::setSending(chat, true);
        // One publish for the host, one for sending.
        QTRY_COMPARE(published.count(), 2);
        // Exactly the named surface is active, and every other one is not.
        for (ComputeSurface surface : ComputeStatusService::allCases())
            QCOMPARE(service.snapshot(surface).active, ComputeStatusService::id(surface) == active);
    }
};
DZ_TEST(ComputeStatusServiceTest)

// The texts and colours the strip and its popover draw.
class ComputeDotsTextTest : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("engine");
        // Rows give the snapshot fields and the expected tooltip, status text and the colour
        // property name.
        QTest::addColumn<qint64>("lastTurnMs"); // -1: none
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusRole");

        QTest::newRow("this machine after a turn") << "mac" << true << false << QString() << qint64(1234)
                                                   << "This machine · ready (1234 ms last turn)" << "1.2s" << "textSecondary";
        QTest::newRow("zero ms") << "mac" << true << false << QString() << qint64(0) << "This machine · ready"
                                 << "0.0s" << "textSecondary";
        QTest::newRow("routing") << "zode1" << true << true << "qwen2.5:14b" << qint64(-1)
                                 << "Zode1 · qwen2.5:14b · routing" << "routing" << "accent";
        QTest::newRow("unreachable") << "cloud" << false << false << QString() << qint64(-1) << "Cloud · unreachable"
                                     << "offline" << "textTertiary";
        QTest::newRow("phone") << "iphone" << true << false << "iPhone — presumed" << qint64(-1)
                               << "iPhone · iPhone — presumed · ready" << "ready" << "textSecondary";
        QTest::newRow("negative time") << "zode1" << false << false << QString() << qint64(-5) << "Zode1 · unreachable"
                                       << "-0.0s" << "textSecondary";
        QTest::newRow("huge time") << "zode1" << false << false << QString() << (qint64(1) << 62)
                                   << "Zode1 · unreachable (4611686018427387904 ms last turn)" << "4611686018427388.0s"
                                   << "textSecondary";
    }
    void texts()
    {
        QFETCH(QString, surface);
        QFETCH(bool, reachable);
        QFETCH(bool, active);
        QFETCH(QString, engine);
        QFETCH(qint64, lastTurnMs);
        QFETCH(QString, tooltip);
        QFETCH(QString, status);
        QFETCH(QString, statusRole);
        // A null engine and -1 both become nullopt.
        ComputeSnapshot snapshot{reachable, active, engine.isNull() ? std::nullopt : std::optional(engine),
                          lastTurnMs == -1 ? std::nullopt : std::optional(lastTurnMs)};
        // Every row names a known id.
        const ComputeSurface which = *ComputeStatusService::surface(surface);
        QCOMPARE(ComputeDotsModel::detailString(which, snapshot), tooltip);
        QCOMPARE(ComputeDotsModel::statusText(snapshot), status);
        const ColourGroup &colours = *Colours::shared().light();
        // The expected colour is read from ColourGroup by the Q_PROPERTY named in statusRole.
        QCOMPARE(ComputeDotsModel::statusColor(snapshot, colours), colours.property(qPrintable(statusRole)).value<QColor>());
    }

    void colours()
    {
        const ColourGroup &colours = *Colours::shared().light();
        // Scales the colour's existing alpha rather than setting it.
        auto faded = [](QColor colour, qreal opacity) {
            colour.setAlphaF(colour.alphaF() * opacity);
            return colour;
        };
        // Unreachable dots and rows use textSecondary at 35% of its opacity.
        const QColor grey = faded(colours.textSecondary, 0.35);
        // Each surface has its own colour when reachable and idle.
        const QList<QPair<ComputeSurface, QColor>> reachable{{ComputeSurface::iphone, QColor::fromRgbF(0.30f, 0.69f, 0.31f)},
                                                      {ComputeSurface::mac, QColor::fromRgbF(0.02f, 0.71f, 0.83f)},
                                                      {ComputeSurface::zode1, QColor::fromRgbF(0.61f, 0.44f, 0.94f)},
                                                      {ComputeSurface::cloud, QColor::fromRgbF(0.95f, 0.66f, 0.21f)}};
        for (const auto &[surface, colour] : reachable) {
            QCOMPARE(ComputeDotsModel::dotColor(surface, ComputeSnapshot{true, false, {}, {}}, colours), colour);
            QCOMPARE(ComputeDotsModel::dotColor(surface, ComputeSnapshot{true, true, {}, {}}, colours), colours.accent);
            QCOMPARE(ComputeDotsModel::dotColor(surface, ComputeSnapshot{}, colours), grey);
        }
        // An active row uses accent even when unreachable. A reachable idle row uses green at 70%
        // opacity.
        QCOMPARE(ComputeDotsModel::rowColor(ComputeSnapshot{false, true, {}, {}}, colours), colours.accent);
        QCOMPARE(ComputeDotsModel::rowColor(ComputeSnapshot{true, false, {}, {}}, colours), faded(colours.green, 0.7));
        QCOMPARE(ComputeDotsModel::rowColor(ComputeSnapshot{}, colours), grey);
    }
};
DZ_TEST(ComputeDotsTextTest)

#include "tst_ComputeStatusService.moc"
