/*
 * Tests DesignProjectViewModel over a ProjectStore in a sandbox directory with a controllable
 * clock, reading briefs straight from project.json to see what reached disk. The view model opens
 * on the most recently changed project. It writes typed briefs after a debounce interval, or at
 * once before the current project changes or the application quits, and creates a project when a
 * non-empty brief arrives with none open. A DesignSessionRecorder attached to the model begins
 * sessions only on attach, project creation and selection, and the rig reads the open session back
 * as title and brief. A separate test class emits aboutToQuit, so it runs alone in its process.
 */
#include "ProjectSandbox.h"
#include "RecordingCapture.h"

#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/ProjectStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Long enough that a write the debounce would make has surely been made.
constexpr int settle = 5 * int(DesignProjectViewModel::briefDebounceInterval.count());

// Reads the brief from the project's file on disk, not from the store's memory, so tests see what
// was actually written.
QString briefOnDisk(const ProjectSandbox &sandbox, const QUuid &id)
{
    return jsonFile(sandbox.projectFile(id, "project.json")).object().value("brief").toString();
}

// A store in a sandbox, a view model over it and a recorder that hands its
// sessions to a recording capture.
struct ProjectRig
{
    // Members are built in declaration order and destroyed in reverse, so the model, which takes
    // the store by reference, is destroyed before the store, and the store before its sandbox.
    ProjectSandbox sandbox;
    std::unique_ptr<ProjectStore> store = sandbox.store();
    std::unique_ptr<DesignProjectViewModel> model;
    RecordingCapture capture;
    DesignSessionRecorder recorder;

    // The recorder passes its sessions to the capture.
    ProjectRig() { recorder.attach(&capture, nullptr); }

    // Advancing the sandbox clock by 60 after each creation makes later projects strictly newer,
    // so "most recent" is unambiguous.
    DesignProject addProject(const QString &title, const QString &brief)
    {
        const DesignProject project = store->createProject(title, brief);
        sandbox.advance(60);
        return project;
    }
    // Built on demand, so the model reads the store as each test has set it up.
    DesignProjectViewModel &open()
    {
        model = std::make_unique<DesignProjectViewModel>(*store);
        return *model;
    }
    // The open session as "<project title>: <brief>", or "none".
    QString session() const
    {
        // The recorder keeps the project ID as an uppercase UUID without braces, so the lookup
        // converts each project ID to that form. A session whose project was deleted reads "gone:"
        // with its brief.
        const std::optional<Session> &open = recorder.inFlight();
        if (!open)
            return QStringLiteral("none");
        for (const DesignProject &project : store->projects()) {
            if (project.id.toString(QUuid::WithoutBraces).toUpper() == open->projectID)
                return project.title + QStringLiteral(": ") + open->brief;
        }
        return QStringLiteral("gone: ") + open->brief;
    }
};

} // namespace

class DesignProjectViewModelTest : public QObject
{
    Q_OBJECT
private slots:
    // "touched" was created later, but editing "newest" afterwards makes it the latest change, so
    // the model must open on the last modified project. The unchanged listing shows that opening
    // writes no file.
    void startsAtTheMostRecentProjectAndWritesNothing()
    {
        ProjectRig rig;
        rig.addProject("older", "first brief");
        const DesignProject newest = rig.addProject("newest", "second brief");
        rig.addProject("touched", "x");
        rig.store->updateBrief(newest.id, "second brief, edited");
        const auto before = rig.sandbox.listing();

        DesignProjectViewModel &model = rig.open();
        QCOMPARE(model.current()->title, QStringLiteral("newest"));
        QCOMPARE(model.brief(), QStringLiteral("second brief, edited"));
        QCOMPARE(model.property("current").value<DesignProject>(), *model.current());
        QTest::qWait(settle);
        QCOMPARE(rig.sandbox.listing(), before);
    }

    // With no projects there is no current value, not even as an invalid property.
    void anEmptyStoreStartsWithNothing()
    {
        ProjectRig rig;
        DesignProjectViewModel &model = rig.open();
        QVERIFY(!model.current());
        QVERIFY(!model.property("current").isValid());
        QVERIFY(model.brief().isEmpty());
    }

