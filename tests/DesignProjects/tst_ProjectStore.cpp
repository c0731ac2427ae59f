/*
 * Tests DesignProject's draft, subtitle and JSON round trip, then ProjectStore's files under a
 * ProjectSandbox whose now and advance() set the times the store records. The store keeps projects
 * and comments in memory. It mirrors them to a pretty-printed index.json beside a projects folder,
 * with a project.json and a comments.json per project and build pages named by time. The tests
 * check file modes, ordering, second-precision times, signal counts, and how damaged files and
 * unwritable folders are handled. Several tests open a second store on the same root to see what
 * actually reached disk.
 */
#include "ProjectSandbox.h"

#include "support/FileAssertions.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "DesignProjects/DesignProject.h"
#include "DesignProjects/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Upper-case UUID without braces, the form stored id fields are checked against.
const QRegularExpression upperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

QStringList titles(const QList<DesignProject> &projects)
{
    QStringList list;
    for (const DesignProject &project : projects)
        list << project.title;
    return list;
}

// Builds an index entry by hand with a fresh id and the given updatedAt, so tests can write index
// files the store did not produce.
QJsonObject projectRecord(const QString &title, const QString &updatedAt)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"title", title},
            {"brief", ""},
            {"createdAt", "2026-01-01T00:00:00Z"},
            {"updatedAt", updatedAt}};
}

// The marker position and author are fixed and the comment id is fresh each call, so only body and
// time vary between test comments.
DesignComment comment(const QUuid &projectID, const QString &body, const QDateTime &at)
{
    return {QUuid::createUuid(), projectID, 0.4, 0.6, body, QStringLiteral("Companion"), at};
}

// Sorted by name with dot entries excluded, so comparisons against fixed lists do not depend on
// directory order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class DesignProjectTest : public QObject
{
    Q_OBJECT
private slots:
    void subtitleTellsDraftFromEdited_data()
    {
        QTest::addColumn<QString>("brief");
        QTest::addColumn<QString>("subtitle");
        // Only an empty brief reads as draft; a single blank counts as edited, so the brief is not
        // trimmed before the check.
        QTest::newRow("empty") << "" << "draft · 5 min. ago";
        QTest::newRow("one space") << " " << "edited 5 min. ago";
        QTest::newRow("text") << "x" << "edited 5 min. ago";
    }
    void subtitleTellsDraftFromEdited()
    {
        QFETCH(QString, brief);
        QFETCH(QString, subtitle);
        const QDateTime now(QDate(2026, 12, 10), QTime(8, 15), Qt::UTC);
        // Created 300 seconds before now, which the subtitle renders as 5 min. ago.
        DesignProject project = DesignProject::newDraft(now.addSecs(-300));
        project.brief = brief;
        QCOMPARE(project.subtitle(now), subtitle);
    }

    void newDraftAndJsonForm()
    {
        // now carries 900 ms; the JSON times drop them, giving the whole-second strings checked
        // below.
        const QDateTime now(QDate(2026, 12, 10), QTime(8, 15, 0, 900), Qt::UTC);
        const DesignProject draft = DesignProject::newDraft(now);
        QCOMPARE(draft.title, QStringLiteral("Untitled Concept"));
        QVERIFY(draft.brief.isEmpty() && !draft.id.isNull());
        QCOMPARE(draft.createdAt, now);
        QCOMPARE(draft.updatedAt, now);

        const QJsonObject json = draft.toJson();
        QCOMPARE(json.keys(), (QStringList{"brief", "createdAt", "id", "title", "updatedAt"}));
        QVERIFY(upperUuid.match(json.value("id").toString()).hasMatch());
        QCOMPARE(json.value("createdAt").toString(), QStringLiteral("2026-12-10T08:15:00Z"));
        const std::optional<DesignProject> back = DesignProject::fromJson(json);
        QVERIFY(back);
        QCOMPARE(back->id, draft.id);
        QVERIFY(*back != draft); // the sub-second part is gone
        QCOMPARE(back->updatedAt, QDateTime(QDate(2026, 12, 10), QTime(8, 15), Qt::UTC));
        // Two separate parses of the same JSON must hash equally.
        QCOMPARE(qHash(*back), qHash(*DesignProject::fromJson(json)));
    }
};

class ProjectStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // A new store creates the projects folder with mode 0700 but writes no index until something
    // is saved.
    void aNewStoreMakesItsFoldersButNoIndex()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        QVERIFY(store->projects().isEmpty());
        QVERIFY(QFileInfo(sandbox.root() + "/projects").isDir());
        QCOMPARE(fileMode(sandbox.root() + "/projects"), 0700);
        QVERIFY(!QFileInfo::exists(sandbox.index()));
    }

    void createProjectWritesTheIndexBesideProjectsAndTheProjectFile()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
        const DesignProject made = store->createProject("Untitled Concept", "");

        // After the first create, the root holds exactly the index and the projects folder.
        QCOMPARE(entries(sandbox.root()), (QStringList{"index.json", "projects"}));
        const QByteArray indexBytes = readFile(sandbox.index());
        QVERIFY2(indexBytes.contains("\n    "), indexBytes.constData()); // pretty-printed
        const QJsonArray index = jsonFile(sandbox.index()).array();
        QCOMPARE(index.size(), 1);
        const QJsonObject record = index.first().toObject();
        QCOMPARE(record.keys(), (QStringList{"brief", "createdAt", "id", "title", "updatedAt"}));
        const QString id = record.value("id").toString();
        QVERIFY2(upperUuid.match(id).hasMatch(), qPrintable(id));
        // The creation time comes from the sandbox clock and is written to the second with a Z
        // suffix; updatedAt starts equal to it.
        QCOMPARE(record.value("createdAt").toString(), QStringLiteral("2026-12-10T08:15:00Z"));
        QCOMPARE(record.value("updatedAt"), record.value("createdAt"));
        // The per-project file holds the same object as the index entry.
        QCOMPARE(jsonFile(sandbox.projectFile(made.id, "project.json")).object(), record);
        // Both files are written with mode 0600, owner read and write only.
        QCOMPARE(fileMode(sandbox.index()), 0600);
        QCOMPARE(fileMode(sandbox.projectFile(made.id, "project.json")), 0600);

        QCOMPARE(store->projects().first(), made);
        QCOMPARE(made.title, QStringLiteral("Untitled Concept"));
        // One create emits projectsChanged exactly once.
        QCOMPARE(changed.size(), 1);
        // The projects property exposes the same list through the meta-object system, each element
        // convertible back to DesignProject.
        QCOMPARE(store->property("projects").toList().first().value<DesignProject>(), made);
    }

    void loadingSortsNewestFirstAndKeepsTiesInFileOrder()
    {
        ProjectSandbox sandbox;
        writeFile(sandbox.index(), QJsonDocument(QJsonArray{projectRecord("t2", "2026-02-01T00:00:00Z"),
                                                            projectRecord("t3", "2026-03-01T00:00:00Z"),
                                                            projectRecord("t1a", "2026-01-01T00:00:00Z"),
                                                            projectRecord("t1b", "2026-01-01T00:00:00Z")})
                                       .toJson());
        // Sorted by updatedAt, newest first. t1a and t1b share a time and stay in file order, so
        // the sort must be stable.
        QCOMPARE(titles(sandbox.store()->projects()), (QStringList{"t3", "t2", "t1a", "t1b"}));
    }

    void aSecondStoreReadsBackWholeSeconds()
    {
        ProjectSandbox sandbox;
        // Moves the clock 750 ms past the whole second.
        sandbox.now = sandbox.now.addMSecs(750);
        auto first = sandbox.store();
        const DesignProject made = first->createProject("Untitled Concept", "a brief");
        // The in-memory project keeps the milliseconds.
        QCOMPARE(made.createdAt.time().msec(), 750);

        DesignProject expected = made;
        expected.createdAt = expected.updatedAt = QDateTime(QDate(2026, 12, 10), QTime(8, 15), Qt::UTC);
        // A second store reading the files gets both times truncated to 08:15:00.
        QCOMPARE(sandbox.store()->projects(), QList<DesignProject>{expected});
    }

    void newProjectsGoFirstAndBriefChangesKeepTheirPlace()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject a = store->createProject("A", "");
        sandbox.advance(60);
        const DesignProject b = store->createProject("B", "");
        QCOMPARE(titles(store->projects()), (QStringList{"B", "A"}));

        sandbox.advance(60);
        // A's updatedAt now passes B's, yet projects() keeps B first.
        store->updateBrief(a.id, "pricing page");
        QCOMPARE(titles(store->projects()), (QStringList{"B", "A"}));
        // Only recent() orders by the changed time.
        QCOMPARE(titles(store->recent(1)), QStringList{"A"});
        QCOMPARE(titles(store->recent(50)), (QStringList{"A", "B"}));
        QCOMPARE(titles(store->projects()), (QStringList{"B", "A"})); // recent never reorders
        // Index position 1 is still A, so the brief change was written in place without reordering
        // the file.
        QCOMPARE(jsonFile(sandbox.index()).array().at(1).toObject().value("brief"), QJsonValue("pricing page"));
        Q_UNUSED(b);
    }

    void recentHonoursItsLimit_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("empty store") << 0 << 1 << QStringList();
        // p3 is created last and so comes first; a limit past the count returns everything.
        QTest::newRow("all three") << 3 << 50 << QStringList{"p3", "p2", "p1"};
        QTest::newRow("first two") << 3 << 2 << QStringList{"p3", "p2"};
        // A limit of zero or below yields an empty list rather than all projects.
        QTest::newRow("zero") << 3 << 0 << QStringList();
        QTest::newRow("negative") << 3 << -1 << QStringList();
    }
    void recentHonoursItsLimit()
    {
        QFETCH(int, projects);
        QFETCH(int, limit);
        QFETCH(QStringList, result);
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        for (int i = 1; i <= projects; ++i) {
            store->createProject(QStringLiteral("p%1").arg(i), "");
            // One second between creates gives each project a distinct time, so the order is fully
            // determined.
            sandbox.advance(1);
        }
        QCOMPARE(titles(store->recent(limit)), result);
    }

    void updateBriefOfAnUnknownProjectWritesNothing()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        store->createProject("A", "");
        const auto before = sandbox.listing();
        QSignalSpy changed(store.get(), &ProjectStore::projectsChanged);
        QTest::qWait(20); // a rewrite would show in the times
        // An unknown id leaves every file time unchanged and emits no signal.
        store->updateBrief(QUuid::createUuid(), "lost");
        QCOMPARE(sandbox.listing(), before);
        QCOMPARE(changed.size(), 0);
    }

    void updateBriefRewritesBothFilesButMakesNoFolder()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject made = store->createProject("A", "");
        // 90 seconds after creation at 08:15:00 gives updatedAt 08:16:30, while createdAt and
        // title stay.
        sandbox.advance(90);
        store->updateBrief(made.id, "landing page");
        for (const QString &path : {sandbox.index(), sandbox.projectFile(made.id, "project.json")}) {
            QJsonObject record = jsonFile(path).object();
            // The project file holds an object and the index an array. An empty object means this
            // path is the index, so its first entry is read instead.
            if (record.isEmpty())
                record = jsonFile(path).array().first().toObject();
            QCOMPARE(record.value("brief"), QJsonValue("landing page"));
            QCOMPARE(record.value("updatedAt"), QJsonValue("2026-12-10T08:16:30Z"));
            QCOMPARE(record.value("createdAt"), QJsonValue("2026-12-10T08:15:00Z"));
            QCOMPARE(record.value("title"), QJsonValue("A"));
        }

        // A project whose folder went stays without one.
        QVERIFY(QDir(sandbox.projectFile(made.id, "")).removeRecursively());
        StdoutCapture output;
        store->updateBrief(made.id, "again");
        // The store does not recreate a removed folder. The memory copy still takes the new brief,
        // and the failed write is logged with the file path.
        QVERIFY(!QFileInfo::exists(sandbox.projectFile(made.id, "")));
        QCOMPARE(store->projects().first().brief, QStringLiteral("again"));
        const QString log = output.text();
        QVERIFY2(log.contains("[ProjectStore] cannot write " + sandbox.projectFile(made.id, "project.json")),
                 qPrintable(log));
    }

    void deleteProjectRemovesItsFolderAndRewritesTheIndex()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject keep = store->createProject("keep", "");
        const DesignProject gone = store->createProject("gone", "");
        // A comment and a build give the folder contents, so its removal must cover everything
        // inside.
        store->addComment(comment(gone.id, "note", sandbox.now));
        QVERIFY(store->writeBuildArtifact(gone.id, "<p/>").succeeded());
        QVERIFY(store->commentsByProject().contains(gone.id));

        store->deleteProject(gone.id);
        QVERIFY(!QFileInfo::exists(sandbox.projectFile(gone.id, "")));
        // The cached comments for the deleted project are dropped too.
        QVERIFY(!store->commentsByProject().contains(gone.id));
        QCOMPARE(store->projects(), QList<DesignProject>{keep});
        QCOMPARE(jsonFile(sandbox.index()).array().size(), 1);

        // An unknown id still rewrites the index, unchanged.
        const QByteArray indexBefore = readFile(sandbox.index());
        // Removing the index first shows that deleteProject writes it back even when no project
        // matched.
        QVERIFY(QFile::remove(sandbox.index()));
        store->deleteProject(QUuid::createUuid());
        QCOMPARE(readFile(sandbox.index()), indexBefore);
    }

    void commentsAreCachedAppendedAndRewritten()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject project = store->createProject("A", "");
        const QString path = sandbox.projectFile(project.id, "comments.json");

        // Loading a project with no comments file still caches an entry, empty.
        QVERIFY(store->loadComments(project.id).isEmpty());
        QVERIFY(store->commentsByProject().contains(project.id));
        // Written later by another program: the cache answers.
        const QDateTime at(QDate(2025, 1, 31), QTime(9, 15), Qt::UTC);
        writeFile(path, QJsonDocument(QJsonArray{comment(project.id, "outside", at).toJson()}).toJson());
        QVERIFY(store->loadComments(project.id).isEmpty());

        QSignalSpy changed(store.get(), &ProjectStore::commentsByProjectChanged);
        const DesignComment first = comment(project.id, "first", at);
        const DesignComment second = comment(project.id, "second", at);
        store->addComment(first);
        store->addComment(second);
        QCOMPARE(store->loadComments(project.id), (QList<DesignComment>{first, second}));
        // Each addComment emits commentsByProjectChanged once and rewrites the whole file from the
        // cache.
        QCOMPARE(changed.size(), 2);
        QVERIFY(readFile(path).contains("\n    "));
        const QJsonArray written = jsonFile(path).array();
        QCOMPARE(written.size(), 2);
        const QJsonObject record = written.at(1).toObject();
        // Seven keys, sorted by QJsonObject. projectID is written upper case without braces, like
        // project ids.
        QCOMPARE(record.keys(), (QStringList{"author", "body", "createdAt", "id", "markerX", "markerY", "projectID"}));
        QCOMPARE(record.value("author"), QJsonValue("Companion"));
        QCOMPARE(record.value("createdAt"), QJsonValue("2025-01-31T09:15:00Z"));
        QCOMPARE(record.value("projectID").toString(), project.id.toString(QUuid::WithoutBraces).toUpper());

        // Read back by a new store, in order.
        QCOMPARE(sandbox.store()->loadComments(project.id), (QList<DesignComment>{first, second}));

        // Deleting an unknown comment still rewrites the file.
        QVERIFY(QFile::remove(path));
        store->deleteComment(QUuid::createUuid(), project.id);
        // The file comes back as the same two-comment array, rebuilt from memory.
        QCOMPARE(jsonFile(path).array(), written);
        // Deleting a known comment updates both the cache and the file.
        store->deleteComment(first.id, project.id);
        QCOMPARE(store->loadComments(project.id), QList<DesignComment>{second});
        QCOMPARE(jsonFile(path).array().size(), 1);
    }

    void aCommentForAProjectWithoutAFolderStaysInMemory()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const QUuid stranger = QUuid::createUuid();
        const auto before = sandbox.listing();
        // No folder exists for stranger, so nothing is written, but the comment is kept in memory
        // and loadComments returns it.
        store->addComment(comment(stranger, "floating", sandbox.now));
        QCOMPARE(store->loadComments(stranger).size(), 1);
        QCOMPARE(sandbox.listing(), before);
    }

    void buildsAreNamedByTheSecondAndHoldTheExactPage()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const QUuid stranger = QUuid::createUuid(); // not in projects: the folder is made all the same
        const QString page = QStringLiteral("<main>Grüße — ✓</main>\n");
        const ProjectStore::BuildArtifact first = store->writeBuildArtifact(stranger, page);
        QVERIFY2(first.succeeded(), qPrintable(first.error));
        // The file name is the sandbox time to the second, written with dashes in the time, inside
        // a builds folder made on demand.
        QCOMPARE(first.filePath, sandbox.projectFile(stranger, "builds/build-2026-12-10T08-15-00Z.html"));
        // The page's non-ASCII characters are written as UTF-8 bytes, unchanged.
        QCOMPARE(readFile(first.filePath), page.toUtf8());

        // 400 ms later is still the same second, so the second write replaces the first file.
        sandbox.now = sandbox.now.addMSecs(400);
        QCOMPARE(store->writeBuildArtifact(stranger, "second").filePath, first.filePath);
        QCOMPARE(readFile(first.filePath), QByteArray("second"));

        // One second later gives a new name. The builds folder then holds two files, the later one
        // last by name.
        sandbox.advance(1);
        const QString later = store->writeBuildArtifact(stranger, "third").filePath;
        const QStringList builds = entries(sandbox.projectFile(stranger, "builds"));
        QCOMPARE(builds.size(), 2);
        QCOMPARE(builds.last(), QFileInfo(later).fileName());
        // Writing builds never adds a project to the store.
        QVERIFY(store->projects().isEmpty());
    }

    void aFileInPlaceOfTheBuildsFolderIsReported()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject project = store->createProject("A", "");
        // A plain file named builds blocks the folder. The result carries an error naming builds
        // and an empty path, and the blocking file is left untouched.
        writeFile(sandbox.projectFile(project.id, "builds"), "in the way");
        const ProjectStore::BuildArtifact result = store->writeBuildArtifact(project.id, "<p/>");
        QVERIFY(!result.succeeded());
        QVERIFY(result.filePath.isEmpty());
        QVERIFY2(result.error.contains("builds"), qPrintable(result.error));
        QCOMPARE(readFile(sandbox.projectFile(project.id, "builds")), QByteArray("in the way"));
    }

    void aDamagedIndexIsKeptAsideBeforeTheFirstChange_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // Each row is damaged differently: unparsable text, an object instead of an array, an
        // entry missing updatedAt, an updatedAt with fractional seconds, or a non-string title.
        // The array rows also hold one valid entry, yet loading yields no projects at all, so one
        // bad entry rejects the whole index.
        QJsonObject noUpdate = projectRecord("a", "2026-01-01T00:00:00Z");
        noUpdate.remove("updatedAt");
        QJsonObject numberTitle = projectRecord("a", "2026-01-01T00:00:00Z");
        numberTitle.insert("title", 7);
        const auto arrayOf = [](const QJsonObject &record) {
            return QJsonDocument(QJsonArray{projectRecord("fine", "2026-02-01T00:00:00Z"), record}).toJson();
        };
        QTest::newRow("not JSON") << QByteArray("[{\"id\": ");
        QTest::newRow("an object") << QJsonDocument(projectRecord("a", "2026-01-01T00:00:00Z")).toJson();
        QTest::newRow("no updatedAt") << arrayOf(noUpdate);
        QTest::newRow("fractional date") << arrayOf(projectRecord("a", "2026-12-10T08:15:00.5Z"));
        QTest::newRow("number title") << arrayOf(numberTitle);
    }
    void aDamagedIndexIsKeptAsideBeforeTheFirstChange()
    {
        QFETCH(QByteArray, contents);
        ProjectSandbox sandbox;
        writeFile(sandbox.index(), contents);

        StdoutCapture loading;
        auto store = sandbox.store();
        const QString loadLog = loading.text();
        QVERIFY(store->projects().isEmpty());
        // Loading logs exactly one unreadable line and leaves the file as it was.
        QCOMPARE(loadLog.count("[ProjectStore] index unreadable: "), 1);
        QCOMPARE(readFile(sandbox.index()), contents); // reading moves nothing

        StdoutCapture changing;
        // The first write copies the damaged file aside under index.json.unreadable- plus the
        // sandbox time, logs the kept name, and writes a fresh index holding only the new project.
        const DesignProject made = store->createProject("fresh", "");
        const QString changeLog = changing.text();
        const QStringList aside = QDir(sandbox.root()).entryList({"index.json.unreadable-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY(QRegularExpression("^index\\.json\\.unreadable-20261210T081500Z$").match(aside.first()).hasMatch());
        QCOMPARE(readFile(sandbox.root() + '/' + aside.first()), contents);
        QVERIFY2(changeLog.contains("kept as " + aside.first()), qPrintable(changeLog));
        // A second store reads the fresh index back, so the new file is well formed.
        QCOMPARE(sandbox.store()->projects(), QList<DesignProject>{made});

        // Only the first rewrite moves a file.
        store->updateBrief(made.id, "b");
        QCOMPARE(QDir(sandbox.root()).entryList({"index.json.unreadable-*"}, QDir::Files).size(), 1);
    }

    void aTakenAsideNameGetsACounter()
    {
        ProjectSandbox sandbox;
        writeFile(sandbox.index(), "garbage");
        // The aside name is already taken by an older file.
        writeFile(sandbox.index() + ".unreadable-20261210T081500Z", "older");
        sandbox.store()->createProject("fresh", "");
        // The damaged index gets -2 appended, and the older file keeps its contents.
        QCOMPARE(readFile(sandbox.index() + ".unreadable-20261210T081500Z-2"), QByteArray("garbage"));
        QCOMPARE(readFile(sandbox.index() + ".unreadable-20261210T081500Z"), QByteArray("older"));
    }

    void aDamagedCommentsFileIsKeptAsideBeforeItIsRewritten()
    {
        ProjectSandbox sandbox;
        auto store = sandbox.store();
        const DesignProject project = store->createProject("A", "");
        QJsonObject noAuthor = comment(project.id, "kept", sandbox.now).toJson();
        // Removing the author makes the comments file unreadable.
        noAuthor.remove("author");
        const QByteArray contents = QJsonDocument(QJsonArray{noAuthor}).toJson();
        const QString path = sandbox.projectFile(project.id, "comments.json");
        writeFile(path, contents);

        StdoutCapture output;
        // An unreadable comments file loads as empty.
        QVERIFY(store->loadComments(project.id).isEmpty());
        const DesignComment added = comment(project.id, "new", sandbox.now);
        // The rewrite first copies the damaged contents aside with mode 0600; the new file then
        // holds only the added comment.
        store->addComment(added);
        const QString log = output.text();
        QVERIFY2(log.contains("[ProjectStore] comments unreadable: "), qPrintable(log));
        const QString aside = path + ".unreadable-20261210T081500Z";
        QCOMPARE(readFile(aside), contents);
        QCOMPARE(fileMode(aside), 0600);
        QCOMPARE(jsonFile(path).array(), QJsonArray{added.toJson()});
    }

    // A studio folder below a plain file: nothing can be made or written there.
    void everyOperationCopesWithAnUnwritableFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("blocker"), "");
        StdoutCapture output;
        // The store root lies under a regular file, so no folder can be made there. Every call
        // must still return, with memory updated and each failed write logged.
        ProjectStore store(dir.filePath("blocker/RodozizUvezir"));
        const DesignProject made = store.createProject("A", "");
        store.updateBrief(made.id, "b");
        store.addComment(comment(made.id, "c", made.createdAt));
        store.deleteComment(QUuid::createUuid(), made.id);
        const ProjectStore::BuildArtifact build = store.writeBuildArtifact(made.id, "<p/>");
        store.deleteProject(QUuid::createUuid());
        const QString log = output.text();

        // The project, its brief and its comment all survive in memory although nothing reached
        // disk.
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects().first().brief, QStringLiteral("b"));
        QCOMPARE(store.loadComments(made.id).size(), 1);
        QVERIFY(!build.succeeded());
        QVERIFY(!build.error.isEmpty());
        QVERIFY2(log.contains("[ProjectStore] cannot write " + dir.filePath("blocker/RodozizUvezir/index.json")),
                 qPrintable(log));
        QVERIFY2(log.contains("comments.json"), qPrintable(log));
        // The blocking file is still empty, so no write went into it.
        QCOMPARE(readFile(dir.filePath("blocker")), QByteArray());
    }

    void theSharedStoreLivesInTheStudioFolder()
    {
        ProjectStore &shared = ProjectStore::shared();
        // shared() returns the same instance on each call.
        QCOMPARE(&shared, &ProjectStore::shared());
        // The shared store's paths come from AppPaths, and the projects folder exists once the
        // store is obtained.
        QCOMPARE(shared.rootPath(), AppPaths::appSupport());
        QCOMPARE(shared.indexPath(), AppPaths::appSupport() + "/index.json");
        QCOMPARE(shared.projectsPath(), AppPaths::appProjectsDir());
        QVERIFY(QFileInfo(AppPaths::appProjectsDir()).isDir());
    }
};

DZ_TEST(DesignProjectTest)
DZ_TEST(ProjectStoreTest)

#include "tst_ProjectStore.moc"
