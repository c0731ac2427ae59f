/*
 * Tests the briefings grid model and its QML view against fake generator tools and brief files
 * written into the temporary home. The model tests build a BriefingsGridModel over a
 * BriefGenerator of their own, fix the clock, set the agents, and then check three things: the
 * roles each row reports, which runs generate, regenerate and regenerateAll start through the
 * installed fake interpreter, and that a run the AgentBriefingService already began on the same
 * generator is joined. The view tests load BriefingsView in a QmlScene, find items by objectName,
 * and check the tile layout, the switch between grid and large view, and that a regenerate keeps
 * the loaded player.
 */
#include "support/FakeTools.h"
#include "support/PatientWaits.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BriefRig.h"
#include "ClipScene.h"

#include "Cast/AgentBriefingService.h"
#include "Cast/BriefFiles.h"
#include "Cast/BriefGenerator.h"
#include "Cast/BriefingsGridModel.h"
#include "Cast/LoopingClip.h"
#include "Core/StandardAgents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace BriefRig;

namespace {

using Model = BriefingsGridModel;

// Seven ids in the order the rows are expected. An id and its file label can differ: row 1,
// "zoruviz-claude", looks for briefOf("zoruviz") and runs the script with "--cast zoruviz".
const QStringList publicAgents{"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"};

// Reads one role of one row through the model's public data/index interface, the way a view would.
QVariant roleOf(const Model &model, int row, Model::Role role)
{
    return model.data(model.index(row), role);
}

// Row of an id in the model's agent list, or -1 when the id is not listed.
int rowOf(const Model &model, const QString &id)
{
    return int(model.agents().indexOf(id));
}

// Whether the tile for an id reports its brief file as present, through HasBriefRole.
bool hasBrief(const Model &model, const QString &id)
{
    return roleOf(model, rowOf(model, id), Model::HasBriefRole).toBool();
}

} // namespace

// The grid's tiles and runs, over a generator of its own and fake
// interpreters in the temporary home, with the clock at 10 December 2026.
class BriefingsGridModelTest : public QObject
{
    Q_OBJECT

    FakeTools m_tools;

    // Every grid here sees decemberTenthNoon, so dateText reads 2026-12-10 and the brief paths use
    // that day. The clock is installed before setAgents fills the rows.
    std::unique_ptr<Model> makeGrid(BriefGenerator &generator, const QStringList &agents = publicAgents)
    {
        auto grid = std::make_unique<Model>(generator);
        grid->setClock([] { return decemberTenthNoon; });
        grid->setAgents(agents);
        return grid;
    }

private slots:
    // Each model test starts with no brief files and no interpreter at venvPython(), then gets a
    // freshly written script. A test that expects a run installs its own fake tool with installAt.
    void init()
    {
        QDir(dailies()).removeRecursively();
        QFile::remove(venvPython());
        writeScript();
    }

    // Seven tiles in the cast's order, titled and tinted by the standard
    // table, else by the id; each looks for the file of its label.
    void tiles()
    {
        BriefGenerator generator;
        // An eighth id that is not in the standard table checks the fallback title and the grey
        // accent.
        auto grid = makeGrid(generator, publicAgents + QStringList{"new hire"});
        QCOMPARE(grid->rowCount(), 8);
        for (int row = 0; row < 7; ++row) {
            const QString id = publicAgents.at(row);
            QCOMPARE(roleOf(*grid, row, Model::IdRole).toString(), id);
            QCOMPARE(roleOf(*grid, row, Model::TitleRole).toString(), StandardAgents::displayTitle(id).value());
            QCOMPARE(roleOf(*grid, row, Model::AccentRole).value<QColor>(), StandardAgents::accentColor(id).value());
            QVERIFY(!roleOf(*grid, row, Model::HasBriefRole).toBool());
        }
        // Row 1's id is zoruviz-claude but its file is the brief of the label zoruviz. Row 4, "o",
        // keeps its id as its label.
        QCOMPARE(roleOf(*grid, 1, Model::FileUrlRole).toUrl(), QUrl::fromLocalFile(briefOf("zoruviz")));
        QCOMPARE(roleOf(*grid, 4, Model::FileUrlRole).toUrl(), QUrl::fromLocalFile(briefOf("o")));
        // The unknown id "new hire" is title-cased word by word and tinted mid grey (0.5, 0.5,
        // 0.5).
        QCOMPARE(roleOf(*grid, 7, Model::TitleRole).toString(), QStringLiteral("New Hire"));
        QCOMPARE(roleOf(*grid, 7, Model::AccentRole).value<QColor>(), QColor::fromRgbF(0.5, 0.5, 0.5));
        // Nothing is selected until Watch or select() picks an agent.
        QCOMPARE(grid->selectedAgent(), QString());
        QCOMPARE(grid->dateText(), QStringLiteral("2026-12-10"));

        // A folder where a brief goes counts as present.
        putBrief("zoruviz");
        QVERIFY(QDir().mkpath(briefOf("o")));
        // The files appear after setAgents, so the rows are re-read with refresh before the
        // checks.
        grid->refresh();
        QVERIFY(hasBrief(*grid, "zoruviz-claude"));
        QVERIFY(hasBrief(*grid, "o"));
        // lex has neither a file nor a folder, so its tile stays without a brief.
        QVERIFY(!hasBrief(*grid, "lex"));
    }

