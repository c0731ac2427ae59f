#pragma once

#include "Core/ProfileStore.h"
#include "Platform/Async.h"
#include "Platform/AudioPlayer.h"
#include "Platform/PersonalVoice.h"
#include "Platform/SystemVoices.h"
#include "Platform/VoiceWaits.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class PlaybackWaiter;
class QNetworkAccessManager;

// The one entry through which the studio speaks text aloud. Each utterance is
// cleaned of markup, stops whatever plays, goes to the first voice tier that
// can speak it (the agent's cloned voice, the user's Personal Voice, the
// ElevenLabs and OpenAI cloud voices, the cloned voice in one piece, the
// on-device engine) and is followed through the published state.
//
// Every speech task carries the number of its utterance; stopAll starts a new
// number, so a task that was stopped while it waited changes nothing of a
// later utterance when it wakes.
class VoiceOutputService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    // The message the last speak call was for, as its id text, or null.
    Q_PROPERTY(QVariant currentMessageID READ currentMessageIDValue NOTIFY currentMessageIDChanged)
    Q_PROPERTY(bool hasPremiumVoice READ hasPremiumVoice NOTIFY hasPremiumVoiceChanged)
    Q_PROPERTY(QString activeVoiceName READ activeVoiceName NOTIFY activeVoiceNameChanged)
    Q_PROPERTY(QString activeTierLabel READ activeTierLabel NOTIFY activeTierLabelChanged)
    Q_PROPERTY(bool hasFrontierVoice READ hasFrontierVoice NOTIFY hasFrontierVoiceChanged)
    Q_PROPERTY(bool hasElevenLabsVoice READ hasElevenLabsVoice NOTIFY hasElevenLabsVoiceChanged)
    Q_PROPERTY(bool hasPersonalVoiceAuthorized READ hasPersonalVoiceAuthorized NOTIFY hasPersonalVoiceAuthorizedChanged)
    Q_PROPERTY(QVariant personalVoiceDisplayName READ personalVoiceDisplayNameValue NOTIFY personalVoiceDisplayNameChanged)
    Q_PROPERTY(bool hasLocalCloneVoices READ hasLocalCloneVoices CONSTANT)
    // Whether this platform has Personal Voice at all (Linux has none).
    Q_PROPERTY(bool personalVoiceSupported READ personalVoiceSupported CONSTANT)
    Q_PROPERTY(bool f5DaemonReady READ f5DaemonReady NOTIFY f5DaemonReadyChanged)
