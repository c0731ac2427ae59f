#pragma once

#include "DazerorRuntime/Expected.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class DazerorPeerDiscovery;
class QNetworkAccessManager;
class UserDefaults;

// Small pieces of work handed to the user's phone: speech-to-text, sentence
// embeddings and short language-model replies, over the companion app's
// HTTP interface at the address peer discovery finds. It keeps the phone's
// capability record fresh and judges whether the phone can take work.
//
// A phone is only spoken to once the user allowed it by its service name
// (kept under "dazeror.approvedPhones"): until then it counts as absent and
// its name waits in `pendingApproval` for the approval dialog.
//
// The members the chat engine calls are virtual so that tests can stand in
// for the phone.
class iPhoneComputeService : public QObject
{
    Q_OBJECT
    // Null without a record; else the record's fields and "summary".
    Q_PROPERTY(QVariant capabilities READ capabilitiesValue NOTIFY capabilitiesChanged)
    Q_PROPERTY(QDateTime lastProbeAt READ lastProbeAtValue NOTIFY lastProbeAtChanged)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY lastErrorChanged)
    Q_PROPERTY(int totalOffloads READ totalOffloads NOTIFY totalOffloadsChanged)
    Q_PROPERTY(QVariant lastLatencyMs READ lastLatencyMsValue NOTIFY lastLatencyMsChanged)
    // The found phone's name while the user has not allowed it; empty otherwise.
    Q_PROPERTY(QString pendingApproval READ pendingApprovalValue NOTIFY pendingApprovalChanged)
    // Whether the approval dialog should ask now: a pending name not yet
    // put off during this run.
    Q_PROPERTY(bool approvalRequested READ approvalRequested NOTIFY pendingApprovalChanged)
    // The dialog's question about the pending phone.
    Q_PROPERTY(QString approvalQuestion READ approvalQuestion NOTIFY pendingApprovalChanged)
