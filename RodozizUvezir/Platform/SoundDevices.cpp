/*
 * Lists the sound server's sinks or sources, reads its defaults and sets its default sink by
 * running the control tool with JSON output, then turns that JSON into Device values. Every call
 * goes through runTool, which bounds the run by toolTimeout both on the watch's sleep and on the
 * real clock, and folds any failure into one error text. The read functions give nothing for a
 * failed run or an answer that does not parse. defaultDeviceName chains the uid read with a device
 * listing and matches the two by uid.
 */
#include "SoundDevices.h"

#include "Endpoints.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace SoundDevices {

namespace {

// One run's outcome: its standard output, plus an error text that is filled in only when the run
// failed.
struct ToolRun
{
    bool ok = false;
    QByteArray output;
    QString error;
};

QCoro::Task<ToolRun> runTool(QStringList arguments, VoiceWaits::Sleep sleep)
{
    const WatchLimit limit(sleep, toolTimeout);
    Process::Options options;
    options.timeout = toolTimeout;
    options.cancel = limit.expired();
    auto run = Process::run(Endpoints::value(Endpoints::soundServerTool), arguments, std::move(options));
    const Process::Result result = co_await run;
    ToolRun answer;
    answer.ok = result.succeeded();
    answer.output = result.standardOutput;
    if (!answer.ok) {
        answer.error = QString::fromUtf8(result.standardError).trimmed();
        // The tool's trimmed standard error comes first. When that is empty, a finished run gives
        // "exit status N", a cancelled run (the limit expired) gives "timed out", and any other
        // outcome gives the process layer's own error text.
        if (answer.error.isEmpty())
            answer.error = result.outcome == Outcome::Finished
                               ? QStringLiteral("exit status %1").arg(result.exitCode)
                               : (result.outcome == Outcome::Cancelled ? QStringLiteral("timed out") : result.errorText);
    }
    co_return answer;
}

QString listCommand(Kind kind)
{
    // Output maps to the server's "sinks" list and Input to its "sources".
    return kind == Kind::Output ? QStringLiteral("sinks") : QStringLiteral("sources");
}

} // namespace

// AirPlay speakers are the server's RAOP sinks: PipeWire marks them with
// "raop.*" properties, PulseAudio's RAOP module with its API name.
Transport transportOf(const QJsonObject &properties)
{
    const QString api = properties.value(QStringLiteral("device.api")).toString();
    const QStringList keys = properties.keys();
    const bool raop = api == QLatin1String("raop")
                      || std::any_of(keys.cbegin(), keys.cend(),
                                     [](const QString &key) { return key.startsWith(QLatin1String("raop.")); });
    // RAOP is tested first, so an AirPlay sink that also claims an internal form factor still
    // counts as AirPlay.
    if (raop)
        return Transport::AirPlay;
    // A card on the machine's own buses, or one the server calls internal.
    const QString bus = properties.value(QStringLiteral("device.bus")).toString();
    const QString formFactor = properties.value(QStringLiteral("device.form_factor")).toString();
    // An internal form factor is enough on its own. Otherwise the device must be ALSA on the pci
    // or platform bus, so a USB ALSA card stays Other.
    if (formFactor == QLatin1String("internal")
        || (api == QLatin1String("alsa") && (bus == QLatin1String("pci") || bus == QLatin1String("platform"))))
        return Transport::BuiltIn;
    return Transport::Other;
}

std::optional<QList<Device>> parseDevices(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Malformed JSON or a top level that is not an array gives nothing, while an empty array gives
    // an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Device> result;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue index = object.value(QStringLiteral("index"));
        const QString uid = object.value(QStringLiteral("name")).toString();
        // A bad entry is skipped rather than failing the whole list: a missing, non-numeric or
        // negative index, or an empty name. A non-object entry reads as an empty object and is
        // skipped too.
        if (!index.isDouble() || index.toDouble() < 0 || uid.isEmpty())
            continue;
        Device device;
        // JSON numbers arrive as doubles and are truncated here, so 3.0 becomes 3.
        device.id = quint32(index.toDouble());
        device.uid = uid;
        device.name = object.value(QStringLiteral("description")).toString();
        if (device.name.isEmpty())
            device.name = QStringLiteral("Unknown");
        // A missing properties object reads as empty, which gives Transport::Other.
        device.transport = transportOf(object.value(QStringLiteral("properties")).toObject());
        result << device;
    }
    return result;
}

QCoro::Task<std::optional<QList<Device>>> devices(Kind kind, VoiceWaits::Sleep sleep)
{
    auto run = runTool({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), listCommand(kind)},
                       std::move(sleep));
    const ToolRun listed = co_await run;
    if (!listed.ok)
        co_return std::nullopt;
    co_return parseDevices(listed.output);
}

QCoro::Task<std::optional<QString>> defaultDeviceUid(Kind kind, VoiceWaits::Sleep sleep)
{
    auto run = runTool({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("info")}, std::move(sleep));
    const ToolRun info = co_await run;
    if (!info.ok)
        co_return std::nullopt;
    // Parse errors are not checked here: a malformed answer gives an empty object, the key reads
    // empty, and the result is nothing.
    const QJsonDocument document = QJsonDocument::fromJson(info.output);
    const QString key = kind == Kind::Output ? QStringLiteral("default_sink_name") : QStringLiteral("default_source_name");
    const QString uid = document.object().value(key).toString();
    if (uid.isEmpty())
        co_return std::nullopt;
    co_return uid;
}

QCoro::Task<std::optional<QString>> defaultDeviceName(Kind kind, VoiceWaits::Sleep sleep)
{
    // Both runs share the same sleep but each gets its own toolTimeout limit, so the whole read
    // can take up to two limits.
    auto readUid = defaultDeviceUid(kind, sleep);
    const std::optional<QString> uid = co_await readUid;
    if (!uid)
        co_return std::nullopt;
    auto readList = devices(kind, sleep);
    const std::optional<QList<Device>> list = co_await readList;
    if (!list)
        co_return std::nullopt;
    // A default uid that is absent from the listing gives nothing.
    for (const Device &device : *list) {
        if (device.uid == *uid)
            co_return device.name;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> setDefaultOutput(quint32 id, VoiceWaits::Sleep sleep)
{
    auto run = runTool({QStringLiteral("set-default-sink"), QString::number(id)}, std::move(sleep));
    const ToolRun switched = co_await run;
    // Success gives nothing, so callers test the optional for an error, not for a result.
    if (switched.ok)
        co_return std::nullopt;
    co_return switched.error;
}

} // namespace SoundDevices
