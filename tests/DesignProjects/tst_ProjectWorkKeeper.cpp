/*
 * Checks that a design project's chat and newest design are kept in its folder and come back after
 * a restart or when the project is reopened, and that a design session's edits, comments, critic
 * findings and variants reach the recorded session. ProjectWorkKeeperTest first drives the store
 * directly for read-back and damaged-file cases. It then uses KeeperRig, which wires a chat view
 * model, a project view model and a ProjectWorkKeeper over one sandboxed store, to see what is
 * written and restored as projects are created, selected and rebuilt. DesignSessionFeedsTest links
 * a recorder, toolbar, store, critic, variants service and project through DesignSessionFeeds. It
 * then compares the session the recorder hands to its capture once the design is accepted.
 */
#include "DesignModelFakes.h"
#include "ProjectSandbox.h"
#include "RecordingCapture.h"

#include "support/TestMain.h"

#include "Chat/ChatViewModel.h"
#include "Core/ChatColors.h"
#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionFeeds.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectWorkKeeper.h"
#include "DesignProjects/VariantsRowState.h"
#include "DesignProjects/VariantsService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Wraps markup as a chat reply with a prose line before an html fence, the shape these tests use
// for a message carrying a design; "<p>v1</p>" becomes the prose line, the fence opener, the
// markup and the fence closer.
QString keptDesign(const QString &html)
{
    return QStringLiteral("Here it is\n```html\n") + html + QStringLiteral("\n```");
}

// One chat engine, one project view model and the keeper over a store of
// its own; `restart` builds them all again over the same folder, as the
// next launch of the studio does.
struct KeeperRig
{
    // Declared first so it is destroyed last: members go in reverse order, so the keeper, project,
    // chat and store are all gone before the folder they use.
    ProjectSandbox sandbox;
    ClusterClient cluster;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<DesignProjectViewModel> project;
    std::unique_ptr<ProjectWorkKeeper> keeper;

    KeeperRig() { start(); }

    // The keeper is reset before the project and chat it was attached to, and both before the
    // store is replaced, so no attached object is left holding a freed one.
    void start()
    {
        keeper.reset();
        project.reset();
        chat.reset();
        // Assigning here frees the old store only after everything that used it is gone; the new
        // store is over the same sandbox folder, so what the previous run wrote is what the new
        // objects find.
        store = sandbox.store();
        chat = std::make_unique<ChatViewModel>(cluster);
        project = std::make_unique<DesignProjectViewModel>(*store);
        keeper = std::make_unique<ProjectWorkKeeper>();
        // Attached last, once all three exist; after a restart the tests expect the current
        // project and its chat back with no further call.
        keeper->attach(chat.get(), project.get(), store.get());
    }
    void restart() { start(); }

    // Every message added this way has the purple accent, so the tests compare bodies only.
    void say(const QString &author, const QString &body, bool isError = false)
    {
        chat->appendMessage(chat->makeMessage(author, ChatColors::purple(), body, isError));
    }
    // Reduces the chat to its message bodies in order, the form the restore checks compare;
    // authors and accents are left out.
    QStringList bodies() const
    {
        QStringList list;
        for (const ChatMessage &message : chat->messages())
            list << message.body();
        return list;
    }
};

} // namespace

// A design project keeps its chat and its newest design in its folder, and
// the studio brings them back: after a restart, and when the project is
// opened again.
class ProjectWorkKeeperTest : public QObject
{
    Q_OBJECT
private slots:
    // Everything a chat entry shows comes back as it was.
    void aConversationReadsBackWhole()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        // Made through the store first, because the saves below only take effect for projects the
        // store knows.
        const DesignProject project = store->createProject(DesignProject::untitled, QStringLiteral("tea"));
        // An artifact with every field set, so the whole-message comparison below covers artifacts
        // too.
        SkillArtifact file;
        file.skillName = QStringLiteral("deck");
        file.filePath = QStringLiteral("/tmp/deck.pdf");
        file.displayName = QStringLiteral("deck.pdf");
        file.producedAt = QDateTime(QDate(2026, 12, 10), QTime(8, 1, 2, 345), Qt::UTC);
        // Covers a semi-transparent colour, quotes, a newline and a non-ASCII mark in a body, a
        // designer message with timestamp, breakdown text, id, quality badge and artifact, and an
        // error message.
        const QList<ChatMessage> messages{
            ChatMessage(QStringLiteral("You"), QColor(0x11, 0x22, 0x33, 0x80), QStringLiteral("a \"calm\"\nshop ✓")),
            ChatMessage(QStringLiteral("designer"), ChatColors::purple(), keptDesign(QStringLiteral("<p>v1</p>")), false,
                        QDateTime(QDate(2026, 12, 10), QTime(8, 1, 0, 250), Qt::UTC), QStringLiteral("a: 1s"),
                        QUuid::createUuid(), QualityLoopBadge{2, 1, 6.3, QStringLiteral("clean")}, {file}),
            ChatMessage(QStringLiteral("system"), ChatColors::orange(), QStringLiteral("it broke"), true)};
        store->saveConversation(project.id, messages);
        store->saveDesign(project.id, QStringLiteral("<p>v1</p>"));

