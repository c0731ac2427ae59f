/*
 * Tests the parts of the agent figure: MindSphereAnimator's spin and pulse timing, Agent3DAssets'
 * choice of medium from an agent's cast folder, AgentIdleAudio's choice and playback of an idle
 * sound, and the QML views (Agent3DView, Agent3DSceneView, OverlordAvatarView) in real windows.
 * Most tests build a CastRoots first, so the files they put under the bundle root are exactly what
 * the code under test finds, and everything is reset when it goes out of scope. Tests that need Qt
 * Quick 3D skip when drawsThreeD says the window cannot draw it. The playback test runs a private
 * sound server with a null sink as default, so sound can really play.
 */
#include "support/PrivateSoundServer.h"
#include "support/TestMain.h"

#include "CastRoots.h"

#include "Core/DazerorSceneSupport.h"
#include "Core/QmlScene.h"
#include "Core/StandardAgents.h"

#include "Cast/Agent3DAssets.h"
#include "Cast/AgentIdleAudio.h"
#include "Cast/MindSphereAnimator.h"
#include "Cast/OverlordBodyImage.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVector3D>

#include <algorithm>
#include <cmath>

namespace {

// Absolute difference within the tolerance, 1e-3 by default. It is used wherever an animated or
// computed real is checked.
bool nearly(qreal a, qreal b, qreal tolerance = 1e-3)
{
    return std::abs(a - b) <= tolerance;
}

// For example, ("designer", "avatar.png") gives "Cast/designer/avatar.png", the relative layout
// that CastRoots::put writes below a root.
QString agentCastFile(const QString &agent, const QString &file)
{
    return QStringLiteral("Cast/%1/%2").arg(agent, file);
}

// Whether a window of this process draws Qt Quick 3D.
bool drawsThreeD(QQuickWindow &window)
{
    // Both conditions must hold: the shared scene support reports 3-D, and the window's scene
    // graph is not on the software backend.
    return DazerorSceneSupport::shared().threeDAvailable()
           && window.rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}

QString shownContentName(QQuickItem *view)
{
    // Gives an empty name while the view has no content yet, so the QTRY comparisons keep polling
    // instead of dereferencing null.
    auto *content = view->property("content").value<QQuickItem *>();
    return content ? content->objectName() : QString();
}

} // namespace

// The sphere's spin and pulse: periods, the intensity curve and when the
// animations restart.
class MindSphereAnimatorTest : public QObject
{
    Q_OBJECT
private slots:
    void pulseRisesFromLowToHighAtHalfPeriod_data()
    {
        // In both rows the quarter value is the midpoint of start and half: (0.22 + 0.65) / 2 =
        // 0.435 and (0.5 + 1.2) / 2 = 0.85, so the curve rises evenly to its peak at half period.
        QTest::addColumn<bool>("thinking");
        QTest::addColumn<qreal>("period");
        QTest::addColumn<qreal>("atStart");
        QTest::addColumn<qreal>("atQuarter");
        QTest::addColumn<qreal>("atHalf");
        QTest::newRow("calm") << false << 3.4 << 0.22 << 0.435 << 0.65;
        QTest::newRow("thinking") << true << 1.6 << 0.5 << 0.85 << 1.2;
    }
    void pulseRisesFromLowToHighAtHalfPeriod()
    {
        QFETCH(bool, thinking);
        QFETCH(qreal, period);
        // The period is checked first because every time sampled below is derived from it.
        QCOMPARE(MindSphereAnimator::pulsePeriodFor(thinking), period);
        QFETCH(qreal, atStart);
        QFETCH(qreal, atQuarter);
        QFETCH(qreal, atHalf);
        QVERIFY(nearly(MindSphereAnimator::pulseIntensity(0, thinking), atStart));
        QVERIFY(nearly(MindSphereAnimator::pulseIntensity(period / 4, thinking), atQuarter));
        QVERIFY(nearly(MindSphereAnimator::pulseIntensity(period / 2, thinking), atHalf));
        // At one full period the intensity is back at its start value, so the curve repeats.
        QVERIFY(nearly(MindSphereAnimator::pulseIntensity(period, thinking), atStart));
    }

    void spinsOnceEveryElevenSecondsOrFourWhileThinking()
    {
        MindSphereAnimator animator;
        // The calm spin takes 11 s; apply(true) switches it to 4 s and the pulse period to 1.6 s,
        // matching the thinking row above.
        animator.apply(false);
        QCOMPARE(animator.spinPeriod(), 11.0);
        animator.apply(true);
        QCOMPARE(animator.spinPeriod(), 4.0);
        QCOMPARE(animator.pulsePeriod(), 1.6);
    }

