#pragma once

#include "VoiceModeService.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

// What the voice views show for each state of the loop, as plain functions
// that the views bind to and the tests call without a window.
namespace VoiceModeLook {

using State = VoiceModeService::State;

// The palette's hues the views draw with.
struct Hues
{
    QColor cyan;
    QColor red;
    QColor orange;
    QColor pink;
    QColor secondaryText;
    // The transcript card's thinking hue.
    QColor thinking = QColor::fromRgbF(0.61f, 0.44f, 0.94f);
};

// ---- The voice-mode button -------------------------------------------------
QString buttonSymbol(State state);
QColor buttonTint(State state, const QColor &accent, const Hues &hues);
QColor rimColour(State state, const QColor &accent, const Hues &hues);
// Transparent in the states without a glow.
QColor glowColour(State state, const QColor &accent, const Hues &hues);
double glowRadius(State state, bool compact);
// The rim as the pill strokes it: the rim colour at a further 0.9 while active, 0.4 otherwise.
QColor pillRim(State state, const QColor &accent, const Hues &hues);
double pillFillOpacity(State state);
// The pill's text: nothing without a label; the label while idle or ended; else the state's word.
std::optional<QString> pillWord(State state, const std::optional<QString> &label);
// L is the voice output's active tier label.
QString tooltip(State state, const QString &tierLabel);

// ---- The waveform -----------------------------------------------------------
struct WaveMotion
{
    double amplitude = 0;
    double speed = 0;
    double opacity = 0;
};
WaveMotion waveMotion(bool active, bool intense);
// Nine bars of the W × H canvas at time t (seconds).
QList<QRectF> waveBars(double width, double height, double t, const WaveMotion &motion);
// Seconds since 1 January 2001, 00:00 UTC, the waveform's time base.
double waveTime(const QDateTime &now);

// ---- The conversation overlay ----------------------------------------------
QString agentDisplay(const QString &targetAgent);
QColor agentAccent(const QString &targetAgent);
QString caption(State state, const QString &agentDisplay);
// The headline: the caption, or the agent's name when there is none.
QString headline(State state, const QString &agentDisplay);
QString detailLine(State state, const QString &transcript, const QString &agentDisplay);
bool showsInterrupt(State state);

// ---- The transcript overlay --------------------------------------------------
QString chipSymbol(State state);
QString chipWord(State state);
QColor chipColour(State state, const Hues &hues);
QString displayText(State state, const QString &transcript, const QString &tierLabel);
bool transcriptCardVisible(bool hasProfile, bool voiceModeEnabled, State state);
// The text, or when it does not fit its first and last words around "…",
// with as many words of each end as fit. A text of one word keeps its ends.
QString shortenMiddle(const QString &text, const std::function<bool(const QString &)> &fits);

} // namespace VoiceModeLook
