/*
 * Tests comment drops on the design plane against a real ProjectStore kept in a temporary
 * directory. DesignCommentsTest drives DesignPlaneState directly: handleCommentDrop opens a draft,
 * creating a project when none is current, and saveCommentDraft or cancelCommentDraft ends it.
 * Results are checked in the project's comments.json, the project index and the toolbar's note
 * count. DesignCommentsViewTest builds the full QML DesignPlane to check where markers sit against
 * the page box that DesignPageBridge reports, across a viewport change, and drives the comment
 * sheet by keyboard and mouse.
 */
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignPageBridge.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Yields an empty array when the content is not a JSON array.
QJsonArray jsonArrayFile(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).array();
}

// Builds the path only; the file need not exist.
QString commentsFile(const ProjectStore &store, const QUuid &projectID)
{
    return store.projectDir(projectID) + QStringLiteral("/comments.json");
}

} // namespace

// Comments on the canvas with the real project store and project view model.
class DesignCommentsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<DesignProjectViewModel> m_project;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    std::unique_ptr<DesignPlaneState> m_plane;

    // Reads the draft's project before saving, since a save ends the draft; returns a null QUuid
    // when the drop opened no draft.
    QUuid dropAndSave(double x, double y, const QString &body)
    {
        m_plane->handleCommentDrop(x, y, QStringLiteral("body > p"));
        const QUuid project = m_plane->commentDraft() ? m_plane->commentDraft()->projectID : QUuid();
        m_plane->saveCommentDraft(body);
        return project;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<ProjectStore>(m_dir->path());
        m_project = std::make_unique<DesignProjectViewModel>(*m_store);
        m_toolbar = std::make_unique<DesignToolbarState>();
        m_plane = std::make_unique<DesignPlaneState>();
        // The plane gets toolbar, store and project before any drop; with no project view model a
        // drop does nothing.
        m_plane->setToolbar(m_toolbar.get());
        m_plane->setStore(m_store.get());
        m_plane->setProject(m_project.get());
    }

    void cleanup()
    {
        // Torn down in reverse of creation: the plane holds pointers to the others, and the
        // temporary directory goes last so the store never outlives its files.
        m_plane.reset();
        m_toolbar.reset();
        m_project.reset();
        m_store.reset();
        m_dir.reset();
    }

    void aDropWithoutProjectMakesOneAndOpensTheSheetForIt()
    {
        QVERIFY(!m_project->current());
        // Coordinates are fractions of the page, so 0.423 and 0.17 show in the header as 42% and
        // 17%.
        m_plane->handleCommentDrop(0.423, 0.17, QStringLiteral("body > h1"));
        QVERIFY(m_project->current());
        QVERIFY(m_plane->hasCommentDraft());
        QCOMPARE(m_plane->commentDraft()->projectID, m_project->current()->id);
        QCOMPARE(m_plane->commentDraft()->body, QString());
        QCOMPARE(m_plane->commentDraftHeader(), QStringLiteral("Comment at (42%, 17%)"));
        // The project made by the drop is written to the store's index under the default title.
        const QJsonArray index = jsonArrayFile(m_store->indexPath());
        QCOMPARE(index.size(), 1);
        QCOMPARE(index.at(0).toObject().value("title").toString(), QStringLiteral("Untitled Concept"));

        // A second drop goes to the same project.
        m_plane->cancelCommentDraft();
        // An empty selector is accepted, and the drop reuses the now-current project rather than
        // making a second.
        m_plane->handleCommentDrop(0.1, 0.1, QString());
        QCOMPARE(m_store->projects().size(), 1);
    }

    void headerShowsRoundedPercentages_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("header");
        QTest::newRow("inside") << 0.423 << 0.17 << "Comment at (42%, 17%)";
        // 0.999 is 99.9%, which rounds to 100%.
        QTest::newRow("rounds up") << 0.5 << 0.999 << "Comment at (50%, 100%)";
        // Values outside 0 to 1 are shown as they are, not clamped.
        QTest::newRow("outside the page") << 1.5 << -0.25 << "Comment at (150%, -25%)";
        QTest::newRow("far outside") << 1e6 << 0.0 << "Comment at (100000000%, 0%)";
    }

    void headerShowsRoundedPercentages()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, header);
        // Each row starts from a fresh plane made by init, so the drop also creates the project.
        m_plane->handleCommentDrop(x, y, QString());
        QCOMPARE(m_plane->commentDraftHeader(), header);
    }

    // The user writes a comment: by the profile's name (without a profile, "You").
    void savesTheTrimmedNoteByTheUser()
    {
        ProfileStore profiles;
        profiles.createProfile(QStringLiteral("ana.lima@example.org"), QString(), QStringLiteral("Ana"));
        // The profile store supplies the author's display name.
        m_plane->setProfileStore(&profiles);
        // The body is trimmed of spaces and line breaks before saving, so "  note  \n" is stored
        // as "note".
        const QUuid project = dropAndSave(0.25, 0.75, QStringLiteral("  note  \n"));
        QVERIFY(!m_plane->hasCommentDraft());
        const QJsonArray stored = jsonArrayFile(commentsFile(*m_store, project));
        QCOMPARE(stored.size(), 1);
        const QJsonObject comment = stored.at(0).toObject();
        QCOMPARE(comment.value("body").toString(), QStringLiteral("note"));
        QCOMPARE(comment.value("author").toString(), QStringLiteral("Ana"));
        // The project id is stored in its canonical text form.
        QCOMPARE(comment.value("projectID").toString(), UuidText::canonical(project));
        QCOMPARE(comment.value("markerX").toDouble(), 0.25);
        QCOMPARE(comment.value("markerY").toDouble(), 0.75);
        QCOMPARE(m_plane->currentComments().size(), 1);
        QCOMPARE(m_toolbar->noteCount(), 1);
        // With no profile store the author falls back to "You".
        m_plane->setProfileStore(nullptr);
        dropAndSave(0.5, 0.5, QStringLiteral("again"));
        QCOMPARE(m_store->loadComments(project).constLast().author, QStringLiteral("You"));
    }

    void blankOrCancelledSavesNothing_data()
    {
        QTest::addColumn<QString>("body"); // null: cancelled
        QTest::newRow("blank") << " \t ";
        QTest::newRow("only line breaks") << "\n\n\r\n";
        QTest::newRow("cancel") << QString();
    }

    void blankOrCancelledSavesNothing()
    {
        QFETCH(QString, body);
        m_plane->handleCommentDrop(0.5, 0.5, QString());
        const QUuid project = m_plane->commentDraft()->projectID;
        // A null body stands for cancel; blank and line-break-only bodies do reach
        // saveCommentDraft and are dropped once trimmed.
        if (body.isNull())
            m_plane->cancelCommentDraft();
        else
            m_plane->saveCommentDraft(body);
        QVERIFY(!m_plane->hasCommentDraft());
        // No comments file is written at all, not even an empty one.
        QVERIFY(!QFile::exists(commentsFile(*m_store, project)));
        QVERIFY(m_store->loadComments(project).isEmpty());
        QCOMPARE(m_toolbar->noteCount(), 0);
    }

    void theThirdSaveCountsThreeNotes()
    {
        dropAndSave(0.1, 0.1, QStringLiteral("one"));
        dropAndSave(0.2, 0.2, QStringLiteral("two"));
        QCOMPARE(m_toolbar->noteCount(), 2);
        // A 100 KiB body plus a newline: the newline is trimmed, leaving exactly 100 * 1024
        // characters, so no length limit cuts it.
        const QUuid project = dropAndSave(0.3, 0.3, QString(100 * 1024, u'x') + QStringLiteral("\n"));
        QCOMPARE(m_toolbar->noteCount(), 3);
        const QList<DesignComment> comments = m_store->loadComments(project);
        QCOMPARE(comments.size(), 3);
        QCOMPARE(comments.at(2).body.size(), 100 * 1024);
        // One marker per saved comment.
        QCOMPARE(m_plane->commentMarkers().size(), 3);
    }

    void withoutAProjectViewModelADropDoesNothing()
    {
        m_plane->setProject(nullptr);
        m_plane->handleCommentDrop(0.5, 0.5, QString());
        QVERIFY(!m_plane->hasCommentDraft());
        // The refused drop also creates no project.
        QVERIFY(m_store->projects().isEmpty());
        QVERIFY(m_plane->currentComments().isEmpty());
    }

    void anUnreadableCommentsFileIsKeptAsideNotWiped()
    {
        const QUuid project = m_store->createProject(QStringLiteral("Kept"), QString()).id;
        const QString path = commentsFile(*m_store, project);
        QDir().mkpath(QFileInfo(path).path());
        // The first comment lacks "author": the whole file reads as empty.
        writeFile(path, R"([{"id": "6E5A1D35-1C63-4A38-9A36-2C1E0C0C0A01", "projectID": ")"
                            + UuidText::canonical(project).toUtf8()
                            + R"(", "markerX": 0.5, "markerY": 0.5, "body": "old", "createdAt": "2026-12-01T10:00:00Z"}])");
        // Selecting the project loads its comments; the file fails to parse as a whole, so none
        // are shown.
        m_project->selectProject(project);
        QCOMPARE(m_plane->currentComments().size(), 0);
        dropAndSave(0.4, 0.4, QStringLiteral("new"));
        // The new save writes a file holding only the new comment.
        QCOMPARE(jsonArrayFile(path).size(), 1);
        // The unreadable file is kept beside it under another name, so two files whose names
        // contain "comments" remain; Hidden also lists dot-files.
        const QStringList kept = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("comments"));
        QVERIFY2(kept.size() == 2, qPrintable(kept.join(u',')));
    }
};

