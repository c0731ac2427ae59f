#pragma once

#include "Core/Profile.h"

#include <QList>
#include <QString>

#include <optional>

// What the privacy card's voice rows show, worked out from the voice output's
// tier flags and the profile: pure functions, so the rules hold without a
// page on screen.
namespace VoiceRows {

// The symbol before "Voice: …": a palette role for its colour, and the
// opacity it is drawn at.
struct TierLook
{
    QString icon;
    QString colourRole;
    double opacity = 1.0;

    bool operator==(const TierLook &) const = default;
};

TierLook tierLook(bool elevenLabs, bool openAI, bool premium);

// The one hint below the tier line, or none once the best voice is on file.
std::optional<QString> hintLine(bool elevenLabs, bool openAI, bool premium);

// Which cloud voices the picker offers: ElevenLabs wins when both keys are on file.
enum class Picker { none, elevenLabs, openAI };
Picker pickerFor(bool elevenLabs, bool openAI);

struct VoiceOption
{
    QString id;
    QString text;
};
QList<VoiceOption> options(Picker picker);

// The voice the picker stands on: the profile's choice, else the picker's
// default; none for an empty picker.
std::optional<QString> selectedVoice(Picker picker, const std::optional<Profile> &profile);

// Where the selection sits among the options; -1 when it is none of them.
int markedIndex(Picker picker, const std::optional<QString> &voiceID);

// "1.5s": the stored seconds with one decimal. Only the label rounds.
QString thresholdLabel(double seconds);

// One press of the threshold stepper: the stored value ± 0.1, as the double
// the addition gives; the profile store clamps it.
double steppedThreshold(double stored, int direction);
inline constexpr double thresholdMinimum = 1.0;
inline constexpr double thresholdMaximum = 3.0;

QString continuousCaption(bool continuous);

} // namespace VoiceRows