public:
    struct Capabilities
    {
        QString device = QStringLiteral("iPhone");
        QString system;
        bool sttAvailable = false;
        bool embedAvailable = false;
        int embedDim = 0;
        bool llmAvailable = false;
        QString llmEngine = QStringLiteral("—");
        double batteryLevel = -1.0;
        QString thermal = QStringLiteral("unknown");
        bool lowPowerMode = false;

        // A key that is missing or of another type keeps its default.
        static Capabilities fromJson(const QJsonObject &object);
        // "iPhone · STT · embed(512) · LLM · 🔋85%"
        QString summary() const;
        friend bool operator==(const Capabilities &, const Capabilities &) = default;
    };

    struct TranscribeReply
    {
        QString text;
        float confidence = 0;
        qint64 elapsedMs = 0;
    };
    struct EmbedReply
    {
        QList<double> vector;
        int dim = 0;
        qint64 elapsedMs = 0;
    };
    struct QuickInferReply
    {
        QString text;
        qint64 elapsedMs = 0;
    };

    struct Options
    {
        std::chrono::milliseconds probeInterval{60'000};
        std::chrono::milliseconds probeTimeout{5'000};
        std::chrono::milliseconds transcribeTimeout{30'000};
        std::chrono::milliseconds embedTimeout{10'000};
        std::chrono::milliseconds inferTimeout{30'000};
        // The shared manager and the studio's defaults when null.
        QNetworkAccessManager *network = nullptr;
        UserDefaults *defaults = nullptr;
    };

    static constexpr int quickInferCharCap = 200;
    static inline const QString errorDomain = QStringLiteral("iPhoneCompute");
    static inline const QString approvedPhonesKey = QStringLiteral("dazeror.approvedPhones");
    // A capability record or a call's answer is small; a bigger body is refused.
    static constexpr qint64 maxReplyBytes = 16 * 1024 * 1024;

    explicit iPhoneComputeService(QObject *parent = nullptr);
    explicit iPhoneComputeService(Options options, QObject *parent = nullptr);
    ~iPhoneComputeService() override;

    // ---- Published state ---------------------------------------------------
    const std::optional<Capabilities> &capabilities() const { return m_capabilities; }
    const std::optional<QDateTime> &lastProbeAt() const { return m_lastProbeAt; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    int totalOffloads() const { return m_totalOffloads; }
    const std::optional<qint64> &lastLatencyMs() const { return m_lastLatencyMs; }
    const std::optional<QString> &pendingApproval() const { return m_pendingApproval; }
    bool approvalRequested() const;
    QString approvalQuestion() const { return approvalQuestion(m_pendingApproval.value_or(QString())); }
    // "Use the iPhone “Maya’s iPhone” for short replies when this machine runs out of memory?"
    static QString approvalQuestion(const QString &phoneName);

    // ---- Links -------------------------------------------------------------
    // Follows the discovery's base URL (probing on each value) and probes
    // every interval, the first time one interval after this call.
    void attach(DazerorPeerDiscovery *peerDiscovery);
    // Stops following and probing, and forgets the record.
    void detach();

    // ---- Judgements --------------------------------------------------------
    bool isReachable() const;
    // Hot, in low power mode, below 15 % battery, or without a record.
    bool isThrottled() const;
    bool canHandleSTT() const;
    bool canHandleEmbed() const;
    bool canHandleInfer() const;
    virtual bool canHandleQuickInfer(qsizetype promptLength) const;

    // ---- Calls -------------------------------------------------------------
    QCoro::Task<> probeCapabilities();
    QCoro::Task<Dazeror::Expected<TranscribeReply>> transcribe(QByteArray wavBytes);
    QCoro::Task<Dazeror::Expected<EmbedReply>> embed(QString text);
    // Callers ask canHandleQuickInfer first; the length cap is theirs.
    virtual QCoro::Task<Dazeror::Expected<QuickInferReply>> quickInfer(QString prompt, std::optional<QString> system);

    // ---- Approval ----------------------------------------------------------
    // "Allow": remembers the pending phone for good and probes it at once.
    Q_INVOKABLE void approvePendingPhone();
    // "Not now": no more asking about that phone until the next start.
    Q_INVOKABLE void postponePendingPhone();
    bool isApproved(const QString &serviceName) const;

signals:
    void capabilitiesChanged();
    void lastProbeAtChanged();
    void lastErrorChanged();
    void totalOffloadsChanged();
    void lastLatencyMsChanged();
    void pendingApprovalChanged();

private:
    enum class Kind { stt, embed, infer };
    struct Answer;

    // The phone's base URL when discovery holds one for an approved phone.
    std::optional<QUrl> approvedBaseURL() const;
    void onPeerChanged();
    void requestProbe();
    void updatePendingApproval();
    std::optional<Dazeror::LaneError> gate(Kind kind) const;
    QCoro::Task<Dazeror::Expected<Answer>> exchange(Kind kind, QByteArray body, QByteArray contentType);
    void countOffload(qint64 elapsedMs);
    QNetworkAccessManager &network() const;
    UserDefaults &defaults() const;

    void setCapabilities(const std::optional<Capabilities> &capabilities);
    void setLastProbeAt(const QDateTime &when);
    void setLastError(const std::optional<QString> &error);
    QVariant capabilitiesValue() const;
    QDateTime lastProbeAtValue() const { return m_lastProbeAt.value_or(QDateTime()); }
    QVariant lastErrorValue() const;
    QVariant lastLatencyMsValue() const;
    QString pendingApprovalValue() const { return m_pendingApproval.value_or(QString()); }

    Options m_options;
    QPointer<DazerorPeerDiscovery> m_peerDiscovery;
    QTimer *m_probeTimer = nullptr;
    QList<QMetaObject::Connection> m_peerObservers;
    std::optional<Capabilities> m_capabilities;
    std::optional<QDateTime> m_lastProbeAt;
    std::optional<QString> m_lastError;
    int m_totalOffloads = 0;
    std::optional<qint64> m_lastLatencyMs;
    std::optional<QString> m_pendingApproval;
    QSet<QString> m_postponed;
};
