#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>

// Runs the radar script for one competitor, one runner per process. The
// script belongs to the runner, not to the page that asked: closing the page
// neither stops it nor lets its end reach a service that is gone. Its output
// goes to the null device, so a chatty script never stalls on a full pipe.
class SweepRunner : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { finished, launchFailed, timedOut };

    static SweepRunner &instance();

    // Starts `program` with the studio's environment and returns when it has
    // ended. Past `limit` the script is asked to stop, and killed 5 s later.
    // Failures print their "[radar] sweepNow(<id>) …" line.
    QCoro::Task<Outcome> run(QString program, QStringList arguments, QString id,
                             std::chrono::milliseconds limit);

    // Scripts still running.
    int running() const { return m_running; }

private:
    using QObject::QObject;

    int m_running = 0;
};