    // A new project's session has an empty brief; selecting gives the stored brief. An unknown id
    // begins nothing. A project created from a typed brief begins no session, and deletion leaves
    // the deleted project's session open.
    void sessionsBeginAtExactlyThreeMoments_data()
    {
        QTest::addColumn<bool>("withProjects"); // "alpha" (newest) and "beta"
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("session");
        QTest::newRow("attach with a current project") << true << "attach" << "alpha: typed";
        QTest::newRow("attach with an empty store") << false << "attach" << "none";
        QTest::newRow("new project") << true << "new" << "Untitled Concept: ";
        QTest::newRow("select a project") << true << "select beta" << "beta: beta brief";
        QTest::newRow("select an unknown id") << true << "select unknown" << "none";
        QTest::newRow("typed brief makes the first project") << false << "type" << "none";
        QTest::newRow("delete the current project") << true << "delete" << "gone: typed";
    }
    // Every row types "typed" first, so the rows can tell the brief shown from the stored one.
    void sessionsBeginAtExactlyThreeMoments()
    {
        QFETCH(bool, withProjects);
        QFETCH(QString, action);
        QFETCH(QString, session);
        ProjectRig rig;
        DesignProject beta;
        if (withProjects) {
            beta = rig.addProject("beta", "beta brief");
            rig.addProject("alpha", "alpha brief");
        }
        DesignProjectViewModel &model = rig.open();
        model.setBrief("typed"); // attaching hands over the brief as shown
        if (action == "attach") {
            // Attaching begins a session with the brief as shown, "typed", not the stored "alpha
            // brief".
            model.attachRecorder(&rig.recorder);
        } else {
            model.attachRecorder(&rig.recorder);
            rig.recorder.closeSessionAsRejected(); // the session of attaching is not under test here
            rig.capture.sessions.clear();
            // Only the deletion checks the session it leaves open.
            if (action == "delete")
                rig.recorder.beginSession(model.current()->id, "typed");
        }
        const std::optional<DesignProject> before = model.current();

        if (action == "new")
            model.createNewProject();
        else if (action == "select beta")
            model.selectProject(beta.id);
        else if (action == "select unknown")
            model.selectProject(QUuid::createUuid());
        else if (action == "type")
            QTRY_VERIFY_WITH_TIMEOUT(model.current(), settle);
        else if (action == "delete")
            model.deleteCurrent();

        QCOMPARE(rig.session(), session);
        // An unknown id leaves the current project and the unsaved brief as they were.
        if (action == "select unknown") {
            QCOMPARE(model.current(), before);
            QCOMPARE(model.brief(), QStringLiteral("typed"));
        }
    }

    // Keystrokes within the debounce interval cause one write of the last text, at least one
    // interval after the last key.
    void keystrokesWithoutAPauseWriteOnceAfterTheLast()
    {
        ProjectRig rig;
        const DesignProject project = rig.addProject("A", "");
        DesignProjectViewModel &model = rig.open();
        QSignalSpy writes(rig.store.get(), &ProjectStore::projectsChanged);
        QElapsedTimer sinceLastKey;
        for (const char *text : {"l", "la", "lan", "land"}) {
            model.setBrief(text);
            // Restarted at each key, so the check below measures from the last keystroke only.
            sinceLastKey.start();
        }
        QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 1, settle);
        QVERIFY(sinceLastKey.elapsed() >= DesignProjectViewModel::briefDebounceInterval.count());
        QCOMPARE(briefOnDisk(rig.sandbox, project.id), QStringLiteral("land"));
        QCOMPARE(model.current()->brief, QStringLiteral("land"));
        // A further wait shows that no late second write follows.
        QTest::qWait(settle);
        QCOMPARE(writes.size(), 1);

