#pragma once

#include "Platform/Async.h"
#include "Platform/VoiceWaits.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Sends the machine's sound, the agents' voices included, to a HomePod, an
// Apple TV or another AirPlay speaker and back to the built-in speakers. It
// keeps the list of such speakers and the current output's name up to date
// by reading the sound server every 5 s, and switches the desktop's default
// output (for every program) on request. Failures to switch land in
// `lastError`; polling never touches it.
class HomePodRoutingService : public QObject
{
    Q_OBJECT
    // Each speaker as a map of id, name, uid (or null) and isAirPlay.
    Q_PROPERTY(QVariantList availableHomePods READ availableHomePodsValue NOTIFY availableHomePodsChanged)
    Q_PROPERTY(QVariant currentOutputDeviceName READ currentOutputDeviceNameValue NOTIFY currentOutputDeviceNameChanged)
    Q_PROPERTY(bool isRoutedToHomePod READ isRoutedToHomePod NOTIFY isRoutedToHomePodChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
public:
    struct HomePodDevice
    {
        quint32 id = 0;
        QString name;
        std::optional<QString> uid;
        bool isAirPlay = false;

        bool operator==(const HomePodDevice &) const = default;
    };

    static constexpr std::chrono::milliseconds pollInterval{5'000};

    explicit HomePodRoutingService(VoiceWaits waits = {}, QObject *parent = nullptr);
    ~HomePodRoutingService() override;

    // Refreshes now, then every 5 s; a second call starts the polls afresh.
    void start();
    void stop();
    bool isPolling() const { return m_poll.has_value(); }

    QCoro::Task<> refresh();
    // Makes the device the default output; true on success.
    QCoro::Task<bool> route(HomePodDevice device);
    // Makes the first output of the machine's own sound card the default.
    QCoro::Task<bool> routeToBuiltIn();
    // The speaker chip's actions; the outcome shows in the published state.
    Q_INVOKABLE void routeTo(int id);
    Q_INVOKABLE void restoreBuiltIn();

    const QList<HomePodDevice> &availableHomePods() const { return m_availableHomePods; }
    const std::optional<QString> &currentOutputDeviceName() const { return m_currentOutputDeviceName; }
    bool isRoutedToHomePod() const { return m_isRoutedToHomePod; }
    const std::optional<QString> &lastError() const { return m_lastError; }

signals:
    void availableHomePodsChanged();
    void currentOutputDeviceNameChanged();
    void isRoutedToHomePodChanged();
    void lastErrorChanged();

private:
    QCoro::Task<> poll(CancelToken stop);
    QCoro::Task<bool> switchOutput(quint32 id, QString failurePrefix);
    void setLastError(const std::optional<QString> &error);
    QVariantList availableHomePodsValue() const;
    QVariant currentOutputDeviceNameValue() const;
    QVariant lastErrorValue() const;

    VoiceWaits m_waits;
    QList<HomePodDevice> m_availableHomePods;
    std::optional<QString> m_currentOutputDeviceName;
    bool m_isRoutedToHomePod = false;
    std::optional<QString> m_lastError;
    std::optional<CancelToken> m_poll;
    // Reads may overlap (a poll and a switch); an older one never undoes a newer one.
    quint64 m_refreshesStarted = 0;
    quint64 m_refreshApplied = 0;
};
