/*
 * Exercises the CastGrowthBoard QML item against a FakeGrowthDaemon: the board takes its agent
 * list from the scene string that boardSceneOf builds and makes one tile per distinct agent. It
 * reads the growth feed once per appearance and a progress meter for each agent. Helpers reach the
 * board's model through its "model" property and find tiles by the "growthTile_" objectName
 * prefix, so tests poll until tiles exist. Tests cover feed matching, unreadable feeds, the column
 * count by width and an empty cast.
 */
#include "GrowthRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"
#include "Growth/CastGrowthBoardModel.h"

#include <QSet>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// %1 is spliced in as a QML list literal, so callers pass quoted ids such as "['a', 'b']"; %2 sets
// the board width, and the outer rectangle adds 40 so the board at x 20 keeps a 20 margin on each
// side.
QByteArray boardSceneOf(const QString &agents, int width = 620)
{
    // Dark, as the cast page that hosts the board.
    return QStringLiteral("Rectangle { Surface.tone: Surface.Dark; color: Surface.colours.window; width: %2 + 40; height: 600\n"
                          "  CastGrowthBoard { objectName: 'board'; x: 20; y: 20; width: %2; agents: %1 } }")
        .arg(agents)
        .arg(width)
        .toUtf8();
}

CastGrowthBoardModel *boardModelOf(const QmlScene &scene)
{
    QQuickItem *board = scene.find("board");
    return board ? board->property("model").value<CastGrowthBoardModel *>() : nullptr;
}

QQuickItem *boardTile(const QmlScene &scene, const QString &id)
{
    return visibleItem(scene.root(), "growthTile_" + id);
}

// Returns an empty string whenever no visible latest line is found.
QString boardLatestOn(const QmlScene &scene, const QString &id)
{
    QQuickItem *line = visibleItem(boardTile(scene, id), "tileLatest");
    return line ? line->property("text").toString() : QString();
}

// Every event has kind "skill"; only the agent, time stamp and text vary between events.
QJsonObject boardFeedEvent(const QString &agent, const QString &ts, const QString &what)
{
    return {{"agent", agent}, {"kind", "skill"}, {"ts", ts}, {"what", what}};
}

} // namespace

