/*
 * Covers the build action at the foot of the chat column from three sides. BuildBarModelTest
 * drives BuildBarModel directly over a real chat engine, a project store with a pinned clock, a
 * project view model and a session recorder. It checks when a design is found, how the page is
 * composed, where the file lands, what the desktop is asked to open, which session is accepted and
 * how failures show. BottomBarViewTest loads the canvas in a QmlScene and checks that the bar
 * shows only in design mode, sits under the chat pane, keeps its coach mark floating and reads at
 * 4.5:1 contrast. BottomBarInStudioTest runs the whole app against fake model servers and builds
 * from a real reply.
 */
#include "CanvasRig.h"
#include "OpenRecorder.h"

#include "support/Contrast.h"
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/BuildBarModel.h"
#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Capture/CaptureService.h"
#include "Capture/Session.h"
#include "Core/ChatColors.h"
#include "Core/Colours.h"
#include "DesignCanvas/ComponentPaletteModel.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Platform/Endpoints.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <unistd.h>

namespace {

// The design sessions handed over, instead of the capture files.
class SessionRecorderSink : public CaptureService
{
public:
    // Every session the recorder hands over, in order.
    QList<Session> sessions;
    std::optional<QString> captureDesignSession(const Session &session) override
    {
        sessions << session;
        // An engaged optional holding an empty string. No capture file is written.
        return QString();
    }
};

// The store's clock in every build, so each build in a test gets the same file name, the one
// buildPath returns.
const QDateTime pinned = QDateTime(QDate(2026, 12, 13), QTime(9, 41, 28), Qt::UTC);

} // namespace

// The build action over the real chat engine, project store, project view
// model and session recorder, with the store's clock pinned and the desktop's
// opener recorded.
class BuildBarModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<DesignProjectViewModel> m_project;
    std::unique_ptr<SessionRecorderSink> m_capture;
    // The project view model reports to this recorder, which passes sessions on to m_capture.
    std::unique_ptr<DesignSessionRecorder> m_recorder;
    std::unique_ptr<BuildBarModel> m_model;
    // Collects, in opened, the URLs handed to the desktop opener.
    std::unique_ptr<OpenRecorder> m_opener;

    void say(const QString &body)
    {
        // A reply from the designer agent, the kind of message whose code block the model reads as
        // the design.
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(), body));
    }
    QString buildPath(const QUuid &project) const
    {
        // The file name is the pinned clock's time with hyphens for colons. Every build under the
        // same project overwrites this one path.
        return m_store->projectDir(project) + QStringLiteral("/builds/build-2026-12-13T09-41-28Z.html");
    }