    void innerGlowIsAlwaysHalfTheOuter()
    {
        MindSphereAnimator animator;
        animator.apply(true);
        // Five samples about 90 ms apart while the pulse runs; each time the glow must be exactly
        // half the intensity, within 1e-9.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(90);
            QVERIFY(nearly(animator.glowIntensity(), animator.intensity() / 2, 1e-9));
        }
        // The intensity stays within the thinking range, from 0.5 to 1.2.
        QVERIFY(animator.intensity() >= 0.5 - 1e-9 && animator.intensity() <= 1.2 + 1e-9);
    }

    // The same flag again leaves the running animations alone; a change
    // turns on from the current angle and starts the pulse over.
    void onlyAChangeRestartsTheAnimations()
    {
        MindSphereAnimator animator;
        animator.apply(false);
        // Waits until both animations have visibly run, pulse time past 0.4 and angle past 5, so a
        // reset would show.
        QTRY_VERIFY_WITH_TIMEOUT(animator.pulseTime() > 0.4 && animator.spinAngle() > 5, 10000);
        const qreal pulseBefore = animator.pulseTime();
        const qreal angleBefore = animator.spinAngle();
        QSignalSpy flagChanges(&animator, &MindSphereAnimator::isThinkingChanged);
        // The same flag again emits no change, and pulse time and angle only move forward.
        animator.apply(false);
        QCOMPARE(flagChanges.count(), 0);
        QVERIFY(animator.pulseTime() >= pulseBefore);
        QVERIFY(animator.spinAngle() >= angleBefore);

        const qreal angleAtSwitch = animator.spinAngle();
        // A real change emits once, restarts the pulse at time 0 with the thinking start intensity
        // 0.5, and keeps the angle where it was, with a 1e-6 allowance.
        animator.apply(true);
        QCOMPARE(flagChanges.count(), 1);
        QCOMPARE(animator.pulseTime(), 0.0);
        QVERIFY(nearly(animator.intensity(), 0.5));
        QVERIFY2(animator.spinAngle() >= angleAtSwitch - 1e-6,
                 qPrintable(QStringLiteral("%1 < %2").arg(animator.spinAngle()).arg(angleAtSwitch)));
        // After the switch the spin keeps turning from that angle.
        QTRY_VERIFY_WITH_TIMEOUT(animator.spinAngle() > angleAtSwitch + 1, 10000);
    }
};

