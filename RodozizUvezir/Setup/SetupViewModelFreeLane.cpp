// The setup page's Free lane: the cloud probe and its status, signing in to Ollama, browsing free models.

#include "SetupViewModel.h"

#include "CloudProbe.h"

#include "Core/LocalOnly.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaTool.h"
#include "Platform/Async.h"
#include "Platform/Endpoints.h"
#include "Platform/NotificationCenter.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDesktopServices>
#include <QElapsedTimer>

// The dot depends only on the last probe's state and on whether a probe has ever succeeded; the
// catalog plays no part here.
QString SetupViewModel::cloudStatusDot() const
{
    return CloudProbe::statusDot(m_cloudProbeState, m_probedFreeCloud);
}

QString SetupViewModel::cloudStatusLabel() const
{
    // Without an Ollama catalog the label is built as if the catalog listed no cloud entries.
    const int cloudEntries = m_ollama ? CloudProbe::cloudEntryCount(m_ollama->discoveredLLMs()) : 0;
    return CloudProbe::statusLabel(m_cloudProbeState, m_probedFreeCloud, cloudEntries);
}

QString SetupViewModel::cloudDetailLine() const
{
    return CloudProbe::detailLine(m_cloudProbeState);
}

// Multiplies by the seams' cloud time scale and truncates toward zero; for example, 20 s at a
// scale of 0.05 gives 1000 ms, and a scale of 0 gives a zero duration.
std::chrono::milliseconds SetupViewModel::scaledCloudTime(std::chrono::milliseconds time) const
{
    return std::chrono::milliseconds(qint64(double(time.count()) * m_cloudTimeScale));
}

void SetupViewModel::testConnection()
{
    startTask(probeCloudLaneNow());
}

void SetupViewModel::signIn()
{
    // The poll and the sign-in page run side by side, so probes every 5 s (scaled) start while the
    // `ollama signin` tool may still be running and end once the lane answers or 60 s (scaled)
    // have passed.
    startTask(pollUntilCloudReady(60));
    startTask(openSignInPage(m_ollamaToolCandidates));
}

QCoro::Task<> SetupViewModel::probeCloudLaneNow()
{
    return runCloudProbe(QPointer<SetupViewModel>(this));
}

QCoro::Task<> SetupViewModel::pollUntilCloudReady(int deadlineSeconds)
{
    return runCloudPoll(QPointer<SetupViewModel>(this), deadlineSeconds);
}

// After the null guard, each run first sets the state to either skipped or probing; a probing run
// then gets the classified outcome, unless the page has gone by then.
QCoro::Task<> SetupViewModel::runCloudProbe(QPointer<SetupViewModel> page)
{
    using namespace std::chrono_literals;
    if (!page)
        co_return;
    // The probe's "hi" would go through the daemon to a cloud model; what the
    // lane can do is then left as it was last seen.
    if (LocalOnly::refusal(QStringLiteral("cloud test"))) {
        // The state is set to skipped, and probedFreeCloud and the catalog's record are left
        // untouched.
        page->setCloudProbeState({CloudProbeState::Kind::skipped, {}, 0, {}});
        co_return;
    }
    page->setCloudProbeState({CloudProbeState::Kind::probing, {}, 0, {}});
    const QString model =
        CloudProbe::chooseModel(page->m_ollama ? page->m_ollama->discoveredLLMs() : QList<LLM>());
    // The clock is copied out of the page because its second reading happens before the page is
    // checked again after the request.
    const std::function<double()> clock = page->m_latencyClock;
    Net::Options options;
    options.deadline = page->scaledCloudTime(20s);

    const double start = clock();
    const Net::Response response = co_await Net::postJson(Net::sharedManager(), CloudProbe::generateUrl(),
                                                          CloudProbe::requestBody(model), options);
    // Truncated to whole milliseconds; a start of 1000.0 and an end of 1234.7 give 234.
    const int latencyMs = int(clock() - start);
    // When the page went during the request, the outcome is dropped and the catalog is not told
    // either.
    if (!page)
        co_return;
    const CloudProbeState outcome = CloudProbe::classify(response, model, latencyMs);
    page->setCloudProbeState(outcome);
    // Only an ok outcome sets this; every other outcome clears a success seen earlier.
    page->setProbedFreeCloud(outcome.kind == CloudProbeState::Kind::ok);
    // The screens after this page go by the probe, not by the catalog's names.
    if (page->m_ollama)
        page->m_ollama->recordCloudProbe(outcome.kind == CloudProbeState::Kind::ok);
}

QCoro::Task<> SetupViewModel::runCloudPoll(QPointer<SetupViewModel> page, int deadlineSeconds)
{
    using namespace std::chrono_literals;
    if (!page)
        co_return;
    const std::chrono::milliseconds deadline = page->scaledCloudTime(std::chrono::seconds(deadlineSeconds));
    const std::chrono::milliseconds pause = page->scaledCloudTime(5s);
    QElapsedTimer clock;
    clock.start();
    // The elapsed time is checked only at the top of the loop. A probe that starts at 59 s
    // therefore still runs to its own 20 s time-out, so one poll can take about 79 s.
    while (page && std::chrono::milliseconds(clock.elapsed()) < deadline) {
        co_await runCloudProbe(page);
        // An ok result ends the poll. So does skipped, since Local only would refuse every later
        // probe too. Any other outcome waits one pause and tries again.
        if (!page || page->m_cloudProbeState.kind == CloudProbeState::Kind::ok
            || page->m_cloudProbeState.kind == CloudProbeState::Kind::skipped)
            co_return;
        co_await cancellableSleep(pause, {});
    }
}

// Static, and given the candidates by value, so the tool runs and the browser opens even when the
// page is gone by then.
QCoro::Task<> SetupViewModel::openSignInPage(std::optional<QStringList> toolCandidates)
{
    using namespace std::chrono_literals;
    const QString ollamaHost = Endpoints::value(Endpoints::ollamaWebDomain);
    const QString tool = OllamaTool::find(toolCandidates.value_or(OllamaTool::candidates()));
    std::optional<QUrl> page;
    if (!tool.isEmpty()) {
        // The tool prints the address that connects this machine's key; it
        // may also have exited with an error, so its output is all we go by.
        Process::Options options;
        options.timeout = 30s;
        const QStringList arguments(QStringLiteral("signin"));
        const Process::Result result = co_await Process::run(tool, arguments, options);
        // Both streams are joined with a newline so that an address printed to either one is
        // found.
        page = CloudProbe::signInAddress(result.standardOutput + '\n' + result.standardError, ollamaHost);
    }
    // With no tool found, or no address in its output, the host's fallback sign-in page is opened
    // instead.
    QDesktopServices::openUrl(page.value_or(CloudProbe::fallbackSignInPage(ollamaHost)));
}

void SetupViewModel::browseFreeModels()
{
    // The page opens nothing itself; it only posts the notification.
    NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
}
