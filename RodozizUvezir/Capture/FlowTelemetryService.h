#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

// One model call in flight, as the telemetry views show it.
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
    int totalTokens = 0;
    Phase phase = Phase::dispatched;
    bool requiresTensorSplit = false;
};

// In-flight model-call telemetry, as the chat engine's dispatch feeds it.
class FlowTelemetryService : public QObject
{
    Q_OBJECT
public:
    virtual QList<ActiveFlow> flows() const = 0;
    // Dispatch adds one record per model call.
    virtual void addFlow(const ActiveFlow &flow) = 0;
    virtual void updateProgress(const QUuid &id, int tokens, double elapsedSeconds) = 0;
    virtual void complete(const QUuid &id, std::optional<int> finalTokens = std::nullopt) = 0;
    virtual void fail(const QUuid &id) = 0;

signals:
    void flowsChanged();

protected:
    explicit FlowTelemetryService(QObject *parent = nullptr) : QObject(parent) {}
};
