#include "SweepRunner.h"

#include "Platform/Diagnostics.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QProcess>
#include <QProcessEnvironment>

using namespace std::chrono_literals;

namespace {

constexpr auto sweepKillGrace = 5s;

// Outside the coroutine: GCC 12 cannot keep string literals' arrays in its frame.
void logSweepEnd(const QString &id, const QString &what)
{
    Diagnostics::log(QStringLiteral("radar"), QStringLiteral("sweepNow(%1) %2").arg(id, what));
}

QString sweepLaunchFailure(const QProcess &process)
{
    return QStringLiteral("launch failed: ") + process.errorString();
}

QString sweepTimedOut()
{
    return QStringLiteral("timed out");
}

} // namespace

SweepRunner &SweepRunner::instance()
{
    static SweepRunner *runner = new SweepRunner;
    return *runner;
}

QCoro::Task<SweepRunner::Outcome> SweepRunner::run(QString program, QStringList arguments, QString id,
                                                   std::chrono::milliseconds limit)
{
    auto *process = new QProcess(this);
    process->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    ++m_running;
    Outcome outcome = Outcome::finished;
    // A launch settles with the next change of state: running, or not at all.
    if (process->state() == QProcess::Starting)
        co_await qCoro(process, &QProcess::stateChanged);
    if (process->state() != QProcess::Running) {
        logSweepEnd(id, sweepLaunchFailure(*process));
        outcome = Outcome::launchFailed;
    } else if (!co_await qCoro(process).waitForFinished(limit) && process->state() != QProcess::NotRunning) {
        // The limit is passed explicitly: the wait's default of 30 s would cut
        // a normal sweep short.
        process->terminate();
        if (!co_await qCoro(process).waitForFinished(std::chrono::milliseconds(sweepKillGrace))
            && process->state() != QProcess::NotRunning) {
            process->kill();
            co_await qCoro(process).waitForFinished(std::chrono::milliseconds(sweepKillGrace));
        }
        logSweepEnd(id, sweepTimedOut());
        outcome = Outcome::timedOut;
    }
    --m_running;
    process->deleteLater();
    co_return outcome;
}
