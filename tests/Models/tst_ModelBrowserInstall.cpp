/*
 * Drives the model browser's install flow end to end against a scripted fake `ollama` executable
 * and the fixture's fake servers. The first suite calls the rows model and installer directly and
 * reads results back through row roles and installation records: disk refusals, a missing tool,
 * cancel and retry, a killed tool, completion before and after a catalog refresh, and the
 * custom-tag panel. The second suite loads the QML sheet and presenter, hands them the fixture's
 * services, and clicks through rows, the footer and the custom sheet. Each test builds its fake
 * tool first, then starts the fixture, then points the installer at the tool.
 */
#include "ModelBrowserFixture.h"

#include "support/ByteSizes.h"
#include "support/FakeTools.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Core/QmlScene.h"
#include "Models/ModelsQmlTypes.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Role = ModelBrowserRows::Role;

// A fake `ollama` of its own folder, so each test plays its own script.
struct FakeOllama
{
    // Owns the fake tools, so the script files and the recorded calls live only as long as this
    // struct.
    FakeTools tools;
    // Null until describe() runs, and install() dereferences it, so describe() must come first.
    FakeTools::Tool *tool = nullptr;
    // Filled by install(), and handed to useTool() afterwards.
    QString path;

    // Adds an "ollama" tool, remembers it, and returns it so the caller can chain the script steps
    // onto it.
    FakeTools::Tool &describe() { return *(tool = &tools.add("ollama")); }
    QString install() { return path = tool->install(); }
    // One argument list per run of the tool, such as {"pull", "qwen2.5:7b"}; the list stays empty
    // while nothing has been launched.
    QList<QStringList> calls() const { return tools.calls("ollama"); }
};

// Makes `tool` the installer's only candidate and fixes the free disk it sees. The default of 1000
// GiB keeps the disk check from refusing anything.
void useTool(ModelBrowserFixture &fixture, const QString &tool, double freeGiB = 1000)
{
    fixture.installer->setToolCandidates({tool});
    // Converts GiB to bytes and truncates, so 6.2 becomes qint64(6.2 * GiB).
    fixture.installer->setFreeDiskSource([freeGiB] { return std::optional<qint64>(qint64(freeGiB * GiB)); });
}

QString viewOf(const ModelBrowserFixture &fixture, const QString &id)
{
    // The install view the row shows, such as "starting", "downloading", "failed" or "cancelled".
    return fixture.shown(id, Role::InstallViewRole).toString();
}

QString stateOf(const ModelBrowserFixture &fixture, const QString &id)
{
    // The installer's record, as opposed to the row's view; this keeps showing the state after the
    // row has been rebuilt.
    const auto record = fixture.installer->installation(id);
    // "none" when the installer holds no record for the id.
    return record ? record->state.name() : QStringLiteral("none");
}

// The item's centre once the list has placed it inside the window and left
// it there across two finished layouts; (-1, -1) when it never settles. The
// list refines the heights of rows of unequal size over several passes.
QPoint settledCentre(QmlScene &scene, QQuickItem *item)
{
    const QRect window(QPoint(), scene.window().size());
    QPoint last(-1, -1);
    const bool settled = QTest::qWaitFor(
        [&] {
            // A pass counts only after a finished layout and once the item has a width; an
            // unplaced item would give a meaningless centre.
            if (!scene.waitForLayout() || item->width() <= 0)
                return false;
            const QPoint centre = QmlScene::centreOf(item);
            // Stillness needs two polls in a row with the same centre inside the window, so the
            // first poll, compared against (-1, -1), never passes.
            const bool still = centre == last && window.contains(centre);
            last = centre;
            return still;
        },
        20000);
    // The 20-second limit bounds how long a list that keeps refining its layout may keep the test
    // waiting.
    return settled ? last : QPoint(-1, -1);
}

