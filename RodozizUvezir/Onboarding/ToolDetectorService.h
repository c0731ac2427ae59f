#pragma once

#include "Onboarding/DetectedTool.h"
#include "Onboarding/ToolProbes.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

// Looks, on demand only, for eight AI and messaging tools that may already be
// on this machine, and publishes what it found. One instance lives for the
// whole run; nothing is kept across runs.
//
// A run starts the eight probes at once, in the order Ollama, LM Studio,
// Hermes Agent, OpenClaude, EXO, iMessage, Telegram, Apple Personal Voice,
// lists their records in the order they finish, and publishes the list once,
// when all eight are in. The previous list stays until then. Runs may
// overlap: `probing` holds while any runs, and the list of the run that
// finishes last is what remains. A run belongs to the detector: whoever
// started it may go, and it still ends with every probe's real outcome.
class ToolDetectorService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<DetectedTool> detected READ detected NOTIFY detectedChanged)
    Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)
public:
    static constexpr int toolCount = 8;

    explicit ToolDetectorService(QObject *parent = nullptr);
    ~ToolDetectorService() override;

    const QList<DetectedTool> &detected() const { return m_detected; }
    bool probing() const { return m_runsInProgress > 0; }

    // Each run asks for its surroundings afresh; the user's own by default.
    void setSurroundings(std::function<ToolProbes::Surroundings()> surroundings);

    QCoro::Task<> probeAll();

signals:
    void detectedChanged();
    void probingChanged();

private:
    void beginRun();
    void endRun();

    std::function<ToolProbes::Surroundings()> m_surroundings;
    QList<DetectedTool> m_detected;
    int m_runsInProgress = 0;
};