        // A fresh store over the same sandbox, so the comparison exercises what was written rather
        // than the first object's state.
        auto again = sandbox.store();
        QCOMPARE(again->loadConversation(project.id), std::optional(messages));
        QCOMPARE(again->loadDesign(project.id), std::optional(QStringLiteral("<p>v1</p>")));
        // A project made before these were kept has neither; an unknown one writes none.
        const DesignProject older = again->createProject(DesignProject::untitled, QString());
        QVERIFY(!again->loadConversation(older.id));
        QVERIFY(!again->loadDesign(older.id));
        // An id the store never created: its saves are dropped and no file appears under it.
        const QUuid stranger = QUuid::createUuid();
        again->saveConversation(stranger, messages);
        again->saveDesign(stranger, QStringLiteral("<p>x</p>"));
        QVERIFY(!QFile::exists(sandbox.projectFile(stranger, QStringLiteral("conversation.json"))));
        QVERIFY(!QFile::exists(sandbox.projectFile(stranger, QStringLiteral("design.html"))));
    }

    // Nothing the user had is lost to a damaged file: it is moved aside
    // before the next write.
    void anUnreadableConversationIsKeptAside()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject project = store->createProject(DesignProject::untitled, QString());
        const QString path = sandbox.projectFile(project.id, QStringLiteral("conversation.json"));
        // Two kinds of damage: JSON cut off mid-object, and well-formed JSON whose entry has an
        // author alone; both must read as no conversation.
        for (const QByteArray &damage : {QByteArray("[{\"id\": 1"), QByteArray("[{\"author\": \"You\"}]")}) {
            writeFile(path, damage);
            QVERIFY(!store->loadConversation(project.id));
            // This save, following a failed load, must move the damaged bytes aside rather than
            // overwrite them.
            store->saveConversation(project.id, {ChatMessage(QStringLiteral("You"), ChatColors::purple(), "hi")});
            QCOMPARE(store->loadConversation(project.id)->size(), 1);
            bool kept = false;
            const QDir folder = QFileInfo(path).dir();
            // Any conversation* file other than the live one whose bytes equal the damage counts
            // as the kept copy; its exact name is not checked.
            for (const QString &name : folder.entryList({QStringLiteral("conversation*")}, QDir::Files))
                kept = kept || (name != QLatin1String("conversation.json") && readFile(folder.filePath(name)) == damage);
            // On failure the message lists the folder's entries, showing what was written instead.
            QVERIFY2(kept, qPrintable(folder.entryList().join(", ")));
        }
    }

    // A chat begun before any project is adopted when the project is made, and a later picked
    // design becomes the stored design.
    void restartBringsTheChatAndTheDesignBack()
    {
        KeeperRig rig;
        rig.say(QStringLiteral("You"), QStringLiteral("a tea shop"));
        rig.say(QStringLiteral("designer"), keptDesign(QStringLiteral("<p>v1</p>")));
        // No project yet: the chat is nobody's, and nothing is written.
        QVERIFY(!rig.keeper->shownProject());
        // ensureProject makes the project from the brief; from then on the keeper reports it as
        // shown.
        const QUuid id = rig.project->ensureProject(QStringLiteral("a tea shop"));
        QCOMPARE(rig.keeper->shownProject(), std::optional(id));
        // A Variants message with a bare fence and no prose: the stored design must follow this
        // newest fenced markup, not the designer's earlier v1.
        rig.chat->appendMessage(rig.chat->makeMessage(QStringLiteral("Variants"), ChatColors::purple(),
                                                      QStringLiteral("```html\n<p>picked</p>\n```")));
        // Polled, since the write need not finish inside appendMessage.
        QTRY_COMPARE(rig.store->loadDesign(id), std::optional(QStringLiteral("<p>picked</p>")));
        const QStringList said = rig.bodies();

        // Nothing is selected by hand after this, so the current project, the chat and the canvas
        // markup must all come back from what was kept.
        rig.restart();
        QCOMPARE(rig.project->current()->id, id);
        QCOMPARE(rig.bodies(), said);
        QCOMPARE(rig.chat->latestArtifactHTML(), std::optional(QStringLiteral("<p>picked</p>")));
    }

    // Opening another project shows its own chat; a new project starts
    // empty; going back shows the first again.
    void eachProjectShowsItsOwnChat()
    {
        KeeperRig rig;
        rig.project->createNewProject();
        const QUuid first = rig.project->current()->id;
        rig.say(QStringLiteral("You"), QStringLiteral("first"));
        rig.say(QStringLiteral("designer"), keptDesign(QStringLiteral("<p>one</p>")));

        // The second new project must start with an empty chat and no canvas markup, not carry the
        // first project's over.
        rig.project->createNewProject();
        const QUuid second = rig.project->current()->id;
        QVERIFY(rig.chat->messages().isEmpty());
        QVERIFY(!rig.chat->latestArtifactHTML());
        rig.say(QStringLiteral("You"), QStringLiteral("second"));
        rig.say(QStringLiteral("designer"), keptDesign(QStringLiteral("<p>two</p>")));

        // Going back restores the first chat in order, including the designer's fenced reply.
        rig.project->selectProject(first);
        QCOMPARE(rig.bodies(), (QStringList{"first", keptDesign("<p>one</p>")}));
        rig.project->selectProject(second);
        QCOMPARE(rig.bodies(), (QStringList{"second", keptDesign("<p>two</p>")}));
        // The first design was written even though that project was left without any restart.
        QCOMPARE(rig.store->loadDesign(first), std::optional(QStringLiteral("<p>one</p>")));
    }

    // A project kept before chats were kept opens with its brief alone; a
    // design kept without its conversation still reaches the canvas.
    void olderProjectsOpenAsBefore()
    {
        KeeperRig rig;
        // Both are created straight through the store, so neither has a conversation file.
        const DesignProject older = rig.store->createProject(DesignProject::untitled, QStringLiteral("old brief"));
        const DesignProject designed = rig.store->createProject(DesignProject::untitled, QString());
        // Only a design file is written by hand, with no conversation beside it.
        writeFile(rig.sandbox.projectFile(designed.id, QStringLiteral("design.html")), "<p>kept</p>");
        rig.project->selectProject(older.id);
        QVERIFY(rig.chat->messages().isEmpty());
        QCOMPARE(rig.project->brief(), QStringLiteral("old brief"));
        rig.project->selectProject(designed.id);
        // The canvas markup comes from the design file alone.
        QCOMPARE(rig.chat->latestArtifactHTML(), std::optional(QStringLiteral("<p>kept</p>")));
    }
};