// Which medium an agent's cast folder gives the view, richest first.
class Agent3DAssetsTest : public QObject
{
    Q_OBJECT
private slots:
    void choosesTheRichestMediumPresent_data()
    {
        // Files are put in designer's folder. model, clip and image are the expected URL file
        // names, empty when unset, and content is the expected enum as an int.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("threeD");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("image");
        QTest::addColumn<int>("content");
        // From these rows the order is model, clip, cut-out image, plain image, then the drawn
        // avatar. Exactly one URL is set per row, the one for the chosen medium.
        QTest::newRow("model and clip") << QStringList{"avatar-3d.glb", "talking-head.mp4"} << true << "avatar-3d.glb"
                                        << "" << "" << int(Agent3DAssets::Scene);
        QTest::newRow("clip and cut-out") << QStringList{"talking-head.mp4", "avatar-cut.png"} << true << ""
                                          << "talking-head.mp4" << "" << int(Agent3DAssets::Clip);
        QTest::newRow("cut-out and plain") << QStringList{"avatar-cut.png", "avatar.png"} << true << "" << ""
                                           << "avatar-cut.png" << int(Agent3DAssets::Image);
        QTest::newRow("plain only") << QStringList{"avatar.png"} << true << "" << "" << "avatar.png"
                                    << int(Agent3DAssets::Image);
        QTest::newRow("nothing") << QStringList{} << true << "" << "" << "" << int(Agent3DAssets::DrawnAvatar);
        // Without 3-D the model is passed over and its URL stays empty, so the clip wins.
        QTest::newRow("model without 3-D") << QStringList{"avatar-3d.glb", "talking-head.mp4"} << false << ""
                                           << "talking-head.mp4" << "" << int(Agent3DAssets::Clip);
        // A model alone without 3-D gives the drawn avatar, not an empty scene.
        QTest::newRow("model only, without 3-D") << QStringList{"avatar-3d.glb"} << false << "" << "" << ""
                                                 << int(Agent3DAssets::DrawnAvatar);
    }
    void choosesTheRichestMediumPresent()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, threeD);
        CastRoots roots;
        // put() writes a single "x" byte by default, so only the names matter here: the choice is
        // made from which files exist.
        for (const QString &file : files)
            roots.put(CastRoots::bundle, agentCastFile("designer", file));
        Agent3DAssets assets;
        assets.setThreeDAvailable(threeD);
        assets.setAgentID("designer");
        // Maps an empty URL to an empty string so QTEST can compare it against "".
        const auto name = [](const QUrl &url) { return url.isEmpty() ? QString() : url.fileName(); };
        QTEST(name(assets.modelURL()), "model");
        QTEST(name(assets.clipURL()), "clip");
        QTEST(name(assets.imageURL()), "image");
        QTEST(int(assets.content()), "content");
    }

    // The overlord id gets its own figure whatever its folder holds and whatever the 3-D flag is.
    // "Overlord" with a capital falls to the drawn avatar, so the id match is case-sensitive.
    void theOverlordAlwaysGetsItsOwnFigure()
    {
        CastRoots roots;
        roots.put(CastRoots::bundle, agentCastFile("overlord", "talking-head.mp4"));
        Agent3DAssets assets;
        assets.setAgentID("overlord");
        QCOMPARE(assets.content(), Agent3DAssets::Overlord);
        assets.setThreeDAvailable(false);
        QCOMPARE(assets.content(), Agent3DAssets::Overlord);
        assets.setAgentID("Overlord");
        QCOMPARE(assets.content(), Agent3DAssets::DrawnAvatar);
    }

    // An accent is valid only for a standard agent; an unknown id and an empty id both give an
    // invalid colour.
    void accentOnlyForTheStandardCast()
    {
        CastRoots roots;
        Agent3DAssets assets;
        assets.setAgentID("designer");
        QVERIFY(assets.accentColor().isValid());
        assets.setAgentID("sage bot");
        QVERIFY(!assets.accentColor().isValid());
        assets.setAgentID("");
        QVERIFY(!assets.accentColor().isValid());
    }

    // The studio ships the overlord's model, so its figure is reachable.
    void theBundleShipsTheOverlordModel()
    {
        // No CastRoots here, so resolve() searches the real bundle the studio ships.
        QVERIFY(!Agent3DAssets::resolve("overlord").model.isEmpty());
    }
};

