/*
 * Tests the standalone avatar tile in two layers. StandaloneAvatarTileTest checks the C++ model
 * without a window: its static measure table, its trimming of skills and which media it finds for
 * an agent. AgentAvatarStandaloneViewTest loads the QML AgentAvatarStandalone item into a QmlScene
 * and inspects its child items by object name. CastRoots gives each test its own file roots, and
 * fixtures are placed under Cast/<agent>/ before the tile calls appear() or the scene is built, so
 * the tile's lookup finds them. The tests drive the tile's LoopingClip through setSpeaking or the
 * isSpeaking property and then read the clip's position and playing state.
 */
#include "support/Contrast.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/LoopingClip.h"
#include "Cast/StandaloneAvatarTile.h"
#include "Core/Colours.h"
#include "Core/QmlScene.h"

#include <QFont>
#include <QQmlProperty>
#include <QSignalSpy>

#include <cmath>

namespace {

// Builds the QML source by plain concatenation, so agent, skills and accent go in verbatim: skills
// must be a QML list literal and accent a colour string. For example, compact=true and
// selected=false yield "...isSelected: false; isSpeaking: false; compact: true }". isSpeaking
// always starts false.
QByteArray tileScene(bool compact, bool selected, const QByteArray &agent = "designer",
                     const QByteArray &skills = "['Layouts', 'Colour', 'Type', 'Motion', 'Icons']",
                     const QByteArray &accent = "#5e5ce6")
{
    return "AgentAvatarStandalone { objectName: 'tile'; x: 40; y: 20; agentID: '" + agent
           + "'; displayName: 'designer'; role: 'Shapes the interface'; accentColor: '" + accent + "'; skills: " + skills
           + "; isSelected: " + (selected ? "true" : "false") + "; isSpeaking: false; compact: "
           + (compact ? "true" : "false") + " }";
}

// Returns the first of the three names found in the scene, in the order clip, portrait, disc, and
// an empty string when none exists.
QString shownAvatar(const QmlScene &scene)
{
    for (const char *name : {"tileClip", "tilePortrait", "tileDisc"}) {
        if (scene.find(name))
            return QString::fromLatin1(name);
    }
    return {};
}

// What a host's handlers were called with, in order.
class CallRecorder : public QObject
{
    Q_OBJECT
public:
    // Slots append in the order they fire, so comparing the whole list checks order as well as
    // count.
    QStringList calls;
public slots:
    void tap() { calls << QStringLiteral("tap"); }
    void welcome() { calls << QStringLiteral("welcome"); }
};

} // namespace