public:
    // What the service speaks through; each is replaceable for tests.
    struct Layers
    {
        std::shared_ptr<AudioPlayerFactory> players;
        std::shared_ptr<SystemVoices> systemVoices;
        std::shared_ptr<SpeechSynthesizer> synthesizer;
        std::shared_ptr<PersonalVoiceProvider> personalVoice;
        // The shared manager when null.
        QNetworkAccessManager *network = nullptr;

        static Layers platformDefault();
    };

    struct SeededVoice
    {
        QString id;
        QString label;
        QString language;
    };

    // A sentence to audio file renderer of the cloud engine, or nothing.
    using Render = std::function<QCoro::Task<std::optional<QString>>(QString sentence, CancelToken cancel)>;

    static inline const QString defaultElevenLabsVoiceID = QStringLiteral("JBFqnCBsd6RMkjVDRZzb");
    static inline const QString elevenLabsModelID = QStringLiteral("eleven_flash_v2_5");
    static inline const QString defaultOpenAIVoice = QStringLiteral("fable");
    static inline const QString elevenLabsAccount = QStringLiteral("frontier.elevenlabs");
    static inline const QString openAIAccount = QStringLiteral("frontier.openai");
    static constexpr int cloudTextLimit = 2000;
    static constexpr float playerVolume = 0.95f;
    static constexpr double utteranceRateFactor = 0.96;
    static constexpr double utterancePitch = 1.0;
    static constexpr double utteranceVolume = 0.95;

    // Creates the real service: reads the keys, tests the cloned-voice
    // toolchain and computes the first label.
    explicit VoiceOutputService(Layers layers, VoiceWaits waits = {}, QObject *parent = nullptr);
    ~VoiceOutputService() override;

    // Speaks the text in the agent's voice; returns at once and keeps its
    // failures to itself. `fastPath` asks for the lowest-latency voice.
    virtual void speak(const QString &text, const std::optional<QUuid> &messageID,
                       const std::optional<QString> &agentID, bool fastPath);
    Q_INVOKABLE void stop() { stopAll(); }
    // Stops every output at once and clears the speaking state; the label stays.
    virtual void stopAll();

    // The text as it is spoken: no fenced or inline code, no bold markers, no
    // leading "[Agent]" tag.
    static QString sanitize(const QString &text);
    // True when the agent's reference sample exists; an unsafe id has none.
    static bool shouldUseLocalCloneForAgent(const QString &agentID);
    static QString referenceSamplePath(const QString &agentID);
    static bool hasCloneToolchain();

    void setProfileStore(ProfileStore *store);
    ProfileStore *profileStore() const { return m_profileStore; }

    bool isSpeaking() const { return m_isSpeaking; }
    const std::optional<QUuid> &currentMessageID() const { return m_currentMessageID; }
    bool hasPremiumVoice() const { return m_hasPremiumVoice; }
    QString activeVoiceName() const { return m_activeVoiceName; }
    QString activeTierLabel() const { return m_activeTierLabel; }
    bool hasFrontierVoice() const { return m_hasFrontierVoice; }
    bool hasElevenLabsVoice() const { return m_hasElevenLabsVoice; }
    bool hasPersonalVoiceAuthorized() const { return m_hasPersonalVoiceAuthorized; }
    const std::optional<QString> &personalVoiceDisplayName() const { return m_personalVoiceDisplayName; }
    bool hasLocalCloneVoices() const { return m_hasLocalCloneVoices; }
    bool personalVoiceSupported() const { return m_layers.personalVoice && m_layers.personalVoice->isSupported(); }
    bool f5DaemonReady() const { return m_f5DaemonReady; }
    const std::optional<SystemVoice> &preferredVoice() const { return m_preferredVoice; }
    const std::optional<QString> &lastAgentID() const { return m_lastAgentID; }
    // Whether a speech task of the current utterance is running.
    bool hasFetchTask() const { return m_fetchTask.has_value(); }
    bool hasAudioPlayer() const { return m_audioPlayer != nullptr; }

    // Playback of audio files.
    QCoro::Task<> playAndAwait(QString path);
    bool playCachedAudio(const QString &path);
    void speakWithVoice(const QString &text, const SystemVoice &voice);

    // Voice picks and labels.
    static const QList<SeededVoice> &elevenLabsSeededVoices();
    static QString elevenLabsVoiceLabel(const QString &voiceID);
    QString computeActiveTierLabel() const;
    Q_INVOKABLE void refreshVoicePick();
    QCoro::Task<bool> requestPersonalVoiceAuthorization();
    std::optional<SystemVoice> bestPersonalVoice();
    QCoro::Task<> probePersonalVoice();
    // For the setup screen: asks for Personal Voice access and publishes the result.
    Q_INVOKABLE void startPersonalVoiceProbe();

    // The cloned voice.
    static QStringList sentencesFor(const QString &text);
    static const QStringList &prewarmPhrases();
    static QString localTTSCacheDir();
    static QString sha256(const QString &text);
    static QString localTTSCacheFile(const QString &text, const QString &agentID);
    void streamSpeakViaF5(const QString &text, const QString &agentID);
    void speakViaF5TTSOrApple(const QString &text, const QString &agentID);
    QCoro::Task<bool> speakViaLocalF5TTS(QString text, QString agentID);
    void prewarmCache(const QStringList &agentIDs);
    QCoro::Task<> prewarmOneF5Phrase(QString text, QString agentID);
    // Resolves when the prewarm started by prewarmCache has ended.
    bool isPrewarming() const { return m_prewarming; }

    // The cloud voices.
    static QString cacheDir();
    static QString elevenLabsCacheFile(const QString &text, const QString &voiceID);
    static QString openAICacheFile(const QString &text, const QString &voice);
    void streamSpeakViaCloud(const QString &text, const QString &tierLabel, Render render,
                             std::function<void()> onFailure);
    QCoro::Task<std::optional<QString>> renderElevenLabsAudio(QString text, QString voiceID, CancelToken cancel = {});
    QCoro::Task<std::optional<QString>> renderOpenAIAudio(QString text, QString voice, CancelToken cancel = {});
    QCoro::Task<bool> speakViaOpenAI(QString text);
    void fallthroughAfterTier0(const QString &text);

    // The last tier: the on-device engine, when one loaded.
    bool speakWithLocalEngine(const QString &text);

    // The health check over the cloned-voice daemon, started as the last step
    // of creation: a probe 5 s later, then one 60 s after each probe ended;
    // three failures in a row restart the daemon. While neither the daemon's
    // unit nor any agent's cloned voice exists, a round does nothing.
    static constexpr std::chrono::milliseconds f5FirstProbeDelay{5'000};
    static constexpr std::chrono::milliseconds f5ProbePause{60'000};
    static constexpr std::chrono::milliseconds f5ProbeTimeout{4'000};
    static constexpr int f5FailsBeforeRestart = 3;
    // Restarts the watch; the one running before ends.
    void startF5Watchdog();
    QCoro::Task<> runF5HealthProbe();
    static bool clonedVoiceDaemonWanted();
    QCoro::Task<> attemptF5Restart();
    int f5ConsecutiveFails() const { return m_f5ConsecutiveFails; }
    // Whether the agent's next reply would go to the cloned voice first: no
    // cloud key, the toolchain, and the agent's reference sample.
    bool clonedVoiceLeadsFor(const QString &agentID) const;

signals:
    void isSpeakingChanged();
    void currentMessageIDChanged();
    void hasPremiumVoiceChanged();
    void activeVoiceNameChanged();
    void activeTierLabelChanged();
    void hasFrontierVoiceChanged();
    void hasElevenLabsVoiceChanged();
    void hasPersonalVoiceAuthorizedChanged();
    void personalVoiceDisplayNameChanged();
    void f5DaemonReadyChanged();
    void prewarmFinished();

protected:
    // For partners that play the service in tests: reads nothing, tests no
    // file, starts nothing.
    explicit VoiceOutputService(QObject *parent = nullptr);
    void setSpeaking(bool speaking);
    void setCurrentMessageID(const std::optional<QUuid> &id);
    void setActiveTierLabel(const QString &label);

private:
    struct Utterance;

    QVariant currentMessageIDValue() const;
    QVariant personalVoiceDisplayNameValue() const;
    void readKeys();
    std::optional<QString> storedKey(const QString &account) const;
    std::optional<QString> profileElevenLabsVoiceId() const;
    std::optional<QString> profileOpenAIVoiceId() const;
    bool personalVoiceEnabled() const;
    QNetworkAccessManager &network() const;

    // Utterance numbers and the one running speech task.
    quint64 beginTask();
    bool isCurrent(quint64 utterance) const { return m_utterance == utterance && m_fetchTask.has_value(); }
    void endTask(quint64 utterance);
    CancelToken currentCancel() const;

    void releaseWaiter();
    void audioPlayerDidFinishPlaying(AudioPlayer *player);
    void audioPlayerDecodeErrorDidOccur(AudioPlayer *player);
    void synthesizerDidStart();
    void synthesizerDidEnd();

    QCoro::Task<> runF5Stream(QStringList sentences, QString agentID, quint64 utterance, CancelToken cancel);
    QCoro::Task<> runF5SingleShot(QString text, QString agentID, quint64 utterance, CancelToken cancel);
    QCoro::Task<std::optional<QByteArray>> fetchF5Audio(QUrl url, std::chrono::milliseconds timeout,
                                                        CancelToken cancel);
    // Plays a file the engine wrote; a private temporary copy goes after playback.
    QCoro::Task<> playRendered(QString path);
    // The cache file when it could be written, else a private temporary file.
    static std::optional<QString> storeBody(const QString &cacheFile, const QByteArray &body);
    QCoro::Task<bool> renderAndPlayPiece(QString text, QString agentID, CancelToken cancel);
    QCoro::Task<bool> speakViaOpenAI(QString text, CancelToken cancel);
    QCoro::Task<> runPrewarm(QStringList agentIDs);
    QCoro::Task<> runCloudStream(QStringList sentences, Render render, std::function<void()> onFailure,
                                 quint64 utterance, CancelToken cancel);
    QCoro::Task<> runFallthrough(QString capped, QString whole, QString agentID, quint64 utterance,
                                 CancelToken cancel);
    QCoro::Task<std::optional<QByteArray>> postCloud(QUrl url, QByteArray body,
                                                     QList<QPair<QByteArray, QByteArray>> headers,
                                                     std::chrono::milliseconds timeout, CancelToken cancel);
    QString openAIVoice() const;
    QCoro::Task<> runF5Watch(CancelToken stop);
    // The health check speaks for the voice only while the voice would speak.
    void showDaemonHealth(const QString &label);
    void setF5DaemonReady(bool ready);

    Layers m_layers;
    VoiceWaits m_waits;
    QPointer<ProfileStore> m_profileStore;

    bool m_isSpeaking = false;
    std::optional<QUuid> m_currentMessageID;
    bool m_hasPremiumVoice = false;
    QString m_activeVoiceName;
    QString m_activeTierLabel;
    bool m_hasFrontierVoice = false;
    bool m_hasElevenLabsVoice = false;
    bool m_hasPersonalVoiceAuthorized = false;
    std::optional<QString> m_personalVoiceDisplayName;
    bool m_hasLocalCloneVoices = false;
    bool m_f5DaemonReady = false;

    std::optional<SystemVoice> m_preferredVoice;
    std::optional<QRegularExpression> m_maleVoiceMatcher;
    std::optional<QString> m_lastAgentID;
    std::unique_ptr<AudioPlayer> m_audioPlayer;
    QPointer<PlaybackWaiter> m_playbackContinuation;
    std::optional<CancelToken> m_fetchTask;
    quint64 m_utterance = 0;
    bool m_prewarming = false;
    quint64 m_synthUtterance = 0;
    std::optional<CancelToken> m_f5WatchdogTask;
    int m_f5ConsecutiveFails = 0;
};
