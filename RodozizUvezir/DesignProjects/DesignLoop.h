#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The designer/critic revision loop, as the chat engine's follow-up passes
// and the chat pane's iterate chip see it. One loop runs at a time; its
// progress is published for every chip of the list.
class DesignLoop : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // The iteration in progress, from 1.
    Q_PROPERTY(int currentIteration READ currentIteration NOTIFY currentIterationChanged)
    Q_PROPERTY(int maxIterations READ maxIterations CONSTANT)
public:
    static constexpr int defaultMaxIterations = 3;

    enum class StopReason { clean, maxIterations, noImprovement, designerFailed, criticFailed };
    Q_ENUM(StopReason)

    struct LoopResult
    {
        QString finalHTML;
        int iterations = 0; // below 2: the design was not revised
        StopReason stoppedReason = StopReason::clean;
        double elapsedSeconds = 0;
        QStringList finalIssues;
    };

    // The case name, as the chat shows it: "clean", "maxIterations", ...
    static QString stopReasonName(StopReason reason);

    // Reviews `initialHTML` against the brief and revises it; never fails.
    virtual QCoro::Task<LoopResult> runLoop(QString brief, QString initialHTML) = 0;

    bool isRunning() const { return m_isRunning; }
    int currentIteration() const { return m_currentIteration; }
    int maxIterations() const { return defaultMaxIterations; }

signals:
    void isRunningChanged();
    void currentIterationChanged();

protected:
    explicit DesignLoop(QObject *parent = nullptr) : QObject(parent) {}
    void setRunning(bool running);
    void setCurrentIteration(int iteration);

private:
    bool m_isRunning = false;
    int m_currentIteration = 0;
};
