/*
 * Drives the growth toast controller against a fake daemon whose skill feed is rewritten between
 * polls. Each test serves a feed, runs one poll through a helper that waits for pollFinished, then
 * checks the seen-ID set, the latest event and visibility. The first successful poll only seeds
 * the seen set. After that, an event is shown only when the newest event of the whole feed has not
 * been seen, and the hide delay bounds how long it stays visible. newestOf and take are also
 * called directly, without the network, and the on-screen switch is checked to start and stop the
 * periodic polling.
 */
#include "GrowthRig.h"

#include "support/PatientWaits.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Growth/GrowthToastController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A skill event as the daemon sends it. The "xp" key is present only when xp is given, so leaving
// it out exercises the no-experience path.
QJsonObject toastEvent(const QString &agent, const QString &ts, const QString &what, std::optional<int> xp = {})
{
    QJsonObject object{{"agent", agent}, {"kind", "skill"}, {"ts", ts}, {"what", what}};
    if (xp)
        object.insert("xp", *xp);
    return object;
}

QString toastEventID(const QJsonObject &object)
{
    // Rebuilds the ID the controller is expected to keep: agent, "-skill-", ts, "-", what. For
    // example, ("o", "1", "a") gives "o-skill-1-a".
    return object["agent"].toString() + "-skill-" + object["ts"].toString() + "-" + object["what"].toString();
}

// The daemon's feed from now on.
void serveToastFeed(FakeGrowthDaemon &daemon, const QJsonArray &events)
{
    // clear() drops earlier scripted answers, so every later request gets this feed, wrapped under
    // a "feed" key.
    daemon.feed().clear().respondJson({{"feed", events}});
}

// One look at the feed, waited for to its end.
bool pollToastAndWait(GrowthToastController &toast)
{
    // The spy exists before pollOnce, so an emission during the call itself is still counted.
    QSignalSpy finished(&toast, &GrowthToastController::pollFinished);
    toast.pollOnce();
    // False if no pollFinished arrives within 20 s.
    return finished.wait(20000);
}

} // namespace

// The growth toast's controller against a fake feed that changes between
// polls: what it seeds, what it announces, and how long an announcement shows.
class GrowthToastTest : public QObject
{
    Q_OBJECT

private slots:
    void itSeedsThenAnnouncesOnlyTheNewest()
    {
        FakeGrowthDaemon daemon;
        GrowthToastController toast;
        // A short delay keeps each hide within QTRY_VERIFY's default five-second wait.
        toast.setHideDelay(600);
        QJsonArray feed{toastEvent("designer", "2026-01-05T10:00:00Z", "Grids"),
                        toastEvent("o", "2026-01-05T09:00:00Z", "Routing"),
                        toastEvent("lex", "2026-01-04T09:00:00Z", "Law")};
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        // Seeding: every event is marked seen, none is shown, and no latest is kept.
        QVERIFY(!toast.isVisible() && !toast.hasLatest());
        QStringList seeded{toastEventID(feed[0].toObject()), toastEventID(feed[1].toObject()),
                           toastEventID(feed[2].toObject())};
        // The controller is expected to report its IDs sorted.
        seeded.sort();
        QCOMPARE(toast.seenIDList(), seeded);

        // One new event, the newest, with experience.
        feed.append(toastEvent("data-designer", "2026-01-06T08:00:00Z", "Colour ramps", 15));
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(toast.isVisible());
        // Agent "data-designer" becomes "Data Designer" in the title.
        QCOMPARE(toast.latestTitle(), QStringLiteral("Data Designer learned"));
        QCOMPARE(toast.latestWhat(), QStringLiteral("Colour ramps"));
        QCOMPARE(toast.latestXPText(), QStringLiteral("+15 XP"));
        QCOMPARE(toast.accessibleLabel(), QStringLiteral("Data Designer learned Colour ramps"));
        // The toast hides after the delay, yet the latest event stays readable.
        QTRY_VERIFY(!toast.isVisible());
        QVERIFY(toast.hasLatest());

        // Two new ones: only the newer is ever shown.
        const QJsonObject t1 = toastEvent("o", "2026-01-07T08:00:00Z", "Older of two");
        const QJsonObject t2 = toastEvent("o", "2026-01-07T09:00:00Z", "Newer of two");
        feed.append(t1);
        feed.append(t2);
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QCOMPARE(toast.latestWhat(), QStringLiteral("Newer of two"));
        QTRY_VERIFY(!toast.isVisible());
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(!toast.isVisible());
        // The skipped older event is not recorded as seen. A repeat poll still shows nothing,
        // because the feed's newest has already been seen.
        QVERIFY(!toast.seenIDs().contains(toastEventID(t1)));

        // A new event older than one already known: not the newest, not shown.
        feed.append(toastEvent("lex", "2026-01-01T00:00:00Z", "Late news"));
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(!toast.isVisible());
        QCOMPARE(toast.latestWhat(), QStringLiteral("Newer of two"));

        // An event without experience has no experience text.
        feed.append(toastEvent("lex", "2026-02-01T00:00:00Z", "Contracts"));
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(toast.isVisible());
        QCOMPARE(toast.latestXPText(), QString());

        // Failures change nothing and say nothing.
        const QStringList seen = toast.seenIDList();
        // Error statuses still end the poll with pollFinished.
        for (int status : {500, 404}) {
            daemon.feed().clear().respond(status, "{}");
            QVERIFY(pollToastAndWait(toast));
        }
        // A 200 whose only event lacks ts and what also leaves the seen set and latest unchanged.
        daemon.feed().clear().respond(200, R"({"feed": [{"agent": "o"}]})");
        QVERIFY(pollToastAndWait(toast));
        QCOMPARE(toast.seenIDList(), seen);
        QCOMPARE(toast.latestWhat(), QStringLiteral("Contracts"));
    }