// The tile's values: measures, skills and media.
class StandaloneAvatarTileTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row lists the expected values in the same order that measures() builds its seen list;
    // changing one order means changing the other.
    void measures_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QList<qreal>>("expected");
        // spacing, glow, avatar, initial, name, role, skill text, space above skills
        QTest::newRow("regular") << false << QList<qreal>{10, 120, 96, 36, 15, 11, 10, 2};
        QTest::newRow("compact") << true << QList<qreal>{6, 80, 64, 24, 13, 10, 9, 0};
    }
    void measures()
    {
        QFETCH(bool, compact);
        QFETCH(QList<qreal>, expected);
        // measuresFor is static, so the table is checked with no tile or window.
        const AvatarTileMeasures m = StandaloneAvatarTile::measuresFor(compact);
        // The integer font sizes are widened to qreal so the whole row compares as one list.
        const QList<qreal> seen{m.columnSpacing, m.glowDiameter, m.avatarDiameter, qreal(m.initialSize),
                                qreal(m.nameSize), qreal(m.roleSize), qreal(m.skillTextSize), m.spaceAboveSkills};
        QCOMPARE(seen, expected);
    }

    void visibleSkills_data()
    {
        QTest::addColumn<QStringList>("skills");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QStringList>("shown");
        const QStringList five{"a", "b", "c", "d", "e"};
        // Compact keeps only the first three skills, in order. Regular keeps all five. Two skills
        // stay two, and an empty list stays empty.
        QTest::newRow("compact, five") << five << true << QStringList{"a", "b", "c"};
        QTest::newRow("regular, five") << five << false << five;
        QTest::newRow("compact, two") << QStringList{"a", "b"} << true << QStringList{"a", "b"};
        QTest::newRow("none") << QStringList() << true << QStringList();
    }
    void visibleSkills()
    {
        QFETCH(QStringList, skills);
        QFETCH(bool, compact);
        QTEST(StandaloneAvatarTile::visibleSkills(skills, compact), "shown");
    }

    // Clip, else the plain portrait (never the cut-out), else nothing.
    void media_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<bool>("portrait");
        QTest::newRow("clip and portrait") << QStringList{"talking-head.mp4", "avatar.png"} << true << true;
        QTest::newRow("portrait") << QStringList{"avatar.png"} << false << true;
        QTest::newRow("cut-out only") << QStringList{"avatar-cut.png"} << false << false;
        // The entry before '=' is the fixture and the entry after it is the name in the bundle.
        // Here a broken file called avatar.png must not count as a portrait.
        QTest::newRow("unreadable portrait") << QStringList{"truncated.png=avatar.png"} << false << false;
        QTest::newRow("nothing") << QStringList() << false << false;
    }
    void media()
    {
        QFETCH(QStringList, files);
        CastRoots roots;
        for (const QString &file : files) {
            // For "truncated.png=avatar.png" this gives fixture "truncated.png" and name
            // "avatar.png". Without '=' both parts are the whole entry.
            const QString fixture = file.section('=', 0, 0);
            const QString name = file.contains('=') ? file.section('=', 1) : file;
            roots.putFixture(CastRoots::bundle, "Cast/designer/" + name, fixture);
        }
        StandaloneAvatarTile tile;
        tile.setAgentID("designer");
        // Nothing is looked up until it is shown.
        QVERIFY(!tile.player());
        // appear() runs the lookup, so the checks below see the files put in place above.
        tile.appear();
        QTEST(tile.player() != nullptr, "clip");
        QTEST(!tile.imageURL().isEmpty(), "portrait");
        // A clip that is found starts muted and looping but is not started.
        if (tile.player()) {
            QVERIFY(tile.player()->isMuted());
            QVERIFY(tile.player()->isLooping());
            QVERIFY(!tile.player()->isPlaying());
        }
    }

    // Each turn plays from the start; silence pauses and rewinds; another
    // agent brings its own media.
    void speakingAndSwitching()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        StandaloneAvatarTile tile;
        tile.setAgentID("designer");
        tile.appear();
        LoopingClip *player = tile.player();
        QVERIFY(player);
        tile.setSpeaking(true);
        QVERIFY(player->isPlaying());
        // A position over 300 ms proves the clip advanced. Below 100 afterwards proves it was
        // rewound, not just paused.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 10000);
        tile.setSpeaking(false);
        QVERIFY(!player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 100, 5000);

        // Switching agents emits mediaChanged exactly once and drops the clip. The builder has
        // only a portrait.
        QSignalSpy media(&tile, &StandaloneAvatarTile::mediaChanged);
        tile.setAgentID("builder");
        QCOMPARE(media.count(), 1);
        QVERIFY(!tile.player());
        QVERIFY(!tile.imageURL().isEmpty());
        // An agent with no files gives neither a clip nor a portrait.
        tile.setAgentID("nobody");
        QVERIFY(!tile.player());
        QVERIFY(tile.imageURL().isEmpty());
    }
};

