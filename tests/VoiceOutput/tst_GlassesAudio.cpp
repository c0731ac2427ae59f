/*
 * Tests GlassesAudioRouter's check of device names and its pairing detection. GlassesNamesTest
 * feeds names to the static matches check; GlassesAudioTest starts a private sound server with
 * null sinks and a source once for the class and resets the default sink and source before each
 * test. Each router takes the waits of a SteppedWaits clock, so polling sleeps and timestamps move
 * only when the test steps them. Pairing changes are watched through NotificationCenter posts and
 * through the lines tagged [GlassesAudio] on standard output.
 */
#include "support/PrivateSoundServer.h"
#include "support/SteppedWaits.h"
#include "support/StdoutCapture.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "VoiceOutput/GlassesAudioRouter.h"

#include <QTest>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

// Every pairing notification posted while it lives.
class PairingPosts : public QObject
{
public:
    // Info maps of the matching posts, in the order they were posted.
    QList<QVariantMap> posts;
    PairingPosts()
    {
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                [this](const QString &name, const QVariantMap &info) {
                    // Other notification names are ignored, so the list holds pairing changes
                    // only.
                    if (name == QLatin1String("dazeror.glassesAudioPairingChanged"))
                        posts << info;
                });
    }
};

QStringList glassesLines(const QString &output)
{
    // Keeps only the router's tagged lines, dropping any other output.
    return output.split(QLatin1Char('\n')).filter(QStringLiteral("[GlassesAudio]"));
}

} // namespace

class GlassesNamesTest : public QObject
{
    Q_OBJECT
private slots:
    // Names match case-insensitively on any of the patterns, also amid emoji, line breaks or 990
    // leading characters; "Meta" or "Ray-Ban" alone does not match, nor does an empty or absent
    // name.
    void matching_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("Ray-Ban Meta") << std::optional<QString>("Ray-Ban Meta 0A1B") << true;
        QTest::newRow("capitals") << std::optional<QString>("RAY-BAN META") << true;
        QTest::newRow("no hyphen") << std::optional<QString>("ray ban meta 2") << true;
        QTest::newRow("meta glasses") << std::optional<QString>("My Meta Glasses") << true;
        QTest::newRow("Stories") << std::optional<QString>("Ray-Ban Stories") << true;
        QTest::newRow("Stories, no hyphen") << std::optional<QString>("ray ban stories") << true;
        QTest::newRow("Meta, no pattern") << std::optional<QString>("Meta Quest Speaker") << false;
        QTest::newRow("Ray-Ban alone") << std::optional<QString>("Ray-Ban Case") << false;
        QTest::newRow("emoji and line break") << std::optional<QString>("🕶️ ray-ban meta\n\"x\"") << true;
        QTest::newRow("1,000 characters")
            << std::optional<QString>(QString(990, QLatin1Char('x')) + QStringLiteral("Meta glasses")) << true;
        QTest::newRow("empty") << std::optional<QString>("") << false;
        QTest::newRow("none") << std::optional<QString>() << false;
    }
    void matching()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, matches);
        QCOMPARE(GlassesAudioRouter::matches(name), matches);
    }
};

// The router on a sound server of the test's own: the glasses are a null
// sink named like them, their microphone that sink's monitor.
class GlassesAudioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSoundServer> m_server;
    SteppedWaits m_clock;

