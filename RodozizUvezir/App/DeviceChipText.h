#pragma once

#include "Fleet/iPhoneComputeService.h"
#include "VoiceOutput/HomePodRoutingService.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The words of the header's device and memory chips: memory figures and
// advice, the glasses' state, the paired phone's capabilities and the
// AirPlay speaker menu. Pure functions of the services' published values.
namespace DeviceChipText {

// "12.3/64GB": free memory with one decimal, the total without.
QString memoryFigures(double freeGB, double totalGB);
// "System memory · RAM OK · recommended: full. ", and "Last evicted: <model>."
// when the guard has unloaded one (an empty name counts as none).
QString memoryTooltip(const QString &pressureLabel, const QString &modeName, const QString &lastEvictedModel);

// The first four words of a scene caption, one space apart; "" for none.
QString shortScene(const std::optional<QString> &caption);

// What the glasses chip shows.
struct GlassesLooks
{
    QString status;
    QString tooltip;
    bool discLive = false;      // the disc turns green
    bool discActive = false;
    bool capsuleActive = false;
    bool capsuleGreen = false;
};
// `captions` oldest first, as the glasses context keeps them.
GlassesLooks glassesLooks(bool paired, bool live, bool recent, const QStringList &captions);

// "STT·emb·ack·🔋85%"; "" for a phone that offers nothing and reports no battery.
QString capChipLabel(const iPhoneComputeService::Capabilities &capabilities);
QString iphoneHelpText(const iPhoneComputeService::Capabilities &capabilities);

struct SpeakerMenuItem
{
    quint32 id = 0;
    QString title;  // the name, with " · active" on the current output
    QString symbol;
    bool active = false;
};
// One item per speaker, in the service's order.
QList<SpeakerMenuItem> speakerMenu(const QList<HomePodRoutingService::HomePodDevice> &speakers,
                                   const std::optional<QString> &currentOutputName);

} // namespace DeviceChipText
