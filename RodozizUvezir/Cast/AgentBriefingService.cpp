/*
 * Presents an agent's daily brief from today's file when it exists, else starts the outside
 * generator as a coroutine that openBrief does not wait for, and presents the result when it ends.
 * The set of in-flight keys both blocks a second run for the same agent and gives isPreparing,
 * signalled only when the set turns empty or non-empty. A failure sets the status line and shows
 * it for failureShowTime through a single-shot timer that a new request cancels.
 */
#include "AgentBriefingService.h"

#include "Cast/BriefFiles.h"
#include "Cast/BriefGenerator.h"
#include "Platform/PythonInterpreter.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>

const QString AgentBriefingService::failureStatus =
    QStringLiteral("Could not prepare brief — check daily-video pipeline.");

AgentBriefingService::AgentBriefingService(QObject *parent)
    : AgentBriefingService(BriefGenerator::shared(), parent)
{
}

AgentBriefingService::AgentBriefingService(BriefGenerator &generator, QObject *parent)
    : QObject(parent)
    , m_generator(generator)
    , m_outputDir(BriefFiles::dailiesDir())
    , m_pythonScript(BriefFiles::generatorScript())
    , m_venvPython(PythonInterpreter::venvOrFallback(BriefFiles::venvInterpreter()))
{
    m_failureTimer.setSingleShot(true);
    m_failureTimer.setInterval(failureShowTime);
    connect(&m_failureTimer, &QTimer::timeout, this, [this] { setFailureShown(false); });
}

QString AgentBriefingService::todaysPath(const QString &label) const
{
    return m_outputDir + u'/' + BriefFiles::briefFileName(label, BriefFiles::briefDate(m_clock()));
}

void AgentBriefingService::openBrief(const QString &agentID)
{
    const QString key = BriefFiles::agentKey(agentID);
    // A repeat request while its run is going only makes that agent the presented one; no second
    // run starts.
    if (m_inFlightAgents.contains(key)) {
        setPresentingAgent(key);
        return;
    }
    // The label names a file and is handed to the generator: nothing else is tried.
    setFailureShown(false);
    const QString label = BriefFiles::generatorLabel(key);
    if (!BriefFiles::isSafeLabel(label)) {
        fail(key);
        return;
    }
    // An existing file for today is shown at once with the status cleared, and no run starts.
    const QString path = todaysPath(label);
    if (QFileInfo::exists(path)) {
        setPresentingURL(QUrl::fromLocalFile(path));
        setPresentingAgent(key);
        setStatus(QString());
        return;
    }
    // Read before the insert so isPreparingChanged fires only on the step from no runs to some.
    const bool wasPreparing = isPreparing();
    m_inFlightAgents.insert(key);
    if (!wasPreparing)
        emit isPreparingChanged();
    setStatus(QStringLiteral("Preparing %1's daily brief…").arg(key));
    setPresentingAgent(key);
    // The coroutine gets its own copies of every value and only a weak pointer to the service, so
    // it may outlive it.
    prepare(QPointer(this), &m_generator, m_venvPython, m_pythonScript, label, key, m_clock);
}

// Holds the service weakly: one that is gone by the end drops the result.
QCoro::Task<> AgentBriefingService::prepare(QPointer<AgentBriefingService> self, BriefGenerator *generator,
                                            QString interpreter, QString script, QString label, QString key,
                                            Clock clock)
{
    const BriefGenerator::Result result = co_await generator->run(interpreter, script, label, clock);
    if (!result.launchError.isEmpty()) {
        // A launch error is only written to standard output; success still goes by result.made
        // alone.
        const QByteArray line = "[AgentBriefingService] generator launch failed: " + result.launchError.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    if (self)
        self->finishRun(key, label, result.made);
}

void AgentBriefingService::finishRun(const QString &key, const QString &label, bool made)
{
    m_inFlightAgents.remove(key);
    // Signals only when the last run ends, matching the signal sent when the first began.
    if (m_inFlightAgents.isEmpty())
        emit isPreparingChanged();
    if (!made) {
        fail(key);
        return;
    }
    // Named with the date of this moment: a run across UTC midnight made the new day's file.
    setPresentingURL(QUrl::fromLocalFile(todaysPath(label)));
    setPresentingAgent(key);
    setStatus(QString());
}

// The line shows for a while, and whoever asked for the brief hears of it.
void AgentBriefingService::fail(const QString &key)
{
    setStatus(failureStatus);
    setFailureShown(true);
    // Restarting gives each failure the full showing time, even when a failure line was already
    // up.
    m_failureTimer.start();
    emit briefFailed(key);
}

void AgentBriefingService::setFailureShown(bool shown)
{
    // Hiding stops the timer whether or not the line was shown.
    if (!shown)
        m_failureTimer.stop();
    if (m_failureShown == shown)
        return;
    m_failureShown = shown;
    emit failureShownChanged();
}

void AgentBriefingService::dismissBrief()
{
    // The in-flight set is untouched, so isPreparing holds and a run that ends later presents its
    // brief again.
    setPresentingURL(QUrl());
    setPresentingAgent(QString());
    setStatus(QString());
}

void AgentBriefingService::setPresentingURL(const QUrl &url)
{
    if (url == m_presentingURL)
        return;
    m_presentingURL = url;
    emit presentingURLChanged();
}

void AgentBriefingService::setPresentingAgent(const QString &key)
{
    if (key == m_presentingAgent)
        return;
    m_presentingAgent = key;
    emit presentingAgentChanged();
}

void AgentBriefingService::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}
