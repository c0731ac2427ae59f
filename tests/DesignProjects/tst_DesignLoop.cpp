/*
 * Tests DesignLoop's critique-and-revise cycle against the real DesignCritic, which audits over
 * the fake model server from DesignModelFakes, and a scripted orchestration service that plays the
 * Designer. Each test queues the Reviewer's audit replies and the Designer's tier answers in
 * order, then runs the loop to its end and checks the stop reason, the iteration count, which
 * numbered design survived and how many revisions were requested. Further tests call the static
 * helpers directly: revision prompt building, design extraction and maximum severity. The rest
 * cover run timing, overlapping runs, and the critic or the loop being destroyed while a run is
 * waiting.
 */
#include "DesignModelFakes.h"

#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignLoop.h"
#include "Orchestration/OrchestrationService.h"
#include "Platform/Graphemes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTimer>

using namespace std::chrono_literals;
using Severity = CriticIssue::Severity;
using StopReason = DesignLoop::StopReason;

namespace {

// The Reviewer's answer with one finding per severity named.
QString findings(const QStringList &severities)
{
    // Every finding shares selector, category, message and suggestion, so only the severities
    // differ, and the audit JSON is compact on one line.
    QJsonArray issues;
    for (const QString &severity : severities)
        issues.append(QJsonObject{{"selector", ".x"},
                                  {"severity", severity},
                                  {"category", "layout"},
                                  {"message", "m"},
                                  {"suggestion", "s"}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"issues", issues}}).toJson(QJsonDocument::Compact));
}

// Numbered designs let a test tell which revision the loop kept: design(0) is the input and
// design(n) is the Designer's n-th revision.
QString design(int version)
{
    return QStringLiteral("<p>v%1</p>").arg(version);
}

// Turns the findings back into the raw severity strings, so they compare directly with the
// QStringList columns of the tables.
QStringList severitiesOf(const QList<CriticIssue> &issues)
{
    QStringList severities;
    for (const CriticIssue &issue : issues)
        severities << CriticIssue::rawValue(issue.severity());
    return severities;
}

// The orchestration service with scripted tier results; records every request.
class ScriptedOrchestration : public OrchestrationService
{
public:
    // One call to execute as received, kept so tests can check the plan, prompt and system text
    // that the loop sent.
    struct Request
    {
        SmartRouter::Plan plan;
        QString prompt;
        std::optional<QString> system;
    };
    QList<Request> requests;
    // One list per request; the last repeats.
    QList<QList<LaneResult>> answers;
    // Every answer arrives asynchronously after this delay, so a run can be watched while it is
    // mid-request.
    std::chrono::milliseconds delay{20};

    QCoro::Task<QList<LaneResult>> execute(SmartRouter::Plan plan, QString prompt,
                                           std::optional<QString> system) override
    {
        requests << Request{plan, prompt, system};
        // The request is recorded first, so the n-th call reads index n-1, capped at the last
        // list; with three lists the fifth call reads min(5,3)-1 = 2. With no lists at all,
        // value(-1) yields an empty answer.
        const QList<LaneResult> answer = answers.value(qMin(requests.size(), answers.size()) - 1);
        // Awaiting a local single-shot timer suspends the coroutine and lets the event loop run.
        // The loop therefore sees the answer later, never inside the call.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delay);
        co_await timer;
        co_return answer;
    }

    // A successful lane with content and no error; failed below carries an error and no content.
    static LaneResult ok(const QString &content) { return {SmartRouter::Tier::bundled, content, 0.1, std::nullopt}; }
    static LaneResult failed(const QString &error) { return {SmartRouter::Tier::bundled, {}, 8.0, error}; }
};

// Revision n answers: a tier that timed out, one that said nothing, the
// revision as a fenced block in prose, then a later answer never taken.
QList<OrchestrationService::LaneResult> revisionAnswer(int version)
{
    // The runs table expects design(version) as the result, so the loop must skip the errored and
    // the empty lane. It must take the fenced block out of its prose and ignore the later fourth
    // lane.
    return {ScriptedOrchestration::failed("timeout after 8s"), ScriptedOrchestration::ok(""),
            ScriptedOrchestration::ok("Here it is:\n```html\n" + design(version) + "\n```\nEnjoy."),
            ScriptedOrchestration::ok("```html\n<p>not taken</p>\n```")};
}

