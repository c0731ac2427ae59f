#pragma once

#include "Platform/Async.h"
#include "Platform/VoiceWaits.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Notices when the user's smart glasses are the machine's current audio
// device, so that a conversation counts as a live glasses session: every 5 s
// it matches the default output's name (and, when asked, the default
// input's) against the glasses' known names. A change of pairing is logged
// and announced once. It only observes; it never changes the routing.
class GlassesAudioRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isGlassesPaired READ isGlassesPaired NOTIFY pairingChanged)
    Q_PROPERTY(QVariant pairedDeviceName READ pairedDeviceNameValue NOTIFY pairingChanged)
    Q_PROPERTY(bool isInputActive READ isInputActive NOTIFY pairingChanged)
    Q_PROPERTY(bool isOutputActive READ isOutputActive NOTIFY pairingChanged)
    Q_PROPERTY(QVariant lastDetectionAt READ lastDetectionAtValue NOTIFY pairingChanged)
    Q_PROPERTY(bool isLiveGlassesSession READ isLiveGlassesSession NOTIFY isLiveGlassesSessionChanged)
    Q_PROPERTY(QVariant captureSource READ captureSourceValue NOTIFY isLiveGlassesSessionChanged)
public:
    static constexpr std::chrono::milliseconds pollInterval{5'000};
    // Lower-case fragments of the glasses' device names.
    static const QStringList &glassesPatterns();
    static bool matches(const std::optional<QString> &name);

    explicit GlassesAudioRouter(VoiceWaits waits = {}, QObject *parent = nullptr);
    ~GlassesAudioRouter() override;

    // Probes now (output only), then every 5 s.
    void start();
    // Stops polling and clears the pairing, quietly.
    void stop();
    bool isPolling() const { return m_poll.has_value(); }
    QCoro::Task<> probeNow(bool includeInput);

    bool isGlassesPaired() const { return m_isGlassesPaired; }
    const std::optional<QString> &pairedDeviceName() const { return m_pairedDeviceName; }
    bool isInputActive() const { return m_isInputActive; }
    bool isOutputActive() const { return m_isOutputActive; }
    const std::optional<QDateTime> &lastDetectionAt() const { return m_lastDetectionAt; }
    virtual bool isLiveGlassesSession() const;
    // "glasses-meta" during a live session.
    std::optional<QString> captureSource() const;

signals:
    void pairingChanged();
    void isLiveGlassesSessionChanged();

private:
    QCoro::Task<> poll(CancelToken stop);
    void publish(bool paired, const std::optional<QString> &name, bool input, bool output);
    QVariant pairedDeviceNameValue() const;
    QVariant lastDetectionAtValue() const;
    QVariant captureSourceValue() const;

    VoiceWaits m_waits;
    bool m_isGlassesPaired = false;
    std::optional<QString> m_pairedDeviceName;
    bool m_isInputActive = false;
    bool m_isOutputActive = false;
    std::optional<QDateTime> m_lastDetectionAt;
    std::optional<CancelToken> m_poll;
};
