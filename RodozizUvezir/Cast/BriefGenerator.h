#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

// One run of the generator in flight, which later requests for its label wait on.
class BriefRun : public QObject
{
    Q_OBJECT
signals:
    void ended(bool made);
};

// The one runner of the outside daily-video generator, shared by the briefing
// service and the briefs grid. Two generators writing one file would spoil it,
// so a label has at most one process: a second request for a label in flight
// waits for the running one and gets its result.
//
// The child gets the studio's environment and working folder, the arguments
// [script, "--cast", label] and no shell; its output goes to the null device,
// so a talkative generator can never stall on a full pipe.
class BriefGenerator : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // A generator renders a brief in tens of seconds; one still going after
    // this long is stuck, and is asked to end, then killed.
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(15);
    static constexpr std::chrono::milliseconds terminateGrace = std::chrono::seconds(5);

    struct Result
    {
        // The generator exited 0 and today's file is there and not empty.
        bool made = false;
        // Set when the interpreter could not be launched at all.
        QString launchError;
    };

    static BriefGenerator &shared();

    explicit BriefGenerator(QObject *parent = nullptr);

    // Runs the generator for `label` and waits for it. A label that is not
    // safe starts nothing and fails. Today's file is named with the UTC date
    // of `clock` at the end of the run.
    QCoro::Task<Result> run(QString interpreter, QString script, QString label,
                            Clock clock = &QDateTime::currentDateTimeUtc);

    bool isRunning(const QString &label) const { return m_running.contains(label); }

    // Tests shorten the time-out.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

signals:
    void finished(const QString &label, bool made);

private:
    QCoro::Task<Result> launch(QString interpreter, QString script, QString label, Clock clock);
    static QCoro::Task<Result> awaitRun(std::shared_ptr<BriefRun> run);

    std::chrono::milliseconds m_timeout = defaultTimeout;
    QHash<QString, std::shared_ptr<BriefRun>> m_running;
};
