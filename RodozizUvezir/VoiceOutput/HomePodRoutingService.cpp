/*
 * Tracks AirPlay-style speakers and switches the default output. A cancellable loop calls refresh
 * every pollInterval. Each refresh reads the output list and the default output's uid, rebuilds
 * the offered speakers, and updates the current output's name and whether it looks routed to a
 * HomePod, emitting each signal only on change. route and routeToBuiltIn go through switchOutput.
 * switchOutput records a failure in lastError, or clears the error and refreshes at once. Each
 * refresh takes an increasing number, so a slow, older read cannot overwrite a newer result.
 */
#include "HomePodRoutingService.h"

#include "Platform/SoundDevices.h"
#include "Platform/TextMatch.h"

#include <QPointer>

namespace {

bool namedLike(const QString &name, const QStringList &words)
{
    // The device name is lowered, so the word lists must be written in lower case.
    return TextMatch::containsAny(name.toLower(), words);
}

// A speaker by name wherever it is, or an AirPlay one whose name says so.
std::optional<HomePodRoutingService::HomePodDevice> offered(const SoundDevices::Device &device)
{
    const bool airPlay = device.transport == SoundDevices::Transport::AirPlay;
    const bool byName = namedLike(device.name, {QStringLiteral("homepod"), QStringLiteral("apple tv")});
    const bool airPlayByName = airPlay && namedLike(device.name, {QStringLiteral("apple"), QStringLiteral("airplay")});
    // An AirPlay device named "Apple Kitchen" is offered through airPlayByName, and a non-AirPlay
    // "Living Room HomePod" by name. An AirPlay "Bedroom Speaker" is not offered.
    if (!byName && !airPlayByName)
        return std::nullopt;
    return HomePodRoutingService::HomePodDevice{device.id, device.name, device.uid, airPlay};
}

} // namespace

HomePodRoutingService::HomePodRoutingService(VoiceWaits waits, QObject *parent)
    : QObject(parent), m_waits(std::move(waits))
{
}

HomePodRoutingService::~HomePodRoutingService()
{
    // Cancels polling so the loop does not run past the service.
    stop();
}

void HomePodRoutingService::start()
{
    // Calling stop() first makes a second start cancel the old loop.
    stop();
    const CancelToken token;
    m_poll = token;
    auto loop = poll(token);
    Q_UNUSED(loop) // runs until stopped
}

void HomePodRoutingService::stop()
{
    if (const std::optional<CancelToken> poll = std::exchange(m_poll, std::nullopt))
        poll->cancel();
}

QCoro::Task<> HomePodRoutingService::poll(CancelToken stop)
{
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    do {
        auto refreshed = refresh();
        co_await refreshed;
        if (!self || stop.isCancelled())
            co_return;
        auto pause = sleep(pollInterval, stop);
        co_await pause;
    } while (self && !stop.isCancelled());
}

QCoro::Task<> HomePodRoutingService::refresh()
{
    QPointer self(this);
    const VoiceWaits::Sleep sleep = m_waits.watchSleep;
    // Numbered before any await. Polls and switches share the counter.
    const quint64 number = ++m_refreshesStarted;
    auto readList = SoundDevices::devices(SoundDevices::Kind::Output, sleep);
    const std::optional<QList<SoundDevices::Device>> outputs = co_await readList;
    auto readDefault = SoundDevices::defaultDeviceUid(SoundDevices::Kind::Output, sleep);
    const std::optional<QString> defaultUid = co_await readDefault;
    // If refreshes 5 and 6 overlap and 6 finishes first, m_refreshApplied becomes 6 and the late
    // result of 5 is dropped here.
    if (!self || number < m_refreshApplied)
        co_return;
    m_refreshApplied = number;

    QList<HomePodDevice> speakers;
    // A failed list read counts as an empty list, so the offered speakers are cleared rather than
    // kept.
    for (const SoundDevices::Device &device : outputs.value_or(QList<SoundDevices::Device>())) {
        if (const std::optional<HomePodDevice> speaker = offered(device))
            speakers << *speaker;
    }
    if (speakers != m_availableHomePods) {
        m_availableHomePods = speakers;
        emit availableHomePodsChanged();
    }
    // Unless both reads succeed, the current name and the routed flag keep their earlier values.
    if (!outputs || !defaultUid)
        co_return;
    const auto current = std::find_if(outputs->cbegin(), outputs->cend(),
                                      [&](const SoundDevices::Device &device) { return device.uid == *defaultUid; });
    // A default uid that is not in the list leaves the current state untouched.
    if (current == outputs->cend())
        co_return;
    if (m_currentOutputDeviceName != current->name) {
        m_currentOutputDeviceName = current->name;
        emit currentOutputDeviceNameChanged();
    }
    // Routed means the name mentions homepod, apple tv or airplay. Unlike offered(), the transport
    // is not consulted.
    const bool routed = namedLike(current->name, {QStringLiteral("homepod"), QStringLiteral("apple tv"),
                                                  QStringLiteral("airplay")});
    if (routed != m_isRoutedToHomePod) {
        m_isRoutedToHomePod = routed;
        emit isRoutedToHomePodChanged();
    }
}