// The comment markers and sheet as drawn over the canvas.
class DesignCommentsViewTest : public QObject
{
    Q_OBJECT

private slots:
    void markersSitOnTheCanvasAndTheSheetWritesOne()
    {
        QTemporaryDir dir;
        ProjectStore store(dir.path());
        DesignProjectViewModel project(store);
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DesignToolbarState toolbar;
        QmlEnvironment::expose(chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
        QmlEnvironment::expose(store, "ProjectStore");
        QmlEnvironment::expose(project, "DesignProjectViewModel");
        chat.appendMessage(chat.makeMessage(QStringLiteral("designer"), ChatColors::purple(),
                                            QStringLiteral("```html\n<h1>Shop</h1><p>All the things</p>\n```")));
        // The project is made current before the scene is built, and the plane picks up the
        // exposed view model, as checked below.
        project.createNewProject();
        const QUuid projectID = project.current()->id;
        DesignComment first{QUuid::createUuid(), projectID, 0.5, 0.5, QStringLiteral("bigger title"),
                            QStringLiteral("Companion"), QDateTime::currentDateTimeUtc()};
        // This comment has an empty body, so its marker's help text reads "(no note)".
        DesignComment second{QUuid::createUuid(), projectID, 0.2, 0.8, QString(), QStringLiteral("Companion"),
                             QDateTime::currentDateTimeUtc()};
        store.addComment(first);
        store.addComment(second);

        QmlScene scene("DesignPlane { objectName: 'plane'; width: 1000; height: 600 }", {1000, 600});
        QVERIFY_SCENE(scene);
        auto *state = scene.find<QQuickItem>("plane")->property("planeState").value<DesignPlaneState *>();
        QVERIFY(state);
        QCOMPARE(state->project(), &project);
        QQuickItem *canvas = scene.find<QQuickItem>("designCanvas");
        QList<QQuickItem *> markers;
        // Markers appear once the page has been shown, so the count is awaited.
        QTRY_COMPARE((markers = itemsNamed(canvas, QStringLiteral("commentMarker"))).size(), 2);
        // Sorted right to left, so the marker at x 0.5 comes before the one at 0.2.
        std::sort(markers.begin(), markers.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() > b->x(); });
        QCOMPARE(markers.at(0)->property("help").toString(), QStringLiteral("bigger title"));
        QCOMPARE(markers.at(1)->property("help").toString(), QStringLiteral("(no note)"));
        const auto centreOf = [canvas](QQuickItem *marker) {
            return marker->mapToItem(canvas, QPointF(marker->width() / 2, marker->height() / 2));
        };
        // A marker is a point of the page's root box, which the page reports
        // once it has laid out; the box spans the canvas's width.
        auto *bridge = scene.find<QQuickItem>("designWebHost")->property("bridge").value<DesignPageBridge *>();
        QVERIFY(bridge);
        QTRY_VERIFY(bridge->pageBox().width() > 0);
        const auto pageCentre = [bridge] { return bridge->pageBox().center(); };
        // A marker at (0.5, 0.5) lands on the page box's centre; with a 1000-wide canvas its x is
        // 500.
        QTRY_COMPARE(centreOf(markers.at(0)), pageCentre());
        QCOMPARE(centreOf(markers.at(0)).x(), 500.0);
        QVERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DesignComments-markers.png")));

        // The tablet viewport narrows the canvas to 768: the marker moves to 384 in canvas
        // coordinates but stays at 500 in the scene, since the canvas is centred in the 1000-wide
        // window, (1000 - 768) / 2 + 384 = 500.
        toolbar.setViewport(DesignToolbarState::Viewport::tablet);
        QTRY_COMPARE(canvas->width(), 768.0);
        QTRY_COMPARE(centreOf(markers.at(0)).x(), 384.0);
        QTRY_COMPARE(centreOf(markers.at(0)), pageCentre());
        QCOMPARE(markers.at(0)->mapToScene(QPointF(markers.at(0)->width() / 2, 0)).x(), 500.0);

        // The sheet, opened by a drop on the canvas.
        state->handleCommentDrop(0.423, 0.17, QStringLiteral("h1"));
        QQuickItem *save = nullptr;
        // The sheet is searched for from the window's content item, not from the canvas.
        QTRY_VERIFY((save = QmlScene::itemBelow(scene.window().contentItem(), QStringLiteral("commentSave")))
                    && save->isVisible());
        QQuickItem *header = QmlScene::itemBelow(scene.window().contentItem(), QStringLiteral("commentSheetHeader"));
        QCOMPARE(header->property("text").toString(), QStringLiteral("Comment at (42%, 17%)"));
        // Save stays disabled while the note is empty.
        QVERIFY(!save->isEnabled());
        QQuickItem *editor = QmlScene::itemBelow(scene.window().contentItem(), QStringLiteral("commentEditor"));
        QTRY_VERIFY(editor->hasActiveFocus());
        // Two spaces alone keep save disabled, as whitespace counts as an empty note.
        for (const char key : QByteArrayLiteral("  "))
            QTest::keyClick(&scene.window(), key);
        QVERIFY(!save->isEnabled());
        for (const char key : QByteArrayLiteral("More contrast"))
            QTest::keyClick(&scene.window(), key);
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DesignComments-sheet.png")));
        // Clicking save stores the third comment, hides the sheet and adds a third marker.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QmlScene::centreOf(save));
        QTRY_VERIFY(!state->hasCommentDraft());
        QTRY_VERIFY(!save->isVisible());
        const QList<DesignComment> stored = store.loadComments(projectID);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.constLast().body, QStringLiteral("More contrast"));
        QCOMPARE(toolbar.noteCount(), 3);
        QTRY_COMPARE(itemsNamed(canvas, QStringLiteral("commentMarker")).size(), 3);

        // Escape cancels.
        state->handleCommentDrop(0.9, 0.9, QString());
        QTRY_VERIFY(save->isVisible());
        QTRY_VERIFY(editor->hasActiveFocus());
        // Escape ends the draft without storing anything.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!state->hasCommentDraft());
        QCOMPARE(store.loadComments(projectID).size(), 3);
    }
};

DZ_TEST(DesignCommentsTest)
DZ_TEST(DesignCommentsViewTest)
#include "tst_DesignComments.moc"