    // The header's date and the files carry the UTC date, as the service's do.
    void theDateIsTheUtcDate()
    {
        // EST5 puts local time five hours behind UTC. So 21:00 on 9 December local is 02:00 on 10
        // December UTC.
        TimeZoneScope west("EST5");
        BriefGenerator generator;
        Model grid(generator);
        const QDateTime evening(QDate(2026, 12, 9), QTime(21, 0), Qt::LocalTime);
        // Guards the premise: the local date and the UTC date must differ for this test to mean
        // anything.
        QCOMPARE(evening.toUTC().date(), QDate(2026, 12, 10));
        grid.setClock([&] { return evening; });
        grid.setAgents({"designer"});
        // Both the header text and the file path use the UTC 10 December, not the local 9
        // December.
        QCOMPARE(grid.dateText(), QStringLiteral("2026-12-10"));
        QCOMPARE(roleOf(grid, 0, Model::FileUrlRole).toUrl(), QUrl::fromLocalFile(briefOf("designer")));
    }

    // Generate runs the script for the label; a run that writes the file
    // turns the tile into Watch when it ends, a failing one leaves it.
    void generateRunsTheGeneratorForTheLabel()
    {
        // The fake tool waits for the "go" gate. After that it writes a brief and exits with
        // success only when the label ($3) is zoruviz. For lex it writes nothing and exits
        // non-zero.
        installAt(m_tools.add("gen").waitFor("go").runShell(
            "[ \"$3\" = zoruviz ] && " + writeBriefStep() + "; [ \"$3\" = zoruviz ]"));
        BriefGenerator generator;
        auto grid = makeGrid(generator);
        grid->generate("zoruviz-claude");
        grid->generate("lex");
        // This repeat Generate comes while the first zoruviz run is still held at the gate, so it
        // must not start a second process.
        grid->generate("zoruviz-claude");
        // Two calls in all: one for zoruviz and one for lex.
        QTRY_COMPARE(m_tools.calls("gen").size(), 2);
        // The pause gives a duplicate run time to appear before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(m_tools.calls("gen").size(), 2);
        QVERIFY(m_tools.calls("gen").contains(QStringList{script(), "--cast", "zoruviz"}));
        QVERIFY(m_tools.calls("gen").contains(QStringList{script(), "--cast", "lex"}));
        // The run is still held at the gate, so no file exists yet.
        QVERIFY(!hasBrief(*grid, "zoruviz-claude"));
        m_tools.open("go");
        QTRY_VERIFY(hasBrief(*grid, "zoruviz-claude"));
        // lex's run fails; once it is over, its tile still has no brief.
        QTRY_VERIFY(!generator.isRunning("lex"));
        QVERIFY(!hasBrief(*grid, "lex"));
    }