    void aDaemonDownAtFirstDefersTheSeeding()
    {
        pointGrowthDaemonNowhere();
        GrowthToastController toast;
        toast.setHideDelay(600);
        // Polls against no daemon still finish but must not count as the seeding poll.
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(toast.seenIDs().isEmpty());

        FakeGrowthDaemon daemon;
        QJsonArray feed{toastEvent("o", "1", "a"), toastEvent("o", "2", "b"), toastEvent("o", "3", "c")};
        serveToastFeed(daemon, feed);
        // The first successful poll seeds all three events, even though failed polls came before
        // it.
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(!toast.isVisible());
        QCOMPARE(toast.seenIDs().size(), 3);
        feed.append(toastEvent("o", "4", "d"));
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(toast.isVisible());
        QCOMPARE(toast.latestWhat(), QStringLiteral("d"));
    }

    void theNewestIsChosenByCodePoints_data()
    {
        QTest::addColumn<QStringList>("stamps");
        QTest::addColumn<int>("newest");
        QTest::newRow("astral beats full-width") << QStringList{QString::fromUtf8("t\xEF\xBC\xA1"),
                                                                QString::fromUtf8("t\xF0\x9F\x98\x80")}
                                                 << 1;
        QTest::newRow("astral first") << QStringList{QString::fromUtf8("t\xF0\x9F\x98\x80"),
                                                     QString::fromUtf8("t\xEF\xBC\xA1")}
                                      << 0;
        // For equal stamps, the earlier event in feed order wins.
        QTest::newRow("equal keep feed order") << QStringList{"5", "5", "4"} << 0;
        // An empty stamp loses even to "1".
        QTest::newRow("empty ts is oldest") << QStringList{"", "1"} << 1;
    }
    void theNewestIsChosenByCodePoints()
    {
        QFETCH(QStringList, stamps);
        QFETCH(int, newest);
        QList<GrowthEvent> feed;
        for (int index = 0; index < stamps.size(); ++index)
            feed.append(GrowthEvent{"o", "skill", QString::number(index), stamps.at(index), {}});
        QCOMPARE(GrowthToastController::newestOf(feed)->what, QString::number(newest));
        QVERIFY(!GrowthToastController::newestOf({}).has_value());
    }