// Clicks an item where it has settled; false when it never settles.
bool clickSettled(QmlScene &scene, QQuickItem *item)
{
    // A null item is treated the same as one that never settles.
    const QPoint centre = item ? settledCentre(scene, item) : QPoint(-1, -1);
    // A settled centre lies inside the window, so a negative x can only be the (-1, -1) marker.
    if (centre.x() < 0)
        return false;
    scene.click(centre);
    return true;
}

} // namespace

// Install, Cancel and Retry of a row, and the custom-model sheet, against a
// fake `ollama` and fake servers.
class ModelBrowserInstallTest : public QObject
{
    Q_OBJECT
private slots:
    // The script prints one line and then sleeps until it is killed, so a pull that does start
    // stays running until it is cancelled.
    void estimateAndRefusalShowOnTheRow()
    {
        FakeOllama ollama;
        ollama.describe().printLine("pulling manifest").sleepUntilTerminated();
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.serveMac({"mac-extra:1b"});
        fixture.start();
        // 6.2 GiB free sits between the two needs given in the comments below (6.11 and 6.5), so
        // one install is refused and the other goes ahead.
        useTool(fixture, ollama.path, 6.2);

        QCoro::waitFor(fixture.rows->installRow("phi-missing")); // no size: 5 GB, needs 6.5
        QTRY_COMPARE(viewOf(fixture, "phi-missing"), QStringLiteral("failed"));
        QCOMPARE(fixture.shown("phi-missing", Role::FailureMessageRole).toString(),
                 QStringLiteral("Not enough free disk: needs 6.5 GB, only 6.2 GB available."));
        // The refusal happens before any launch, so the tool was never called.
        QVERIFY(ollama.calls().isEmpty());

        QCoro::waitFor(fixture.rows->installRow("qwen2.5:7b")); // 4.7 GB, needs 6.11
        QTRY_COMPARE(ollama.calls(), (QList<QStringList>{{"pull", "qwen2.5:7b"}}));
        QTRY_COMPARE(viewOf(fixture, "qwen2.5:7b"), QStringLiteral("starting"));
        // The fake never exits on its own, so only the cancel ends this pull.
        fixture.installer->cancel("qwen2.5:7b");
        QTRY_COMPARE(stateOf(fixture, "qwen2.5:7b"), QStringLiteral("cancelled"));
    }