    // Regenerate all: one pass in the agents' order, one run at a time,
    // those with a brief included.
    void regenerateAllRunsOneAtATimeInOrder()
    {
        const QString log = m_tools.binDir() + "/runs.log";
        // Each run appends a start line, sleeps 0.1 s, then appends an end line. Overlapping runs
        // would therefore interleave their lines in the log.
        installAt(m_tools.add("gen-all").runShell("echo \"start $3\" >> '" + log + "'; sleep 0.1; echo \"end $3\" >> '"
                                                  + log + "'"));
        // designer already has a brief and is still expected in the pass.
        putBrief("designer");
        BriefGenerator generator;
        auto grid = makeGrid(generator);
        // regenerateAll returns a task; waitFor blocks until the whole pass has ended.
        QCoro::waitFor(grid->regenerateAll());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList expected;
        // The log records labels, not ids, so zoruviz-claude appears as zoruviz.
        for (const QString label : {"overlord", "zoruviz", "companion", "designer", "o", "videdi", "lex"})
            expected << "start " + label << "end " + label;
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), expected);
    }

    // The interpreter and the script are looked up at every run.
    void theInterpreterAndScriptAreCheckedAtEveryRun()
    {
        BriefGenerator generator;
        auto grid = makeGrid(generator);
        // The interpreter is installed only after the grid exists. The run below finding it shows
        // the lookup happens at run time.
        installAt(m_tools.add("gen-late"));
        QCoro::waitFor(grid->regenerate("lex"));
        QCOMPARE(m_tools.calls("gen-late").size(), 1);

        // With the script gone, no run may start. The whole pass must finish within a second
        // rather than wait on any process.
        QVERIFY(QFile::remove(script()));
        QElapsedTimer took;
        took.start();
        QCoro::waitFor(grid->regenerateAll());
        QVERIFY(took.elapsed() < 1000);
        QCOMPARE(m_tools.calls("gen-late").size(), 1);
    }

    // Ids that are no safe label name no file and start nothing.
    void unsafeIdsKeepThePlaceholder()
    {
        installAt(m_tools.add("gen-unsafe"));
        BriefGenerator generator;
        // Neither "../x" nor "-x" is accepted as a label, so neither id gets a file path or a run.
        auto grid = makeGrid(generator, {"../x", "-x"});
        QVERIFY(!hasBrief(*grid, "../x"));
        // A row with no label reports the URL of an empty local path.
        QCOMPARE(roleOf(*grid, 0, Model::FileUrlRole).toUrl(), QUrl::fromLocalFile(QString()));
        QCoro::waitFor(grid->regenerateAll());
        QVERIFY(m_tools.calls("gen-unsafe").isEmpty());
    }

    // A Generate for a label whose run the briefing service started waits
    // for that run and starts no second process.
    void aRunOfTheServiceIsJoined()
    {
        // The run is held at the "shared" gate, so the service's run is still going when the grid
        // asks for the same label.
        installAt(m_tools.add("gen-shared").waitFor("shared").runShell(writeBriefStep()));
        BriefGenerator generator;
        // The service and the grid are built over the one generator object.
        AgentBriefingService service(generator);
        // The service gets the same fixed date, so both look for the same designer file.
        service.setClock([] { return decemberTenthNoon; });
        auto grid = makeGrid(generator);
        service.openBrief("designer");
        QTRY_COMPARE(m_tools.calls("gen-shared").size(), 1);
        // Comes while the service's run waits at the gate; the grid must wait on that run.
        grid->generate("designer");
        QTest::qWait(200);
        m_tools.open("shared");
        QTRY_VERIFY(hasBrief(*grid, "designer"));
        QTRY_VERIFY(!service.isPreparing());
        // Still a single process for designer once both have finished.
        QCOMPARE(m_tools.calls("gen-shared").size(), 1);
    }
};

// The grid view under Xvfb with the one-second clip as today's briefs.
class BriefingsViewTest : public QObject
{
    Q_OBJECT

    FakeTools m_tools;

    static QByteArray viewScene(const QStringList &agents)
    {
        // Inline QML for a 1000×700 BriefingsView. The ids are joined into a string array, so the
        // ids a and b give agents: ["a", "b"].
        return "BriefingsView { objectName: 'view'; width: 1000; height: 700; agents: [\"" + agents.join("\", \"").toUtf8()
               + "\"] }";
    }
    static QQuickItem *below(QmlScene &scene, const QString &name)
    {
        // Looks for a named item anywhere under the window's content item. Callers test the
        // result, since a missing item yields null.
        return QmlScene::itemBelow(scene.window().contentItem(), name);
    }
    // The view's model, read from the root item's model property.
    static Model *modelOf(QmlScene &scene) { return scene.root()->property("model").value<Model *>(); }
    static bool visibleBelow(QmlScene &scene, const QString &tile, const QString &name)
    {
        QQuickItem *found = QmlScene::itemBelow(below(scene, tile), name);
        // A missing item counts as not visible.
        return found && found->isVisible();
    }

private slots:
    void initTestCase()
    {
        // Runs once for the whole class, so the three briefs stay for every view test. They are
        // dated with BriefFiles::briefDate() because the view has no fixed clock here.
        QDir(dailies()).removeRecursively();
        writeScript();
        for (const QString label : {"overlord", "designer", "lex"})
            putBrief(label, BriefFiles::briefDate());
    }

