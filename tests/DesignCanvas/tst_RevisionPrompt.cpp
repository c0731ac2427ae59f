/*
 * Checks the prompt a Revise sends and what the toolbar does around it. The real chat, toolbar
 * state, project store and project view model are used, and a fake routing daemon answers each
 * /route request after 300 ms. Each test queues visual edits and inline comments, calls the
 * toolbar model's applyRevise, and reads the text the daemon received. Golden files fix whole
 * prompts; other checks cover numbering, percentages, which HTML is revised, silent stops, and
 * which edits and comments outlast a turn. The static RevisionPrompt functions are also tested
 * directly, including a 10,000-edit log.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignToolbarModel.h"
#include "DesignProjects/RevisionPrompt.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using VisualEdit = DesignToolbarState::VisualEdit;
using Kind = VisualEdit::Kind;

namespace {

// Nothing is expected to listen on this loopback port, so model-server calls pointed at it fail.
const QString closedPort = QStringLiteral("http://127.0.0.1:9");
// The design the agent's first reply carries; the edits below target its h1#t heading and its lead
// paragraph.
const QString design = QStringLiteral("<h1 id=\"t\">Shop</h1>\n<p class=\"lead\">All the things</p>");
const QString fencedDesign = QStringLiteral("Here:\n```html\n") + design + QStringLiteral("\n```");

VisualEdit edit(Kind kind, const QString &selector, const QString &breadcrumb, const QString &before,
                const QString &after)
{
    // Every edit is stamped with the current time. The golden prompts still match on every run, so
    // the stamp never reaches the prompt.
    return VisualEdit(kind, selector, breadcrumb, before, after, QDateTime::currentDateTimeUtc());
}
VisualEdit titleEdit()
{
    return edit(Kind::text, QStringLiteral("h1#t"), QStringLiteral("html > body > h1"), QStringLiteral("Shop"),
                QStringLiteral("Store"));
}
VisualEdit leadEdit()
{
    return edit(Kind::text, QStringLiteral("p.lead:nth-of-type(1)"), QStringLiteral("html > body > p"),
                QStringLiteral("All the things"), QStringLiteral("Everything"));
}
VisualEdit inspect(const QString &breadcrumb = QStringLiteral("html > body > p"))
{
    // A layer inspect has no before text and carries its breadcrumb as the after value.
    return edit(Kind::layerInspect, QStringLiteral("p.lead:nth-of-type(1)"), breadcrumb, QString(), breadcrumb);
}

} // namespace

// The revision as the model server receives it: the real chat engine sends it
// through a fake routing daemon, with the real toolbar state, project store
// and project view model behind the toolbar's model.
class RevisionPromptTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> m_daemon;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<DesignProjectViewModel> m_project;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    std::unique_ptr<DesignToolbarModel> m_model;

    void agentReplies(const QString &body)
    {
        // Posts a reply as the designer agent, whose fenced block becomes the latest artifact a
        // revision works on.
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(), body));
    }
    void comment(double x, double y, const QString &body)
    {
        // Each comment gets a fresh id and is stored for the current project at fractional
        // coordinates, where 1.0 is the full width or height.
        m_store->addComment(DesignComment{QUuid::createUuid(), m_project->current()->id, x, y, body,
                                          QStringLiteral("Companion"), QDateTime::currentDateTimeUtc()});
    }
    // The prompt the daemon received for the one revision; empty when none went out.
    QString revise()
    {
        // The spy is attached before applyRevise so that a finish signalled during the call is not
        // missed.
        QSignalSpy finished(m_model.get(), &DesignToolbarModel::revisionFinished);
        // Comparing /route request counts before and after tells whether this revision sent
        // anything.
        const qsizetype before = m_daemon->requestsTo(QStringLiteral("/route")).size();
        m_model->applyRevise();
        // No new request, no finish and no send in flight together mean the revise stopped
        // silently, reported as an empty string.
        if (m_daemon->requestsTo(QStringLiteral("/route")).size() == before && finished.isEmpty()
            && !m_chat->isSending())
            return {};
        // A revision that does not finish within 20 s returns a distinct marker, so it fails any
        // comparison instead of passing for a silent stop.
        if (!QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000))
            return QStringLiteral("(no end)");
        const auto requests = m_daemon->requestsTo(QStringLiteral("/route"));
        // The newest /route request belongs to this revision; a finish with no new request gives
        // an empty string.
        return requests.size() > before ? requests.constLast().json().value("text").toString() : QString();
    }

private slots:
    void init()
    {
        m_daemon = std::make_unique<FakeHttpServer>();
        // Every /route answers after 300 ms with a design in an html fence, so each successful
        // revision makes <h1>Store</h1> the latest artifact.
        m_daemon->on("POST", "/route")
            .respond(200, R"({"text": "Revised:\n```html\n<h1>Store</h1>\n```", "agent": "designer"})")
            .after(300ms);
        TempHome::overrideEndpoint(Endpoints::routerDaemon, m_daemon->baseUrl().toString());
        // Both model-server endpoints point at the closed port, so only the fake daemon can
        // answer.
        TempHome::overrideEndpoint(Endpoints::mlxServerPrimary, closedPort);
        TempHome::overrideEndpoint(Endpoints::mlxServerSecondary, closedPort);
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<ProjectStore>(m_dir->path());
        m_project = std::make_unique<DesignProjectViewModel>(*m_store);
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_toolbar = std::make_unique<DesignToolbarState>();
        m_model = std::make_unique<DesignToolbarModel>();
        // The model is handed raw pointers to every piece, which is why cleanup destroys it before
        // any of them.
        m_model->setToolbar(m_toolbar.get());
        m_model->setChat(m_chat.get());
        m_model->setCluster(m_cluster.get());
        m_model->setStore(m_store.get());
        m_model->setProject(m_project.get());
        // A revision needs a current project and a design in the chat; silentStops removes each in
        // turn.
        m_project->createNewProject();
        agentReplies(fencedDesign);
    }

    void cleanup()
    {
        // Resets run in reverse order of creation, so each object goes before whatever it was
        // given. The chat goes before the cluster it was built on, the project before its store,
        // the store before its directory, and the daemon last.
        m_model.reset();
        m_toolbar.reset();
        m_chat.reset();
        m_cluster.reset();
        m_project.reset();
        m_store.reset();
        m_dir.reset();
        m_daemon.reset();
    }

    void twoTextEditsMatchTheGoldenPrompt()
    {
        m_project->setBrief(QStringLiteral("a shop page"));
        // Polled, since the brief may reach the stored project only after setBrief returns.
        QTRY_COMPARE(m_project->current()->brief, QStringLiteral("a shop page"));
        m_toolbar->appendEdit(titleEdit());
        m_toolbar->appendEdit(leadEdit());
        const QString prompt = revise();
        QCOMPARE(prompt, golden(QStringLiteral("revision-two-text-edits.txt")));
        QVERIFY(prompt.startsWith(QStringLiteral(
            "You are revising an HTML/SVG artifact based on direct manipulation from the zoruviz. Emit ONLY a "
            "single ```html code block with the FULL revised document (no commentary).\n\nCurrent brief:\n")));
        // Four newlines separate the last edit's after text from the output instruction, and the
        // prompt ends with that instruction.
        QVERIFY(prompt.contains(QStringLiteral("\"Everything\"\n\n\n\nOutput: revised HTML in one ```html block.")));
        QVERIFY(prompt.endsWith(QStringLiteral("\"Everything\"\n\n\n\nOutput: revised HTML in one ```html block.")));
        // The user's turn shows the prompt; the reply is the next design.
        QCOMPARE(m_chat->messages().at(1).author(), QStringLiteral("You"));
        QCOMPARE(m_chat->latestArtifactHTML(), std::optional<QString>(QStringLiteral("<h1>Store</h1>")));
        // A successful revision empties the edit log and leaves nothing counted on the Revise
        // button.
        QVERIFY(m_toolbar->editLog().isEmpty());
        QCOMPARE(m_model->reviseTotal(), 0);
    }

    void commentsColourAndLayerMatchTheGoldenPrompt()
    {
        // 0.426 and 0.999 print as 42% and 99%, so percentages are truncated, not rounded. A
        // comment outside the canvas is still sent.
        comment(0.426, 0.999, QStringLiteral("make it pop"));
        comment(1.5, -0.2, QStringLiteral("outside"));
        m_toolbar->appendEdit(titleEdit());
        m_toolbar->appendEdit(inspect());
        // A colour edit records whole style declarations as its before and after values.
        m_toolbar->appendEdit(edit(Kind::color, QStringLiteral("p.lead:nth-of-type(1)"),
                                   QStringLiteral("html > body > p"), QStringLiteral("color: rgb(0, 0, 0)"),
                                   QStringLiteral("color: rgba(255, 0, 0, 1.000)")));
        const QString prompt = revise();
        QCOMPARE(prompt, golden(QStringLiteral("revision-everything.txt")));
        QVERIFY(prompt.contains(QStringLiteral("C1. at (42%, 99%): make it pop\n")));
        // With no brief set, a marker takes the brief's place in the prompt.
        QVERIFY(prompt.contains(QStringLiteral("(no brief yet)")));
        QVERIFY(m_toolbar->editLog().isEmpty());
        // The pending layer inspect is cleared along with the log.
        QVERIFY(!m_toolbar->lastLayerInspect());
        // Comments stay with the project, answered: they count no more.
        QCOMPARE(m_model->reviseTotal(), 0);
        QCOMPARE(m_model->currentComments().size(), 2);
    }

    void aLayerInspectKeepsItsNumber()
    {
        // The inspect takes position 1, so the text edit after it is numbered T2 and no T1 line
        // appears. The inspect is reported separately as the last layer inspect.
        m_toolbar->appendEdit(inspect(QStringLiteral("html > body > div > h2")));
        m_toolbar->appendEdit(titleEdit());
        const QString prompt = revise();
        QVERIFY(prompt.contains(QStringLiteral("\nT2. text edit on `html > body > h1` (h1#t)")));
        QVERIFY(!prompt.contains(QStringLiteral("T1.")));
        QVERIFY(prompt.contains(QStringLiteral("\nLast Layer inspect: `html > body > div > h2`\n")));
    }

    void aBriefOfBlanksIsSentUnchanged()
    {
        m_project->setBrief(QStringLiteral("   "));
        // A whitespace-only brief is sent as it is, neither trimmed nor replaced by the no-brief
        // marker.
        QTRY_COMPARE(m_project->current()->brief, QStringLiteral("   "));
        m_toolbar->appendEdit(titleEdit());
        QVERIFY(revise().contains(QStringLiteral("Current brief:\n   \n\nCurrent HTML:\n")));
    }

    void silentStops_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("no project") << "no project";
        QTest::newRow("blank closed block") << "blank";
        QTest::newRow("only layer inspects") << "inspects";
    }

    void silentStops()
    {
        QFETCH(QString, situation);
        // Every case must end with no /route request and its one queued edit still in the log.
        if (situation == QLatin1String("no project")) {
            QTemporaryDir emptyDir;
            ProjectStore emptyStore(emptyDir.path());
            // none is declared after emptyStore, so it is destroyed first, and the model is
            // pointed back at the main project before either goes away.
            std::unique_ptr<DesignProjectViewModel> none = std::make_unique<DesignProjectViewModel>(emptyStore);
            QVERIFY(!none->current());
            m_model->setProject(none.get());
            m_toolbar->appendEdit(titleEdit());
            // Revise is enabled because an edit is queued, yet the missing project stops the send.
            QVERIFY(m_model->reviseEnabled());
            QCOMPARE(revise(), QString());
            m_model->setProject(m_project.get());
        } else if (situation == QLatin1String("blank")) {
            // A closed html fence holding only whitespace gives no design to revise.
            agentReplies(QStringLiteral("```html\n  \n```"));
            m_toolbar->appendEdit(titleEdit());
            QVERIFY(m_model->reviseEnabled());
            QCOMPARE(revise(), QString());
        } else {
            m_toolbar->appendEdit(inspect());
            // A log holding nothing but a layer inspect leaves Revise disabled.
            QVERIFY(!m_model->reviseEnabled());
            QCOMPARE(revise(), QString());
        }
        // Gives any late request time to arrive before asserting that none came.
        QTest::qWait(200);
        QVERIFY(m_daemon->requestsTo(QStringLiteral("/route")).isEmpty());
        QCOMPARE(m_toolbar->editLog().size(), 1);
    }

    void anUnclosedNewestFenceFallsBackToAnOlderSvg()
    {
        agentReplies(QStringLiteral("```svg\n<svg><rect/></svg>\n```"));
        // The newest reply opens an html fence that never closes, so the older closed svg block is
        // revised; the prompt quotes it under an html fence.
        agentReplies(QStringLiteral("Working on it:\n```html\n<div>"));
        m_toolbar->appendEdit(titleEdit());
        QVERIFY(revise().contains(QStringLiteral("Current HTML:\n```html\n<svg><rect/></svg>\n```")));
    }

    void editsMadeDuringTheTurnStay()
    {
        comment(0.1, 0.2, QStringLiteral("note"));
        m_toolbar->appendEdit(titleEdit());
        m_toolbar->appendEdit(inspect());
        QSignalSpy finished(m_model.get(), &DesignToolbarModel::revisionFinished);
        m_model->applyRevise();
        // Sending has started by the time applyRevise returns, and Revise stays disabled for the
        // whole turn.
        QVERIFY(m_chat->isSending());
        QVERIFY(!m_model->reviseEnabled());
        const VisualEdit during = leadEdit();
        m_toolbar->appendEdit(during);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        // Only what the revision sent is removed: the lead edit appended mid-turn remains, while
        // the inspect sent with the turn is cleared.
        QCOMPARE(m_toolbar->editLog(), QList<VisualEdit>{during});
        QVERIFY(!m_toolbar->lastLayerInspect());
        // The edit made during the turn; the comment sent was answered.
        QCOMPARE(m_model->reviseTotal(), 1);
    }

    void aSendDroppedBecauseAnotherRunsChangesNothing()
    {
        m_toolbar->appendEdit(titleEdit());
        m_toolbar->appendEdit(inspect());
        // The chat is already busy with another message when Revise is pressed.
        m_chat->send(QStringLiteral("something else"));
        QVERIFY(m_chat->isSending());
        QSignalSpy finished(m_model.get(), &DesignToolbarModel::revisionFinished);
        m_model->applyRevise();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        // The finish signal carries false when the send is dropped, and both log entries, the
        // inspect among them, stay as they were.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(m_toolbar->editLog().size(), 2);
        QVERIFY(m_toolbar->lastLayerInspect());
        QTRY_VERIFY(!m_chat->isSending());
        // The one /route request belongs to the other message; the revision added none.
        QCOMPARE(m_daemon->requestsTo(QStringLiteral("/route")).size(), 1);
    }

    void reviseTwiceQuicklySendsOnce()
    {
        m_toolbar->appendEdit(titleEdit());
        QSignalSpy finished(m_model.get(), &DesignToolbarModel::revisionFinished);
        m_model->applyRevise();
        // The second call, made while the first is sending, still emits revisionFinished but sends
        // nothing, so two finishes match one request.
        m_model->applyRevise();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
        QCOMPARE(m_daemon->requestsTo(QStringLiteral("/route")).size(), 1);
        QVERIFY(m_toolbar->editLog().isEmpty());
    }

    // A revision whose answer brings a design resolves the comments it sent:
    // the count goes back, the next Revise sends only what came after, and
    // the notes keep them marked. A turn stopped before its answer leaves them open.
    void aRevisedDesignResolvesTheCommentsItAnswered()
    {
        comment(0.1, 0.2, QStringLiteral("warmer"));
        comment(0.3, 0.4, QStringLiteral("bigger"));
        QTRY_COMPARE(m_model->reviseLabel(), QStringLiteral("Revise (2)"));
        // A turn stopped before any answer brings no design: they stay open.
        m_daemon->on("POST", "/route").clear().respond(503, "{}").after(1500ms);
        QSignalSpy finished(m_model.get(), &DesignToolbarModel::revisionFinished);
        m_model->applyRevise();
        // Waits for the next request on any path, then checks that the /route prompt carried both
        // open comments, the second numbered C2.
        QVERIFY(m_daemon->waitForRequests(m_daemon->requests().size() + 1));
        QVERIFY(m_daemon->requestsTo(QStringLiteral("/route")).constLast().json().value("text").toString().contains(
            QStringLiteral("C2. at (30%, 40%): bigger")));
        // Cancelling before the reply leaves the turn with no design, so both comments stay open.
        m_chat->cancelRequest();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(DesignComment::openCount(m_store->loadComments(m_project->current()->id)), 2);

        m_daemon->on("POST", "/route").clear().respond(
            200, R"({"text": "Revised:\n```html\n<h1>Store</h1>\n```", "agent": "designer"})");
        QVERIFY(revise().contains(QStringLiteral("C1. at (10%, 20%): warmer")));
        const QList<DesignComment> after = m_store->loadComments(m_project->current()->id);
        QCOMPARE(DesignComment::openCount(after), 0);
        QVERIFY(after.at(0).resolvedAt.has_value() && after.at(1).resolvedAt.has_value());
        QTRY_COMPARE(m_model->reviseLabel(), QStringLiteral("Revise"));
        QCOMPARE(m_toolbar->noteCount(), 0);

        comment(0.5, 0.5, QStringLiteral("tighter"));
        // A comment added after the resolution is numbered C1 again and sent alone, with the
        // resolved ones left out.
        const QString next = revise();
        QVERIFY2(next.contains(QStringLiteral("Inline comments to resolve:\nC1. at (50%, 50%): tighter\n")),
                 qPrintable(next));
        QVERIFY(!next.contains(QStringLiteral("warmer")));
    }

    // The user's own Revise bubble tells what it asked in a few words.
    void aRevisionIsToldInAFewWords()
    {
        RevisionPrompt::Inputs inputs;
        // The HTML contains lines shaped like comment and edit lines. The summary still counts one
        // comment and no edits, so lines inside the HTML are not counted.
        inputs.html = QStringLiteral("<p>\nC1. at (5%, 5%): not a comment\nT1. text edit on `x` (y)</p>");
        inputs.comments = {DesignComment{QUuid(), QUuid(), 0.1, 0.1, QStringLiteral("a"), QString(), QDateTime()}};
        QCOMPARE(RevisionPrompt::summary(RevisionPrompt::build(inputs)),
                 std::optional(QStringLiteral("Revise: 1 comment, 0 edits")));
        inputs.comments << DesignComment{QUuid(), QUuid(), 0.2, 0.2, QStringLiteral("b\nC3. at (1%, 1%): c"),
                                         QString(), QDateTime()};
        // Three edits are given, yet the summary ends with 2 edits, because the layer inspect is
        // not counted.
        inputs.edits = {edit(Kind::text, "#a", "h1", "x", "y"), edit(Kind::color, "#a", "h1", "x", "y"),
                        edit(Kind::layerInspect, "#a", "h1", "", "h1")};
        // A comment's own line breaks may look like more comments; the edits count as sent.
        const std::optional<QString> told = RevisionPrompt::summary(RevisionPrompt::build(inputs));
        QVERIFY(told && told->endsWith(QStringLiteral(", 2 edits")));
        // Text that is not a revision prompt gives no summary at all.
        QCOMPARE(RevisionPrompt::summary(QStringLiteral("make it warmer")), std::nullopt);
    }

    void aHugeLogOfAwkwardTextsIsSentAsItIs()
    {
        QList<VisualEdit> edits;
        const QString awkward = QStringLiteral("```\n\"`quote`\"\r\n");
        for (int i = 0; i < 10000; ++i)
            edits << edit(i % 3 == 2 ? Kind::layerInspect : Kind::text, awkward, awkward, awkward, QString::number(i));
        QElapsedTimer clock;
        clock.start();
        RevisionPrompt::Inputs inputs;
        inputs.html = design;
        inputs.edits = edits;
        inputs.lastLayerInspect = edits.first();
        const QString prompt = RevisionPrompt::build(inputs);
        // Building the prompt for 10,000 edits must take under five seconds; the elapsed time is
        // printed on failure.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The backticks, quotes and CRLF of the awkward text are copied verbatim into the edit
        // line.
        QVERIFY(prompt.contains(QStringLiteral("T10000. text edit on `") + awkward + QStringLiteral("` (") + awkward
                                + QStringLiteral(") — before: \"") + awkward + QStringLiteral("\" → after: \"9999\"")));
        QVERIFY(!prompt.contains(QStringLiteral("T9999.")));
        // -0.004 prints as 0% and 2.5 as 250%, so percentages are not capped at 100.
        QCOMPARE(RevisionPrompt::commentLines({DesignComment{QUuid(), QUuid(), -0.004, 2.5, QStringLiteral("x"),
                                                             QString(), QDateTime()}}),
                 QStringLiteral("C1. at (0%, 250%): x"));
    }
};

DZ_TEST(RevisionPromptTest)
#include "tst_RevisionPrompt.moc"