// The idle sound: which file wins, looping quietly while the agent rests.
class AgentIdleAudioTest : public QObject
{
    Q_OBJECT
private slots:
    void playsTheFirstSoundThatOpens_data()
    {
        // Good names get the voice-hello.mp3 fixture. Bad names get text that is no sound, or,
        // when they end in "/", a folder with the sound's name.
        QTest::addColumn<QStringList>("good");
        QTest::addColumn<QStringList>("bad");
        QTest::addColumn<QString>("plays");
        QTest::newRow("idle only") << QStringList{"idle"} << QStringList{} << "idle.mp3";
        QTest::newRow("idle-type before idle") << QStringList{"idle-type", "idle"} << QStringList{} << "idle-type.mp3";
        // The corrupt idle-hum does not open, so the sketch that does is played instead.
        QTest::newRow("corrupt hum, good sketch") << QStringList{"idle-sketch"} << QStringList{"idle-hum"}
                                                  << "idle-sketch.mp3";
        // A folder named idle-type.mp3 cannot be played, so ambient plays.
        QTest::newRow("a folder, then ambient") << QStringList{"idle-ambient"} << QStringList{"idle-type/"}
                                                << "idle-ambient.mp3";
        QTest::newRow("none") << QStringList{} << QStringList{} << "";
        QTest::newRow("only bad ones") << QStringList{} << QStringList{"idle-hum", "idle"} << "";
    }
    void playsTheFirstSoundThatOpens()
    {
        QFETCH(QStringList, good);
        QFETCH(QStringList, bad);
        CastRoots roots;
        for (const QString &name : good)
            roots.putFixture(CastRoots::bundle, agentCastFile("designer", name + ".mp3"), "voice-hello.mp3");
        for (const QString &name : bad) {
            if (name.endsWith('/'))
                roots.putFolder(CastRoots::bundle, agentCastFile("designer", name.chopped(1) + ".mp3"));
            else
                roots.put(CastRoots::bundle, agentCastFile("designer", name + ".mp3"), "this is no sound at all");
        }
        AgentIdleAudio audio;
        // Counts sourceChanged so the silent rows can prove no source was ever announced.
        QSignalSpy sources(&audio, &AgentIdleAudio::sourceChanged);
        audio.setAgentID("designer");
        QFETCH(QString, plays);
        // With nothing playable, the player ends up null and the source stays empty. The extra 300
        // ms gives any late attempt time to show.
        if (plays.isEmpty()) {
            // Every candidate is tried once and the agent stays silent.
            QTRY_VERIFY_WITH_TIMEOUT(audio.player() == nullptr, 10000);
            QTest::qWait(300);
            QVERIFY(audio.source().isEmpty());
            QCOMPARE(sources.count(), 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(audio.source().fileName(), plays, 10000);
        // The chosen sound loops without end at the fixed volume of 0.18.
        QCOMPARE(audio.player()->loops(), int(QMediaPlayer::Infinite));
        QCOMPARE(AgentIdleAudio::volume, 0.18f);
        // On a machine without a sound device there may be no audio output, so its volume is
        // checked only when one exists.
        if (audio.player()->audioOutput())
            QVERIFY(nearly(audio.player()->audioOutput()->volume(), 0.18));
        QTRY_VERIFY_WITH_TIMEOUT(audio.isPlaying(), 10000);
    }

};

// The idle sound's playback, with a silent sound device of the test's own.
class AgentIdleAudioPlaybackTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<PrivateSoundServer> m_sound;

private slots:
    void initTestCase()
    {
        // A private sound server with a null sink named "speakers" made the default, so playback
        // has a device that outputs nothing.
        m_sound = std::make_unique<PrivateSoundServer>();
        QVERIFY(m_sound->isRunning());
        QVERIFY(m_sound->addNullSink("speakers", "Speakers"));
        QVERIFY(m_sound->setDefaultSink("speakers"));
    }
    // Resetting the pointer stops the private server after the last test.
    void cleanupTestCase() { m_sound.reset(); }

    // Speaking or working pauses it where it is; the next agent starts its own
    // sound from the beginning.
    void pausesWhileBusyAndReloadsForAnotherAgent()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, agentCastFile("designer", "idle.mp3"), "voice-hello.mp3");
        roots.putFixture(CastRoots::bundle, agentCastFile("builder", "idle-hum.mp3"), "voice-hello.mp3");
        AgentIdleAudio audio;
        audio.setAgentID("designer");
        QTRY_VERIFY_WITH_TIMEOUT(audio.isPlaying(), 10000);
        QVERIFY(audio.player()->audioOutput());
        QVERIFY(nearly(audio.player()->audioOutput()->volume(), 0.18));
        // The sound (under half a second) starts over at its end, again and again.
        QSignalSpy statuses(audio.player(), &QMediaPlayer::mediaStatusChanged);
        // Counts the EndOfMedia statuses seen so far. Two ends while still playing shows the short
        // sound looping.
        const auto ends = [&] {
            return std::count_if(statuses.cbegin(), statuses.cend(), [](const QList<QVariant> &arguments) {
                return arguments.at(0).value<QMediaPlayer::MediaStatus>() == QMediaPlayer::EndOfMedia;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(ends() >= 2, 20000);
        QTRY_VERIFY(audio.isPlaying());
        // Going inactive pauses rather than stops. Going active again resumes near the paused
        // position, with 50 ms of slack.
        audio.setActive(false);
        QVERIFY(!audio.isPlaying());
        QCOMPARE(audio.player()->playbackState(), QMediaPlayer::PausedState);
        const qint64 pausedAt = audio.player()->position();
        audio.setActive(true);
        QVERIFY(audio.isPlaying());
        QVERIFY(audio.player()->position() >= pausedAt - 50);

        // A new agent loads its own file from builder's folder and starts from the beginning; a
        // position under 500 ms rules out a carried-over position.
        audio.setAgentID("builder");
        QTRY_COMPARE_WITH_TIMEOUT(audio.source().fileName(), QStringLiteral("idle-hum.mp3"), 10000);
        QVERIFY(audio.source().path().contains("/builder/"));
        QVERIFY(audio.player()->position() < 500);
        QTRY_VERIFY_WITH_TIMEOUT(audio.isPlaying(), 10000);

        // An inactive agent's sound is made ready but does not start.
        audio.setActive(false);
        // While inactive, the designer's sound is loaded as the source but still not playing 300
        // ms later.
        audio.setAgentID("designer");
        QTRY_COMPARE_WITH_TIMEOUT(audio.source().fileName(), QStringLiteral("idle.mp3"), 10000);
        QTest::qWait(300);
        QVERIFY(!audio.isPlaying());
    }
};

// The view as the corner figure shows it, in a real window.
class Agent3DViewTest : public QObject
{
    Q_OBJECT
private slots:
    // OverlordBodyImage::forget() is called before and after each test, so a body image found
    // under one test's roots does not carry into the next.
    void init() { OverlordBodyImage::forget(); }
    void cleanup() { OverlordBodyImage::forget(); }

    void showsTheChosenMedium_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("use3D");
        // shown is the object name of the view's content item expected for that row.
        QTest::addColumn<QString>("shown");
        QTest::newRow("model") << QStringList{"avatar-3d.glb", "talking-head.mp4"} << true << "agentModelScene";
        QTest::newRow("model without 3-D") << QStringList{"avatar-3d.glb", "talking-head.mp4"} << false
                                           << "agentTalkingHead";
        QTest::newRow("clip") << QStringList{"talking-head.mp4", "avatar-cut.png"} << true << "agentTalkingHead";
        QTest::newRow("cut-out") << QStringList{"avatar-cut.png", "avatar.png"} << true << "agentStill";
        QTest::newRow("plain") << QStringList{"avatar.png"} << true << "agentStill";
        QTest::newRow("nothing") << QStringList{} << true << "agentDrawnFace";
    }
    void showsTheChosenMedium()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, use3D);
        CastRoots roots;
        // Maps each cast file name to the fixture that fills it; the model is the one-metre cube.
        const QHash<QString, QString> fixtures{{"avatar-3d.glb", "cube-1m.glb"},
                                               {"talking-head.mp4", "talking-head.mp4"},
                                               {"avatar-cut.png", "avatar-cut.png"},
                                               {"avatar.png", "avatar.png"}};
        for (const QString &file : files)
            roots.putFixture(CastRoots::bundle, agentCastFile("designer", file), fixtures.value(file));
        // use3D is spliced into the QML source as a literal true or false.
        QmlScene scene(QByteArray("Agent3DView { objectName: 'view'; agentID: 'designer'; size: 200; use3D: ")
                           + (use3D ? "true" : "false") + " }",
                       {240, 240});
        QVERIFY_SCENE(scene);
        QFETCH(QString, shown);
        // The model row is skipped where 3-D cannot draw; the row without 3-D then covers the
        // talking head instead.
        if (shown == "agentModelScene" && !drawsThreeD(scene.window()))
            QSKIP("this process cannot draw Qt Quick 3D; the row without 3-D covers it");
        auto *view = scene.find("view");
        QTRY_COMPARE_WITH_TIMEOUT(shownContentName(view), shown, 5000);
        auto *content = view->property("content").value<QQuickItem *>();
        // The drawn face is 120 with the designer's standard accent, while every other medium
        // fills the 200-point square.
        if (shown == "agentDrawnFace") {
            QCOMPARE(content->property("size").toReal(), 120.0);
            QCOMPARE(content->property("accentColor").value<QColor>(), *StandardAgents::accentColor("designer"));
        } else {
            QCOMPARE(content->width(), 200.0);
            QCOMPARE(content->height(), 200.0);
        }
        if (shown == "agentTalkingHead") {
            auto *clip = content->property("clip").value<QObject *>();
            QTRY_VERIFY_WITH_TIMEOUT(clip->property("playing").toBool(), 10000);
            QVERIFY(clip->property("muted").toBool());
            QVERIFY(clip->property("looping").toBool());
            // Only the "clip" row saves a screenshot, after 300 ms of playing.
            if (QTest::currentDataTag() == QLatin1String("clip")) {
                QTest::qWait(300);
                QVERIFY(scene.window().grabWindow().save(screenshotPath("Agent2DTalkingHead.png")));
            }
        }
        if (shown == "agentStill")
            QCOMPARE(content->property("fillMode").toInt(), 1 /* Image.PreserveAspectFit */);
    }

    // The overlord's own figure, whatever its folder holds; thinking while
    // it speaks or works. Changing the agent resolves again.
    void theOverlordThinksWhileBusyAndAgentChangesResolveAgain()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, agentCastFile("overlord", "talking-head.mp4"), "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, agentCastFile("designer", "avatar.png"), "avatar.png");
        // The overlord's folder holds only a clip, yet its own figure is expected.
        QmlScene scene("Agent3DView { objectName: 'view'; agentID: 'overlord'; size: 200 }", {240, 400});
        QVERIFY_SCENE(scene);
        auto *view = scene.find("view");
        QTRY_COMPARE_WITH_TIMEOUT(shownContentName(view), QStringLiteral("agentOverlordFigure"), 5000);
        auto *figure = view->property("content").value<QQuickItem *>();
        QCOMPARE(figure->property("isThinking").toBool(), false);
        // The tall figure is drawn whole within the 200-point square.
        const QRectF drawn = figure->mapRectToItem(view, QRectF(0, 0, figure->width(), figure->height()));
        QCOMPARE(drawn.height(), 200.0);
        // Centred to the whole point.
        QVERIFY((drawn.center() - QPointF(100, 100)).manhattanLength() <= 1);
        // Working or speaking each sets the figure thinking, and the idle sound is inactive while
        // speaking.
        view->setProperty("isWorking", true);
        QCOMPARE(figure->property("isThinking").toBool(), true);
        view->setProperty("isWorking", false);
        view->setProperty("isSpeaking", true);
        QCOMPARE(figure->property("isThinking").toBool(), true);
        QCOMPARE(view->property("idleAudio").value<AgentIdleAudio *>()->isActive(), false);

        // Each change of agentID resolves the medium again: the designer's still, then the drawn
        // face without an accent for an unknown id.
        view->setProperty("agentID", "designer");
        QTRY_COMPARE_WITH_TIMEOUT(shownContentName(view), QStringLiteral("agentStill"), 5000);
        view->setProperty("agentID", "nobody");
        QTRY_COMPARE_WITH_TIMEOUT(shownContentName(view), QStringLiteral("agentDrawnFace"), 5000);
        auto *face = view->property("content").value<QQuickItem *>();
        QVERIFY(!face->property("accentColor").value<QColor>().isValid());
    }

    void sizesOfZeroOrLessDrawNothing_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -40.0;
    }
    void sizesOfZeroOrLessDrawNothing()
    {
        QFETCH(qreal, size);
        CastRoots roots;
        // Both views take the same size in one Column, so each row checks them side by side.
        QmlScene scene(QByteArray("Column { Agent3DView { objectName: 'view'; agentID: 'designer'; size: ")
                       + QByteArray::number(size)
                       + " } OverlordAvatarView { objectName: 'figure'; size: " + QByteArray::number(size) + " } }");
        QVERIFY_SCENE(scene);
        // Both collapse to zero size and are hidden.
        for (const char *name : {"view", "figure"}) {
            auto *item = scene.find(name);
            QCOMPARE(item->width(), 0.0);
            QCOMPARE(item->height(), 0.0);
            QVERIFY(!item->isVisible());
        }
    }

    // Framed by the loaded bounds: 1.8 times the model's height, centred on
    // the origin; the lights and motions readable.
    void theCameraStandsBackByTheModelsHeight_data()
    {
        // cameraZ is 1.8 times the model's height: 1 m gives 1.8 and 2 m gives 3.6. centre is the
        // middle of the model's loaded bounds.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qreal>("cameraZ");
        QTest::addColumn<QVector3D>("centre");
        QTest::newRow("one-metre cube") << "cube-1m.glb" << 1.8 << QVector3D(0.5f, 0.5f, 0.5f);
        QTest::newRow("two-metre box") << "box-2m.glb" << 3.6 << QVector3D(1.25f, 0.5f, 0.25f);
        QTest::newRow("flat quad") << "quad-flat.glb" << 0.0018 << QVector3D(0, 0, 0);
    }
    void theCameraStandsBackByTheModelsHeight()
    {
        QFETCH(QString, fixture);
        QmlScene scene(QByteArray("Agent3DSceneView { objectName: 'scene'; width: 200; height: 200; modelURL: '")
                           + QUrl::fromLocalFile(castFixture(fixture)).toEncoded() + "' }",
                       {200, 200});
        QVERIFY_SCENE(scene);
        if (!drawsThreeD(scene.window()))
            QSKIP("this process cannot draw Qt Quick 3D");
        auto *view = scene.find<QObject>("scene");
        QTRY_VERIFY_WITH_TIMEOUT(view->property("loaded").toBool(), 10000);
        auto *camera = scene.find<QObject>("agentSceneCamera");
        QFETCH(qreal, cameraZ);
        // The camera moves once the bounds are known, so its z is polled and printed on failure.
        QTRY_VERIFY2_WITH_TIMEOUT(nearly(camera->property("z").toReal(), cameraZ, 1e-4),
                                  qPrintable(QString::number(camera->property("z").toReal())), 5000);
        QFETCH(QVector3D, centre);
        const auto position = scene.find<QObject>("agentSceneModel")->property("position").value<QVector3D>();
        // The model sits at minus its centre. One is added to both sides because qFuzzyCompare
        // does not work for values at or near zero, as with the flat quad's centre.
        QVERIFY2(qFuzzyCompare(position + QVector3D(1, 1, 1), -centre + QVector3D(1, 1, 1)),
                 qPrintable(QStringLiteral("%1 %2 %3").arg(position.x()).arg(position.y()).arg(position.z())));
        // The field of view, clip planes, light levels, ambient and motion durations are fixed
        // values. The middle sway lasts 6.2 s, twice the outer two.
        QCOMPARE(camera->property("fieldOfView").toReal(), 28.0);
        QVERIFY(nearly(camera->property("clipNear").toReal(), 0.01));
        QCOMPARE(camera->property("clipFar").toReal(), 1000.0);
        QVERIFY(nearly(scene.find<QObject>("agentSceneKeyLight")->property("brightness").toReal(), 0.95));
        QVERIFY(nearly(scene.find<QObject>("agentSceneFillLight")->property("brightness").toReal(), 0.38));
        QVERIFY(nearly(view->property("ambientBrightness").toReal(), 0.22));
        QCOMPARE(view->property("swayDurations").toList(), (QVariantList{3.1, 6.2, 3.1}));
        QVERIFY(nearly(view->property("breathDuration").toReal(), 2.3));
        QVERIFY(nearly(view->property("bobDuration").toReal(), 2.7));
        if (fixture == "cube-1m.glb") {
            QTest::qWait(300);
            QVERIFY(scene.window().grabWindow().save(screenshotPath("Agent3DCube.png")));
        }
    }

    // A model that does not load leaves the scene empty and clear, with no
    // fall-through to the clip.
    void anUnreadableModelGivesAnEmptyScene_data()
    {
        // Three unreadable forms: empty, truncated, and a PNG under the model's name.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("truncated") << castFixtureBytes("corrupt.glb");
        QTest::newRow("a picture named .glb") << castFixtureBytes("avatar.png");
    }
    void anUnreadableModelGivesAnEmptyScene()
    {
        QFETCH(QByteArray, bytes);
        CastRoots roots;
        roots.put(CastRoots::bundle, agentCastFile("designer", "avatar-3d.glb"), bytes);
        // A clip is present too, so this row shows the view still picks the model scene and does
        // not fall through to the clip.
        roots.putFixture(CastRoots::bundle, agentCastFile("designer", "talking-head.mp4"), "talking-head.mp4");
        QmlScene scene("Agent3DView { objectName: 'view'; agentID: 'designer'; size: 120 }", {120, 120});
        QVERIFY_SCENE(scene);
        if (!drawsThreeD(scene.window()))
            QSKIP("this process cannot draw Qt Quick 3D");
        auto *view = scene.find("view");
        QTRY_COMPARE_WITH_TIMEOUT(shownContentName(view), QStringLiteral("agentModelScene"), 5000);
        auto *content = view->property("content").value<QQuickItem *>();
        // Waits until the loader's status leaves 0, then requires that nothing was loaded.
        QTRY_VERIFY_WITH_TIMEOUT(content->property("loader").value<QObject *>()->property("status").toInt() != 0, 10000);
        QVERIFY(!content->property("loaded").toBool());
        QTest::qWait(200);
        const QImage frame = scene.window().grabWindow();
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        // The centre pixel must be exactly mid-grey: neither the model nor the clip is drawn
        // there.
        QVERIFY2(middle == QColor(128, 128, 128), qPrintable(middle.name()));
    }

    // 200 by about 355.6; the sphere 84 square, 12 below the centre at rest;
    // a black fill without a body image.
    void theOverlordFigureMeasures()
    {
        CastRoots roots;
        QmlScene scene("OverlordAvatarView { objectName: 'figure'; isThinking: true }", {220, 380});
        QVERIFY_SCENE(scene);
        auto *figure = scene.find("figure");
        // The height is 200 × 16 / 9 ≈ 355.556; the figure clips its content.
        QCOMPARE(figure->width(), 200.0);
        QVERIFY(nearly(figure->height(), 355.556));
        QVERIFY(figure->clip());
        auto *sphere = scene.find("overlordSphereLoader");
        QCOMPARE(sphere->width(), 84.0);
        QCOMPARE(sphere->height(), 84.0);
        // The sphere's drop is its resting 12 points plus the current bob.
        QVERIFY(nearly(figure->property("sphereDrop").toReal() - figure->property("bob").toReal(), 12.0));
        // The sphere's centre is its y plus 42, half of 84. It sits 12 + bob below the figure's
        // middle, within half a point.
        QVERIFY(nearly(sphere->y() + 42 - figure->height() / 2, 12 + figure->property("bob").toReal(), 0.5));
        // While thinking, the bob goes below −0.5 within 5 s but never below −2.4.
        QTRY_VERIFY_WITH_TIMEOUT(figure->property("bob").toReal() < -0.5, 5000);
        QVERIFY(figure->property("bob").toReal() >= -2.4 - 1e-6);
        // Thinking gives a shadow of 0.55 opacity and radius 26, and calm gives 0.30 and 16.
        QCOMPARE(figure->property("shadowOpacity").toReal(), 0.55);
        QCOMPARE(figure->property("shadowRadius").toReal(), 26.0);
        figure->setProperty("isThinking", false);
        QCOMPARE(figure->property("shadowOpacity").toReal(), 0.30);
        QCOMPARE(figure->property("shadowRadius").toReal(), 16.0);
        figure->setProperty("isThinking", true);
        // No body image is under these roots, so the black fill shows and the body does not.
        QVERIFY(scene.find("overlordBlackFill")->isVisible());
        QVERIFY(!scene.find("overlordBody")->isVisible());
        if (drawsThreeD(scene.window())) {
            QTRY_VERIFY_WITH_TIMEOUT(scene.find<QObject>("overlordMindSphere") != nullptr, 5000);
            auto *animator = scene.find<QObject>("overlordMindSphere")->property("animator").value<QObject *>();
            QVERIFY(animator->property("isThinking").toBool());
            auto *lines = scene.find<QObject>("mindSphereLines");
            QCOMPARE(lines->property("radius").toReal(), 1.0);
            // The sphere's lines have radius 1 and 22 segments.
            QCOMPARE(lines->property("segments").toInt(), 22);
            QTest::qWait(400);
            // The sphere glows over the black fill.
            const QImage frame = scene.window().grabWindow();
            // Samples the row through the sphere's resting centre, 12 below the figure's middle,
            // across its 84-point width (±42). A pixel counts as glowing when its blue is above 80
            // and above its red.
            const QPoint centre = figure->mapToScene(QPointF(100, figure->height() / 2 + 12)).toPoint();
            bool glows = false;
            for (int dx = -42; dx <= 42 && !glows; ++dx) {
                const QColor c = frame.pixelColor(centre.x() + dx, centre.y());
                glows = c.blue() > 80 && c.blue() > c.red();
            }
            QVERIFY(glows);
            QVERIFY(scene.window().grabWindow().save(screenshotPath("OverlordThinking.png")));
        } else {
            // Where 3-D cannot draw, no sphere is created at all.
            QCOMPARE(scene.find<QObject>("overlordMindSphere"), nullptr);
        }
    }

    // Without 3-D the figure is its body alone.
    void withoutThreeDTheFigureHasNoSphere()
    {
        CastRoots roots;
        QmlScene scene("OverlordAvatarView { objectName: 'figure'; use3D: false }", {220, 380});
        QVERIFY_SCENE(scene);
        // With use3D false, the sphere's loader stays inactive.
        QVERIFY(!scene.find("overlordSphereLoader")->property("active").toBool());
        QCOMPARE(scene.find<QObject>("overlordMindSphere"), nullptr);
        QVERIFY(scene.find("overlordBlackFill")->isVisible());
    }

    // A body image that does not decode gives way to the next place.
    void aCorruptBodyImageLetsTheNextOneLoad()
    {
        CastRoots roots;
        // The bundle's copy is text, not a picture, so url() passes over it to the
        // beside-executable copy made from a real PNG.
        roots.put(CastRoots::bundle, agentCastFile("overlord", "avatar-body.png"), "not a picture");
        const QString good = roots.putFixture(CastRoots::besideExecutable, agentCastFile("overlord", "avatar-body.png"),
                                              "avatar.png");
        QCOMPARE(OverlordBodyImage::url(), QUrl::fromLocalFile(good));
        QmlScene scene("OverlordAvatarView { objectName: 'figure'; use3D: false }", {220, 380});
        QVERIFY_SCENE(scene);
        QVERIFY(scene.find("overlordBody")->isVisible());
        QVERIFY(!scene.find("overlordBlackFill")->isVisible());
        // The body image loads (status 1 is Image.Ready) and replaces the black fill.
        QCOMPARE(scene.find("overlordBody")->property("status").toInt(), 1 /* Image.Ready */);
    }
};

DZ_TEST(MindSphereAnimatorTest)
DZ_TEST(Agent3DAssetsTest)
DZ_TEST(AgentIdleAudioTest)
DZ_TEST(AgentIdleAudioPlaybackTest)
DZ_TEST(Agent3DViewTest)
#include "tst_Agent3DView.moc"
