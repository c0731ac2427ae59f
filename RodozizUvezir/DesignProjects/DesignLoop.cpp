#include "DesignLoop.h"

#include "Chat/HTMLCodeExtractor.h"
#include "DesignProjects/DesignCritic.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Orchestration/OrchestrationService.h"
#include "Platform/Graphemes.h"

#include <QMetaEnum>

#include <algorithm>

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString findingLine(const CriticIssue &issue)
{
    return QStringLiteral("- [") + CriticIssue::rawValue(issue.severity()).toUpper() + QStringLiteral("] ")
           + CriticIssue::rawValue(issue.category()) + QStringLiteral(" @ ") + issue.selector()
           + QStringLiteral(": ") + issue.message() + QStringLiteral("\n  Fix: ") + issue.suggestion();
}

} // namespace

DesignLoop::DesignLoop(QObject *parent)
    : QualityLoop(parent)
    , m_clock(steadySeconds)
{
}

DesignLoop::~DesignLoop()
{
    m_lifetime.cancel();
}

QString DesignLoop::stopReasonName(StopReason reason)
{
    return QString::fromLatin1(QMetaEnum::fromType<StopReason>().valueToKey(int(reason)));
}

void DesignLoop::attach(DesignCritic *critic, OrchestrationService *orchestration, BundledKnowledgeService *knowledge)
{
    m_orchestration = orchestration;
    m_knowledge = knowledge;
    if (m_critic == critic)
        return;
    if (m_critic)
        m_critic->disconnect(this);
    m_critic = critic;
    if (critic)
        connect(critic, &DesignCritic::missingModelLineChanged, this, &DesignLoop::missingModelLineChanged);
    emit missingModelLineChanged();
}

QString DesignLoop::missingModelLine() const
{
    return m_critic ? m_critic->missingModelLine() : QString();
}

DesignCritic *DesignLoop::critic() const
{
    return m_critic;
}

OrchestrationService *DesignLoop::orchestration() const
{
    return m_orchestration;
}

BundledKnowledgeService *DesignLoop::knowledge() const
{
    return m_knowledge;
}

void DesignLoop::setMaxIterations(int maxIterations)
{
    if (m_maxIterations == maxIterations)
        return;
    m_maxIterations = maxIterations;
    emit maxIterationsChanged();
}

void DesignLoop::setPolling(std::chrono::milliseconds interval, int limit)
{
    m_pollInterval = interval;
    m_pollLimit = limit;
}

std::optional<CriticIssue::Severity> DesignLoop::maxSeverity(const QList<CriticIssue> &issues)
{
    if (issues.isEmpty())
        return std::nullopt;
    const auto worst = std::max_element(issues.cbegin(), issues.cend(), [](const CriticIssue &a, const CriticIssue &b) {
        return a.severity() < b.severity();
    });
    return worst->severity();
}

QString DesignLoop::revisionPrompt(const QString &brief, const QString &designHTML, const QList<CriticIssue> &issues)
{
    QStringList lines;
    for (const CriticIssue &issue : issues)
        lines << findingLine(issue);
    return QStringLiteral("You previously generated this design from the brief: \"") + brief
           + QStringLiteral("\"\n\nThe Reviewer agent audited it and found these issues:\n\n")
           + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\nCurrent design HTML:\n")
           + Graphemes::left(designHTML, promptHTMLLimit)
           + QStringLiteral("\n\nRevise the design to address every issue. Return ONLY the new HTML inside "
                            "```html``` fences. Don't explain — just ship the revised design. Keep token "
                            "discipline (use design-system tokens; no raw hex / rem / pt values).");
}

SmartRouter::Plan DesignLoop::revisionPlan()
{
    SmartRouter::Plan plan;
    plan.taskClass = SmartRouter::TaskClass::deepRedesign;
    plan.tiers = {SmartRouter::Tier::bundled};
    plan.parallelism = 1;
    plan.reasoning =
        QStringLiteral("AK3 critic-loop revision — bundled-tier prefer-chain, iteration with critic feedback");
    return plan;
}

std::optional<QString> DesignLoop::designFromAnswer(const QString &answer)
{
    if (std::optional<QString> block = HTMLCodeExtractor::firstHTMLBlock(answer))
        return block;
    // The fallback responder's prose is no design, however it is worded.
    if (answer.contains(QLatin1Char('<')))
        return answer;
    return std::nullopt;
}

bool DesignLoop::needsRevision(const QList<CriticIssue> &issues) const
{
    const std::optional<CriticIssue::Severity> worst = maxSeverity(issues);
    return worst && *worst >= m_iterateThreshold;
}

