#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// One model call in flight or just ended, as the telemetry views show it.
struct ActiveFlow
{
    enum class Phase { dispatched, streaming, completed, failed };

    QUuid id = QUuid::createUuid();
    QString modelID;
    QString modelDisplayName;
    QString host;
    QColor laneAccent;
    QDateTime startedAt;
    double tokensPerSec = 0;
    // A long-running model's count passes 2^31.
    qint64 totalTokens = 0;
    Phase phase = Phase::dispatched;
    bool requiresTensorSplit = false;

    friend bool operator==(const ActiveFlow &, const ActiveFlow &) = default;

    // The phase of its exact raw text; nothing for any other text.
    static std::optional<Phase> phaseFromText(const QString &text);
    static QString phaseText(Phase phase);
};

// The model calls in flight or just ended, oldest first. The chat engine
// reports each single-model dispatch; a finished flow stays listed for a
// moment (2 s after completing, 1.5 s after failing) so the hardware diagram
// can show how it ended, then leaves.
class FlowTelemetryService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds completedRemovalDelay{2000};
    static constexpr std::chrono::milliseconds failedRemovalDelay{1500};

    explicit FlowTelemetryService(QObject *parent = nullptr);

    virtual QList<ActiveFlow> flows() const { return m_flows; }
    // Appends a flow the caller built; the one way into the list.
    virtual void addFlow(const ActiveFlow &flow);
    // Starts a flow now and returns its id.
    QUuid begin(const QString &modelID, const QString &displayName, const QString &host, const QColor &accent,
                bool tensorSplit);
    virtual void updateProgress(const QUuid &id, qint64 tokens, double elapsedSeconds);
    virtual void complete(const QUuid &id, std::optional<qint64> finalTokens = std::nullopt);
    virtual void fail(const QUuid &id);

    // Tests set the time and shorten the removal delays.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    void setRemovalDelays(std::chrono::milliseconds afterCompletion, std::chrono::milliseconds afterFailure);

signals:
    void flowsChanged();

private:
    ActiveFlow *find(const QUuid &id);
    void scheduleRemoval(const QUuid &id, std::chrono::milliseconds delay);

    QList<ActiveFlow> m_flows;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
    std::chrono::milliseconds m_completedDelay = completedRemovalDelay;
    std::chrono::milliseconds m_failedDelay = failedRemovalDelay;
};