// What happens in a design session reaches its record: the canvas's text and
// colour edits, the comments, the Reviewer's findings, the variants and the
// one picked.
class DesignSessionFeedsTest : public QObject
{
    Q_OBJECT
private slots:
    // Drives one session from brief to acceptance and checks what each feed added to the captured
    // session.
    void theSessionRecordHoldsWhatHappened()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        DesignModelFakes models;
        RecordingCapture capture;
        DesignSessionRecorder recorder;
        // The capture collects each session the recorder finishes.
        recorder.attach(&capture, nullptr);
        DesignProjectViewModel project(*store);
        project.attachRecorder(&recorder);
        DesignToolbarState toolbar;
        DesignCritic critic;
        critic.attach(&models.cluster, &models.catalog, nullptr);
        critic.setSettleDelay(50ms);
        VariantsService variants;
        variants.attach(&models.cluster, &models.catalog, nullptr);
        // The chat gets a cluster client of its own, apart from the faked one the critic and
        // variants service use.
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        // One call connects every source to the recorder; nothing else in this test links them.
        DesignSessionFeeds::link(&recorder, &toolbar, store.get(), &critic, &variants, &project);
        models.list({QStringLiteral("reviewer:7b")});

        project.createNewProject();
        project.setBrief(QStringLiteral("a tea shop"));
        // Polled, because the brief need not reach the in-flight session at once.
        QTRY_COMPARE(recorder.inFlight()->brief, QStringLiteral("a tea shop"));

