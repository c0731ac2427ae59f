/*
 * Checks the voice views' presentation tables as plain functions, with no window. Each test hands
 * states, colours, labels or sizes to one VoiceModeLook helper and compares the result against
 * literal values. The helpers cover the button, the pill, the waveform, agent names, the two
 * overlays and the middle-shortening of long transcripts. The shared accent and hue table stand in
 * for the theme colours that those helpers take as arguments.
 */
#include "support/TestMain.h"

#include "VoiceInput/VoiceModeLook.h"

#include <QTest>

#include <cmath>

using State = VoiceModeService::State;
namespace Look = VoiceModeLook;

namespace {
// The same colour agentAccent returns for "designer".
const QColor accent = QColor::fromRgbF(0, 0.78f, 0.95f);
// Hues in the order Look::Hues takes them. The speaking tint is the first (cyan) and the
// interrupting tint the second (red).
const Look::Hues hues{Qt::cyan, Qt::red, QColor(255, 149, 0), QColor(255, 45, 85), Qt::gray};

// Multiplies the colour's existing alpha, so an opaque accent at 0.65 gets alpha 0.65.
QColor at(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}
} // namespace

// The voice views' tables, without a window.
class VoiceModeLookTest : public QObject
{
    Q_OBJECT
private slots:
    // Idle and ended look alike: a dimmed accent and a start tooltip. A non-empty voice label adds
    // a "Voice:" line when idle, and goes after "Speaking · " when speaking. Listening,
    // transcribing and thinking use the full accent, and their tooltips never include the label.
    void buttonByState_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("tooltipWithoutLabel");
        const QString start = QStringLiteral("Voice Mode — Ctrl+Shift+V to start");
        QTest::newRow("idle") << State::idle << "mic.circle" << at(accent, 0.65) << start + "\nVoice: Cloned · Designer" << start;
        QTest::newRow("ended") << State::ended << "mic.circle" << at(accent, 0.65) << start + "\nVoice: Cloned · Designer" << start;
        QTest::newRow("listening") << State::listening << "mic.fill" << accent
                                   << "Listening… (tap to stop, pause to send)" << "Listening… (tap to stop, pause to send)";
        QTest::newRow("transcribing") << State::transcribing << "text.bubble.fill" << accent << "Submitting…" << "Submitting…";
        QTest::newRow("thinking") << State::thinking << "circle.dotted" << accent << "Agent is routing" << "Agent is routing";
        QTest::newRow("speaking") << State::speaking << "speaker.wave.3.fill" << QColor(Qt::cyan)
                                  << "Speaking · Cloned · Designer — tap or press Esc to interrupt"
                                  << "Speaking — tap or press Esc to interrupt";
        QTest::newRow("interruptPending") << State::interruptPending << "xmark.circle.fill" << QColor(Qt::red)
                                          << "Interrupting…" << "Interrupting…";
    }
    void buttonByState()
    {
        QFETCH(State, state);
        QFETCH(QString, symbol);
        QFETCH(QColor, tint);
        QFETCH(QString, tooltip);
        QFETCH(QString, tooltipWithoutLabel);
        QCOMPARE(Look::buttonSymbol(state), symbol);
        QCOMPARE(Look::buttonTint(state, accent, hues), tint);
        QCOMPARE(Look::tooltip(state, QStringLiteral("Cloned · Designer")), tooltip);
        QCOMPARE(Look::tooltip(state, QString()), tooltipWithoutLabel);
    }

    // Transcribing has no glow and a rim at 0.65 × 0.9 ≈ 0.585 alpha. Idle and ended have no glow
    // and a rim at 0.35 × 0.4 = 0.14. The 0.002 tolerance absorbs the rounding of a stored alpha.
    void pillRimAndGlow()
    {
        QCOMPARE(Look::glowColour(State::transcribing, accent, hues).alpha(), 0);
        QCOMPARE(Look::glowRadius(State::transcribing, false), 0.0);
        QVERIFY(qAbs(Look::pillRim(State::transcribing, accent, hues).alphaF() - 0.65 * 0.9) < 0.002);
        for (State idle : {State::idle, State::ended}) {
            QCOMPARE(Look::glowRadius(idle, false), 0.0);
            QVERIFY(qAbs(Look::pillRim(idle, accent, hues).alphaF() - 0.35 * 0.4) < 0.002);
        }
        // Glow radius for each active state, full size and compact: listening and thinking 14 and
        // 7, speaking and interrupting 18 and 10.
        const QList<std::tuple<State, double, double>> radii{{State::listening, 14, 7},
                                                             {State::thinking, 14, 7},
                                                             {State::speaking, 18, 10},
                                                             {State::interruptPending, 18, 10}};
        for (const auto &[state, full, compact] : radii) {
            QCOMPARE(Look::glowRadius(state, false), full);
            QCOMPARE(Look::glowRadius(state, true), compact);
        }
    }

    // Without a word passed in the pill shows nothing in any state. With "Talk" each active state
    // shows its own word, and idle and ended show "Talk".
    void pillWords()
    {
        const QList<std::pair<State, QString>> words{{State::listening, "Listening…"},
                                                     {State::transcribing, "Sending…"},
                                                     {State::thinking, "Routing"},
                                                     {State::speaking, "Speaking…"},
                                                     {State::interruptPending, "Stopping…"},
                                                     {State::idle, "Talk"},
                                                     {State::ended, "Talk"}};
        for (const auto &[state, word] : words) {
            QVERIFY(!Look::pillWord(state, std::nullopt));
            QCOMPARE(Look::pillWord(state, QStringLiteral("Talk")).value_or(QString()), word);
        }
    }

    // Quiet and intense wave settings. Nine bars share 64 px with eight 2.5 px gaps, so each bar
    // is (64 − 20) / 9 ≈ 4.89 px wide and the last one ends exactly at 64.
    void waveform()
    {
        const Look::WaveMotion idle = Look::waveMotion(false, false);
        QCOMPARE(idle.amplitude, 0.18);
        QCOMPARE(idle.speed, 1.0);
        QCOMPARE(idle.opacity, 0.5);
        const Look::WaveMotion intense = Look::waveMotion(true, true);
        QCOMPARE(intense.amplitude, 1.0);
        QCOMPARE(intense.speed, 7.5);
        QCOMPARE(intense.opacity, 0.95);

        const double t = 789'012'345.678;
        const QList<QRectF> bars = Look::waveBars(64, 24, t, intense);
        QCOMPARE(bars.size(), 9);
        const double w = (64.0 - 20) / 9;
        for (int i = 0; i < 9; ++i) {
            // Bar height is the canvas height times amplitude × (0.5 + 0.5·sin(t·speed + 0.8·i))
            // plus 0.16, never under 2, and each bar is centred vertically.
            const double h = std::max(2.0, 24 * (1.0 * (0.5 + 0.5 * std::sin(t * 7.5 + 0.8 * i)) + 0.16));
            QCOMPARE(bars[i], QRectF(i * (w + 2.5), (24 - h) / 2, w, h));
        }
        QVERIFY(qFuzzyCompare(bars.last().right(), 64.0));
        // Never shorter than 2, even on a flat canvas.
        for (const QRectF &bar : Look::waveBars(64, 1, t, idle))
            QCOMPARE(bar.height(), 2.0);
        // One minute past 2001-01-01 00:00 UTC gives 60, so waveTime counts seconds from that
        // moment.
        QCOMPARE(Look::waveTime(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60.0);
    }

    // Known agents are matched without regard to letter case and get a fixed name and colour;
    // "Zoruviz-Claude" shows as "Zoruviz". Other names get each word capitalised, with tabs and
    // line breaks counting as word breaks, and the purple accent. An empty name stays empty.
    void agentNames_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QColor>("accent");
        const QColor purple = QColor::fromRgbF(0.55f, 0.36f, 0.96f);
        QTest::newRow("designer") << "dEsIgNeR" << "Designer" << QColor::fromRgbF(0, 0.78f, 0.95f);
        QTest::newRow("zoruviz") << "Zoruviz-Claude" << "Zoruviz" << purple;
        QTest::newRow("de-vev") << "de-vev" << "O" << purple;
        QTest::newRow("lex") << "lex" << "Lex" << QColor::fromRgbF(0.85f, 0.18f, 0.55f);
        QTest::newRow("videdi") << "VIDEDI" << "Videdi" << QColor::fromRgbF(0.09f, 0.64f, 0.29f);
        QTest::newRow("unknown") << "my agent" << "My Agent" << purple;
        QTest::newRow("tabs and breaks") << "a\tb\nc" << "A\tB\nC" << purple;
        QTest::newRow("empty") << "" << "" << purple;
    }
    void agentNames()
    {
        QFETCH(QString, target);
        QFETCH(QString, display);
        QFETCH(QColor, accent);
        QCOMPARE(Look::agentDisplay(target), display);
        QCOMPARE(Look::agentAccent(target), accent);
    }

    // Only the thinking caption names the agent. The detail line shows the transcript only while
    // listening with something heard, and the agent's name otherwise. Of all the states, only
    // speaking offers an interrupt control.
    void conversationOverlay()
    {
        QCOMPARE(Look::caption(State::listening, "Lex"), QStringLiteral("Listening…"));
        QCOMPARE(Look::caption(State::transcribing, "Lex"), QStringLiteral("Got it — one sec"));
        QCOMPARE(Look::caption(State::thinking, "Lex"), QStringLiteral("Lex is routing"));
        QCOMPARE(Look::caption(State::speaking, "Lex"), QStringLiteral("Speaking"));
        QCOMPARE(Look::caption(State::interruptPending, "Lex"), QStringLiteral("Okay, go ahead"));
        QCOMPARE(Look::headline(State::ended, "Lex"), QStringLiteral("Lex"));
        QCOMPARE(Look::detailLine(State::thinking, "", "Lex"), QStringLiteral("Lex"));
        QCOMPARE(Look::detailLine(State::listening, "", "Lex"), QStringLiteral("Lex"));
        QCOMPARE(Look::detailLine(State::listening, "make it blue", "Lex"), QStringLiteral("make it blue"));
        QCOMPARE(Look::detailLine(State::transcribing, "make it blue", "Lex"), QStringLiteral("Lex"));
        for (State state : {State::idle, State::listening, State::transcribing, State::thinking,
                            State::interruptPending, State::ended})
            QVERIFY(!Look::showsInterrupt(state));
        QVERIFY(Look::showsInterrupt(State::speaking));
    }

    // Idle has an empty chip word. Thinking's chip colour is a fixed purple rather than one of the
    // hues.
    void transcriptOverlay()
    {
        const QList<std::pair<State, QString>> chips{{State::listening, "Listening"},
                                                     {State::transcribing, "Submitting"},
                                                     {State::thinking, "Thinking"},
                                                     {State::speaking, "Speaking"},
                                                     {State::interruptPending, "Stopping"},
                                                     {State::idle, ""}};
        for (const auto &[state, word] : chips)
            QCOMPARE(Look::chipWord(state), word);
        QCOMPARE(Look::chipColour(State::thinking, hues), QColor::fromRgbF(0.61f, 0.44f, 0.94f));
        QCOMPARE(Look::chipSymbol(State::ended), QStringLiteral("mic"));

        // The transcript is trimmed first: a blank one while listening shows the prompt, and
        // transcribing shows the trimmed words. Thinking ignores the text, and speaking adds the
        // voice label when there is one.
        QCOMPARE(Look::displayText(State::listening, "  \n \n", ""), QStringLiteral("Say something — pause to send."));
        QCOMPARE(Look::displayText(State::transcribing, "  make it blue\n", ""), QStringLiteral("make it blue"));
        QCOMPARE(Look::displayText(State::thinking, "x", ""), QStringLiteral("Working on it…"));
        QCOMPARE(Look::displayText(State::speaking, "", "Cloned"), QStringLiteral("Speaking · Cloned"));
        QCOMPARE(Look::displayText(State::speaking, "", ""), QStringLiteral("Speaking…"));
        QCOMPARE(Look::displayText(State::interruptPending, "", ""), QStringLiteral("Interrupting…"));

        // The card needs both flags on; with both on it shows while listening and not once the
        // session has ended.
        QVERIFY(Look::transcriptCardVisible(true, true, State::listening));
        for (State state : {State::idle, State::listening, State::speaking, State::ended}) {
            QVERIFY(!Look::transcriptCardVisible(false, true, state));
            QVERIFY(!Look::transcriptCardVisible(true, false, state));
        }
        QVERIFY(!Look::transcriptCardVisible(true, true, State::ended));
    }

    // The fit test is a caller's predicate, here a character limit. Whole words are kept from both
    // ends around " … ": "one two … six seven" is 19 characters, and adding "three" would make 25,
    // over 24. The first and last words stay even when "first … last" (12) exceeds 6. A single
    // word is cut by characters: "abc…nop" is exactly 7.
    void shortensInTheMiddle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fits") << "make it blue" << 40 << "make it blue";
        QTest::newRow("words from both ends") << "one two three four five six seven" << 24 << "one two … six seven";
        QTest::newRow("only the ends fit") << "first middle words that go on last" << 6 << "first … last";
        QTest::newRow("one long word") << "abcdefghijklmnop" << 7 << "abc…nop";
    }
    void shortensInTheMiddle()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(Look::shortenMiddle(text, [&](const QString &t) { return t.size() <= limit; }), shown);
    }

    // 20,002 words with a 60-character limit must be shortened with fewer than 40 predicate calls,
    // so the search cannot try every word count in turn.
    void aHugeTranscriptIsShortenedQuickly()
    {
        QString text = QStringLiteral("start");
        for (int i = 0; i < 20'000; ++i)
            text += QStringLiteral(" word");
        text += QStringLiteral(" end");
        int layouts = 0;
        const QString shown = Look::shortenMiddle(text, [&](const QString &t) {
            ++layouts;
            return t.size() <= 60;
        });
        QVERIFY(shown.startsWith(QStringLiteral("start ")));
        QVERIFY(shown.endsWith(QStringLiteral(" end")));
        QVERIFY(shown.contains(QStringLiteral("…")));
        QVERIFY(layouts < 40);
    }
};

DZ_TEST(VoiceModeLookTest)
#include "tst_VoiceModeLook.moc"