// The tile as a host shows it, in a harness window.
class AgentAvatarStandaloneViewTest : public QObject
{
    Q_OBJECT
private slots:
    // The loaded view follows the measure table and the selection.
    void measuresAndSelection_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QByteArray>("accent");
        QTest::newRow("regular") << false << false << QByteArray("#5e5ce6");
        QTest::newRow("regular, selected") << false << true << QByteArray("#5e5ce6");
        QTest::newRow("compact") << true << false << QByteArray("#5e5ce6");
        QTest::newRow("compact, selected") << true << true << QByteArray("#5e5ce6");
        // White would not read on it.
        QTest::newRow("compact, selected, light accent") << true << true << QByteArray("#ff9f0a");
    }
    void measuresAndSelection()
    {
        QFETCH(bool, compact);
        QFETCH(bool, selected);
        QFETCH(QByteArray, accent);
        CastRoots roots;
        // The light palette's surface is the backdrop, so the contrast checks below measure the
        // text against it.
        QmlScene scene(tileScene(compact, selected, "designer", "['Layouts', 'Colour', 'Type', 'Motion', 'Icons']", accent),
                       {260, 340}, Colours::shared().light()->surface);
        QVERIFY_SCENE(scene);
        auto *tile = scene.find("tile");
        // These values follow the measure table: regular spacing 10, avatar 96, glow 120; compact
        // 6, 64, 80.
        QCOMPARE(tile->property("spacing").toReal(), compact ? 6.0 : 10.0);
        auto *avatar = scene.find("tileAvatar");
        QCOMPARE(avatar->width(), compact ? 64.0 : 96.0);
        QCOMPARE(scene.find("tileGlow")->width(), compact ? 80.0 : 120.0);
        QCOMPARE(scene.find("tileName")->property("font").value<QFont>().pixelSize(), compact ? 13 : 15);
        QCOMPARE(scene.find("tileName")->property("font").value<QFont>().weight(), QFont::DemiBold);
        QCOMPARE(scene.find("tileRole")->property("font").value<QFont>().pixelSize(), compact ? 10 : 11);
        QCOMPARE(scene.find("tileInitial")->property("font").value<QFont>().pixelSize(), compact ? 24 : 36);
        // The first character as written: the name here is lower case.
        QCOMPARE(scene.find("tileInitial")->property("text").toString(), QStringLiteral("d"));
        auto *skills = scene.find("tileSkills");
        QCOMPARE(skills->property("topPadding").toReal(), compact ? 0.0 : 2.0);
        // Five skills are given, so compact shows three rows and regular shows five.
        const QList<QQuickItem *> rows = itemsNamed(skills, "tileSkill");
        QCOMPARE(rows.size(), compact ? 3 : 5);
        QCOMPARE(itemsNamed(skills, "tileSkillText").first()->property("font").value<QFont>().pixelSize(),
                 compact ? 9 : 10);

        // Selection: glow, full opacity and the accent ring; else none, 0.7
        // and a thin ring of the primary colour.
        auto *glow = scene.find("tileGlow");
        auto *ring = scene.find("tileRing");
        const QColor accentColour(QString::fromLatin1(accent));
        QTRY_COMPARE(glow->isVisible(), selected);
        QCOMPARE(avatar->opacity(), selected ? 1.0 : 0.7);
        QCOMPARE(QQmlProperty::read(ring, "border.width").toReal(), selected ? 2.0 : 1.0);
        const QColor ringColour = QQmlProperty::read(ring, "border.color").value<QColor>();
        if (selected) {
            QCOMPARE(ringColour.rgb(), accentColour.rgb());
            // The selected glow is the accent at alpha 0.18, checked within 0.01.
            QVERIFY(std::abs(QQmlProperty::read(glow, "color").value<QColor>().alphaF() - 0.18) < 0.01);
        } else {
            QCOMPARE(ringColour.rgb(), Colours::shared().light()->textPrimary.rgb());
            QVERIFY(std::abs(ringColour.alphaF() - 0.12) < 0.01);
        }
        // For example, compact, selected and #ff9f0a give
        // "StandaloneTile-compact-selected-ff9f0a.png"; mid(1) drops the '#'.
        const QString shot = QStringLiteral("StandaloneTile-%1-%2-%3.png")
                                 .arg(compact ? "compact" : "regular", selected ? "selected" : "unselected",
                                      QString::fromLatin1(accent.mid(1)));
        QVERIFY(scene.window().grabWindow().save(screenshotPath(shot)));
        // For each text item, worstBehind measures the lowest contrast against the grabbed pixels
        // behind it, which must reach that item's required level. The light-accent row exercises
        // this against the orange ring and glow.
        for (const char *name : {"tileName", "tileRole", "tileSkillText", "tileInitial"}) {
            QQuickItem *text = visibleItem(tile, name);
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(worst)));
        }

        // The change eases over a quarter of a second, then settles.
        tile->setProperty("isSelected", !selected);
        QTRY_COMPARE(avatar->opacity(), selected ? 0.7 : 1.0);
        QTRY_COMPARE(glow->isVisible(), !selected);
    }

    void noSkillsNoList()
    {
        CastRoots roots;
        QmlScene scene(tileScene(false, false, "designer", "[]"), {260, 300});
        QVERIFY_SCENE(scene);
        auto *skills = scene.find("tileSkills");
        // An empty skills list hides the list entirely.
        QVERIFY(!skills->isVisible());
        // The tile ends with the role line.
        QQuickItem *names = scene.find("tileRole")->parentItem();
        // The tile's height must equal the bottom of the column holding the name and role. QTRY
        // waits for the layout to settle.
        QTRY_COMPARE(scene.find("tile")->height(), names->y() + names->height());
    }

    // One tap: the tap, then the welcome, once each.
    void aTapAsksForTheWelcome()
    {
        CastRoots roots;
        QmlScene scene(tileScene(false, true), {260, 340});
        QVERIFY_SCENE(scene);
        auto *tile = scene.find("tile");
        CallRecorder calls;
        // tap and welcomeRequested are signals declared in QML, so they are connected by their
        // string signatures.
        QObject::connect(tile, SIGNAL(tap()), &calls, SLOT(tap()));
        QObject::connect(tile, SIGNAL(welcomeRequested()), &calls, SLOT(welcome()));
        scene.click(QmlScene::centreOf(scene.find("tileAvatar")));
        QTRY_COMPARE(calls.calls, (QStringList{"tap", "welcome"}));
        // A click on the name is no tap of the avatar.
        scene.click(QmlScene::centreOf(scene.find("tileName")));
        // The wait gives a stray tap time to arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(calls.calls.size(), 2);
    }

    // Silent: the clip's first frame, paused. Speaking: it plays, muted and
    // looping; silent again, it is paused and rewound. Other agents bring
    // their portrait or their initial, never the cut-out.
    void playbackAndSwitching()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar.png", "avatar.png");
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar-cut.png", "avatar-cut.png");
        roots.putFixture(CastRoots::bundle, "Cast/reviewer/avatar-cut.png", "avatar-cut.png");
        QmlScene scene(tileScene(false, true), {260, 340});
        QVERIFY_SCENE(scene);
        auto *tile = scene.find("tile");
        // tileModel exposes the C++ model behind the QML item, which gives the test the tile's
        // player.
        auto *model = tile->property("tileModel").value<StandaloneAvatarTile *>();
        LoopingClip *player = model->player();
        QVERIFY(player);
        QTRY_COMPARE(shownAvatar(scene), QStringLiteral("tileClip"));
        auto *avatar = scene.find("tileAvatar");
        // The point (48, 30) lies inside the 96-pixel avatar. Red is the clip's first frame, and
        // decoding may take up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(shownAt(scene.window(), avatar, 48, 30), ClipColours::red), 10000);
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->position(), 0);

        tile->setProperty("isSpeaking", true);
        QVERIFY(player->isPlaying());
        QVERIFY(player->isMuted());
        // Past its one second: it loops on.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 500, 10000);
        // Having passed 500 ms, a position below 400 means playback went back to the start.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 400, 10000);
        QVERIFY(player->isPlaying());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("StandaloneTile-speaking.png")));
        tile->setProperty("isSpeaking", false);
        QVERIFY(!player->isPlaying());
        // Silence pauses the clip and returns it near zero.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 100, 5000);

        // The builder has both a portrait and a cut-out, and the portrait is chosen. The reviewer
        // has only a cut-out, so it falls back to the disc.
        tile->setProperty("agentID", "builder");
        QTRY_COMPARE(shownAvatar(scene), QStringLiteral("tilePortrait"));
        QCOMPARE(scene.find("tilePortrait")->property("source").toUrl().fileName(), QStringLiteral("avatar.png"));
        tile->setProperty("agentID", "reviewer");
        QTRY_COMPARE(shownAvatar(scene), QStringLiteral("tileDisc"));
    }

    void emptyNameGivesAnEmptyDisc()
    {
        CastRoots roots;
        // With no agent or name, speaking finds no media: the disc shows with an empty initial.
        QmlScene scene("AgentAvatarStandalone { objectName: 'tile'; agentID: ''; displayName: ''; role: '';"
                       " accentColor: 'purple'; skills: []; isSelected: false; isSpeaking: true; compact: true }",
                       {200, 200});
        QVERIFY_SCENE(scene);
        QTRY_COMPARE(shownAvatar(scene), QStringLiteral("tileDisc"));
        QCOMPARE(scene.find("tileInitial")->property("text").toString(), QString());
    }
};

DZ_TEST(StandaloneAvatarTileTest)
DZ_TEST(AgentAvatarStandaloneViewTest)
#include "tst_StandaloneAvatarTile.moc"
