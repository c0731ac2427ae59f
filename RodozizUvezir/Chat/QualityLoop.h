#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

// The designer/critic revision pass the chat runs over a designer's reply
// while the auto-critic is on. The design projects' loop does the work; the
// chat needs only this much of it, so the chat does not depend on the design
// projects, which are built on the chat. Main thread only.
class QualityLoop : public QObject
{
    Q_OBJECT
public:
    // What the chat shows of one run.
    struct Outcome
    {
        QString finalHTML;
        int iterations = 0; // below 2: the design was not revised
        double elapsedSeconds = 0;
        // Why the run stopped, by its case name: "clean", "maxIterations", …
        QString stoppedReason;
    };

    using QObject::QObject;

    // Audits the design and revises it against the brief; never fails.
    virtual QCoro::Task<Outcome> reviseDesign(QString brief, QString html) = 0;
    // Whether a run could do anything now; the chat starts none while not.
    virtual bool canRun() const { return true; }
};
