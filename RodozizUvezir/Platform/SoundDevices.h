#pragma once

#include "VoiceWaits.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The sound server's devices (PulseAudio, or PipeWire's PulseAudio server),
// read and switched through its control tool (the endpoint table's
// `soundServerTool`) with JSON output. Outputs are the server's sinks,
// inputs its sources. A read that fails, hangs past its limit or prints
// something that is not the expected JSON gives nothing.
namespace SoundDevices {

inline constexpr std::chrono::milliseconds toolTimeout{3'000};

enum class Kind { Output, Input };
enum class Transport { Other, AirPlay, BuiltIn };

struct Device
{
    quint32 id = 0; // the server's index
    QString name;   // the description, "Unknown" when there is none
    QString uid;    // the server's name for it
    Transport transport = Transport::Other;
};

// AirPlay for an AirPlay (RAOP) sink, built-in for a sink of the machine's
// own sound card, read from the device's properties.
Transport transportOf(const QJsonObject &properties);

// The devices of a "list sinks" or "list sources" answer, in its order.
std::optional<QList<Device>> parseDevices(const QByteArray &json);

QCoro::Task<std::optional<QList<Device>>> devices(Kind kind, VoiceWaits::Sleep sleep);
// The server name of the default output or input.
QCoro::Task<std::optional<QString>> defaultDeviceUid(Kind kind, VoiceWaits::Sleep sleep);
// The description of the default output or input; none when it cannot be read.
QCoro::Task<std::optional<QString>> defaultDeviceName(Kind kind, VoiceWaits::Sleep sleep);

// Makes the output of that index the server's default, for every program.
// Gives the server's error text on failure, nothing on success.
QCoro::Task<std::optional<QString>> setDefaultOutput(quint32 id, VoiceWaits::Sleep sleep);

} // namespace SoundDevices