private slots:
    void init()
    {
        // A fresh temporary root for each test, so no project carries over between slots or data
        // rows.
        m_dir = std::make_unique<QTemporaryDir>();
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_store = std::make_unique<ProjectStore>(m_dir->path(), [] { return pinned; });
        m_project = std::make_unique<DesignProjectViewModel>(*m_store);
        m_capture = std::make_unique<SessionRecorderSink>();
        m_recorder = std::make_unique<DesignSessionRecorder>();
        m_recorder->attach(m_capture.get(), nullptr);
        m_project->attachRecorder(m_recorder.get());
        // The model is wired to the same chat, store, project and recorder the checks read.
        m_model = std::make_unique<BuildBarModel>();
        m_model->setChat(m_chat.get());
        m_model->setStore(m_store.get());
        m_model->setProject(m_project.get());
        m_model->setSessionRecorder(m_recorder.get());
        m_opener = std::make_unique<OpenRecorder>();
    }
    void cleanup()
    {
        // Users are torn down before what they point at, and the temporary root goes last, so the
        // store's files exist until it is gone.
        m_opener.reset();
        m_model.reset();
        m_project.reset();
        m_recorder.reset();
        m_capture.reset();
        m_store.reset();
        m_chat.reset();
        m_cluster.reset();
        m_dir.reset();
    }

    // Only a closed fence tagged html or svg, in either case, counts as a design, even an empty
    // one. Prose, other languages and an unclosed fence do not.
    void buttonFollowsTheChat_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("prose only") << "Here is my idea." << false;
        QTest::newRow("another fence") << "```css\nh1{}\n```" << false;
        QTest::newRow("no closing fence") << "```html\n<h1>Hi</h1>" << false;
        QTest::newRow("html") << "```html\n<h1>Hi</h1>\n```" << true;
        QTest::newRow("HTML") << "```HTML\n<h1>Hi</h1>\n```" << true;
        QTest::newRow("svg") << "```svg\n<svg></svg>\n```" << true;
        QTest::newRow("SVG") << "```SVG\n<svg></svg>\n```" << true;
        QTest::newRow("empty html block") << "```html\n```" << true;
    }
    void buttonFollowsTheChat()
    {
        QFETCH(QString, reply);
        QFETCH(bool, enabled);
        // init gives every row an empty chat, so each starts with the button off and the hint
        // showing.
        QVERIFY(!m_model->hasDesign());
        QCOMPARE(m_model->help(), QStringLiteral("Ask an agent for HTML first"));
        say(reply);
        QCOMPARE(m_model->hasDesign(), enabled);
        QCOMPARE(m_model->help(), enabled ? QStringLiteral("Compile current design + open preview in your browser")
                                          : QStringLiteral("Ask an agent for HTML first"));
    }

    // The build is the page the canvas shows: the design tokens inline in
    // its head, once, around a fragment or inside a whole document.
    void buildsTheCanvasPage_data()
    {
        // Rows give the prefix and suffix the page must have. A fragment is wrapped in a full
        // document whose head carries the style block. A whole document keeps its own head, with
        // the style inserted right after its opening tag.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("closing");
        QTest::newRow("fragment") << "<p>x</p>" << "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>"
                                  << "<body>\n<p>x</p>\n</body>\n</html>";
        QTest::newRow("svg fragment") << "<svg viewBox='0 0 1 1'></svg>" << "<!doctype html>\n<html>\n<head>"
                                      << "<body>\n<svg viewBox='0 0 1 1'></svg>\n</body>\n</html>";
        QTest::newRow("document") << "<!DOCTYPE html><html><head><title>T</title></head><body>x</body></html>"
                                  << "<!DOCTYPE html><html><head>\n<style id=\"__dazeror_design_plane_base\">"
                                  << "</style>\n<title>T</title></head><body>x</body></html>";
    }
    void buildsTheCanvasPage()
    {
        QFETCH(QString, html);
        QFETCH(QString, opening);
        QFETCH(QString, closing);
        // Without a toolbar, the build is exactly the canvas wrapper's page.
        const QString page = BuildBarModel::buildPage(html, nullptr);
        QVERIFY2(page.startsWith(opening), qPrintable(page.left(200)));
        QVERIFY2(page.endsWith(closing), qPrintable(page.right(200)));
        // Each token name appears once, so the tokens are not injected twice into a document that
        // already has a head.
        QCOMPARE(page.count(QStringLiteral("--color-text-primary:")), 1);
        QCOMPARE(page.count(QStringLiteral("--color-surface-0:")), 1);
        QCOMPARE(page, DesignPlanePage::wrapHTML(html));

        // Once the user has edited the design on the canvas, its page, edits
        // and all, is the build; for another design it is not.
        DesignToolbarState toolbar;
        toolbar.keepCanvasPage(html, QStringLiteral("<!doctype html>\n<html><body>edited</body></html>"));
        QCOMPARE(BuildBarModel::buildPage(html, &toolbar), QStringLiteral("<!doctype html>\n<html><body>edited</body></html>"));
        QCOMPARE(BuildBarModel::buildPage(QStringLiteral("<p>other</p>"), &toolbar),
                 DesignPlanePage::wrapHTML(QStringLiteral("<p>other</p>")));
    }

    // No project yet: one "Untitled Concept" gets the build, the desktop is
    // asked to open it, and the session is accepted with the raw block.
    void buildFilesOpensAndAccepts()
    {
        say(QStringLiteral("```html\n<h1>Shop 🛍️</h1>\n```"));
        // No project is current, so build has to make one.
        QVERIFY(!m_project->current());
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        QCOMPARE(m_store->projects().size(), 1);
        QCOMPARE(m_store->projects().constFirst().title, QStringLiteral("Untitled Concept"));
        const QUuid project = m_project->current()->id;
        const QString path = buildPath(project);
        // The file holds the wrapped page in UTF-8, emoji intact.
        QCOMPARE(QString::fromUtf8(readFile(path)), DesignPlanePage::wrapHTML(QStringLiteral("<h1>Shop 🛍️</h1>")));
        QCOMPARE(m_opener->opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(m_capture->sessions.size(), 1);
        QVERIFY(m_capture->sessions.constFirst().accepted);
        // The session keeps the hash of the raw code block, not of the wrapped page.
        QCOMPARE(m_capture->sessions.constFirst().finalHTMLHash,
                 DesignSessionRecorder::sha256(QStringLiteral("<h1>Shop 🛍️</h1>")));

        // Again within the same second: the same file, replaced; still one project.
        say(QStringLiteral("```html\n<h1>Shop, again</h1>\n```"));
        m_model->build();
        // Both builds fall in the same pinned second and reuse the path. The opener is asked on
        // every build, so there are 1 + 2 = 3 opens in all.
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        QCOMPARE(m_store->projects().size(), 1);
        QCOMPARE(QDir(m_store->projectDir(project) + QStringLiteral("/builds")).entryList(QDir::Files).size(), 1);
        QVERIFY(readFile(path).contains("Shop, again"));
        QCOMPARE(m_opener->opened.size(), 3);
    }

    // The user asked for the design in the chat: the project the build makes
    // keeps that ask as its brief (the studio's own prompts are not asks).
    void aBuildKeepsTheBriefGivenInTheChat()
    {
        // The user's ask, padded with spaces that the brief must not keep.
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("You"), ChatColors::gray(),
                                                  QStringLiteral("  a calm shop page \n")));
        say(QStringLiteral("```html\n<h1>Shop</h1>\n```"));
        // A later "You" message that is the studio's own revise prompt. The brief must remain the
        // earlier ask.
        m_chat->appendMessage(m_chat->makeMessage(
            QStringLiteral("You"), ChatColors::gray(),
            QStringLiteral("You are revising an HTML/SVG artifact based on direct manipulation from the zoruviz. "
                           "Emit ONLY a single ```html code block with the FULL revised document (no commentary)."
                           "\n\nCurrent brief:\n(no brief yet)\n\nCurrent HTML:\n```html\n<h1>Shop</h1>\n```")));
        say(QStringLiteral("```html\n<h1>Shop, revised</h1>\n```"));
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        // The brief is the same on the current project, the view model and the stored record.
        QCOMPARE(m_project->current()->brief, QStringLiteral("a calm shop page"));
        QCOMPARE(m_project->brief(), QStringLiteral("a calm shop page"));
        QCOMPARE(m_store->projects().constFirst().brief, QStringLiteral("a calm shop page"));
    }

    void bigAndAstralDesignsAreWrittenWhole()
    {
        // Characters outside the Basic Multilingual Plane are stored as surrogate pairs, and they
        // open the design so a split write would damage them.
        QString design = QStringLiteral("<p>𝄞🎨</p>");
        // Five mebibytes of filler, so a partial write would show as a shorter file.
        design += QString(5 * 1024 * 1024, u'x');
        say(QStringLiteral("```html\n") + design + QStringLiteral("\n```"));
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        QCOMPARE(readFile(buildPath(m_project->current()->id)), DesignPlanePage::wrapHTML(design).toUtf8());
    }

    // A root that cannot be written: the reason, nothing opened or marked,
    // no partial file; the next good build clears the line.
    void aFailedBuildShowsWhyUntilTheNextGoodOne()
    {
        say(QStringLiteral("```html\n<h1>Hi</h1>\n```"));
        m_project->createNewProject();
        const QUuid project = m_project->current()->id;
        // The project folder is made readable and searchable but not writable by its owner, so
        // nothing can be created inside it.
        QVERIFY(QDir().mkpath(m_store->projectDir(project)));
        QVERIFY(QFile(m_store->projectDir(project)).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // A process running as root ignores those permissions, so the failing half runs only for
        // other users.
        const bool rootCanWriteAnyway = ::geteuid() == 0;
        if (!rootCanWriteAnyway) {
            m_model->build();
            QVERIFY(!m_model->buildError().isEmpty());
            QVERIFY(m_opener->opened.isEmpty());
            QVERIFY(m_capture->sessions.isEmpty());
            QVERIFY(!QFile::exists(buildPath(project)));
        }
        // Write permission comes back, so later builds and the temporary root's removal work.
        QFile(m_store->projectDir(project)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ExeOwner);

        // A store whose root is a file fails for every user.
        writeFile(m_dir->filePath(QStringLiteral("root-is-a-file")), "not a folder");
        // A store rooted at a plain file, where no folder can be made whatever the user.
        ProjectStore blocked(m_dir->filePath(QStringLiteral("root-is-a-file")), [] { return pinned; });
        m_model->setStore(&blocked);
        m_model->build();
        const QString error = m_model->buildError();
        QVERIFY(!error.isEmpty());
        QVERIFY(m_opener->opened.isEmpty());
        QVERIFY(m_capture->sessions.isEmpty());

        // Back to the good store: one build clears the error line and opens once.
        m_model->setStore(m_store.get());
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        QCOMPARE(m_opener->opened.size(), 1);
    }

    // Nothing on the desktop opens the page: the build is still written and
    // accepted, and the line says it was not shown, until a build opens.
    void aBuildNothingCanOpenSaysSo()
    {
        say(QStringLiteral("```html\n<h1>Hi</h1>\n```"));
        QList<QUrl> tried;
        // An opener that always reports failure, keeping each URL it was given.
        m_model->setFileOpener([&](const QUrl &url) {
            tried << url;
            return false;
        });
        m_model->build();
        // The not-opened error, yet the file and session both exist, so opening comes after
        // writing and accepting.
        QCOMPARE(m_model->buildError(), BuildBarModel::notOpenedError);
        const QString path = buildPath(m_project->current()->id);
        QCOMPARE(tried, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(QString::fromUtf8(readFile(path)), DesignPlanePage::wrapHTML(QStringLiteral("<h1>Hi</h1>")));
        QCOMPARE(m_capture->sessions.size(), 1);

        // With the override cleared the default opener is used again, and the recorder sees that
        // one open.
        m_model->setFileOpener({});
        m_model->build();
        QVERIFY(m_model->buildError().isEmpty());
        QCOMPARE(m_opener->opened.size(), 1);
    }

    void aDesignGoneByTheClickWritesNothing()
    {
        m_model->build(); // the button is disabled; a click that still comes through
        // build() checks for a design itself and reports it, instead of relying on the button
        // being disabled.
        QCOMPARE(m_model->buildError(), QStringLiteral("no HTML in chat yet"));
        QVERIFY(m_store->projects().isEmpty());
        // The projects folder may exist but must hold nothing.
        QVERIFY(!QDir(m_store->projectsPath()).exists() || QDir(m_store->projectsPath()).isEmpty());
        QVERIFY(m_opener->opened.isEmpty());
    }
};

DZ_TEST(BuildBarModelTest)

// The bar at the foot of the chat column: there in design mode, gone in plan
// mode, and its texts readable on it.
class BottomBarViewTest : public QObject
{
    Q_OBJECT
private slots:
    void showsInDesignModeOnly()
    {
        CanvasRig rig;
        // Plan mode is set before the scene loads, so the bar must be absent from the start.
        rig.chat->setMode(ChatMode::plan);
        QmlScene scene("MainCanvasV2 { width: 1280; height: 800 }", {1280, 800});
        QVERIFY_SCENE(scene);
        QVERIFY(scene.waitForLayout());
        // A bar that is missing and one that is hidden both count as gone.
        QVERIFY(!scene.find(QStringLiteral("bottomBar")) || !scene.find(QStringLiteral("bottomBar"))->isVisible());

        // The mode is changed through the menu, as a user would change it.
        scene.click(QmlScene::centreOf(scene.find(QStringLiteral("modeMenuLabel"))));
        QTRY_VERIFY(scene.find<QObject>(QStringLiteral("modeMenuPopup"))->property("opened").toBool());
        QVERIFY(scene.waitForLayout());
        // "Chat" is the menu's design mode.
        QQuickItem *design = nullptr;
        // The popup row is searched for from the window's content item. It must be visible with a
        // height before a click can land on it.
        QTRY_VERIFY((design = QmlScene::itemBelow(scene.window().contentItem(), QStringLiteral("modeRow-chat")))
                    && design->isVisible() && design->height() > 0);
        scene.click(QmlScene::centreOf(design));
        QTRY_COMPARE(rig.chat->mode(), ChatMode::design);
        QQuickItem *bar = nullptr;
        QTRY_VERIFY((bar = scene.find(QStringLiteral("bottomBar"))) && bar->isVisible());
        QVERIFY(scene.waitForLayout());
        const QRectF barRect = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
        QQuickItem *pane = scene.find(QStringLiteral("chatPane"));
        const QRectF paneRect = pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height()));
        // The bar starts at or below the pane's bottom, allowing one pixel for rounding, and lines
        // up with the column's left edge.
        QVERIFY(barRect.top() >= paneRect.bottom() - 1);
        QCOMPARE(barRect.left(), scene.find(QStringLiteral("chatColumnRegion"))->mapToScene({0, 0}).x());
        QVERIFY(bar->height() > 80);
        QQuickItem *palette = scene.find(QStringLiteral("bottomBarPalette"));
        QQuickItem *button = scene.find(QStringLiteral("buildButton"));
        // The palette sits left of the build button. The chat has no design yet, so the button is
        // disabled.
        QVERIFY(palette->mapToScene({0, 0}).x() < button->mapToScene({0, 0}).x());
        QVERIFY(!button->isEnabled());

        // The palette's coach mark floats: nothing under it moves, and the
        // composer's controls stay clear of it.
        auto *paletteModel = palette->property("model").value<ComponentPaletteModel *>();
        QVERIFY(paletteModel);
        // A zero first delay brings the coach mark up without waiting.
        paletteModel->setCoachDelays(std::chrono::milliseconds(0), std::chrono::seconds(120));
        QQuickItem *coach = nullptr;
        QTRY_VERIFY((coach = QmlScene::itemBelow(palette, QStringLiteral("coachMark"))) && coach->isVisible()
                    && coach->opacity() == 1.0);
        QVERIFY(scene.waitForLayout());
        const QRectF coachRect = sceneRect(coach);
        for (const char *name : {"attachButton", "micButton", "sendButton"}) {
            QQuickItem *control = QmlScene::itemBelow(pane, QLatin1String(name));
            QVERIFY2(control && control->isVisible(), name);
            QVERIFY2(!coachRect.intersects(sceneRect(control)), name);
        }
        // Pane and bar keep their rectangles while the mark shows, so it floats above the layout.
        QCOMPARE(sceneRect(pane), paneRect);
        QCOMPARE(sceneRect(bar), barRect);
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/BottomBar-coach-mark.png")));
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(coach, QStringLiteral("coachGotIt"))));
        QTRY_VERIFY(!coach->isVisible());
        QVERIFY(scene.waitForLayout());
        // Dismissing the mark must not move the pane either.
        QCOMPARE(sceneRect(pane), paneRect);

        // Every text of the bar reads on it, the failure line included.
        auto *model = bar->property("model").value<BuildBarModel *>();
        QVERIFY(model);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("root-is-a-file")), "not a folder");
        // A store rooted at a file makes the coming build fail, so the error line is shown and
        // measured.
        ProjectStore blocked(dir.filePath(QStringLiteral("root-is-a-file")));
        model->setStore(&blocked);
        rig.chat->appendMessage(rig.chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(),
                                                      QStringLiteral("```html\n<h1>Hi</h1>\n```")));
        // The designer's reply holds an html block, which enables the button through the model.
        QTRY_VERIFY(button->isEnabled());
        model->build();
        QQuickItem *error = scene.find(QStringLiteral("buildError"));
        QTRY_VERIFY(error->isVisible());
        QVERIFY(scene.waitForLayout());
        // The error text stays within 160 pixels and wraps onto at most two lines.
        QTRY_VERIFY(error->width() > 0 && error->width() <= 160);
        QCOMPARE(error->property("maximumLineCount").toInt(), 2);
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/BottomBar-failed.png")));
        for (const char *name : {"buildButtonLabel", "buildError", "blocksLabel", "blockCount"}) {
            QQuickItem *text = QmlScene::itemBelow(bar, QLatin1String(name));
            QVERIFY2(text, name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            // 4.5:1 is the WCAG AA ratio for normal text. The check uses the lowest contrast found
            // behind each text.
            QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(worst)));
        }
        // The blocked store is unhooked before it goes out of scope.
        model->setStore(nullptr);

        rig.chat->setMode(ChatMode::plan);
        QTRY_VERIFY(!scene.find(QStringLiteral("bottomBar")) || !scene.find(QStringLiteral("bottomBar"))->isVisible());
        QVERIFY(scene.waitForLayout());
        // Back in plan mode, the pane grows down into the space the bar left.
        QCOMPARE(paneRect.bottom() < pane->mapRectToScene(QRectF(0, 0, pane->width(), pane->height())).bottom(), true);
    }
};