// The real critic over a fake Ollama on this machine, answering audits in
// the order given, and the loop linked to it and a scripted Designer.
struct LoopRig : DesignModelFakes
{
    // Held by pointer so theCriticGoneDuringARun can destroy the critic while a run waits on it.
    std::unique_ptr<DesignCritic> critic = std::make_unique<DesignCritic>();
    ScriptedOrchestration orchestration;
    DesignLoop loop;

    LoopRig()
    {
        // The critic audits through the fake cluster, catalog and bundled model of
        // DesignModelFakes.
        critic->attach(&cluster, &catalog, &bundled);
        critic->setSettleDelay(100ms);
        // Short polling keeps the tests quick; the timing tests switch back to the defaults.
        loop.setPolling(50ms, 100);
        // Tests that need a missing Designer or critic call attach again to replace these links.
        loop.attach(critic.get(), &orchestration, nullptr);
        // The fake server offers one model for the critic to audit with.
        list({QStringLiteral("reviewer:7b")});
        // Revision request n gets revisionAnswer(n), so a run's final version equals the number of
        // revisions it asked for, as the runs table shows.
        for (int version = 1; version <= 3; ++version)
            orchestration.answers << revisionAnswer(version);
    }

    // Queues one fake reply per audit, in order. The string "500" makes that audit fail with HTTP
    // 500; anything else is wrapped as the model's generated text.
    void audits(const QStringList &answers)
    {
        for (const QString &answer : answers) {
            if (answer == QLatin1String("500"))
                generate().respond(500, "{}");
            else
                generate().respond(200, generateReply(answer));
        }
    }

    // Blocks in a nested event loop until the coroutine run finishes.
    DesignLoop::LoopResult run(const QString &brief, const QString &html)
    {
        return QCoro::waitFor(loop.runLoop(brief, html));
    }
};

} // namespace

class DesignLoopTest : public QObject
{
    Q_OBJECT
private slots:
    // Under the default threshold a warning triggers a revision and infos do not ("only infos"
    // ends clean with no request). One finding that stays one finding, error then warning, ends
    // noImprovement. Counts of three, two, one keep going until maxIterations. A Designer that is
    // missing or fails still counts the attempted step, so iterations is 2.
    void runs_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("maxIterations");
        QTest::addColumn<QString>("links"); // "all", "no designer", "failing designer", "no critic"
        QTest::addColumn<StopReason>("stop");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("finalVersion");
        QTest::addColumn<QStringList>("finalSeverities");
        QTest::addColumn<int>("revisionsAsked");

