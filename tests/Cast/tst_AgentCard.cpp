/*
 * Tests of an agent card's look, its spring rule and its model, in three QObject test classes
 * registered with DZ_TEST. AgentCardLookTest checks AgentCardLook's pure functions: fixed
 * measures, a data-driven table of what each interaction state and selection gives, overlay
 * formulas at chosen phases, overlay offsets and the monogram rules. CastSpringTest checks the
 * response/fraction rule against fixed numbers, then drives a QML SpringAnimation built from it to
 * measure its peak and resting value. AgentCardModelTest drives AgentCardModel through state
 * changes, selection and media lookup. It uses CastRoots to place fixture files and real timers to
 * watch the model's loops and clip.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/AgentCardLook.h"
#include "Cast/AgentCardModel.h"
#include "Cast/CastSpring.h"
#include "Core/StandardAgents.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>

using State = AgentRailState::InteractionState;
using Playback = AgentCardLook::Playback;
using Overlay = AgentCardLook::Overlay;
// Registering Overlay with the meta-type system lets it be a QTest data column and be read back
// with QFETCH in stateTable.
Q_DECLARE_METATYPE(AgentCardLook::Overlay)

namespace {

// Compares by absolute difference, not relative. For example, close(148.05, 148.048, 0.01) holds
// because the gap is 0.002.
bool close(double a, double b, double tolerance = 0.01)
{
    return std::abs(a - b) <= tolerance;
}

// Fails the current test with both numbers in the message. Unlike QCOMPARE, it accepts a
// difference up to the tolerance, which values from division and trigonometry need.
#define QCOMPARE_NEAR(actual, expected, tolerance)                                                                    \
    QVERIFY2(close((actual), (expected), (tolerance)),                                                                \
             qPrintable(QStringLiteral("%1 is not %2").arg(double(actual)).arg(double(expected))))

} // namespace

// What each state shows, and the overlays' formulas at rest, for a card 110
// wide with a portrait 110 / 0.743 high.
class AgentCardLookTest : public QObject
{
    Q_OBJECT
private slots:
    void measures()
    {
        QCOMPARE(AgentCardLook::cardWidth, 110.0);
        // 110 / 0.743 is about 148.048, which is within 0.01 of 148.05.
        QCOMPARE_NEAR(AgentCardLook::portraitHeight, 148.05, 0.01);
    }

    // The glow column doubles as the glow flag: stateTable expects glow on only where the column
    // is above 0.
    void stateTable_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<double>("glow"); // 0: none
        QTest::addColumn<bool>("accentBorder");
        QTest::addColumn<double>("borderOpacity");
        QTest::addColumn<double>("borderWidth");
        QTest::addColumn<double>("cardOpacity");
        QTest::addColumn<Overlay>("overlay");
        QTest::addColumn<double>("rate");
        QTest::newRow("idle") << State::idle << false << 0.0 << false << 0.10 << 0.5 << 0.92 << Overlay::none << 0.0;
        QTest::newRow("idle, selected") << State::idle << true << 0.18 << true << 1.0 << 2.0 << 1.0 << Overlay::none
                                        << 0.0;
        // Each non-idle state gets two rows with the same expected values, so selection is shown
        // to change only the idle look.
        for (const bool selected : {false, true}) {
            // The suffix keeps the two rows' names apart, for example "thinking" and "thinking,
            // selected".
            const QByteArray tag = selected ? ", selected" : "";
            QTest::newRow("wakingUp" + tag) << State::wakingUp << selected << 0.30 << true << 1.0 << 3.0 << 1.0
                                            << Overlay::none << 0.0;
            QTest::newRow("listening" + tag) << State::listening << selected << 0.25 << true << 1.0 << 2.0 << 1.0
                                             << Overlay::listening << 0.0;
            QTest::newRow("thinking" + tag) << State::thinking << selected << 0.30 << true << 0.6 << 1.5 << 1.0
                                            << Overlay::thinking << 0.6;
            QTest::newRow("speaking" + tag) << State::speaking << selected << 0.40 << true << 1.0 << 2.5 << 1.0
                                            << Overlay::speaking << 1.0;
        }
    }
    void stateTable()
    {
        QFETCH(State, state);
        QFETCH(bool, selected);
        QFETCH(double, glow);
        QFETCH(bool, accentBorder);
        QFETCH(double, borderOpacity);
        QFETCH(double, borderWidth);
        QFETCH(double, cardOpacity);
        QFETCH(Overlay, overlay);
        QFETCH(double, rate);
        // Every field is compared exactly except playback, so the look must hold these decimals as
        // written, such as 0.92 for idle's card opacity.
        const AgentCardLook::StateLook look = AgentCardLook::forState(state, selected);
        QCOMPARE(look.glow, glow > 0);
        QCOMPARE(look.glowOpacity, glow);
        QCOMPARE(look.borderInAccent, accentBorder);
        QCOMPARE(look.borderOpacity, borderOpacity);
        QCOMPARE(look.borderWidth, borderWidth);
        QCOMPARE(look.cardOpacity, cardOpacity);
        QCOMPARE(look.overlay, overlay);
        // Playback is checked only through its rate: 0 for idle, wakingUp and listening, 0.6 for
        // thinking and 1.0 for speaking.
        QCOMPARE(AgentCardLook::playbackRate(look.playback), rate);
    }

    void overlaysAtRest()
    {
        // Particles are read at angle 0. The first x of 39.6 equals 0.36 × 110.
        const AgentCardLook::Dot first = AgentCardLook::particle(0, 0);
        QCOMPARE_NEAR(first.offset.x(), 39.6, 0.01);
        QCOMPARE_NEAR(first.offset.y(), -26.65, 0.01);
        QCOMPARE(first.diameter, 5.0);
        QCOMPARE_NEAR(first.opacity, 0.725, 0.001);
        const AgentCardLook::Dot second = AgentCardLook::particle(1, 0);
        // -19.8 is half of -39.6, which is cos 120° times the first particle's x. This fits the
        // third-of-a-turn check below.
        QCOMPARE_NEAR(second.offset.x(), -19.8, 0.01);
        QCOMPARE_NEAR(second.offset.y(), 14.38, 0.01);
        QCOMPARE(second.diameter, 6.5);
        QCOMPARE_NEAR(second.opacity, 0.877, 0.001);
        // The particles go round as the angle does.
        QCOMPARE_NEAR(AgentCardLook::particle(0, 2 * std::numbers::pi / 3).offset.x(), second.offset.x(), 1e-9);

        // Between phase 0 and phase 0.5, a typing dot grows from 0.6 to 1.4 and brightens from
        // 0.35 to 0.9. The 1e-9 tolerance pins the exact formula values.
        QCOMPARE_NEAR(AgentCardLook::typingDot(0, 0).scale, 0.6, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::typingDot(0, 0).opacity, 0.35, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::typingDot(0, 0.5).scale, 1.4, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::typingDot(0, 0.5).opacity, 0.9, 1e-9);

        // From t 1.0 to 1.05, the first ripple's scale rises by 0.125 while its opacity falls by
        // 0.5. The third ripple's side is 0.7 × 110 = 77.
        QCOMPARE_NEAR(AgentCardLook::ripple(0, 1.0).scale, 0.85, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::ripple(0, 1.0).opacity, 0.7, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::ripple(0, 1.05).scale, 0.975, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::ripple(0, 1.05).opacity, 0.2, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::ripple(2, 1.0).side, 0.7 * 110, 1e-9);
        QCOMPARE_NEAR(AgentCardLook::ripple(2, 1.0).strokeOpacity, 0.15, 1e-9);

        // Expected heights of bars 0 to 3 at phase 0. All four differ, so the bars are out of step
        // with each other.
        const double bars[] = {11.6, 17.03, 16.22, 10.11};
        for (int i = 0; i < 4; ++i)
            QCOMPARE_NEAR(AgentCardLook::soundBarHeight(i, 0), bars[i], 0.01);

        // liveDot(1) and liveDot(0) give the two extremes: full size and opacity, and the small
        // faint dot with a fixed 2.0 shadow radius.
        QCOMPARE(AgentCardLook::liveDot(1).scale, 1.35);
        QCOMPARE(AgentCardLook::liveDot(1).opacity, 1.0);
        QCOMPARE(AgentCardLook::liveDot(0).scale, 0.72);
        QCOMPARE(AgentCardLook::liveDot(0).opacity, 0.28);
        QCOMPARE_NEAR(AgentCardLook::liveDot(1).shadowOpacity, 0.75, 1e-9);
        QCOMPARE(AgentCardLook::liveDot(0).shadowRadius, 2.0);
    }

    void placesOfTheOverlays()
    {
        // Every offset is a fraction of the card width 110 or the portrait height h, so changing
        // either measure moves the overlays with it. Negative y is upward in Qt's coordinates.
        const double h = AgentCardLook::portraitHeight;
        QCOMPARE(AgentCardLook::listeningBadgeOffset(), QPointF(-0.36 * 110, -0.36 * h));
        QCOMPARE(AgentCardLook::typingDotsOffset(), QPointF(0, -0.32 * h));
        QCOMPARE(AgentCardLook::cogOffset(), QPointF(0.36 * 110, 0.36 * h));
        QCOMPARE(AgentCardLook::ripplesOffset(), QPointF(0, -0.1 * h));
        QCOMPARE(AgentCardLook::liveDotOffset(), QPointF(0.36 * 110, -0.4 * h));
        QCOMPARE(AgentCardLook::soundBarsOffset(), QPointF(0, 0.3 * h));
    }

    void monogram()
    {
        // The monogram is the first character of the name. An empty name gives a null QString.
        QCOMPARE(AgentCardLook::monogram("Designer"), QStringLiteral("D"));
        QCOMPARE(AgentCardLook::monogram(""), QString());
        // An emoji joined into one sequence is kept whole, not cut at its first code unit.
        QCOMPARE(AgentCardLook::monogram(QString::fromUtf8("👩‍🎨 Ada")), QString::fromUtf8("👩‍🎨"));
        // White where it reads on the accent, the dark ink where it would not.
        const QColor window("#ececee");
        QCOMPARE(AgentCardLook::monogramInk(StandardAgents::accentColor("lex").value(), window), QColor(Qt::white));
        QCOMPARE(AgentCardLook::monogramInk(StandardAgents::accentColor("o").value(), window),
                 QColor("#262626"));
    }
};

// The spring rule and a real SpringAnimation driven by it.
class CastSpringTest : public QObject
{
    Q_OBJECT

    // The peak and the resting value of a spring from 0 to 1.
    static std::pair<double, double> run(double response, double fraction)
    {
        // Builds an Item whose value animates through a SpringAnimation that takes its spring and
        // damping from CastSpring in QML, with a handler that keeps the highest value seen. The
        // small epsilon lets the animation finish on exactly 1.
        QmlScene scene(QByteArray("Item { objectName: 'probe'; property real value: 0; property real peak: 0\n"
                                  "onValueChanged: peak = Math.max(peak, value)\n"
                                  "Behavior on value { SpringAnimation { objectName: 'spring'; epsilon: 0.0001\n"
                                  "spring: CastSpring.spring(")
                       + QByteArray::number(response) + ", " + QByteArray::number(fraction)
                       + ")\ndamping: CastSpring.damping(" + QByteArray::number(response) + ", "
                       + QByteArray::number(fraction) + ") } } }");
        // If the scene fails to load, returning NaN for both makes every later comparison fail.
        if (!scene.ready())
            return {qQNaN(), qQNaN()};
        QObject *probe = scene.root();
        // Setting value to 1 starts the Behavior's spring from 0.
        probe->setProperty("value", 1.0);
        // The wait compares for exact equality, which relies on the animation finishing on its
        // target. On a 20 s timeout it only warns, and the caller's check of the resting value
        // then fails.
        if (!QTest::qWaitFor([&] { return probe->property("value").toDouble() == 1.0; }, 20000))
            qWarning("the spring did not settle");
        return {probe->property("peak").toDouble(), probe->property("value").toDouble()};
    }

private slots:
    void rule_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("spring");
        QTest::addColumn<double>("damping");
        // The table's spring values scale as 1/response²: 10.1 × (0.25/0.18)² ≈ 19.5. Damping
        // follows fraction/response: 0.44 × (0.25/0.18) ≈ 0.611, which is within 0.005 of 0.614.
        QTest::newRow("press feel") << 0.25 << 0.55 << 10.1 << 0.44;
        QTest::newRow("wake-up") << 0.18 << 0.55 << 19.50 << 0.614;
        QTest::newRow("0.62 / 0.78") << 0.62 << 0.78 << 1.643 << 0.253;
    }
    void rule()
    {
        QFETCH(double, response);
        QFETCH(double, fraction);
        QFETCH(double, spring);
        QFETCH(double, damping);
        const CastSpring::Values values = CastSpring::fromResponse(response, fraction);
        QCOMPARE_NEAR(values.spring, spring, 0.01);
        QCOMPARE_NEAR(values.damping, damping, 0.005);
        // QmlForm is what the QML in run calls. Exact equality means QML and C++ get identical
        // numbers.
        const CastSpring::QmlForm qml;
        QCOMPARE(qml.spring(response, fraction), values.spring);
        QCOMPARE(qml.damping(response, fraction), values.damping);
        // A zero response gives spring 0 rather than dividing by zero.
        QCOMPARE(CastSpring::fromResponse(0, fraction).spring, 0.0);
    }

    // The wake-up spring overshoots and settles; the softer one hardly
    // overshoots. Qt's SpringAnimation steps every 16 ms, which damps these
    // quick springs more than a continuous spring of the same response and
    // fraction would (12.6 % and 2 %): they overshoot about 6 % and 1 %.
    void springAnimationOvershootsAndSettles()
    {
        // The two springs run one after the other, each allowed up to 20 s.
        const auto [wakePeak, wakeRest] = run(0.18, 0.55);
        const auto [softPeak, softRest] = run(0.62, 0.78);
        // Prints the measured overshoot for the log. For example, a peak of 1.06 prints as 6.0 %.
        qInfo("overshoot: 0.18/0.55 %.1f %%, 0.62/0.78 %.1f %%", (wakePeak - 1) * 100, (softPeak - 1) * 100);
        QCOMPARE(wakeRest, 1.0);
        QCOMPARE(softRest, 1.0);
        QVERIFY2(wakePeak > 1.04 && wakePeak < 1.08, qPrintable(QString::number(wakePeak)));
        QVERIFY2(softPeak > 1.0 && softPeak < 1.02, qPrintable(QString::number(softPeak)));
        QVERIFY(wakePeak > softPeak);
    }
};

// A card's state changes, its loops and its media, without a view.
class AgentCardModelTest : public QObject
{
    Q_OBJECT

    static QList<double> restingValues(const AgentCardModel &model)
    {
        // Reads the six loop values in a fixed order that matches the rest list in the test:
        // pulseScale rests at 1, the rest at 0.
        QList<double> values;
        for (const char *name : {"pulseScale", "particleAngle", "typingDotsPhase", "cogAngle", "speakingBlink",
                                 "speakingWavePhase"})
            values << model.property(name).toDouble();
        return values;
    }

private slots:
    // Each change puts every value back at rest at once, then starts the new
    // state's loops (and only those).
    void everyStateChangeResetsThenStartsItsLoops()
    {
        // No media is placed, so the designer card runs its loops without a clip.
        CastRoots roots;
        AgentCardModel model;
        model.setAgentID("designer");
        model.appear();
        // After appear() in the default idle state, no loop runs.
        QCOMPARE(model.runningLoops(), QStringList());
        const QList<double> rest{1.0, 0, 0, 0, 0, 0};

        // Thinking starts exactly three loops, reported in this order.
        model.setInteractionState("thinking");
        QCOMPARE(model.runningLoops(), QStringList({"particleAngle", "typingDotsPhase", "cogAngle"}));
        // The QTRY waits prove the loops really advance over time, not just that they are listed.
        QTRY_VERIFY(model.property("particleAngle").toDouble() > 0.2);
        QTRY_VERIFY(model.property("cogAngle").toDouble() > 10);

        // The recorder starts after the thinking values have moved, so each reset signal is
        // counted once.
        SignalRecorder changes(&model);
        model.setInteractionState("speaking");
        QCOMPARE(restingValues(model), rest);
        QCOMPARE(model.runningLoops(), QStringList({"pulseScale", "speakingBlink", "speakingWavePhase"}));
        // The thinking values went back to rest on the change itself.
        for (const char *reset : {"particleAngleChanged", "typingDotsPhaseChanged", "cogAngleChanged"})
            QCOMPARE(changes.count(reset), 1);
        // The pulse rises above 1.02 but never past 1.12 while speaking.
        QTRY_VERIFY(model.property("pulseScale").toDouble() > 1.02);
        QTRY_VERIFY(model.property("speakingBlink").toDouble() > 0.5);
        QVERIFY(model.property("pulseScale").toDouble() <= 1.12);

        model.setInteractionState("idle");
        QCOMPARE(restingValues(model), rest);
        QCOMPARE(model.runningLoops(), QStringList());
        QCOMPARE(model.overlay(), QStringLiteral("none"));
        // The 200 ms wait shows that nothing keeps moving the values after idle stops the loops.
        QTest::qWait(200);
        QCOMPARE(restingValues(model), rest);

        model.setInteractionState("listening");
        // Listening runs only the pulse. The two waits show it going up past 1.05 and coming back
        // under 1.02, capped at 1.1.
        QCOMPARE(model.runningLoops(), QStringList({"pulseScale"}));
        QTRY_VERIFY(model.property("pulseScale").toDouble() > 1.05);
        QTRY_VERIFY(model.property("pulseScale").toDouble() < 1.02); // and back
        QVERIFY(model.property("pulseScale").toDouble() <= 1.1);

        model.setInteractionState("wakingUp");
        QCOMPARE(model.runningLoops(), QStringList());
        // WakingUp runs no loop but takes its table look, a glow of 0.30.
        QCOMPARE(model.glowOpacity(), 0.30);
        // An unknown name reads as idle.
        model.setInteractionState("dozing");
        QCOMPARE(model.interactionState(), State::idle);
    }

    void lookFollowsSelection()
    {
        AgentCardModel model;
        // A new model is idle and unselected, matching the table's idle row. One setSelected(true)
        // emits lookChanged exactly once and switches to the selected idle look.
        QSignalSpy looks(&model, &AgentCardModel::lookChanged);
        QVERIFY(!model.glow());
        QCOMPARE(model.cardOpacity(), 0.92);
        model.setSelected(true);
        QCOMPARE(looks.count(), 1);
        QVERIFY(model.glow());
        QCOMPARE(model.glowOpacity(), 0.18);
        QCOMPARE(model.borderWidth(), 2.0);
        QCOMPARE(model.cardOpacity(), 1.0);
    }

    void mediaOfTheCastFolder_data()
    {
        QTest::addColumn<bool>("clip");
        QTest::addColumn<QByteArray>("still");
        QTest::addColumn<bool>("clipFound");
        QTest::addColumn<bool>("stillFound");
        // The rows cover clip and still, still only, bytes that are not an image, and nothing at
        // all. The third row shows that an unreadable still is treated as absent.
        QTest::newRow("clip and still") << true << castFixtureBytes("avatar.png") << true << true;
        QTest::newRow("still only") << false << castFixtureBytes("avatar.png") << false << true;
        QTest::newRow("unreadable still") << false << QByteArray("not a picture") << false << false;
        QTest::newRow("neither") << false << QByteArray() << false << false;
    }
    void mediaOfTheCastFolder()
    {
        QFETCH(bool, clip);
        QFETCH(QByteArray, still);
        QFETCH(bool, clipFound);
        QFETCH(bool, stillFound);
        CastRoots roots;
        // The clip goes in the bundle root and the still beside the executable, so the model looks
        // in both roots.
        if (clip)
            roots.putFixture(CastRoots::bundle, "Cast/lex/talking-head.mp4", "talking-head.mp4");
        if (!still.isEmpty())
            roots.put(CastRoots::besideExecutable, "Cast/lex/avatar.png", still);
        AgentCardModel model;
        model.setAgentID("lex");
        model.appear();
        // clip() is null exactly when no clip was placed, and stillURL is empty exactly when no
        // readable still was placed.
        QCOMPARE(model.clip() != nullptr, clipFound);
        QCOMPARE(!model.stillURL().isEmpty(), stillFound);
        if (clipFound) {
            QVERIFY(model.clip()->isMuted());
            QVERIFY(model.clip()->isLooping());
        }
        // Another agent without media: nothing of the first stays.
        QSignalSpy media(&model, &AgentCardModel::mediaChanged);
        // Switching to an agent without media emits mediaChanged once and clears both the clip and
        // the still.
        model.setAgentID("o");
        QCOMPARE(media.count(), 1);
        QCOMPARE(model.clip(), nullptr);
        QVERIFY(model.stillURL().isEmpty());
        // Playback calls without a clip do nothing.
        model.applyStateToPlayback();
        model.setInteractionState("speaking");
    }

    // With the real one-second clip: idle stands on the first frame, thinking
    // plays slowly, speaking plays and loops, and back to idle it stops at the start.
    void playbackOfTheClip()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        AgentCardModel model;
        model.setAgentID("designer");
        model.appear();
        LoopingClip *clip = model.clip();
        QVERIFY(clip);
        // Idle sets rate 0. The 800 ms wait shows the position stays on the first frame and
        // nothing plays.
        QCOMPARE(clip->rate(), 0.0);
        QTest::qWait(800);
        QCOMPARE(clip->position(), qint64(0));
        QVERIFY(!clip->isPlaying());

        QSignalSpy ends(clip, &LoopingClip::ended);
        model.setInteractionState("thinking");
        // The thinking rate reaches both the clip and its underlying player.
        QCOMPARE(clip->rate(), 0.6);
        QCOMPARE_NEAR(clip->player()->playbackRate(), 0.6, 1e-6);
        QTRY_VERIFY_WITH_TIMEOUT(clip->position() > 200, 10000);
        // After its first pass the loop plays on at the normal rate.
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(clip->isPlaying(), 5000);
        QCOMPARE(clip->rate(), 1.0);

        model.setInteractionState("speaking");
        QCOMPARE(clip->rate(), 1.0);
        // Two further ends while speaking show that the clip loops.
        const int before = ends.count();
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= before + 2, 20000);
        // The loop starts again just after each end.
        QTRY_VERIFY_WITH_TIMEOUT(clip->isPlaying(), 5000);

        model.setInteractionState("idle");
        QCOMPARE(clip->rate(), 0.0);
        // Back in idle the clip returns to position 0. The extra 600 ms shows it stays there.
        QTRY_COMPARE_WITH_TIMEOUT(clip->position(), qint64(0), 5000);
        QTest::qWait(600);
        QCOMPARE(clip->position(), qint64(0));
    }
};

DZ_TEST(AgentCardLookTest)
DZ_TEST(CastSpringTest)
DZ_TEST(AgentCardModelTest)
#include "tst_AgentCard.moc"