QCoro::Task<QualityLoop::Outcome> DesignLoop::reviseDesign(QString brief, QString html)
{
    const LoopResult result = co_await runLoop(std::move(brief), std::move(html));
    co_return Outcome{result.finalHTML, result.iterations, result.elapsedSeconds,
                      stopReasonName(result.stoppedReason)};
}

QCoro::Task<DesignLoop::LoopResult> DesignLoop::runLoop(QString brief, QString initialHTML)
{
    if (m_isRunning || !canRun())
        co_return LoopResult{initialHTML, 0, {}, StopReason::designerFailed, 0};
    QPointer<DesignLoop> self(this);
    const CancelToken lifetime = m_lifetime;
    const auto gone = [&] { return !self || lifetime.isCancelled(); };
    setRunning(true, initialHTML);
    setCurrentIteration(0);
    const double start = m_clock();
    setCurrentIteration(1);

    QString current = initialHTML;
    std::optional<QList<CriticIssue>> audited = co_await auditHTML(current);
    if (gone())
        co_return LoopResult{current, 1, {}, StopReason::criticFailed, 0};
    if (!audited)
        co_return stop(StopReason::criticFailed, current, {}, start);
    QList<CriticIssue> issues = *audited;
    if (!needsRevision(issues))
        co_return stop(StopReason::clean, current, issues, start);

    qsizetype previousCount = issues.size();
    while (m_currentIteration < m_maxIterations) {
        setCurrentIteration(m_currentIteration + 1);
        const std::optional<QString> revised = co_await reviseWithIssues(brief, current, issues);
        if (gone())
            co_return LoopResult{current, 0, issues, StopReason::designerFailed, 0};
        if (!revised)
            co_return stop(StopReason::designerFailed, current, issues, start);
        audited = co_await auditHTML(*revised);
        if (gone())
            co_return LoopResult{*revised, 0, {}, StopReason::criticFailed, 0};
        if (!audited)
            co_return stop(StopReason::criticFailed, *revised, {}, start);
        if (!needsRevision(*audited))
            co_return stop(StopReason::clean, *revised, *audited, start);
        if (audited->size() >= previousCount)
            co_return stop(StopReason::noImprovement, *revised, *audited, start);
        current = *revised;
        issues = *audited;
        previousCount = issues.size();
    }
    co_return stop(StopReason::maxIterations, current, issues, start);
}

QCoro::Task<std::optional<QList<CriticIssue>>> DesignLoop::auditHTML(QString html)
{
    QPointer<DesignCritic> critic = m_critic;
    if (!critic)
        co_return std::nullopt;
    // The critic keeps the trimmed text; the untrimmed one would never match.
    const QString trimmed = html.trimmed();
    const CancelToken lifetime = m_lifetime;
    const std::chrono::milliseconds interval = m_pollInterval;
    const int limit = m_pollLimit;
    critic->onDesignChanged(html);
    for (int wait = 0; wait < limit; ++wait) {
        co_await cancellableSleep(interval, lifetime);
        if (!critic || lifetime.isCancelled())
            co_return std::nullopt;
        if (!critic->isAnalyzing() && critic->lastAnalyzedHTML() == trimmed)
            co_return critic->issues();
        // A failed review of this design ends the wait at once: no audit is coming.
        if (!critic->isAnalyzing() && critic->lastFailedHTML() == trimmed)
            co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DesignLoop::reviseWithIssues(QString brief, QString designHTML,
                                                                  QList<CriticIssue> issues)
{
    QPointer<OrchestrationService> orchestration = m_orchestration;
    if (!orchestration)
        co_return std::nullopt;
    const QList<OrchestrationService::LaneResult> results =
        co_await orchestration->execute(revisionPlan(), revisionPrompt(brief, designHTML, issues), revisionSystem);
    const auto answered = std::find_if(results.cbegin(), results.cend(),
                                       [](const OrchestrationService::LaneResult &result) { return result.ok(); });
    if (answered == results.cend())
        co_return std::nullopt;
    co_return designFromAnswer(answered->content);
}

DesignLoop::LoopResult DesignLoop::stop(StopReason reason, QString html, QList<CriticIssue> issues, double start)
{
    LoopResult result{std::move(html), m_currentIteration, std::move(issues), reason, m_clock() - start};
    m_lastResult = result;
    emit lastResultChanged();
    setRunning(false);
    return result;
}

void DesignLoop::setRunning(bool running, const QString &subject)
{
    const QString subjectHTML = running ? subject.trimmed() : QString();
    if (m_isRunning == running && m_subjectHTML == subjectHTML)
        return;
    m_isRunning = running;
    m_subjectHTML = subjectHTML;
    emit isRunningChanged();
}

void DesignLoop::setCurrentIteration(int iteration)
{
    if (m_currentIteration == iteration)
        return;
    m_currentIteration = iteration;
    emit currentIterationChanged();
}