private slots:
    void initTestCase()
    {
        // Set before the server starts so every router in the class asks pactl.
        TempHome::overrideEndpoint(Endpoints::soundServerTool, QStringLiteral("pactl"));
        m_server = std::make_unique<PrivateSoundServer>();
        QVERIFY(m_server->isRunning());
        QVERIFY(m_server->addNullSink(QStringLiteral("glasses"), QStringLiteral("Ray-Ban Meta 0A1B")));
        QVERIFY(m_server->addNullSink(QStringLiteral("speaker"), QStringLiteral("Desk Speaker")));
        // A Meta device whose name matches no pattern, used to show it never pairs.
        QVERIFY(m_server->addNullSink(QStringLiteral("quest"), QStringLiteral("Meta Quest Speaker")));
        QVERIFY(m_server->addNullSource(QStringLiteral("mic"), QStringLiteral("Desk_Microphone")));
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        // Restores a non-glasses output and input so every test starts unpaired.
        QVERIFY(m_server->setDefaultSink(QStringLiteral("speaker")));
        QVERIFY(m_server->setDefaultSource(QStringLiteral("mic")));
    }

    void pairsWhileTheGlassesAreTheOutput()
    {
        GlassesAudioRouter router(m_clock.waits());
        QCOMPARE(GlassesAudioRouter::glassesPatterns(),
                 (QStringList{"ray-ban meta", "ray ban meta", "meta glasses", "ray-ban stories", "ray ban stories"}));
        PairingPosts posts;
        StdoutCapture output;
        QVERIFY(m_server->setDefaultSink(QStringLiteral("glasses")));
        // A probe with false looks at the output only.
        QCoro::waitFor(router.probeNow(false));
        QVERIFY(router.isGlassesPaired());
        QCOMPARE(router.pairedDeviceName(), std::optional<QString>("Ray-Ban Meta 0A1B"));
        QVERIFY(router.isOutputActive());
        QVERIFY(!router.isInputActive());
        QVERIFY(router.isLiveGlassesSession());
        QCOMPARE(router.captureSource(), std::optional<QString>("glasses-meta"));
        // The detection time comes from the stepped clock, not the wall clock.
        QCOMPARE(router.lastDetectionAt(), std::optional<QDateTime>(m_clock.dateTime()));

        // The same result again: nothing new.
        QCoro::waitFor(router.probeNow(false));
        // The second, identical probe posted nothing, leaving exactly one post.
        QCOMPARE(posts.posts, (QList<QVariantMap>{{{"paired", true}, {"name", "Ray-Ban Meta 0A1B"}}}));

        // Another output: unpaired, once; a Meta device that is not the glasses stays unpaired.
        m_clock.advance(1s);
        QVERIFY(m_server->setDefaultSink(QStringLiteral("speaker")));
        QCoro::waitFor(router.probeNow(false));
        QVERIFY(m_server->setDefaultSink(QStringLiteral("quest")));
        // The quest sink changes nothing: still unpaired, and still only two posts.
        QCoro::waitFor(router.probeNow(false));
        QVERIFY(!router.isGlassesPaired());
        QCOMPARE(router.pairedDeviceName(), std::nullopt);
        QVERIFY(!router.isLiveGlassesSession());
        QCOMPARE(router.captureSource(), std::nullopt);
        QCOMPARE(router.lastDetectionAt(), std::optional<QDateTime>(m_clock.dateTime()));
        QCOMPARE(posts.posts.size(), 2);
        QCOMPARE(posts.posts.constLast(), (QVariantMap{{"paired", false}}));
        QCOMPARE(glassesLines(output.text()), (QStringList{"[GlassesAudio] ✓ Ray-Ban Meta 0A1B paired · in=false out=true",
                                                          "[GlassesAudio] glasses unpaired"}));
    }

    // Only a probe that asks looks at the input; the periodic ones never do.
    void theInputCountsWhenAskedFor()
    {
        GlassesAudioRouter router(m_clock.waits());
        // The glasses sink's monitor as input; its description, prefixed "Monitor of", still
        // matches.
        QVERIFY(m_server->setDefaultSource(QStringLiteral("glasses.monitor")));
        StdoutCapture output;
        QCoro::waitFor(router.probeNow(true));
        QCOMPARE(router.pairedDeviceName(), std::optional<QString>("Monitor of Ray-Ban Meta 0A1B"));
        QVERIFY(router.isInputActive());
        QVERIFY(!router.isOutputActive());
        QVERIFY(router.isLiveGlassesSession());
        // Without asking for the input the probe sees the speaker output, so the pairing ends.
        QCoro::waitFor(router.probeNow(false));
        QVERIFY(!router.isGlassesPaired());
        QCOMPARE(glassesLines(output.text()),
                 (QStringList{"[GlassesAudio] ✓ Monitor of Ray-Ban Meta 0A1B paired · in=true out=false",
                              "[GlassesAudio] glasses unpaired"}));
    }

    void pollsEveryFiveSecondsUntilStopped()
    {
        GlassesAudioRouter router(m_clock.waits());
        router.start();
        QVERIFY(router.isPolling());
        // The first sleep the polling loop asks for is five seconds.
        QVERIFY(m_clock.waitForSleep(5s));
        QVERIFY(!router.isGlassesPaired());
        QVERIFY(m_server->setDefaultSink(QStringLiteral("glasses")));
        // Elapsing five seconds wakes the loop for its next probe, which runs asynchronously,
        // hence QTRY.
        QVERIFY(m_clock.elapse(5s));
        QTRY_VERIFY(router.isLiveGlassesSession());
        const std::optional<QDateTime> detected = router.lastDetectionAt();

        // Stopping clears the pairing without a word.
        PairingPosts posts;
        StdoutCapture output;
        // Advancing a minute would show up if stop recorded a new detection time.
        m_clock.advance(1min);
        router.stop();
        QVERIFY(!router.isPolling());
        QVERIFY(!router.isGlassesPaired());
        QCOMPARE(router.pairedDeviceName(), std::nullopt);
        QVERIFY(!router.isOutputActive());
        QVERIFY(!router.isLiveGlassesSession());
        QCOMPARE(router.lastDetectionAt(), detected);
        // No sleep of the polling loop is left pending once it has stopped.
        QTRY_VERIFY(m_clock.pending().isEmpty());
        QVERIFY(posts.posts.isEmpty());
        QVERIFY(glassesLines(output.text()).isEmpty());
    }

    // With no sound server to ask, the glasses count as gone.
    void noSoundServerMeansUnpaired()
    {
        GlassesAudioRouter router(m_clock.waits());
        QVERIFY(m_server->setDefaultSink(QStringLiteral("glasses")));
        QCoro::waitFor(router.probeNow(false));
        QVERIFY(router.isGlassesPaired());
        // The variable is saved and restored so later tests reach the private server again.
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        // The probe cannot reach a server at that path and so leaves the glasses unpaired.
        QCoro::waitFor(router.probeNow(true));
        qputenv("PULSE_SERVER", server);
        QVERIFY(!router.isGlassesPaired());
    }
};

DZ_TEST(GlassesNamesTest)
DZ_TEST(GlassesAudioTest)
#include "tst_GlassesAudio.moc"
