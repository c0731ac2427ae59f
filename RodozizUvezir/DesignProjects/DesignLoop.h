#pragma once

#include "Chat/QualityLoop.h"
#include "DesignProjects/CriticIssue.h"
#include "Lanes/SmartRouter.h"
#include "Platform/Async.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class BundledKnowledgeService;
class DesignCritic;
class OrchestrationService;

// The designer/critic revision loop: the Reviewer audits a design, and while
// its worst finding reaches the threshold the Designer is asked, through the
// orchestration service, to revise it. One run at a time; its progress is
// published for the chat's iterate chips. Main thread only.
class DesignLoop : public QualityLoop
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    // The iteration of the current or last run, from 1 (the audit of the design handed in).
    Q_PROPERTY(int currentIteration READ currentIteration NOTIFY currentIterationChanged)
    Q_PROPERTY(int maxIterations READ maxIterations NOTIFY maxIterationsChanged)
    // The design the running loop started from, trimmed; empty while idle.
    Q_PROPERTY(QString subjectHTML READ subjectHTML NOTIFY isRunningChanged)
    // The Reviewer's missingModelLine: while it is not empty the loop starts
    // no run, since both the Reviewer and the Designer need a chat model of
    // this machine. Empty without a Reviewer.
    Q_PROPERTY(QString missingModelLine READ missingModelLine NOTIFY missingModelLineChanged)
public:
    static constexpr int defaultMaxIterations = 3;
    // How often, and how many times, an audit is looked for: 25 s in all.
    static constexpr std::chrono::milliseconds defaultPollInterval{500};
    static constexpr int defaultPollLimit = 50;
    static constexpr qsizetype promptHTMLLimit = 8000;
    static inline const QString revisionSystem =
        QStringLiteral("You are Designer. Critic feedback is the source of truth — address every flagged issue.");

    enum class StopReason { clean, maxIterations, noImprovement, designerFailed, criticFailed };
    Q_ENUM(StopReason)

    struct LoopResult
    {
        QString finalHTML;
        int iterations = 0; // below 2: the design was not revised
        // The findings of finalHTML as the loop last saw them.
        QList<CriticIssue> finalIssues;
        StopReason stoppedReason = StopReason::clean;
        double elapsedSeconds = 0;

        friend bool operator==(const LoopResult &, const LoopResult &) = default;
    };

    // Seconds on a clock that only moves forward.
    using Clock = std::function<double()>;

    explicit DesignLoop(QObject *parent = nullptr);
    ~DesignLoop() override;

    // The case name, as the chat shows it: "clean", "maxIterations", ...
    static QString stopReasonName(StopReason reason);

    // Held weakly. The knowledge service rides along for later use; no step reads it.
    void attach(DesignCritic *critic, OrchestrationService *orchestration, BundledKnowledgeService *knowledge);
    DesignCritic *critic() const;
    OrchestrationService *orchestration() const;
    BundledKnowledgeService *knowledge() const;

    // Audits `initialHTML` and revises it against the brief until the design
    // is clean enough, a revision brings no fewer findings, the Designer or
    // the Reviewer fails, or the last iteration is reached; never fails. A
    // call while a run is in progress, or while no chat model of this machine
    // can answer, returns at once. Virtual for the chat's test stand-ins.
    virtual QCoro::Task<LoopResult> runLoop(QString brief, QString initialHTML);
    // The chat's pass: a run of the loop, as the chat shows it.
    QCoro::Task<Outcome> reviseDesign(QString brief, QString html) override;

    bool canRun() const override { return missingModelLine().isEmpty(); }
    QString missingModelLine() const;

    bool isRunning() const { return m_isRunning; }
    const QString &subjectHTML() const { return m_subjectHTML; }
    int currentIteration() const { return m_currentIteration; }
    const std::optional<LoopResult> &lastResult() const { return m_lastResult; }

    int maxIterations() const { return m_maxIterations; }
    void setMaxIterations(int maxIterations);
    CriticIssue::Severity iterateThreshold() const { return m_iterateThreshold; }
    void setIterateThreshold(CriticIssue::Severity threshold) { m_iterateThreshold = threshold; }

    void setPolling(std::chrono::milliseconds interval, int limit);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The worst severity of a list; nothing for an empty one.
    static std::optional<CriticIssue::Severity> maxSeverity(const QList<CriticIssue> &issues);
    // What the Designer is asked: the brief, every finding, the design cut to
    // its first characters as the user counts them, and the answer's form.
    static QString revisionPrompt(const QString &brief, const QString &designHTML, const QList<CriticIssue> &issues);
    static SmartRouter::Plan revisionPlan();
    // The Designer's design: its fenced block, else the whole answer when it
    // holds markup at all; nothing for prose alone.
    static std::optional<QString> designFromAnswer(const QString &answer);

signals:
    void isRunningChanged();
    void currentIterationChanged();
    void maxIterationsChanged();
    void lastResultChanged();
    void missingModelLineChanged();

protected:
    // A run begins on `subject`; an ended one forgets it.
    void setRunning(bool running, const QString &subject = {});
    void setCurrentIteration(int iteration);

private:
    bool needsRevision(const QList<CriticIssue> &issues) const;
    // The critic's findings for this very design; nothing when it could not
    // audit it within the poll.
    QCoro::Task<std::optional<QList<CriticIssue>>> auditHTML(QString html);
    QCoro::Task<std::optional<QString>> reviseWithIssues(QString brief, QString designHTML,
                                                         QList<CriticIssue> issues);
    LoopResult stop(StopReason reason, QString html, QList<CriticIssue> issues, double start);

    bool m_isRunning = false;
    QString m_subjectHTML;
    int m_currentIteration = 0;
    std::optional<LoopResult> m_lastResult;
    int m_maxIterations = defaultMaxIterations;
    CriticIssue::Severity m_iterateThreshold = CriticIssue::Severity::warning;
    std::chrono::milliseconds m_pollInterval = defaultPollInterval;
    int m_pollLimit = defaultPollLimit;
    Clock m_clock;
    CancelToken m_lifetime;
    QPointer<DesignCritic> m_critic;
    QPointer<OrchestrationService> m_orchestration;
    QPointer<BundledKnowledgeService> m_knowledge;
};