    // No fake tool exists here: the only candidate path does not exist, so the install fails with
    // a message instead of launching anything.
    void missingToolShowsWithRetry()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        fixture.installer->setToolCandidates({"/nonexistent/ollama"});
        QCoro::waitFor(fixture.rows->installRow("phi-missing"));
        QTRY_COMPARE(viewOf(fixture, "phi-missing"), QStringLiteral("failed"));
        QVERIFY(fixture.shown("phi-missing", Role::FailureMessageRole).toString().startsWith("Couldn't find the `ollama`"));
    }

    void cancelThenInstallAgain()
    {
        FakeOllama ollama;
        // The progress line carries "42%", which the row parses into both the numeric and the text
        // percent.
        ollama.describe().printLine("pulling manifest", 0.8).printLine("pulling 3a5b 42% 1.2 GB").sleepUntilTerminated();
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.start();
        useTool(fixture, ollama.path);

        QCoro::waitFor(fixture.rows->installRow("phi-missing"));
        // Read straight after installRow resolves, before the tool's progress line has arrived.
        QCOMPARE(viewOf(fixture, "phi-missing"), QStringLiteral("starting"));
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(fixture, "phi-missing"), QStringLiteral("downloading"), 10000);
        QCOMPARE(fixture.shown("phi-missing", Role::PercentRole).toDouble(), 42.0);
        QCOMPARE(fixture.shown("phi-missing", Role::PercentTextRole).toString(), QStringLiteral("42%"));

        fixture.rows->cancelInstall("phi-missing");
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(fixture, "phi-missing"), QStringLiteral("cancelled"), 10000);
        // A cancelled row shows the install column again, so it can be retried.
        QCOMPARE(fixture.shown("phi-missing", Role::TrailingRole).toString(), QStringLiteral("installColumn"));

        QCoro::waitFor(fixture.rows->installRow("phi-missing"));
        // The rows are rebuilt before the view is read, so the check sees the new record for the
        // retry.
        fixture.rows->rebuild();
        QCOMPARE(viewOf(fixture, "phi-missing"), QStringLiteral("starting"));
        // A second recorded call proves the retry launched a new pull rather than reusing the
        // cancelled one.
        QTRY_COMPARE(ollama.calls().size(), 2);
        fixture.rows->cancelInstall("phi-missing");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(fixture, "phi-missing"), QStringLiteral("cancelled"), 10000);
    }

    void toolKilledMidDownloadShowsCancelled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ollama");
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script prints one progress line and then sends SIGKILL to its own shell, so it dies
        // from a signal without exiting by itself. The row is expected to read "cancelled", not
        // "failed". Inside the C++ literal, %% is passed through, and bash's printf prints it as a
        // single %.
        script.write("#!/bin/bash\nprintf 'pulling 3a5b 10%%\\n'\nsleep 0.3\nkill -9 $$\n");
        script.close();
        // Executable for the owner only; QTemporaryDir deletes the script when the test ends.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ModelBrowserFixture fixture;
        fixture.start();
        useTool(fixture, path);
        QCoro::waitFor(fixture.rows->installRow("phi-missing"));
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(fixture, "phi-missing"), QStringLiteral("cancelled"), 10000);
    }

    // The script prints a completed download and "success", then exits normally.
    void completedInstallReadsInstalledBeforeAndAfterTheRefresh()
    {
        FakeOllama ollama;
        ollama.describe().printLine("pulling 3a5b 100%").printLine("verifying sha256 digest").printLine("success");
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.start();
        useTool(fixture, ollama.path);

        QCoro::waitFor(fixture.rows->installRow("phi-missing"));
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(fixture, "phi-missing"), QStringLiteral("installed"), 10000);
        // Installed but not yet enabled: the row still keeps its install column until the catalog
        // itself reports the model.
        QCOMPARE(fixture.shown("phi-missing", Role::EnabledRole).toBool(), false);
        QCOMPARE(fixture.shown("phi-missing", Role::TrailingRole).toString(), QStringLiteral("installColumn"));

        // The server now lists the model; the refresh plus the rebuild is what switches the row to
        // enabled with the installed pill.
        fixture.serveMac({"qwen2.5:7b", "phi-missing"});
        QCoro::waitFor(fixture.ollama->refresh());
        fixture.rows->rebuild();
        QVERIFY(fixture.shown("phi-missing", Role::EnabledRole).toBool());
        QCOMPARE(fixture.shown("phi-missing", Role::TrailingRole).toString(), QStringLiteral("installedPill"));
    }

    void customTagIsTrimmedAndFollowed()
    {
        FakeOllama ollama;
        ollama.describe().printLine("pulling manifest").sleepUntilTerminated();
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.start();
        useTool(fixture, ollama.path);
        ModelBrowserRows &rows = *fixture.rows;

        // A tag of spaces only trims to nothing, so the button is disabled and triggering launches
        // nothing and shows no panel.
        rows.setCustomModelID("   ");
        QVERIFY(!rows.customInstallEnabled());
        QCoro::waitFor(rows.triggerCustomInstall());
        QVERIFY(ollama.calls().isEmpty());
        QVERIFY(rows.customProgress().isEmpty());

        rows.setCustomModelID("  llama3.2:3b ");
        QVERIFY(rows.customInstallEnabled());
        QCoro::waitFor(rows.triggerCustomInstall());
        // The tool receives the trimmed tag, even though the field keeps the spaces.
        QTRY_COMPARE(ollama.calls(), (QList<QStringList>{{"pull", "llama3.2:3b"}}));
        QCOMPARE(rows.customProgress().value("id").toString(), QStringLiteral("llama3.2:3b"));
        // The custom panel is keyed by the trimmed tag and follows that tag's installation record.
        QCOMPARE(rows.customProgress().value("view").toString(), QStringLiteral("spinner"));
        QCOMPARE(rows.customModelID(), QStringLiteral("  llama3.2:3b ")); // never cleared
        // The catalog row of the same tag shows the same record.
        QCOMPARE(viewOf(fixture, "llama3.2:3b"), QStringLiteral("starting"));

        // Closing and reopening keeps the field and the panel.
        rows.setCustomModelOpen(true);
        // Toggling the sheet's open state must not drop the installation the panel is following.
        rows.setCustomModelOpen(false);
        rows.setCustomModelOpen(true);
        QCOMPARE(rows.customProgress().value("id").toString(), QStringLiteral("llama3.2:3b"));

        // The panel shows only the record for the tag typed now; a different tag has none, so the
        // panel empties.
        rows.setCustomModelID("other:1b");
        QVERIFY(rows.customProgress().isEmpty());

        // The row's Cancel stops the pull the custom sheet started.
        rows.cancelInstall("llama3.2:3b");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(fixture, "llama3.2:3b"), QStringLiteral("cancelled"), 10000);
        // Typing the cancelled tag again brings back a panel, but with the "tagOnly" view rather
        // than progress.
        rows.setCustomModelID("llama3.2:3b");
        QCOMPARE(rows.customProgress().value("view").toString(), QStringLiteral("tagOnly"));
    }

    // With the fake server stopped, Ollama is reported unavailable and the install button is
    // disabled. Triggering, which is what Return does, still launches the pull.
    void returnStartsThePullWhileOllamaIsNotReported()
    {
        FakeOllama ollama;
        ollama.describe().printLine("pulling manifest").sleepUntilTerminated();
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.stopMac();
        fixture.start();
        useTool(fixture, ollama.path);
        QVERIFY(!fixture.installer->ollamaAvailable());
        fixture.rows->setCustomModelID("mistral-nemo:12b");
        QVERIFY(!fixture.rows->customInstallEnabled());
        QCoro::waitFor(fixture.rows->triggerCustomInstall());
        QTRY_COMPARE(ollama.calls().size(), 1);
        fixture.rows->cancelInstall("mistral-nemo:12b");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(fixture, "mistral-nemo:12b"), QStringLiteral("cancelled"), 10000);
    }

    // Each row pairs a typed tag with whether it should reach the tool.
    void unusableTagsAreRefusedInThePanel_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pulled");
        // Tags that look like an option, contain whitespace or contain a line break are refused
        // before any launch. An emoji tag and a 10240-character tag are passed through unchanged.
        QTest::newRow("option") << "-rf" << false;
        QTest::newRow("inner space") << "a b" << false;
        QTest::newRow("line break inside") << "x\ny" << false;
        QTest::newRow("emoji") << "llama🦙:1b" << true;
        QTest::newRow("10 KB") << QString(10240, QLatin1Char('m')) << true;
    }
    void unusableTagsAreRefusedInThePanel()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pulled);
        FakeOllama ollama;
        // The fake fails at once with exit code 1, so every accepted tag also ends without the
        // test having to cancel it.
        ollama.describe().printLine("error: pull model manifest: file does not exist").exitWith(1);
        ollama.install();
        ModelBrowserFixture fixture;
        fixture.start();
        useTool(fixture, ollama.path);
        fixture.rows->setCustomModelID(typed);
        QCoro::waitFor(fixture.rows->triggerCustomInstall());
        if (pulled) {
            QTRY_COMPARE(ollama.calls().size(), 1);
            QCOMPARE(ollama.calls().first(), (QStringList{"pull", typed}));
        } else {
            QVERIFY(ollama.calls().isEmpty());
            QCOMPARE(fixture.rows->customProgress().value("view").toString(), QStringLiteral("failed"));
            QCOMPARE(fixture.rows->customProgress().value("message").toString(), QStringLiteral("invalid model name"));
        }
        // Whether refused or failed, nothing may remain running under the trimmed tag.
        QTRY_VERIFY(!fixture.installer->isRunning(typed.trimmed()));
    }
};

