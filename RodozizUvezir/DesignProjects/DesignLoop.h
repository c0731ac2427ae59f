#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The designer/critic revision loop, as the chat engine's follow-up passes
// see it.
class DesignLoop : public QObject
{
    Q_OBJECT
public:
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

protected:
    explicit DesignLoop(QObject *parent = nullptr) : QObject(parent) {}
};
