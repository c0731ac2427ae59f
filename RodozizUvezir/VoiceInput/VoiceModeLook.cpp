/*
 * Maps a voice-mode state to what the voice views draw: symbols, tints, rims, glows, captions,
 * tooltips, pill and chip words, and animated wave bars. Every function is stateless and switches
 * on the state. Idle and ended fall through to a resting look, and states that
 * VoiceModeService::isActive counts as active get stronger opacities. Agent ids become display
 * names and accent colours, and shortenMiddle trims text to a caller's fit test by keeping its
 * start and end around an ellipsis.
 */
#include "VoiceModeLook.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace VoiceModeLook {

namespace {

QColor at(QColor colour, double opacity)
{
    // Scales the existing alpha rather than replacing it; e.g. a colour at alpha 0.5 given 0.65
    // ends at 0.325.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

bool active(State state)
{
    return VoiceModeService::isActive(state);
}

} // namespace

QString buttonSymbol(State state)
{
    // Idle and ended fall through to the resting symbol below.
    switch (state) {
    case State::listening: return QStringLiteral("mic.fill");
    case State::transcribing: return QStringLiteral("text.bubble.fill");
    case State::thinking: return QStringLiteral("circle.dotted");
    case State::speaking: return QStringLiteral("speaker.wave.3.fill");
    case State::interruptPending: return QStringLiteral("xmark.circle.fill");
    case State::idle:
    case State::ended: break;
    }
    return QStringLiteral("mic.circle");
}

QColor buttonTint(State state, const QColor &accent, const Hues &hues)
{
    switch (state) {
    case State::speaking: return hues.cyan;
    case State::interruptPending: return hues.red;
    case State::idle:
    // Idle and ended show the accent at 65% of its alpha; listening, transcribing and thinking get
    // the full accent.
    case State::ended: return at(accent, 0.65);
    default: return accent;
    }
}

QColor rimColour(State state, const QColor &accent, const Hues &hues)
{
    switch (state) {
    case State::listening:
    case State::thinking: return at(accent, 0.9);
    case State::transcribing: return at(accent, 0.65);
    case State::speaking: return hues.cyan;
    case State::interruptPending: return hues.red;
    case State::idle:
    case State::ended: break;
    }
    // Resting states get a faint rim at 35% of the accent's alpha.
    return at(accent, 0.35);
}

QColor glowColour(State state, const QColor &accent, const Hues &hues)
{
    switch (state) {
    case State::listening: return at(accent, 0.55);
    case State::thinking: return at(accent, 0.45);
    case State::speaking: return at(hues.cyan, 0.65);
    case State::interruptPending: return at(hues.red, 0.7);
    // Transcribing, idle and ended have no glow.
    default: return Qt::transparent;
    }
}

double glowRadius(State state, bool compact)
{
    switch (state) {
    case State::listening:
    // The compact sizes are smaller: e.g. listening gives 7 compact and 14 full.
    case State::thinking: return compact ? 7 : 14;
    case State::speaking:
    case State::interruptPending: return compact ? 10 : 18;
    default: return 0;
    }
}

QColor pillRim(State state, const QColor &accent, const Hues &hues)
{
    // The rim's alpha is scaled a second time: by 0.9 when active, otherwise 0.4. E.g. an idle
    // accent rim at 0.35 becomes 0.14.
    return at(rimColour(state, accent, hues), active(state) ? 0.9 : 0.4);
}

double pillFillOpacity(State state)
{
    return active(state) ? 0.18 : 0.1;
}

std::optional<QString> pillWord(State state, const std::optional<QString> &label)
{
    // Without a label no state shows a pill word; resting states show the label itself.
    if (!label)
        return std::nullopt;
    switch (state) {
    case State::listening: return QStringLiteral("Listening…");
    case State::transcribing: return QStringLiteral("Sending…");
    case State::thinking: return QStringLiteral("Routing");
    case State::speaking: return QStringLiteral("Speaking…");
    case State::interruptPending: return QStringLiteral("Stopping…");
    case State::idle:
    case State::ended: break;
    }
    return label;
}

QString tooltip(State state, const QString &tierLabel)
{
    switch (state) {
    case State::listening: return QStringLiteral("Listening… (tap to stop, pause to send)");
    case State::transcribing: return QStringLiteral("Submitting…");
    case State::thinking: return QStringLiteral("Agent is routing");
    case State::speaking:
        // The tier label, when present, follows a middle dot, before the interrupt hint.
        return QStringLiteral("Speaking") + (tierLabel.isEmpty() ? QString() : QStringLiteral(" · ") + tierLabel)
               + QStringLiteral(" — tap or press Esc to interrupt");
    case State::interruptPending: return QStringLiteral("Interrupting…");
    case State::idle:
    case State::ended: break;
    }
    const QString start = QStringLiteral("Voice Mode — Ctrl+Shift+V to start");
    return tierLabel.isEmpty() ? start : start + QStringLiteral("\nVoice: ") + tierLabel;
}

WaveMotion waveMotion(bool isActive, bool intense)
{
    // Intense motion gets 1.0 and 7.5, active 0.6 and 4.0, resting 0.18 and 1.0; the last value is
    // 0.95 when active, otherwise 0.5.
    return {intense ? 1.0 : isActive ? 0.6 : 0.18, intense ? 7.5 : isActive ? 4.0 : 1.0, isActive ? 0.95 : 0.5};
}

QList<QRectF> waveBars(double width, double height, double t, const WaveMotion &motion)
{
    constexpr int bars = 9;
    constexpr double gap = 2.5;
    // Nine bars share width minus 20, and their eight 2.5 gaps take that 20 back, so the bars
    // exactly fill width; e.g. width 110 gives bars 10 wide at x 0, 12.5, …, 100.
    const double barWidth = (width - 20) / bars;
    QList<QRectF> rects;
    for (int i = 0; i < bars; ++i) {
        // Each bar's phase is 0.8 radians past the previous one, so the wave travels along the
        // bars; wave runs from 0 to 1.
        const double wave = 0.5 + 0.5 * std::sin(t * motion.speed + 0.8 * i);
        // Heights run from 0.16·height up to (amplitude + 0.16)·height, never under 2; each bar is
        // centred vertically.
        const double h = std::max(2.0, height * (motion.amplitude * wave + 0.16));
        rects.append(QRectF(i * (barWidth + gap), (height - h) / 2, barWidth, h));
    }
    return rects;
}

double waveTime(const QDateTime &now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // Seconds from a fixed UTC reference; only the difference between frames matters to the sine
    // phase.
    return double(reference.msecsTo(now)) / 1000.0;
}

QString agentDisplay(const QString &targetAgent)
{
    // Matching ignores case. A listed id gets a capital first letter and the rest in lower case,
    // e.g. "LEX" gives "Lex".
    const QString id = targetAgent.toLower();
    if (id == QStringLiteral("o") || id == QStringLiteral("de-vev"))
        return QStringLiteral("O");
    if (id == QStringLiteral("zoruviz-claude"))
        return QStringLiteral("Zoruviz");
    static const QStringList named{QStringLiteral("videdi"),   QStringLiteral("lex"),     QStringLiteral("designer"),
                                   QStringLiteral("companion"), QStringLiteral("builder"), QStringLiteral("reviewer"),
                                   QStringLiteral("overlord")};
    if (named.contains(id))
        return id.left(1).toUpper() + id.mid(1);
    // Every word capitalised; the separators stay as they are.
    QString result;
    bool wordStart = true;
    // For unlisted ids, the character after any space, tab or newline is upper-cased and the
    // others lowered, e.g. "my  agent" gives "My  Agent". Characters such as '-' do not start a
    // word.
    for (const QChar c : targetAgent) {
        const bool separator = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
                               || c == QLatin1Char('\r');
        result += separator ? c : wordStart ? c.toUpper() : c.toLower();
        wordStart = separator;
    }
    return result;
}

QColor agentAccent(const QString &targetAgent)
{
    const QString id = targetAgent.toLower();
    if (id == QStringLiteral("videdi"))
        return QColor::fromRgbF(0.09f, 0.64f, 0.29f);
    if (id == QStringLiteral("lex"))
        return QColor::fromRgbF(0.85f, 0.18f, 0.55f);
    if (id == QStringLiteral("designer"))
        return QColor::fromRgbF(0, 0.78f, 0.95f);
    // Any id not matched above gets this default accent.
    return QColor::fromRgbF(0.55f, 0.36f, 0.96f);
}

QString caption(State state, const QString &agentName)
{
    switch (state) {
    case State::listening: return QStringLiteral("Listening…");
    case State::transcribing: return QStringLiteral("Got it — one sec");
    case State::thinking: return agentName + QStringLiteral(" is routing");
    case State::speaking: return QStringLiteral("Speaking");
    case State::interruptPending: return QStringLiteral("Okay, go ahead");
    case State::idle:
    case State::ended: break;
    }
    return {};
}

QString headline(State state, const QString &agentName)
{
    const QString text = caption(state, agentName);
    // Resting states have no caption, so the agent name stands in.
    return text.isEmpty() ? agentName : text;
}

QString detailLine(State state, const QString &transcript, const QString &agentName)
{
    // Only while listening does live speech replace the agent name.
    if (state == State::listening && !transcript.isEmpty())
        return transcript;
    return agentName;
}

bool showsInterrupt(State state)
{
    return state == State::speaking;
}

QString chipSymbol(State state)
{
    // Resting states show a plain mic; active states reuse the button symbol.
    return active(state) ? buttonSymbol(state) : QStringLiteral("mic");
}

QString chipWord(State state)
{
    switch (state) {
    case State::listening: return QStringLiteral("Listening");
    case State::transcribing: return QStringLiteral("Submitting");
    case State::thinking: return QStringLiteral("Thinking");
    case State::speaking: return QStringLiteral("Speaking");
    case State::interruptPending: return QStringLiteral("Stopping");
    case State::idle:
    case State::ended: break;
    }
    return {};
}

QColor chipColour(State state, const Hues &hues)
{
    switch (state) {
    case State::listening:
    case State::transcribing: return hues.pink;
    case State::thinking: return hues.thinking;
    case State::speaking: return hues.cyan;
    case State::interruptPending: return hues.red;
    case State::idle:
    case State::ended: break;
    }
    return hues.secondaryText;
}

QString displayText(State state, const QString &transcript, const QString &tierLabel)
{
    switch (state) {
    case State::listening:
    case State::transcribing: {
        const QString text = transcript.trimmed();
        // An empty or blank transcript shows a prompt instead.
        return text.isEmpty() ? QStringLiteral("Say something — pause to send.") : text;
    }
    case State::thinking: return QStringLiteral("Working on it…");
    case State::speaking:
        return tierLabel.isEmpty() ? QStringLiteral("Speaking…") : QStringLiteral("Speaking · ") + tierLabel;
    case State::interruptPending: return QStringLiteral("Interrupting…");
    case State::idle:
    case State::ended: break;
    }
    return {};
}

bool transcriptCardVisible(bool hasProfile, bool voiceModeEnabled, State state)
{
    // The card needs a profile, voice mode switched on and an active state.
    return hasProfile && voiceModeEnabled && active(state);
}

namespace {

// The largest k in [low, high] for which `fits(k)` holds, `low` when none
// does; `fits` holds for every k below one that fits.
qsizetype largestFitting(qsizetype low, qsizetype high, const std::function<bool(qsizetype)> &fits)
{
    // Binary search with the middle rounded up, so setting low to middle always advances; e.g. low
    // 2, high 5 tests 4, then 5 or 3.
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

QString shortenMiddle(const QString &text, const std::function<bool(const QString &)> &fits)
{
    if (fits(text))
        return text;
    static const QString gap = QStringLiteral(" … ");
    // Whitespace runs are collapsed before splitting, so the kept words come out single-spaced.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() >= 2) {
        // k words kept: the first half of them from the start, the rest from the end.
        const auto shortened = [&](qsizetype k) {
            // head is k/2 rounded up: for k = 3, two words come from the start and one from the
            // end, e.g. "a b c d e f" gives "a b … f".
            const qsizetype head = (k + 1) / 2;
            return words.mid(0, head).join(QLatin1Char(' ')) + gap
                   + words.mid(words.size() - (k - head)).join(QLatin1Char(' '));
        };
        // Tries between 2 and all but one of the words; if even 2 do not fit, 2 are kept anyway.
        const qsizetype k = largestFitting(2, words.size() - 1, [&](qsizetype n) { return fits(shortened(n)); });
        return shortened(k);
    }
    // A single word is cut by characters instead: k characters, the larger half from the front,
    // e.g. k = 5 on "abcdefgh" gives "abc…gh". With no words at all the result is just the
    // ellipsis.
    const QString word = words.value(0);
    const auto ends = [&](qsizetype k) { return word.left((k + 1) / 2) + QStringLiteral("…") + word.right(k / 2); };
    return ends(largestFitting(2, word.size() - 1, [&](qsizetype n) { return fits(ends(n)); }));
}

} // namespace VoiceModeLook