    // Seven tiles two to a row; a brief stands on its first frame with
    // Watch, a missing one shows the placeholder with Generate.
    void theGridShowsEveryAgent()
    {
        QmlScene scene(viewScene(publicAgents), {1000, 700});
        QVERIFY_SCENE(scene);
        QCOMPARE(below(scene, "briefsTitle")->property("text").toString(), QStringLiteral("Daily briefs"));
        QCOMPARE(below(scene, "briefsSubtitle")->property("text").toString(),
                 QStringLiteral("· each agent's 30-45s daily check-in"));
        QCOMPARE(below(scene, "briefsDate")->property("text").toString(), BriefFiles::briefDate());
        QCOMPARE(below(scene, "regenerateAllButton")->property("tooltip").toString(),
                 QStringLiteral("Regenerate today's briefs (~30-60s per agent)"));
        QList<QPointF> places;
        for (const QString &id : publicAgents) {
            QQuickItem *tile = nullptr;
            // Waits until each tile exists and has been laid out wider than 100.
            QTRY_VERIFY2((tile = below(scene, "briefTile_" + id)) && tile->width() > 100, qPrintable(id));
            places << tile->mapToScene(QPointF(0, 0));
        }
        // Tiles 0 and 1 share a row. Tile 2 starts the next row at tile 0's x, which gives two
        // columns.
        QCOMPARE(places.at(0).y(), places.at(1).y());
        QVERIFY(places.at(1).x() > places.at(0).x());
        QVERIFY(places.at(2).y() > places.at(0).y());
        QCOMPARE(places.at(2).x(), places.at(0).x());

        for (const QString id : {"overlord", "designer", "lex"}) {
            QVERIFY2(visibleBelow(scene, "briefTile_" + QString(id), "tileThumb"), qPrintable(id));
            QVERIFY2(visibleBelow(scene, "briefTile_" + QString(id), "watchButton"), qPrintable(id));
        }
        for (const QString id : {"zoruviz-claude", "companion", "o", "videdi"}) {
            QVERIFY2(visibleBelow(scene, "briefTile_" + QString(id), "tilePlaceholder"), qPrintable(id));
            QVERIFY2(visibleBelow(scene, "briefTile_" + QString(id), "generateButton"), qPrintable(id));
        }
        // Paused on its first frame.
        QQuickItem *designerThumb = QmlScene::itemBelow(below(scene, "briefTile_designer"), "tileThumb");
        // The thumbnail's player property carries its LoopingClip, and that clip must not be
        // muted.
        auto *clip = designerThumb->property("player").value<LoopingClip *>();
        QVERIFY(clip && !clip->isMuted());
        QQuickItem *video = QmlScene::itemBelow(designerThumb, "thumbVideo");
        // The clip's first frame is red. The pixel at half the video's width and 4 down is polled
        // for up to 30 s while the clip loads.
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(shownAt(scene.window(), video, video->width() / 2, 4), ClipColours::red),
                                 30000);
        // Shown on its first frame but paused.
        QVERIFY(!clip->isPlaying());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("BriefsGrid.png")));
    }

    // Watch opens the brief large, playing with sound; Back to all returns.
    void watchOpensTheLargeView()
    {
        QmlScene scene(viewScene(publicAgents), {1000, 700});
        QVERIFY_SCENE(scene);
        Model *grid = modelOf(scene);
        QQuickItem *watch = nullptr;
        QTRY_VERIFY((watch = QmlScene::itemBelow(below(scene, "briefTile_designer"), "watchButton")) && watch->width() > 0);
        // Waits until the button lies inside the window before clicking, so the click lands on it.
        QTRY_VERIFY(watch->mapToScene(QPointF(0, 0)).y() > 0);
        scene.click(QmlScene::centreOf(watch));
        // Selection follows the click at once, without waiting for the view to animate.
        QCOMPARE(grid->selectedAgent(), QStringLiteral("designer"));
        QQuickItem *large = nullptr;
        QTRY_VERIFY((large = below(scene, "largeThumb")) && large->width() > 100);
        // The grid is hidden while the large view is shown.
        QVERIFY(!below(scene, "briefsGrid")->isVisible());
        QCOMPARE(below(scene, "largeTitle")->property("text").toString(), QStringLiteral("Designer"));
        QVERIFY(below(scene, "regenerateOneButton") && below(scene, "backToAllButton"));
        QCOMPARE(large->property("accent").value<QColor>(), StandardAgents::accentColor("designer").value());
        auto *clip = large->property("player").value<LoopingClip *>();
        QTRY_VERIFY(clip->isPlaying());
        // Large playback has sound and plays once, without looping.
        QVERIFY(!clip->isMuted() && !clip->isLooping());
        // Waits for the large view to finish fading in before the screenshot.
        QTRY_VERIFY(below(scene, "briefLargeView")->opacity() > 0.95);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("BriefsLargeView.png")));

        scene.click(QmlScene::centreOf(below(scene, "backToAllButton")));
        QCOMPARE(grid->selectedAgent(), QString());
        QTRY_VERIFY(below(scene, "briefsGrid")->isVisible());
        // Going back removes the large thumbnail item entirely, not just hides it.
        QTRY_VERIFY(!below(scene, "largeThumb"));
    }

    // An id without an accent of its own takes the palette's in the large
    // view; the large view shows only while the file is there.
    void theLargeViewFollowsTheFile()
    {
        // new-hire has today's brief; companion has none.
        putBrief("new-hire", BriefFiles::briefDate());
        QmlScene scene(viewScene({"new-hire", "companion"}), {1000, 700});
        QVERIFY_SCENE(scene);
        Model *grid = modelOf(scene);
        // Selects through the model rather than by clicking Watch.
        grid->select("new-hire");
        QQuickItem *large = nullptr;
        QTRY_VERIFY((large = below(scene, "largeThumb")));
        QVERIFY(large->property("accent").value<QColor>().isValid());
        // The colour must be a real colour other than the model's grey fallback.
        QVERIFY(large->property("accent").value<QColor>() != QColor::fromRgbF(0.5, 0.5, 0.5));
        // The hyphen is kept and only the first letter is raised, unlike "new hire", which became
        // "New Hire".
        QCOMPARE(below(scene, "largeTitle")->property("text").toString(), QStringLiteral("New-hire"));

        grid->select("companion");
        // companion has no file, so the large view goes away. The grid stays hidden because
        // companion is still selected.
        QTRY_VERIFY(!below(scene, "largeThumb"));
        QVERIFY(!below(scene, "briefsGrid")->isVisible());
    }

    // After the large view's Regenerate, the player keeps what it loaded.
    void regenerateKeepsThePlayer()
    {
        // The fake tool rewrites lex's brief with today's date, so the file the player loaded
        // changes on disk.
        installAt(m_tools.add("gen-view").runShell(writeBriefStep(BriefFiles::briefDate())));
        QmlScene scene(viewScene({"lex"}), {1000, 700});
        QVERIFY_SCENE(scene);
        Model *grid = modelOf(scene);
        grid->select("lex");
        QQuickItem *large = nullptr;
        QTRY_VERIFY((large = below(scene, "largeThumb")));
        // A QPointer turns null if the clip is deleted, which the check below relies on.
        const QPointer<LoopingClip> clip = large->property("player").value<LoopingClip *>();
        const QUrl source = clip->source();
        scene.click(QmlScene::centreOf(below(scene, "regenerateOneButton")));
        QTRY_COMPARE(m_tools.calls("gen-view").size(), 1);
        // The view's own model runs on BriefGenerator::shared(), not on a generator made by this
        // test.
        QTRY_VERIFY(!BriefGenerator::shared().isRunning("lex"));
        // The pause gives the view time to react to the rewritten file before identity is
        // compared.
        QTest::qWait(200);
        QCOMPARE(below(scene, "largeThumb"), large);
        QVERIFY(clip);
        QCOMPARE(clip->source(), source);
    }
};

DZ_TEST(BriefingsGridModelTest)
DZ_TEST(BriefingsViewTest)
#include "tst_BriefingsGrid.moc"