DZ_TEST(BottomBarViewTest)

// As a new user meets it: the studio started in design mode, an HTML reply
// from the fake Ollama, one click on the live button.
class BottomBarInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aReplyMakesTheButtonBuildAndOpen()
    {
        FakeHttpServer ollama;
        FakeHttpServer lmStudio;
        // Both endpoints point at local fake servers before the app is built.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::lmStudio, lmStudio.baseUrl().toString());
        // The one installed model the fake Ollama lists, so the app has a model to send to.
        const QJsonObject model{{"name", "qwen2.5:7b"}, {"modified_at", "2025-01-01T00:00:00Z"}, {"size", 4'000'000'000LL}};
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray{model}}});
        ollama.on("GET", "/api/ps").respondJson({{"models", QJsonArray()}});
        // Every generate call replies with prose and one html block, which is enough to enable the
        // build.
        ollama.on("POST", "/api/generate")
            .respondJson({{"model", "qwen2.5:7b"},
                          {"response", "Here it is.\n\n```html\n<main><h1>Launch</h1><p>Soon.</p></main>\n```"},
                          {"done", true}});
        // The fake LM Studio lists no models.
        lmStudio.on("GET", "/v1/models").respondJson({{"data", QJsonArray()}});
        TempHome::writeFinishedProfile();
        OpenRecorder opener;

        RodozizUvezirApp app;
        app.profileStore().markChatLandingSeen(); // straight to the chat pane
        app.chat().setMode(ChatMode::design);
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Start-up must be finished before the bar's state is checked.
        QTRY_VERIFY_WITH_TIMEOUT(app.startup()->hasFinished(), 20000);
        QQuickItem *button = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((button = window->findChild<QQuickItem *>(QStringLiteral("buildButton")))
                                     && button->isVisible(),
                                 10000);
        // No reply yet, so the visible button is disabled.
        QVERIFY(!button->isEnabled());
        QVERIFY(QQuickTest::qWaitForPolish(window, 5000));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/BottomBar-no-design.png")));

        // Blocks until the send completes. The QTRY below waits for the reply to enable the
        // button.
        QCoro::waitFor(app.chat().sendAndWait(QStringLiteral("a launch page")));
        QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 10000);
        QVERIFY(QQuickTest::qWaitForPolish(window, 5000));
        QTest::qWait(500);
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/BottomBar-design.png")));
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(button));
        // One click gives exactly one open request, for the file just written.
        QTRY_COMPARE(opener.opened.size(), 1);
        const QString path = opener.opened.constFirst().toLocalFile();
        // The build lands under the shared store's projects path and holds the reply's html.
        QVERIFY(path.startsWith(ProjectStore::shared().projectsPath()));
        QVERIFY(readFile(path).contains("<main><h1>Launch</h1><p>Soon.</p></main>"));
        // The build left a current project behind.
        QVERIFY(app.project().current());
    }
};

DZ_TEST(BottomBarInStudioTest)

#include "tst_BottomBar.moc"