QCoro::Task<bool> HomePodRoutingService::route(HomePodDevice device)
{
    // Only the numeric id is used; uid and name play no part in the switch.
    auto switching = switchOutput(device.id, QStringLiteral("Could not switch output: "));
    co_return co_await switching;
}

// A switch that works clears the last error and is read back at once.
QCoro::Task<bool> HomePodRoutingService::switchOutput(quint32 id, QString failurePrefix)
{
    QPointer self(this);
    auto write = SoundDevices::setDefaultOutput(id, m_waits.watchSleep);
    const std::optional<QString> failure = co_await write;
    if (!self)
        co_return false;
    if (failure) {
        setLastError(failurePrefix + *failure);
        co_return false;
    }
    // A successful switch clears the error, and the immediate refresh shows the new default
    // without waiting for the next poll.
    setLastError(std::nullopt);
    auto refreshed = refresh();
    co_await refreshed;
    // True once the write succeeded, whatever the refresh finds.
    co_return true;
}

QCoro::Task<bool> HomePodRoutingService::routeToBuiltIn()
{
    QPointer self(this);
    auto readList = SoundDevices::devices(SoundDevices::Kind::Output, m_waits.watchSleep);
    const std::optional<QList<SoundDevices::Device>> outputs = co_await readList;
    if (!self)
        co_return false;
    const QList<SoundDevices::Device> list = outputs.value_or(QList<SoundDevices::Device>());
    // The first device with built-in transport is taken.
    const auto builtIn = std::find_if(list.cbegin(), list.cend(), [](const SoundDevices::Device &device) {
        return device.transport == SoundDevices::Transport::BuiltIn;
    });
    if (builtIn == list.cend()) {
        setLastError(QStringLiteral("No built-in output found."));
        co_return false;
    }
    auto switching = switchOutput(builtIn->id, QStringLiteral("Could not restore built-in: "));
    co_return co_await switching;
}

void HomePodRoutingService::routeTo(int id)
{
    // Only ids among the offered speakers are routed. An unknown id does nothing and sets no
    // error.
    for (const HomePodDevice &device : std::as_const(m_availableHomePods)) {
        if (device.id == quint32(id)) {
            auto switching = route(device);
            Q_UNUSED(switching) // the outcome shows in lastError
            return;
        }
    }
}

void HomePodRoutingService::restoreBuiltIn()
{
    auto switching = routeToBuiltIn();
    Q_UNUSED(switching) // the outcome shows in lastError
}

void HomePodRoutingService::setLastError(const std::optional<QString> &error)
{
    // The signal fires only on a real change.
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QVariantList HomePodRoutingService::availableHomePodsValue() const
{
    QVariantList list;
    for (const HomePodDevice &device : m_availableHomePods) {
        list << QVariantMap{{QStringLiteral("id"), device.id},
                            {QStringLiteral("name"), device.name},
                            {QStringLiteral("uid"), device.uid ? QVariant(*device.uid) : QVariant()},
                            {QStringLiteral("isAirPlay"), device.isAirPlay}};
    }
    return list;
}

QVariant HomePodRoutingService::currentOutputDeviceNameValue() const
{
    return m_currentOutputDeviceName ? QVariant(*m_currentOutputDeviceName) : QVariant();
}

QVariant HomePodRoutingService::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}