DZ_TEST(ModelBrowserInstallTest)

// The sheet, the tool strip that presents it, and an install clicked through.
class ModelBrowserSheetViewTest : public QObject
{
    Q_OBJECT
private:
    // Hands the fixture's four services to a QML view through its properties, the same way the app
    // wires the sheet and the presenter.
    static void give(QObject *view, ModelBrowserFixture &fixture)
    {
        view->setProperty("catalogService", QVariant::fromValue(fixture.catalog.get()));
        view->setProperty("installer", QVariant::fromValue(fixture.installer.get()));
        view->setProperty("ollamaCatalog", QVariant::fromValue(fixture.ollama.get()));
        view->setProperty("lmStudioCatalog", QVariant::fromValue(fixture.lmStudioCatalog.get()));
    }

private slots:
    // Registers the models' QML types once, before any scene below parses ModelBrowserSheet or
    // ModelBrowserPresenter.
    void initTestCase() { registerModelsQmlTypes(); }

    void sheetShowsRowsAndCloses()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        QmlScene scene("ModelBrowserSheet { }", {760, 640});
        QVERIFY_SCENE(scene);
        give(scene.root(), fixture);
        auto *rows = scene.find<ModelBrowserRows>("rows");
        QVERIFY(rows);
        // With every key lookup answering false, no row has a key, so gpt-4o shows its set-up
        // hint.
        rows->setKeyLookup([](const QString &) { return false; });
        QTRY_COMPARE(scene.find<QObject>("countLine")->property("text").toString(), fixture.rows->countLine());
        QTRY_VERIFY(scene.find("row-gpt-4o"));
        QVERIFY(scene.find("setUpHint-gpt-4o")->isVisible());
        QVERIFY(!scene.find("runtimeBanner")->isVisible());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("ModelBrowserSheet.png")));

        QSignalSpy closed(scene.root(), SIGNAL(closeRequested()));
        // Escape reaches the sheet only once the sheet's root holds active focus.
        QTRY_VERIFY(scene.root()->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_COMPARE(closed.count(), 1);
        // The close button must raise closeRequested a second time, separately from Escape.
        QVERIFY(clickSettled(scene, scene.find("closeButton")));
        QTRY_COMPARE(closed.count(), 2);
    }

    // Opened the way the studio opens it, over services that already answer:
    // the banner tells what the rows and the setup page tell.
    void aBrowserOverAnsweringRuntimesShowsNoBanner()
    {
        ModelBrowserFixture fixture;
        fixture.start();
        // Both runtimes answer before the scene opens, so the rows, the setup page and the banner
        // all start from the same answers.
        QVERIFY(fixture.installer->ollamaAvailable() && fixture.lmStudioCatalog->serverAvailable());
        QmlScene scene("Item { width: 900; height: 700\n"
                       "  ModelBrowserPresenter { objectName: 'presenter'; anchors.fill: parent } }",
                       {900, 700});
        QVERIFY_SCENE(scene);
        QObject *presenter = scene.find<QObject>("presenter");
        give(presenter, fixture);
        presenter->setProperty("open", true);
        QQuickItem *row = nullptr;
        // The presenter builds its content after "open" is set, so the row is searched for from
        // the window's content item until it appears.
        QTRY_VERIFY((row = QmlScene::itemBelow(scene.window().contentItem(), "row-gpt-4o")) && row->isVisible());
        QQuickItem *banner = QmlScene::itemBelow(scene.window().contentItem(), "runtimeBanner");
        QVERIFY(banner);
        QVERIFY(scene.waitForLayout());
        // If the banner shows anyway, its title text is printed as the failure message.
        QVERIFY2(!banner->isVisible(), qPrintable(QmlScene::itemBelow(banner, "bannerTitle")->property("text").toString()));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("ModelBrowserSheet-runtimes-answer.png")));
    }

    void aThousandUnusualRowsScroll()
    {
        QList<FixtureEntry> entries;
        for (int i = 0; i < 1000; ++i) {
            // Odd rows get Arabic names and even rows get CJK text plus an emoji, mixing
            // bidirectional and tall glyphs so the row heights differ.
            const QString name = i % 2 ? QStringLiteral("نموذج %1").arg(i) : QStringLiteral("模型 🦙 %1").arg(i);
            entries.append({QStringLiteral("id-%1").arg(i), name, "localOllama", "local", 1.5});
        }
        ModelBrowserFixture fixture(entries);
        fixture.start();
        QmlScene scene("ModelBrowserSheet { }", {760, 640});
        QVERIFY_SCENE(scene);
        give(scene.root(), fixture);
        auto *list = scene.find<QObject>("rowList");
        // The list is expected to hold more than the 1000 entries before the test scrolls.
        QTRY_VERIFY(list->property("count").toInt() > 1000);
        // Rows of unequal height keep refining the content height, so the
        // list may never rest exactly at its estimated end: the end is asked
        // for until the last row is drawn inside the view.
        const int last = list->property("count").toInt() - 1;
        // Each poll asks for the end again, then tests whether the last row is visible and its
        // scene rectangle intersects the view's.
        const auto lastRowShows = [&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, last));
            auto *view = qobject_cast<QQuickItem *>(list);
            if (!row || !view || !row->isVisible())
                return false;
            const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
            return shown.intersects(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())));
        };
        QTRY_VERIFY_WITH_TIMEOUT(lastRowShows(), 60000);
        const double endY = list->property("contentY").toDouble();
        // The end must be well past the top, which proves the view really moved.
        QVERIFY(endY > 10000);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QTRY_VERIFY(list->property("contentY").toDouble() < 100);
    }

    void installClickShowsStartingThenProgressThenInstalled()
    {
        FakeOllama ollama;
        // Each stage lasts until the test has seen it.
        ollama.describe()
            .printLine("pulling manifest")
            .waitFor("download")
            .printLine("pulling 3a5b 42%")
            .waitFor("verify")
            .printLine("verifying sha256 digest")
            .printLine("success");
        ollama.install();
        // A second row with a different auth keeps the install row from being the only one in the
        // list.
        ModelBrowserFixture fixture({{"phi-missing", "Phi missing", "localOllama", "local"},
                                     {"groq-llama", "Groq Llama", "groqKey", "free"}});
        fixture.start();
        useTool(fixture, ollama.path);
        QmlScene scene("ModelBrowserSheet { }", {760, 640});
        QVERIFY_SCENE(scene);
        give(scene.root(), fixture);
        scene.find<ModelBrowserRows>("rows")->setKeyLookup([](const QString &) { return false; });

        QTRY_VERIFY(scene.find("install-phi-missing") && scene.find("install-phi-missing")->isVisible());
        // The fixture's id order gives the index used to scroll the row into view before clicking.
        const int index = int(fixture.ids().indexOf("phi-missing"));
        QMetaObject::invokeMethod(scene.find<QObject>("rowList"), "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1));
        QVERIFY(clickSettled(scene, scene.find("install-phi-missing")));
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("busy-phi-missing")->isVisible(), 15000);
        QCOMPARE(scene.find<QObject>("busyText-phi-missing")->property("text").toString(), QStringLiteral("starting…"));
        // Opening the "download" gate lets the script print its 42% line; until then the row stays
        // on "starting…".
        ollama.tools.open("download");
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("download-phi-missing")->isVisible(), 15000);
        QCOMPARE(scene.find<QObject>("percent-phi-missing")->property("text").toString(), QStringLiteral("42%"));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("ModelBrowserInstalling.png")));
        // The "verify" gate releases the final two lines, which lead to the Installed pill.
        ollama.tools.open("verify");
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("pill-phi-missing")->isVisible(), 15000);
        QCOMPARE(scene.find<QObject>("pill-phi-missing-word")->property("text").toString(), QStringLiteral("Installed"));
        QCOMPARE(ollama.calls(), (QList<QStringList>{{"pull", "phi-missing"}}));
        // The install click was no row tap: the sheet stayed.
        QSignalSpy closed(scene.root(), SIGNAL(closeRequested()));
        // No closeRequested may arrive within 200 ms of the install.
        QVERIFY(!closed.wait(200));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("ModelBrowserInstalled.png")));
    }

    void clickElsewhereOnAnInstallRowSendsToSetup()
    {
        ModelBrowserFixture fixture({{"phi-missing", "Phi missing", "localOllama", "local"}});
        fixture.start();
        QmlScene scene("ModelBrowserSheet { }", {760, 640});
        QVERIFY_SCENE(scene);
        give(scene.root(), fixture);
        QTRY_VERIFY(scene.find("title-phi-missing"));
        QSignalSpy closed(scene.root(), SIGNAL(closeRequested()));
        // Collects the info of each focus-setup notification the sheet posts.
        QList<QVariantMap> focused;
        auto connection = connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                                  [&focused](const QString &name, const QVariantMap &info) {
                                      if (name == NotificationNames::dazerorFocusSetupAuth)
                                          focused.append(info);
                                  });
        // Clicking the title rather than the install button counts as a row tap: it closes the
        // sheet and sends the user to the setup page for that row's auth.
        QVERIFY(clickSettled(scene, scene.find("title-phi-missing")));
        QTRY_COMPARE(closed.count(), 1);
        QTRY_COMPARE(focused.size(), 1);
        QCOMPARE(focused.first().value("auth").toString(), QStringLiteral("localOllama"));
        // The lambda refers to the local list, so the connection is dropped before the list goes
        // away.
        disconnect(connection);
    }

    void customSheetOpensFromTheFooter()
    {
        FakeOllama ollama;
        ollama.describe().printLine("pulling 3a5b 100%").printLine("success");
        ollama.install();
        // With only one row in the fixture, the footer's add button comes into view at once.
        ModelBrowserFixture fixture({{"alpha", "alpha", "none", "local"}});
        fixture.start();
        useTool(fixture, ollama.path);
        QmlScene scene("ModelBrowserSheet { }", {760, 640});
        QVERIFY_SCENE(scene);
        give(scene.root(), fixture);
        auto *rows = scene.find<ModelBrowserRows>("rows");
        QVERIFY(clickSettled(scene, scene.find("addCustomModel")));
        QTRY_VERIFY(rows->customModelOpen());
        QQuickItem *field = scene.find("customField");
        QTRY_VERIFY(field->isVisible());
        // Clicks into the field so the keystrokes go to it.
        QVERIFY(clickSettled(scene, field));
        // Iterating the QByteArray types every character, spaces included, but not the terminating
        // null.
        for (const char c : QByteArray("  llama3.2:3b "))
            QTest::keyClick(&scene.window(), c);
        QTRY_COMPARE(rows->customModelID(), QStringLiteral("  llama3.2:3b "));
        // Return in the field starts the custom install, just as triggerCustomInstall() does.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QTRY_COMPARE(ollama.calls().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("customInstalled")->isVisible(), 15000);
        // The panel shows the trimmed tag while the field keeps what was typed.
        QCOMPARE(scene.find<QObject>("customPanelID")->property("text").toString(), QStringLiteral("llama3.2:3b"));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("CustomModelSheet.png")));
        QVERIFY(clickSettled(scene, scene.find("customClose")));
        QTRY_VERIFY(!rows->customModelOpen());
        // Closing the custom sheet leaves the typed text in place.
        QCOMPARE(rows->customModelID(), QStringLiteral("  llama3.2:3b "));
    }
};

DZ_TEST(ModelBrowserSheetViewTest)

#include "tst_ModelBrowserInstall.moc"