        using Kind = DesignToolbarState::VisualEdit::Kind;
        // A colour edit and a layer inspection; only the colour edit is expected in the session
        // below.
        toolbar.appendEdit({Kind::color, "#t", "h1#t", "#000", "#f00", QDateTime::currentDateTimeUtc()});
        toolbar.appendEdit({Kind::layerInspect, "#t", "h1#t", "", "h1#t", QDateTime::currentDateTimeUtc()});
        // Added through the store, not the project view model, and still expected in the session.
        store->addComment({QUuid::createUuid(), project.current()->id, 0.4, 0.2, QStringLiteral("warmer"),
                           QStringLiteral("Ana"), QDateTime::currentDateTimeUtc()});
        // A failed audit reports nothing; the next one its one finding.
        models.generate().respond(500, "{}");
        critic.onDesignChanged(QStringLiteral("<p>v1</p>"));
        // Waits up to ten seconds for the failed reply to surface as an error before checking
        // nothing was counted.
        QTRY_VERIFY_WITH_TIMEOUT(critic.lastError().has_value(), 10000);
        QCOMPARE(recorder.inFlight()->criticIssuesRaised, 0);
        // A reply with one warning issue; the raised count then becomes one.
        models.generate().respond(200, generateReply(QStringLiteral(
            R"({"issues":[{"selector":"h1","severity":"warning","category":"layout","message":"m","suggestion":"s"}]})")));
        critic.onDesignChanged(QStringLiteral("<p>v2</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(critic.issueCount(), 1, 10000);

        // A fenced reply for the variants requests; three variants are expected back.
        models.generate().respond(200, generateReply(QStringLiteral("```html\n<p>variant</p>\n```")));
        QCoro::waitFor(variants.generate(QStringLiteral("a tea shop")));
        QCOMPARE(variants.variants().size(), 3);
        const DesignVariant picked = variants.variants().at(1);
        // Promotes the second variant through the row's state, which posts it to the chat and is
        // expected to mark it promoted in the record.
        VariantsRowState::promote(variants, chat, picked);

        // Accepting ends the session and hands it to the capture; it must be the only session
        // captured.
        recorder.markAccepted(QStringLiteral("<p>variant</p>"));
        QCOMPARE(capture.sessions.size(), 1);
        const Session &session = capture.sessions.constFirst();
        QCOMPARE(session.brief, QStringLiteral("a tea shop"));
        QCOMPARE(session.criticIssuesRaised, 1);
        QCOMPARE(session.comments.size(), 1);
        QCOMPARE(session.comments.constFirst().body, QStringLiteral("warmer"));
        // The inspection edit is left out: one visual edit, the colour one, with its new value.
        QCOMPARE(session.visualEdits.size(), 1);
        QCOMPARE(session.visualEdits.constFirst().kind, QStringLiteral("color"));
        QCOMPARE(session.visualEdits.constFirst().after, QStringLiteral("#f00"));
        QCOMPARE(session.variants.size(), 3);
        QCOMPARE(std::count_if(session.variants.cbegin(), session.variants.cend(),
                               [](const VariantRecord &variant) { return variant.wasPromoted; }),
                 1);
        // The lane recorded for a variant is its model label.
        QCOMPARE(session.variants.at(0).lane, picked.modelLabel);
        // The pick is in the chat, where the canvas and the conversation take it from.
        QCOMPARE(chat.messages().constLast().author(), QStringLiteral("Variants"));
    }
};

// Registers both test classes with the test main; the moc include supplies their meta-objects,
// since both declare Q_OBJECT in this source.
DZ_TEST(ProjectWorkKeeperTest)
DZ_TEST(DesignSessionFeedsTest)
#include "tst_ProjectWorkKeeper.moc"