        // After a pause, the next keystroke is a second write.
        model.setBrief("landing");
        QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 2, settle);
        QCOMPARE(briefOnDisk(rig.sandbox, project.id), QStringLiteral("landing"));
    }

    // An empty brief pending when the debounce fires creates nothing, but whitespace-only text
    // counts as a brief and is stored verbatim.
    void aBriefWithoutAProjectMakesOneUnlessEmpty()
    {
        ProjectRig rig;
        DesignProjectViewModel &model = rig.open();
        model.setBrief("x");
        model.setBrief(""); // an empty brief makes nothing
        QTest::qWait(settle);
        QVERIFY(rig.store->projects().isEmpty());

        model.setBrief("   ");
        QTRY_VERIFY_WITH_TIMEOUT(model.current(), settle);
        QCOMPARE(rig.store->projects().size(), 1);
        QCOMPARE(model.current()->title, QStringLiteral("Untitled Concept"));
        QCOMPARE(briefOnDisk(rig.sandbox, model.current()->id), QStringLiteral("   "));
    }

    // A comment or a build needs a project: made with the brief shown, else
    // the one the conversation gives; a current project keeps its brief
    // unless it has none.
    void aProjectForTheCanvasKeepsTheBriefGiven_data()
    {
        QTest::addColumn<QString>("current"); // "none", or the current project's brief
        QTest::addColumn<QString>("typed");   // typed a moment ago, still waiting
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("brief");
        QTest::addColumn<int>("projects");
        // With no current project, the typed brief wins over the conversation. With neither given,
        // a project with an empty brief is still made.
        QTest::newRow("none, from the chat") << "none" << "" << "a tea shop" << "a tea shop" << 1;
        QTest::newRow("none, typed wins") << "none" << "a bakery" << "a tea shop" << "a bakery" << 1;
        QTest::newRow("none, nothing given") << "none" << "" << "" << "" << 1;
        QTest::newRow("an empty brief takes the chat's") << "" << "" << "a tea shop" << "a tea shop" << 1;
        QTest::newRow("a brief stays") << "a bakery" << "" << "a tea shop" << "a bakery" << 1;
    }
    // ensureProject must return the current project's id, write the chosen brief at once and make
    // at most one project. A later call returns the same id and fills in the brief only if it is
    // still empty.
    void aProjectForTheCanvasKeepsTheBriefGiven()
    {
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(QString, conversation);
        QFETCH(QString, brief);
        QFETCH(int, projects);
        ProjectRig rig;
        if (current != QLatin1String("none"))
            rig.addProject("Untitled Concept", current);
        DesignProjectViewModel &model = rig.open();
        model.attachRecorder(&rig.recorder);
        if (!typed.isEmpty())
            model.setBrief(typed);
        const QUuid id = model.ensureProject(conversation);
        QCOMPARE(model.current()->id, id);
        QCOMPARE(model.brief(), brief);
        QCOMPARE(model.current()->brief, brief);
        QCOMPARE(briefOnDisk(rig.sandbox, id), brief);
        QCOMPARE(rig.store->projects().size(), projects);
        QCOMPARE(model.ensureProject(QStringLiteral("something else")), id);
        QTest::qWait(settle);
        // Only an empty brief takes the second call's conversation; the wait shows that the later
        // text reaches disk.
        QCOMPARE(briefOnDisk(rig.sandbox, id), brief.isEmpty() ? QStringLiteral("something else") : brief);
        QCOMPARE(rig.store->projects().size(), projects);
    }

    // A new project is stored in one write, comes first in the store's order and starts with an
    // empty brief. Delivering that empty brief writes nothing more.
    void newProjectsAndClearedBriefs()
    {
        ProjectRig rig;
        rig.addProject("A", "some brief");
        DesignProjectViewModel &model = rig.open();
        QSignalSpy writes(rig.store.get(), &ProjectStore::projectsChanged);
        model.createNewProject();
        QCOMPARE(writes.size(), 1);
        QVERIFY(model.brief().isEmpty());
        QCOMPARE(*model.current(), rig.store->projects().first());
        QTest::qWait(settle);
        QCOMPARE(writes.size(), 1); // the empty brief delivered is the stored one

        model.selectProject(rig.store->projects().last().id);
        QCOMPARE(model.brief(), QStringLiteral("some brief"));
        // Clearing a stored brief is a write, and the subtitle then reads as a draft.
        model.setBrief("");
        QTRY_COMPARE_WITH_TIMEOUT(writes.size(), 2, settle);
        QCOMPARE(briefOnDisk(rig.sandbox, model.current()->id), QString());
        QVERIFY(model.current()->subtitle(rig.sandbox.now).startsWith("draft · "));
    }

    void aPendingBriefIsWrittenBeforeTheProjectChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("select") << "select";
        QTest::newRow("new project") << "new";
        QTest::newRow("delete") << "delete";
    }
    // A brief still waiting on the debounce is written synchronously before the project changes.
    // It goes to the project it was typed on, never to the next one. For delete, that project is
    // gone, so only the other project is checked.
    void aPendingBriefIsWrittenBeforeTheProjectChanges()
    {
        QFETCH(QString, action);
        ProjectRig rig;
        const DesignProject other = rig.addProject("other", "other brief");
        const DesignProject typedOn = rig.addProject("typed on", "old");
        DesignProjectViewModel &model = rig.open();
        QSignalSpy writes(rig.store.get(), &ProjectStore::projectsChanged);
        model.setBrief("typed just now");
        if (action == "select")
            model.selectProject(other.id);
        else if (action == "new")
            model.createNewProject();
        else
            model.deleteCurrent();

        if (action != "delete") {
            QCOMPARE(briefOnDisk(rig.sandbox, typedOn.id), QStringLiteral("typed just now"));
            QCOMPARE(rig.store->project(typedOn.id)->brief, QStringLiteral("typed just now"));
        }
        QCOMPARE(briefOnDisk(rig.sandbox, other.id), QStringLiteral("other brief"));
        const qsizetype afterAction = writes.size();
        QTest::qWait(settle);
        // The pending write was consumed, so the debounce fires nothing later.
        QCOMPARE(writes.size(), afterAction);
        QCOMPARE(briefOnDisk(rig.sandbox, other.id), QStringLiteral("other brief"));
    }

    // Deletion moves to the next most recent project; with none left the view is empty, and a
    // further delete does nothing.
    void deleteCurrentMovesToTheNextOrToNothing()
    {
        ProjectRig rig;
        const DesignProject older = rig.addProject("older", "older brief");
        rig.addProject("newer", "newer brief");
        DesignProjectViewModel &model = rig.open();
        model.deleteCurrent();
        QCOMPARE(model.current(), rig.store->project(older.id));
        QCOMPARE(model.brief(), QStringLiteral("older brief"));
        model.deleteCurrent();
        QVERIFY(!model.current());
        QVERIFY(model.brief().isEmpty());
        QVERIFY(rig.store->projects().isEmpty());
        model.deleteCurrent(); // nothing left: nothing happens
        QVERIFY(!model.current());
    }

    void aStoreThatCannotWriteKeepsTheNewValues()
    {
        QTemporaryDir dir;
        // A plain file named blocker stands where the store's parent directory must go, so the
        // store cannot create its directory.
        writeFile(dir.filePath("blocker"), "");
        ProjectStore store(dir.filePath("blocker/RodozizUvezir"));
        DesignProjectViewModel model(store);
        StdoutCapture output;
        model.setBrief("unsaved");
        QTRY_VERIFY_WITH_TIMEOUT(model.current(), settle);
        model.setBrief("still unsaved");
        QTRY_COMPARE_WITH_TIMEOUT(model.current()->brief, QStringLiteral("still unsaved"), settle);
        model.createNewProject();
        // Failed writes still leave the new projects and briefs in memory and print a "cannot
        // write" line.
        QCOMPARE(store.projects().size(), 2);
        QVERIFY(model.brief().isEmpty());
        QVERIFY(output.text().contains("[ProjectStore] cannot write"));
    }
};

// Alone in its process: it emits the application's about-to-quit signal.
class DesignProjectViewModelQuitTest : public QObject
{
    Q_OBJECT
private slots:
    void aPendingBriefIsWrittenWhenTheStudioQuits()
    {
        ProjectRig rig;
        const DesignProject project = rig.addProject("A", "old");
        DesignProjectViewModel &model = rig.open();
        QSignalSpy writes(rig.store.get(), &ProjectStore::projectsChanged);
        model.setBrief("typed before quitting");
        // Emits the signal synchronously by name, so the pending brief must be on disk before the
        // call returns.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QCOMPARE(writes.size(), 1);
        QCOMPARE(briefOnDisk(rig.sandbox, project.id), QStringLiteral("typed before quitting"));

        // Nothing pending: quitting writes nothing more.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QTest::qWait(settle);
        QCOMPARE(writes.size(), 1);
    }
};

// Registers both test classes; the quit class emits aboutToQuit, which ends the application.
DZ_TEST(DesignProjectViewModelTest)
DZ_TEST(DesignProjectViewModelQuitTest)

#include "tst_DesignProjectViewModel.moc"