// The cast growth board against a fake daemon: one tile per agent, the first
// feed event of exactly that agent as its third line, and nothing said about
// a feed it could not read.
class CastGrowthBoardTest : public QObject
{
    Q_OBJECT

private slots:
    // Feed order wins over time stamps: the designer tile shows "Listed first" though a
    // later-dated designer event follows it, "Designer" does not match "designer", and an event
    // with an empty agent matches no tile. The cast lists "o" twice but gets one tile, and "o" has
    // no event, so its latest line is empty.
    void eachTileShowsTheFirstEventOfItsAgent()
    {
        FakeGrowthDaemon daemon;
        for (const QString id : {"designer", "o", "data-designer"})
            daemon.progress(id).respondJson(GrowthBodies::progress(2, 30, 70));
        daemon.feed().respondJson(
            {{"feed", QJsonArray{boardFeedEvent("Designer", "2026-01-09", "Wrong case"),
                                 boardFeedEvent("designer", "2026-01-01", "Listed first"),
                                 boardFeedEvent("designer", "2026-01-08", "Newer, listed second"),
                                 boardFeedEvent("data-designer", "2026-01-02", QString(500, 'w')),
                                 boardFeedEvent("", "2026-01-02", "Nobody")}}});
        QmlScene scene(boardSceneOf("['designer', 'o', 'data-designer', 'o']"), {660, 600});
        QVERIFY_SCENE(scene);
        // All five events are counted, including those that match no tile.
        QTRY_COMPARE(boardModelOf(scene)->eventCount(), 5);
        QCOMPARE(visibleItem(scene.root(), "growthBoardTitle")->property("text").toString(),
                 QStringLiteral("Growth board"));
        QCOMPARE(boardModelOf(scene)->tileIDs(), QStringList({"designer", "o", "data-designer"}));
        QTRY_VERIFY(boardTile(scene, "data-designer"));
        QCOMPARE(itemsNamed(scene.root(), "growthTile_o").size(), 1);
        // The tile name is built from the id with each word capitalised and the hyphen turned into
        // a space, as "o" becoming "O" also shows.
        QCOMPARE(visibleItem(boardTile(scene, "data-designer"), "tileName")->property("text").toString(),
                 QStringLiteral("Data Designer"));
        QCOMPARE(boardLatestOn(scene, "designer"), QStringLiteral("Listed first"));
        QCOMPARE(boardLatestOn(scene, "o"), QString());
        // The 500-character text must wrap to exactly two lines, be cut short and stay plain text.
        QQuickItem *longLine = visibleItem(boardTile(scene, "data-designer"), "tileLatest");
        QTRY_COMPARE(longLine->property("lineCount").toInt(), 2);
        QCOMPARE(longLine->property("truncated").toBool(), true);
        QCOMPARE(longLine->property("textFormat").toInt(), int(Qt::PlainText));
        QTRY_VERIFY(visibleItem(boardTile(scene, "o"), "meterLayout"));
        // One feed read serves the whole board, not one per tile.
        QCOMPARE(daemon.requestsTo("/api/growth/feed"), 1);

        QVERIFY(scene.waitForLayout());
        // Each text is looked up in the designer tile first and otherwise in the whole scene,
        // since the board title lies outside every tile.
        for (const QString name : {"growthBoardTitle", "tileName", "tileLatest", "meterXP"}) {
            QQuickItem *text = visibleItem(boardTile(scene, "designer"), name);
            if (!text)
                text = visibleItem(scene.root(), name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GrowthBoard.png")));

        // Each appearance reads the feed once more.
        scene.find("board")->setVisible(false);
        scene.find("board")->setVisible(true);
        QTRY_COMPARE(daemon.requestsTo("/api/growth/feed"), 2);
    }

    // Status 0 means no daemon at all; the other rows give the feed and the progress of "o" the
    // same bad status and body. In every row the tile has no latest line, no events are counted,
    // the meter takes no height and no inline error appears.
    void anUnreadableFeedLeavesTilesWithoutALatestLine_data()
    {
        QTest::addColumn<int>("status"); // 0: no daemon
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("daemon down") << 0 << QByteArray();
        QTest::newRow("404") << 404 << QByteArray(R"({"feed": []})");
        QTest::newRow("malformed") << 200 << QByteArray(R"({"feed": [{"agent": "o", "xp": 1.5}]})");
    }
    void anUnreadableFeedLeavesTilesWithoutALatestLine()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The daemon is held in a unique_ptr so the "daemon down" row can run without one while
        // the other rows keep it alive for the whole test.
        std::unique_ptr<FakeGrowthDaemon> daemon;
        if (status == 0) {
            pointGrowthDaemonNowhere();
        } else {
            daemon = std::make_unique<FakeGrowthDaemon>();
            daemon->feed().respond(status, body);
            daemon->progress("o").respond(status, body);
        }
        QmlScene scene(boardSceneOf("['o', 'designer']"), {660, 600});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(boardTile(scene, "designer"));
        QQuickItem *meter = visibleItem(boardTile(scene, "o"), "tileMeter");
        // Waits until the meter's own model leaves "loading" before checking that it collapses to
        // zero height.
        QTRY_VERIFY(meter->property("model").value<QObject *>()->property("state").toString() != "loading");
        QCOMPARE(meter->implicitHeight(), 0.0);
        QCOMPARE(boardModelOf(scene)->eventCount(), 0);
        QCOMPARE(boardLatestOn(scene, "o"), QString());
        QCOMPARE(visibleItem(boardTile(scene, "o"), "tileName")->property("text").toString(), QStringLiteral("O"));
        QVERIFY(!visibleItem(scene.root(), "inlineErrorMessage"));
    }

    // Widths 150, 400 and 620 give one, two and three columns.
    void columnsAdaptToTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("150") << 150 << 1;
        QTest::newRow("400") << 400 << 2;
        QTest::newRow("620") << 620 << 3;
    }
    void columnsAdaptToTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QmlScene scene(boardSceneOf("['a', 'b', 'c', 'd']", width), {width + 40, 600});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("board")->property("columns").toInt(), columns);
        QTRY_VERIFY(boardTile(scene, "d"));
        QVERIFY(scene.waitForLayout());
        // The tiles of the first row stand side by side within the board.
        QSet<qreal> rowOne;
        for (const QString id : {"a", "b", "c", "d"}) {
            QQuickItem *item = boardTile(scene, id);
            const QRectF box = item->mapRectToItem(scene.find("board"), QRectF(0, 0, item->width(), item->height()));
            QVERIFY(box.left() >= -0.5 && box.right() <= width + 0.5);
            if (box.top() < 60)
                rowOne.insert(box.left());
        }
        QCOMPARE(int(rowOne.size()), columns);
    }

    // With no agents the title still shows but the grid does not.
    void anEmptyCastShowsOnlyTheTitle()
    {
        FakeGrowthDaemon daemon;
        daemon.feed().respondJson({{"feed", QJsonArray()}});
        QmlScene scene(boardSceneOf("[]"), {660, 300});
        QVERIFY_SCENE(scene);
        QVERIFY(visibleItem(scene.root(), "growthBoardTitle"));
        QVERIFY(!visibleItem(scene.root(), "growthBoardGrid"));
    }
};

DZ_TEST(CastGrowthBoardTest)

#include "tst_CastGrowthBoard.moc"