    void aLargeFeedIsHandledPromptly()
    {
        QList<GrowthEvent> feed;
        for (int index = 0; index < 10000; ++index)
            feed.append(GrowthEvent{index % 2 ? "" : "o", "k", "w", QString::number(index).rightJustified(6, '0'), {}});
        // One event carries a 1 MiB what, to weigh on building its ID.
        feed[500].what = QString(1024 * 1024, 'x');
        GrowthToastController toast;
        QElapsedTimer clock;
        clock.start();
        // The first take seeds all 10,000 events.
        toast.take(feed);
        feed.append(GrowthEvent{"", "k", "empty agent", "999999", 3});
        // "999999" sorts after every padded stamp, so the appended event is the newest, and take
        // reports it as announced.
        QVERIFY(toast.take(feed));
        QVERIFY(clock.elapsed() < 5000);
        // An empty agent leaves only " learned" as the title.
        QCOMPARE(toast.latestTitle(), QStringLiteral(" learned"));
        QCOMPARE(toast.seenIDs().size(), 10001);
    }

    void leavingTheScreenStopsPollingButNotAPendingHide()
    {
        FakeGrowthDaemon daemon;
        GrowthToastController toast;
        toast.setPollInterval(200);
        toast.setHideDelay(800);
        QJsonArray feed{toastEvent("o", "1", "a")};
        serveToastFeed(daemon, feed);
        QSignalSpy finished(&toast, &GrowthToastController::pollFinished);
        // Going on screen starts periodic polling every 200 ms; the first poll seeds.
        toast.setOnScreen(true);
        QTRY_VERIFY(finished.size() >= 1);
        feed.append(toastEvent("o", "2", "b"));
        serveToastFeed(daemon, feed);
        QTRY_VERIFY(toast.isVisible());
        toast.setOnScreen(false);
        // Requests are counted once polling should have stopped. A second of waiting, five
        // intervals long, must add none.
        const int requests = int(daemon.server.requests().size());
        // Leaving the screen does not cancel the hide already pending.
        QTRY_VERIFY(!toast.isVisible());
        QTest::qWait(1000);
        QCOMPARE(int(daemon.server.requests().size()), requests);
    }

    void aToastShownAgainSoonStaysItsFullTime()
    {
        FakeGrowthDaemon daemon;
        GrowthToastController toast;
        constexpr int hideDelay = 2500;
        toast.setHideDelay(hideDelay);
        QJsonArray feed{toastEvent("o", "1", "seed")};
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        feed.append(toastEvent("o", "2", "A"));
        serveToastFeed(daemon, feed);
        QVERIFY(pollToastAndWait(toast));
        QVERIFY(toast.isVisible());
        // Toggling on and off first makes the later setOnScreen(true) a return to the screen
        // rather than a first start.
        toast.setOnScreen(true);
        toast.setOnScreen(false);
        QTest::qWait(hideDelay / 2);

        // Back on screen with B waiting: the first poll runs at once.
        feed.append(toastEvent("o", "3", "B"));
        serveToastFeed(daemon, feed);
        QElapsedTimer sinceB;
        QSignalSpy finished(&toast, &GrowthToastController::pollFinished);
        toast.setOnScreen(true);
        QVERIFY(finished.wait(20000));
        // Timed from the end of the poll that showed B.
        sinceB.start();
        QCOMPARE(toast.latestWhat(), QStringLiteral("B"));
        QVERIFY(toast.isVisible());
        // The next visibility change is B's hide.
        QSignalSpy hidden(&toast, &GrowthToastController::visibleChanged);
        QVERIFY(hidden.wait(20000));
        // Timers may fire a twentieth early; the earlier show's hide would
        // have come about half the delay after B's show.
        QVERIFY2(sinceB.elapsed() >= hideDelay * 9 / 10, qPrintable(QString::number(sinceB.elapsed())));
        // Stops polling before the fake daemon is destroyed.
        toast.setOnScreen(false);
    }
};

DZ_TEST(GrowthToastTest)

#include "tst_GrowthToast.moc"