        QTest::newRow("only infos") << QStringList{findings({"info", "info"})} << 3 << "all" << StopReason::clean << 1
                                    << 0 << QStringList{"info", "info"} << 0;
        QTest::newRow("warning, then infos")
            << QStringList{findings({"warning"}), findings({"info", "info"})} << 3 << "all" << StopReason::clean << 2
            << 1 << QStringList{"info", "info"} << 1;
        QTest::newRow("error, then one warning")
            << QStringList{findings({"error"}), findings({"warning"})} << 3 << "all" << StopReason::noImprovement
            << 2 << 1 << QStringList{"warning"} << 1;
        QTest::newRow("three, two, one")
            << QStringList{findings({"warning", "info", "info"}), findings({"info", "warning"}), findings({"warning"})}
            << 3 << "all" << StopReason::maxIterations << 3 << 2 << QStringList{"warning"} << 2;
        QTest::newRow("one iteration allowed") << QStringList{findings({"warning"})} << 1 << "all"
                                               << StopReason::maxIterations << 1 << 0 << QStringList{"warning"} << 0;
        QTest::newRow("no designer") << QStringList{findings({"warning"})} << 3 << "no designer"
                                     << StopReason::designerFailed << 2 << 0 << QStringList{"warning"} << 0;
        QTest::newRow("failing designer") << QStringList{findings({"error"})} << 3 << "failing designer"
                                          << StopReason::designerFailed << 2 << 0 << QStringList{"error"} << 1;
        QTest::newRow("reviewer down") << QStringList{"500"} << 3 << "all" << StopReason::criticFailed << 1 << 0
                                       << QStringList() << 0;
        QTest::newRow("reviewer fails on the revision")
            << QStringList{findings({"warning"}), "500"} << 3 << "all" << StopReason::criticFailed << 2 << 1
            << QStringList() << 1;
        QTest::newRow("no critic") << QStringList() << 3 << "no critic" << StopReason::criticFailed << 1 << 0
                                   << QStringList() << 0;
    }
    // Runs one table row, then checks the result and its side effects: each iteration announced
    // once and in order, one published result, the loop idle and the number of audits.
    void runs()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, maxIterations);
        QFETCH(QString, links);
        QFETCH(StopReason, stop);
        QFETCH(int, iterations);
        QFETCH(int, finalVersion);
        QFETCH(QStringList, finalSeverities);
        QFETCH(int, revisionsAsked);
        LoopRig rig;
        // The replies are queued before the run, because the critic takes them in order as it
        // audits.
        rig.audits(answers);
        rig.loop.setMaxIterations(maxIterations);
        if (links == QLatin1String("no designer"))
            rig.loop.attach(rig.critic.get(), nullptr, nullptr);
        else if (links == QLatin1String("no critic"))
            rig.loop.attach(nullptr, &rig.orchestration, nullptr);
        else if (links == QLatin1String("failing designer"))
            rig.orchestration.answers = {{ScriptedOrchestration::failed("timeout after 8s"),
                                          ScriptedOrchestration::ok("")}};
        // Records currentIteration at each change; the check below requires exactly 1, 2, … up to
        // the iteration count, with no repeats.
        QList<int> steps;
        connect(&rig.loop, &DesignLoop::currentIterationChanged, this,
                [&] { steps << rig.loop.currentIteration(); });
        // lastResultChanged must fire exactly once per run, whatever the stop reason.
        QSignalSpy results(&rig.loop, &DesignLoop::lastResultChanged);

        const DesignLoop::LoopResult result = rig.run(QStringLiteral("a pricing page"), design(0));

        QCOMPARE(result.stoppedReason, stop);
        QCOMPARE(result.iterations, iterations);
        QCOMPARE(result.finalHTML, design(finalVersion));
        QCOMPARE(severitiesOf(result.finalIssues), finalSeverities);
        QCOMPARE(rig.orchestration.requests.size(), revisionsAsked);
        QList<int> expectedSteps;
        for (int step = 1; step <= iterations; ++step)
            expectedSteps << step;
        QCOMPARE(steps, expectedSteps);
        QVERIFY(rig.loop.lastResult() == result);
        QCOMPARE(results.size(), 1);
        QVERIFY(!rig.loop.isRunning());
        if (!finalSeverities.isEmpty()) // the findings of the final design, as the critic published them
            QCOMPARE(result.finalIssues, rig.critic->issues());
        // Each design was audited once.
        QCOMPARE(rig.generated().size(), links == QLatin1String("no critic") ? 0 : qMin(answers.size(), iterations));
    }

    // The brief holds quotes, a newline and tags, and the prompt must embed it verbatim between
    // quotes, with no escaping.
    void revisionRequestIsExact()
    {
        LoopRig rig;
        // An empty issues array lets the first revision end the run clean, so exactly one request
        // is made.
        rig.audits({findings({"error"}), findings({})});
        const QString brief = QStringLiteral("A \"pricing\" page\nwith <b>three</b> tiers");
        const DesignLoop::LoopResult result = rig.run(brief, design(0));
        QCOMPARE(result.stoppedReason, StopReason::clean);
        QCOMPARE(rig.orchestration.requests.size(), 1);
        const ScriptedOrchestration::Request &request = rig.orchestration.requests.first();
        // The whole plan is compared, including its reasoning text, so any change to the routing
        // request fails here.
        SmartRouter::Plan plan;
        plan.taskClass = SmartRouter::TaskClass::deepRedesign;
        plan.tiers = {SmartRouter::Tier::bundled};
        plan.parallelism = 1;
        plan.reasoning = "AK3 critic-loop revision — bundled-tier prefer-chain, iteration with critic feedback";
        QCOMPARE(request.plan, plan);
        QCOMPARE(request.system.value_or(QString()),
                 QStringLiteral("You are Designer. Critic feedback is the source of truth — address every flagged issue."));
        QVERIFY(request.prompt.startsWith("You previously generated this design from the brief: \"" + brief + "\"\n"));
        QVERIFY(request.prompt.contains("- [ERROR] layout @ .x: m\n  Fix: s\n\nCurrent design HTML:\n<p>v0</p>\n\n"));
    }

    void revisionPromptMatchesTheGoldenFile()
    {
        // The second issue has an empty selector and suggestion, so the golden file fixes how
        // those are rendered too.
        const QList<CriticIssue> issues{
            CriticIssue(QUuid::createUuid(), ".hero", Severity::error, CriticIssue::Category::layout, "m", "s"),
            CriticIssue(QUuid::createUuid(), "", Severity::info, CriticIssue::Category::other, "m", "")};
        QCOMPARE(DesignLoop::revisionPrompt("A \"pricing\" page\nwith <b>three</b> tiers",
                                            "<section class=\"hero\">Hi</section>", issues),
                 golden("revision-prompt.txt"));
        // The design is cut at 8000 characters as the user counts them.
        const QString emoji = QStringLiteral("\U0001F1EF\U0001F1F5"); // one flag
        // The flag is two code points, four UTF-16 units, but one grapheme. So 7999 'a's plus the
        // flag make 8000 user-perceived characters (8003 units): the flag is kept whole and all
        // 3,000,000 'z's are cut.
        const QString prompt = DesignLoop::revisionPrompt("b", QString(7999, 'a') + emoji + QString(3'000'000, 'z'), issues);
        // The cut design is followed directly by the closing text, with no marker of the cut.
        QVERIFY(prompt.contains("HTML:\n" + QString(7999, 'a') + emoji + "\n\nRevise the design"));
    }

    void designerAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QVariant>("design"); // null: no revision
        // Only the fenced block is kept, trimmed of its indentation and surrounding prose.
        QTest::newRow("prose around a block") << "Sure!\n```html\n  <main>x</main>\n```\nBye" << QVariant("<main>x</main>");
        // Markup without a fence is returned exactly as given, whitespace included.
        QTest::newRow("bare markup") << "  <div>y</div>\n" << QVariant("  <div>y</div>\n");
        QTest::newRow("lightweight mode") << "[lightweight mode] Connect a model in Setup for real designs."
                                          << QVariant();
        // An unclosed fence over markup yields the whole answer, fence line included, with no
        // length cut at 3,000,000 characters.
        QTest::newRow("unclosed fence") << "```html\n<div>" + QString(3'000'000, 'y') << QVariant("```html\n<div>" + QString(3'000'000, 'y'));
        // An unclosed fence with no markup yields no design.
        QTest::newRow("unclosed fence of prose") << "```html\nno markup here" << QVariant();
    }
    // A null QVariant in the table means designFromAnswer must return nullopt.
    void designerAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QVariant, design);
        const std::optional<QString> revised = DesignLoop::designFromAnswer(answer);
        QCOMPARE(revised.has_value(), design.isValid());
        if (revised)
            QCOMPARE(*revised, design.toString());
    }

    // The bundled tier's prose is no revision: the run stops there.
    void aLightweightAnswerIsNoRevision()
    {
        LoopRig rig;
        rig.audits({findings({"warning"})});
        // The one answer repeats for every request, so the bundled tier's prose never yields a
        // revision, and the input design is kept.
        rig.orchestration.answers = {{ScriptedOrchestration::ok("[lightweight mode] I can only chat for now.")}};
        const DesignLoop::LoopResult result = rig.run("b", design(0));
        QCOMPARE(result.stoppedReason, StopReason::designerFailed);
        QCOMPARE(result.finalHTML, design(0));
        QCOMPARE(result.iterations, 2);
    }

    // With the threshold at info, a lone info triggers a revision. With it at error, two warnings
    // end the run clean without one.
    void thresholds()
    {
        {
            LoopRig rig;
            rig.loop.setIterateThreshold(Severity::info);
            rig.audits({findings({"info"}), findings({})});
            const DesignLoop::LoopResult result = rig.run("b", design(0));
            QCOMPARE(result.stoppedReason, StopReason::clean);
            QCOMPARE(result.iterations, 2);
            QCOMPARE(rig.orchestration.requests.size(), 1);
        }
        {
            LoopRig rig;
            rig.loop.setIterateThreshold(Severity::error);
            rig.audits({findings({"warning", "warning"})});
            const DesignLoop::LoopResult result = rig.run("b", design(0));
            QCOMPARE(result.stoppedReason, StopReason::clean);
            QCOMPARE(result.iterations, 1);
            QCOMPARE(rig.orchestration.requests.size(), 0);
        }
        // An empty list has no maximum severity.
        QVERIFY(!DesignLoop::maxSeverity({}));
        // The worst finding is neither first nor last, so maxSeverity must rank them, not take the
        // first or last.
        const QList<CriticIssue> mixed{
            CriticIssue(QUuid::createUuid(), {}, Severity::info, CriticIssue::Category::other, {}, {}),
            CriticIssue(QUuid::createUuid(), {}, Severity::error, CriticIssue::Category::other, {}, {}),
            CriticIssue(QUuid::createUuid(), {}, Severity::warning, CriticIssue::Category::other, {}, {})};
        QVERIFY(DesignLoop::maxSeverity(mixed) == Severity::error);
    }

    // A second call while a run is active must return a finished refusal and leave the running
    // loop's state and signals alone.
    void aSecondRunWhileOneRunsReturnsAtOnce()
    {
        LoopRig rig;
        rig.audits({findings({"warning"}), findings({})});
        // The long delay keeps the first run waiting on its Designer request while the second call
        // is made.
        rig.orchestration.delay = 500ms;
        auto first = rig.loop.runLoop("b", design(0));
        QTRY_COMPARE_WITH_TIMEOUT(rig.orchestration.requests.size(), 1, 10000);
        // The spies are created after the first run started, so they count only what the refused
        // call emits.
        QSignalSpy running(&rig.loop, &DesignLoop::isRunningChanged);
        QSignalSpy iteration(&rig.loop, &DesignLoop::currentIterationChanged);
        QSignalSpy results(&rig.loop, &DesignLoop::lastResultChanged);
        auto second = rig.loop.runLoop("other", "<p>other</p>");
        QVERIFY(second.isReady());
        const DesignLoop::LoopResult refused = QCoro::waitFor(std::move(second));
        // The refusal hands back the other HTML unchanged, with zero iterations, no findings and
        // designerFailed.
        QVERIFY(refused == (DesignLoop::LoopResult{"<p>other</p>", 0, {}, StopReason::designerFailed, 0}));
        QVERIFY(rig.loop.isRunning());
        // The first run is still on its second step, the revision, and has published no result.
        QCOMPARE(rig.loop.currentIteration(), 2);
        QVERIFY(!rig.loop.lastResult());
        QCOMPARE(running.size() + iteration.size() + results.size(), 0);
        const DesignLoop::LoopResult result = QCoro::waitFor(std::move(first));
        QCOMPARE(result.stoppedReason, StopReason::clean);
        QVERIFY(rig.loop.lastResult() == result);
    }

    void elapsedTimeFollowsTheClock()
    {
        LoopRig rig;
        rig.audits({findings({})});
        double now = 1000;
        // Each clock read returns 7.5 more than the last. The expected 7.5 holds only if the two
        // readings used are consecutive, e.g. 1007.5 and 1015.
        rig.loop.setClock([&] { return now += 7.5; });
        const DesignLoop::LoopResult result = rig.run("b", design(0));
        QCOMPARE(result.elapsedSeconds, 7.5);
    }

    // The critic keeps the trimmed text: the loop compares with that, and
    // goes on as soon as the audit is there.
    void aDesignWithLineBreaksAtItsEndsIsDoneOnTime()
    {
        LoopRig rig;
        // With the default polling, the time bound tests whether the loop notices the audit, not
        // how short a wait it was given.
        rig.loop.setPolling(DesignLoop::defaultPollInterval, DesignLoop::defaultPollLimit);
        rig.audits({findings({"info"})});
        QElapsedTimer timer;
        timer.start();
        // The design has line breaks and spaces at both ends, which the critic trims before it
        // records the design.
        const DesignLoop::LoopResult result = rig.run("b", "\n  " + design(0) + "\n");
        QCOMPARE(result.stoppedReason, StopReason::clean);
        QVERIFY2(timer.elapsed() < 12000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(rig.generated().size(), 1);
    }

    // A failed review ends the loop's wait at once: the Iterate chip comes
    // back within a second, not after the whole wait for an audit.
    void aFailedReviewEndsTheWaitAtOnce()
    {
        LoopRig rig;
        rig.loop.setPolling(DesignLoop::defaultPollInterval, DesignLoop::defaultPollLimit);
        rig.audits({"500"});
        auto run = rig.loop.runLoop("b", design(0));
        // Waits until the critic has finished and recorded an error; the loop's run must end
        // within five seconds of that.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.critic->isAnalyzing() && rig.critic->lastError().has_value(), 20000);
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        const DesignLoop::LoopResult result = QCoro::waitFor(std::move(run));
        QCOMPARE(result.stoppedReason, StopReason::criticFailed);
        QVERIFY(!rig.loop.isRunning());
        QVERIFY2(sinceFailure.elapsed() < 5000, qPrintable(QString::number(sinceFailure.elapsed())));
        // The critic remembers the design whose audit failed; the second run below shows the
        // record is cleared by a successful audit.
        QCOMPARE(rig.critic->lastFailedHTML(), design(0));
        // Handed in again, the same design is audited afresh, not failed at once.
        rig.audits({findings({"info"})});
        const DesignLoop::LoopResult again = rig.run("b", design(0));
        QCOMPARE(again.stoppedReason, StopReason::clean);
        QCOMPARE(rig.critic->lastFailedHTML(), QString());
    }

    void aDesignJustAuditedIsNotAuditedAgain()
    {
        LoopRig rig;
        rig.audits({findings({"info"})});
        // The critic audits design(0) by itself before any run, using the only queued reply.
        rig.critic->onDesignChanged(design(0));
        QTRY_COMPARE_WITH_TIMEOUT(rig.critic->lastAnalyzedHTML(), design(0), 10000);
        const QList<CriticIssue> audited = rig.critic->issues();
        // The loop must take the existing audit of the same HTML; the generate count of 1 shows no
        // second audit was made.
        const DesignLoop::LoopResult result = rig.run("b", design(0));
        QCOMPARE(result.stoppedReason, StopReason::clean);
        QCOMPARE(result.finalIssues, audited);
        QCOMPARE(rig.generated().size(), 1);
    }

    // Another feeder's design never lends the loop its findings.
    void anotherFeedersDesignIsNotTheLoops()
    {
        LoopRig rig;
        // Fewer polls keep short the wait for an audit that never comes.
        rig.loop.setPolling(50ms, 40);
        rig.audits({findings({"error", "error"})});
        auto run = rig.loop.runLoop("b", design(0));
        // The other design arrives within the critic's 100 ms settle delay, so the critic's one
        // audit goes to it instead of design(0).
        QTest::qWait(30);
        // Without an audit of its own design, the loop must end criticFailed, with no borrowed
        // findings and its input design kept.
        rig.critic->onDesignChanged("<p>the main window's</p>");
        const DesignLoop::LoopResult result = QCoro::waitFor(std::move(run));
        QCOMPARE(rig.critic->lastAnalyzedHTML(), QStringLiteral("<p>the main window's</p>"));
        QCOMPARE(result.stoppedReason, StopReason::criticFailed);
        QCOMPARE(result.finalIssues, QList<CriticIssue>());
        QCOMPARE(result.finalHTML, design(0));
    }

    void theCriticGoneDuringARun()
    {
        LoopRig rig;
        // The audit never gets a reply, so the run is still waiting on the critic when the critic
        // is destroyed.
        rig.generate().neverAnswer();
        auto run = rig.loop.runLoop("b", design(0));
        QTRY_COMPARE_WITH_TIMEOUT(rig.generated().size(), 1, 10000);
        // Destroying the critic mid-run must end the run criticFailed after one iteration, not
        // leave it hanging.
        rig.critic.reset();
        const DesignLoop::LoopResult result = QCoro::waitFor(std::move(run));
        QCOMPARE(result.stoppedReason, StopReason::criticFailed);
        QCOMPARE(result.iterations, 1);
        QVERIFY(!rig.loop.isRunning());
    }

    void theLoopGoneDuringARun()
    {
        LoopRig rig;
        rig.audits({findings({})});
        // A loop of its own, so it can be destroyed while the rig's critic and orchestration stay
        // alive.
        auto loop = std::make_unique<DesignLoop>();
        loop->attach(rig.critic.get(), &rig.orchestration, nullptr);
        loop->setPolling(50ms, 100);
        auto run = loop->runLoop("b", design(0));
        QTest::qWait(20);
        // The loop is destroyed 20 ms into its run; the task must still complete, though its
        // result is not checked.
        loop.reset();
        QTRY_VERIFY_WITH_TIMEOUT(run.isReady(), 10000);
    }
};
// Registers the test class with the project's test main.
DZ_TEST(DesignLoopTest)

#include "tst_DesignLoop.moc"
