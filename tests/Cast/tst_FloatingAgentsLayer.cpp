/*
 * Tests the floating agents layer: its pure helpers, its keyed model, the sprite media, and the
 * layer loaded in a 1280 by 800 QML scene. The static helpers floatingPlacement, spriteMotion and
 * spriteMeasures give each sprite's home and hover spot, its bob and drift at a time t, and its
 * card, glow and shadow sizes. The view tests check that the loaded sprites match those same
 * numbers. FloatingAgentsModel turns a new agent list into moves, inserts, removes and data
 * changes by id, and FloatingSpriteMedia holds a sprite's portrait URL and its muted clip. The
 * view tests pin CastTimeline's clock at t = 2 so positions can be compared exactly.
 */
#include "support/Contrast.h"
#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/CastTimeline.h"
#include "Cast/FloatingAgentsLayer.h"
#include "Cast/FloatingAgentsModel.h"
#include "Cast/FloatingSpriteMedia.h"
#include "Cast/LoopingClip.h"
#include "Core/Colours.h"
#include "Core/QmlScene.h"

#include <QFont>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTimeZone>

#include <cmath>

using FloatingAgent = FloatingAgentsLayer::Agent;

namespace {

// Uses an absolute tolerance of a thousandth by default; the view checks widen it to 0.05 for
// positions reached by animation.
bool near(qreal a, qreal b, qreal tolerance = 1e-3)
{
    return std::abs(a - b) <= tolerance;
}

bool near(const QPointF &a, const QPointF &b, qreal tolerance = 1e-3)
{
    return near(a.x(), b.x(), tolerance) && near(a.y(), b.y(), tolerance);
}

// A QML list literal spliced into the scene text. Its order fixes each agent's index, and so its
// home and phase.
const QByteArray threeAgents = "[{id: 'designer', name: 'Designer', accent: '#5e5ce6'},"
                               " {id: 'builder', name: 'Builder', accent: '#30b0c7'},"
                               " {id: 'reviewer', name: 'Reviewer', accent: '#ff9f0a'}]";

// selected is wrapped in quotes here, while speaking is spliced in raw, so callers pass it as a
// quoted id, null or undefined.
QByteArray layerScene(const QByteArray &agents, const QByteArray &selected, const QByteArray &speaking)
{
    return "FloatingAgentsLayer { objectName: 'layer'; width: 1280; height: 800; agents: " + agents
           + "; selectedID: '" + selected + "'; speakingID: " + speaking + " }";
}

// Names the first of clip, portrait and disc found under the sprite, or returns an empty string if
// none is.
QString shownCard(QQuickItem *sprite)
{
    for (const char *name : {"spriteClip", "spritePortrait", "spriteDisc"}) {
        if (QmlScene::itemBelow(sprite, QString::fromLatin1(name)))
            return QString::fromLatin1(name);
    }
    return {};
}

// Where a sprite is centred now.
QPointF centreOf(QQuickItem *sprite)
{
    return {sprite->x() + sprite->width() / 2, sprite->y() + sprite->height() / 2};
}

} // namespace

// The layer's arithmetic and its keyed list of agents.
class FloatingAgentsLayerTest : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QList<qreal>>("homes");
        QTest::addColumn<QPointF>("hover");
        // Homes all sit at x 66. In 1280 by 800, five homes are 136 apart from y 100, with the
        // hover spot at 768, 216.
        QTest::newRow("1280 by 800, five") << QSizeF(1280, 800) << QList<qreal>{100, 236, 372, 508, 644}
                                           << QPointF(768, 216);
        QTest::newRow("400 by 500, two") << QSizeF(400, 500) << QList<qreal>{100, 344} << QPointF(260, 170);
        // In a 200-point height the homes no longer spread out: three come half a point apart from
        // 100, and a single one sits at 100.5. A 0 by 0 area puts two homes 1 apart.
        QTest::newRow("1280 by 200, three") << QSizeF(1280, 200) << QList<qreal>{100, 100.5, 101} << QPointF(768, 170);
        QTest::newRow("1280 by 200, one") << QSizeF(1280, 200) << QList<qreal>{100.5} << QPointF(768, 170);
        QTest::newRow("0 by 0, two") << QSizeF(0, 0) << QList<qreal>{100, 101} << QPointF(260, 170);
    }
    void placement()
    {
        QFETCH(QSizeF, area);
        QFETCH(QList<qreal>, homes);
        QFETCH(QPointF, hover);
        for (int i = 0; i < homes.size(); ++i) {
            const auto place = FloatingAgentsLayer::floatingPlacement(area.width(), area.height(), i, int(homes.size()));
            QVERIFY2(near(place.home, QPointF(66, homes.at(i))), qPrintable(QDebug::toString(place.home)));
            QVERIFY(near(place.hover, hover));
            // Each sprite's phase is its index times 1.7, so sprite 2 of 3 has 3.4.
            QVERIFY(near(place.phase, i * 1.7));
        }
        QVERIFY(near(FloatingAgentsLayer::floatingPlacement(1280, 800, 2, 3).phase, 3.4));
    }

    void motion_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<qreal>("t");
        QTest::addColumn<qreal>("phase");
        QTest::addColumn<qreal>("bob");
        QTest::addColumn<qreal>("drift");
        // At t = 2 and phase 1.7, an active sprite bobs 7 sin(t + phase) and drifts 5 sin(t / 2 +
        // phase), while a resting one here bobs 3 sin(1.7 + 1.3) and does not drift. The late row
        // checks the active case with t = 7e8 and phase 0.
        QTest::newRow("active") << true << 2.0 << 1.7 << 7 * std::sin(1.7 + 2.0) << 5 * std::sin(1.0 + 1.7);
        QTest::newRow("resting") << false << 2.0 << 1.7 << 3 * std::sin(1.7 + 1.3) << 0.0;
        QTest::newRow("active, late") << true << 7.0e8 << 0.0 << 7 * std::sin(7.0e8) << 5 * std::sin(3.5e8);
    }
    void motion()
    {
        QFETCH(bool, active);
        QFETCH(qreal, t);
        QFETCH(qreal, phase);
        const auto motion = FloatingAgentsLayer::spriteMotion(t, phase, active);
        QFETCH(qreal, bob);
        QFETCH(qreal, drift);
        QVERIFY(near(motion.bob, bob, 1e-6));
        QVERIFY(near(motion.drift, drift, 1e-6));
    }

    void measures()
    {
        const auto resting = FloatingAgentsLayer::spriteMeasures(false);
        // Both cards keep a height about 1.321 times their width: 78 by 103.04 resting, 158 by
        // 208.72 raised.
        QCOMPARE(resting.card.width(), 78.0);
        QVERIFY(near(resting.card.height(), 103.04, 0.01));
        QCOMPARE(resting.opacity, 0.8);
        QCOMPARE(resting.nameSize, 10);
        QVERIFY(resting.glow.isEmpty());
        QCOMPARE((QList<qreal>{resting.shadowOpacity, resting.shadowRadius, resting.shadowOffset}),
                 (QList<qreal>{0.14, 7, 4}));
        const auto raised = FloatingAgentsLayer::spriteMeasures(true);
        QCOMPARE(raised.card.width(), 158.0);
        QVERIFY(near(raised.card.height(), 208.72, 0.01));
        QCOMPARE(raised.opacity, 1.0);
        QCOMPARE(raised.nameSize, 12);
        // The raised glow is 0.82 by 0.3 of the card's 158 width, giving 129.56 by 47.4. It drops
        // 88.48, which is 0.56 of that width. A resting card has no glow.
        QCOMPARE(raised.glow, QSizeF(129.56, 47.4));
        QCOMPARE((QList<qreal>{raised.glowOpacity, raised.glowBlur, raised.glowDrop}), (QList<qreal>{0.22, 18, 88.48}));
        QCOMPARE((QList<qreal>{raised.shadowOpacity, raised.shadowRadius, raised.shadowOffset}),
                 (QList<qreal>{0.32, 16, 11}));
    }

    void agentsAreEqualWhenAllThreeAre()
    {
        const FloatingAgent designer{"designer", "Designer", QColor("#5e5ce6")};
        // Equality needs id, name and accent all alike; a trailing space in the name or one step
        // in a colour channel is enough to differ.
        QVERIFY(designer == (FloatingAgent{"designer", "Designer", QColor("#5e5ce6")}));
        QVERIFY(!(designer == (FloatingAgent{"designer", "Designer ", QColor("#5e5ce6")})));
        QVERIFY(!(designer == (FloatingAgent{"designer", "Designer", QColor("#5e5ce7")})));
        QVERIFY(!(designer == (FloatingAgent{"builder", "Designer", QColor("#5e5ce6")})));
    }

    // A new list moves, adds, removes and updates rows by id, never resets
    // them; a repeated id is left out.
    void theListIsKeyedById()
    {
        const FloatingAgent a{"a", "A", Qt::red};
        const FloatingAgent b{"b", "B", Qt::green};
        const FloatingAgent c{"c", "C", Qt::blue};
        FloatingAgentsModel model;
        model.setAgents(QList<FloatingAgent>{a, b, c});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Rotating a, b, c into c, a, b is reported as a single move.
        model.setAgents(QList<FloatingAgent>{c, a, b});
        QCOMPARE(model.agents(), (QList<FloatingAgent>{c, a, b}));
        QCOMPARE(moves.count(), 1);
        const FloatingAgent renamed{"a", "Ada", Qt::red};
        const FloatingAgent d{"d", "D", Qt::black};
        // This goes from c, a, b to the renamed a, d, the renamed a again, and c. The second
        // renamed a is dropped, b is removed, d is inserted, and a's name change is sent as one
        // dataChanged, with no reset.
        model.setAgents(QList<FloatingAgent>{renamed, d, renamed, c});
        QCOMPARE(model.agents(), (QList<FloatingAgent>{renamed, d, c}));
        QCOMPARE(removes.count(), 1);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model.data(model.index(0), FloatingAgentsModel::NameRole).toString(), QStringLiteral("Ada"));
        // An empty list leaves no rows.
        model.setAgents(QList<FloatingAgent>{});
        QCOMPARE(model.rowCount(), 0);
    }

    // The portrait is the cut-out alone, loaded once; the clip is built once
    // and plays from its start at each turn.
    void spriteMedia()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/talking-head.mp4", "talking-head.mp4");
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", "avatar.png");
        FloatingSpriteMedia media;
        media.setAgentID("designer");
        media.appear();
        // Only avatar.png exists so far, and the portrait wants the cut-out, so no URL is given
        // yet; the clip is built muted and paused.
        QVERIFY(media.imageURL().isEmpty());
        LoopingClip *player = media.player();
        QVERIFY(player);
        QVERIFY(player->isMuted());
        QVERIFY(!player->isPlaying());
        // A cut-out added while the sprite lives is found the next time it shows.
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar-cut.png", "avatar-cut.png");
        // The next appear looks for the cut-out again and finds it, and keeps the same player.
        media.appear();
        QVERIFY(!media.imageURL().isEmpty());
        QCOMPARE(media.player(), player);

        media.setSpeaking(true);
        QVERIFY(player->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 10000);
        media.setSpeaking(false);
        QVERIFY(!player->isPlaying());
        // It keeps its place until the next turn starts it over.
        QTest::qWait(200);
        QVERIFY(player->position() > 200);
        media.setSpeaking(true);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() < 250, 5000);
        QCOMPARE(media.player(), player);
    }
};

// The layer in a harness window.
class FloatingAgentsLayerViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A fixed clock: the motion stands still at t = 2.
        CastTimeline::setClock([] { return QDateTime(QDate(2001, 1, 1), QTime(0, 0, 2), QTimeZone::utc()); });
    }
    void cleanup() { CastTimeline::setClock({}); }

    // Raised means selected or speaking; raised sprites stand at the hover spot.
    void whoIsRaised_data()
    {
        // Values go straight into layerScene: selected is quoted there, and speaking is QML as
        // written, so null, undefined and a quoted id are all tried. An id no agent has raises
        // nobody.
        QTest::addColumn<QByteArray>("selected");
        QTest::addColumn<QByteArray>("speaking");
        QTest::addColumn<QStringList>("raised");
        QTest::newRow("selected") << QByteArray("builder") << QByteArray("null") << QStringList{"builder"};
        QTest::newRow("no such agent") << QByteArray("nobody") << QByteArray("undefined") << QStringList();
        QTest::newRow("speaking") << QByteArray("") << QByteArray("'reviewer'") << QStringList{"reviewer"};
        QTest::newRow("selected and another speaking")
            << QByteArray("designer") << QByteArray("'reviewer'") << QStringList{"designer", "reviewer"};
    }
    void whoIsRaised()
    {
        QFETCH(QByteArray, selected);
        QFETCH(QByteArray, speaking);
        QFETCH(QStringList, raised);
        CastRoots roots;
        QmlScene scene(layerScene(threeAgents, selected, speaking), {1280, 800});
        QVERIFY_SCENE(scene);
        const QStringList ids{"designer", "builder", "reviewer"};
        for (int i = 0; i < ids.size(); ++i) {
            QQuickItem *sprite = nullptr;
            QTRY_VERIFY((sprite = scene.find("sprite_" + ids.at(i))));
            const bool up = raised.contains(ids.at(i));
            QCOMPARE(sprite->property("raised").toBool(), up);
            // Only the selected sprite moves with the active motion; a sprite raised by speaking
            // alone keeps the resting one.
            const bool active = ids.at(i) == QString::fromLatin1(selected);
            const auto motion = FloatingAgentsLayer::spriteMotion(2.0, i * 1.7, active);
            // With three agents in 1280 by 800, the homes are 272 apart from y 100, and raised
            // sprites stand at 768, 216.
            const QPointF place = up ? QPointF(768, 216) : QPointF(66, 100 + 272.0 * i);
            QTRY_VERIFY2(near(centreOf(sprite), place + QPointF(motion.drift, motion.bob), 0.05),
                         qPrintable(ids.at(i) + QDebug::toString(centreOf(sprite))));
        }
    }

    // Read from the loaded view: the resting and the raised sprite.
    void spriteMeasures()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/builder/avatar-cut.png", "avatar-cut.png");
        // The builder is selected and has a cut-out; the designer rests with no media at all.
        QmlScene scene(layerScene(threeAgents, "builder", "null"), {1280, 800}, Colours::shared().light()->surface);
        QVERIFY_SCENE(scene);
        QQuickItem *resting = nullptr;
        QTRY_VERIFY((resting = scene.find("sprite_designer")));
        QQuickItem *raised = scene.find("sprite_builder");
        // Cards, names and glows are looked up by objectName within each sprite, since every
        // sprite has its own copies.
        QQuickItem *restingCard = QmlScene::itemBelow(resting, "spriteCard");
        QQuickItem *raisedCard = QmlScene::itemBelow(raised, "spriteCard");
        QTRY_VERIFY(near(raisedCard->width(), 158));
        QVERIFY(near(raisedCard->height(), 208.72, 0.01));
        QCOMPARE(raised->opacity(), 1.0);
        QCOMPARE(restingCard->width(), 78.0);
        QVERIFY(near(restingCard->height(), 103.04, 0.01));
        QCOMPARE(resting->opacity(), 0.8);
        QCOMPARE(QmlScene::itemBelow(resting, "spriteName")->property("font").value<QFont>().pixelSize(), 10);
        QCOMPARE(QmlScene::itemBelow(raised, "spriteName")->property("font").value<QFont>().pixelSize(), 12);
        QVERIFY(!QmlScene::itemBelow(resting, "spriteGlow")->isVisible());
        QQuickItem *glow = QmlScene::itemBelow(raised, "spriteGlow");
        QVERIFY(glow->isVisible());
        QCOMPARE(glow->size(), QSizeF(129.56, 47.4));
        // The glow's centre, mapped into the card, sits 88.48 below the card's centre, matching
        // the raised glowDrop.
        const QPointF glowCentre = glow->mapToItem(raisedCard, QPointF(glow->width() / 2, glow->height() / 2));
        QVERIFY2(near(glowCentre.y() - raisedCard->height() / 2, 88.48),
                 qPrintable(QDebug::toString(glowCentre) + QDebug::toString(raisedCard->size())));
        // A raised sprite with a cut-out shows its portrait; a sprite with no files shows the
        // disc.
        QCOMPARE(shownCard(raised), QStringLiteral("spritePortrait"));
        QCOMPARE(shownCard(resting), QStringLiteral("spriteDisc"));
        QVERIFY(scene.window().grabWindow().save(screenshotPath("FloatingAgentsLayer-raised.png")));
        // The name under both the resting and the raised card must meet its contrast requirement
        // against the light surface.
        for (QQuickItem *sprite : {resting, raised}) {
            QQuickItem *name = QmlScene::itemBelow(sprite, "spriteName");
            const double worst = Contrast::worstBehind(scene.window(), name);
            QVERIFY2(worst >= Contrast::required(name), qPrintable(QString::number(worst)));
        }
    }

    // Selected but silent: the wide bob with drift and its portrait. Speaking
    // but not selected: raised, the small bob, no drift, and its clip; a
    // speaking sprite without a clip keeps its portrait, raised and glowing.
    void selectedAndSpeaking()
    {
        CastRoots roots;
        // Every agent has a cut-out, but only the builder has a clip.
        for (const char *agent : {"designer", "builder", "reviewer"})
            roots.putFixture(CastRoots::bundle, QStringLiteral("Cast/%1/avatar-cut.png").arg(agent), "avatar-cut.png");
        roots.putFixture(CastRoots::bundle, "Cast/builder/talking-head.mp4", "talking-head.mp4");
        QmlScene scene(layerScene(threeAgents, "designer", "'builder'"), {1280, 800});
        QVERIFY_SCENE(scene);
        QQuickItem *designer = nullptr;
        QTRY_VERIFY((designer = scene.find("sprite_designer")));
        QQuickItem *builder = scene.find("sprite_builder");
        // The designer is selected: it stands at the hover spot plus drift 5 sin 1.0 and bob 7 sin
        // 2.0, its phase being 0.
        QTRY_VERIFY(near(centreOf(designer), QPointF(768 + 5 * std::sin(1.0), 216 + 7 * std::sin(2.0)), 0.05));
        QCOMPARE(shownCard(designer), QStringLiteral("spritePortrait"));
        // The builder is speaking but not selected: raised to the hover spot with no drift, and
        // with the resting bob at its phase of 1.7.
        QTRY_VERIFY(near(centreOf(builder), QPointF(768, 216 + 3 * std::sin(1.7 + 1.3)), 0.05));
        QTRY_COMPARE(shownCard(builder), QStringLiteral("spriteClip"));
        auto *player = builder->property("media").value<FloatingSpriteMedia *>()->player();
        QVERIFY(player->isPlaying());
        QVERIFY(player->isMuted());
        auto *outline = QmlScene::itemBelow(builder, "spriteClipOutline");
        QCOMPARE(outline->property("radius").toReal(), 18.0);
        QCOMPARE(QQmlProperty::read(outline, "border.width").toReal(), 1.5);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("FloatingAgentsLayer-speaking.png")));

        // The turn passes to the reviewer, who has no clip.
        auto *layer = scene.find("layer");
        // setProperty takes the id as a plain string, so no QML quotes are needed here.
        layer->setProperty("speakingID", "reviewer");
        QQuickItem *reviewer = scene.find("sprite_reviewer");
        QTRY_VERIFY(near(QmlScene::itemBelow(reviewer, "spriteCard")->width(), 158));
        QCOMPARE(shownCard(reviewer), QStringLiteral("spritePortrait"));
        QVERIFY(QmlScene::itemBelow(reviewer, "spriteGlow")->isVisible());
        // The builder, silent again, goes back to its portrait and its clip is paused.
        QTRY_COMPARE(shownCard(builder), QStringLiteral("spritePortrait"));
        QVERIFY(!player->isPlaying());
        // A speaking turn moves on the softer spring, a selection on the firmer one.
        QCOMPARE(reviewer->property("springResponse").toReal(), 0.45);
        // Selecting the builder switches it to the selection spring, with response 0.55 and
        // damping 0.74.
        layer->setProperty("selectedID", "builder");
        QCOMPARE(builder->property("springResponse").toReal(), 0.55);
        QCOMPARE(builder->property("springDamping").toReal(), 0.74);
    }

    // A tap selects through the host; a new order keeps every sprite and its media.
    void tapsAndReordering()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/reviewer/talking-head.mp4", "talking-head.mp4");
        QmlScene scene(layerScene(threeAgents, "", "null"), {1280, 800});
        QVERIFY_SCENE(scene);
        auto *layer = scene.find("layer");
        // The spy records each select signal and the id it carries.
        QSignalSpy selects(layer, SIGNAL(select(QString)));
        QQuickItem *reviewer = nullptr;
        QTRY_VERIFY((reviewer = scene.find("sprite_reviewer")));
        auto *media = reviewer->property("media").value<FloatingSpriteMedia *>();
        LoopingClip *player = media->player();
        QVERIFY(player);
        scene.click(QmlScene::centreOf(QmlScene::itemBelow(reviewer, "spriteCard")));
        QTRY_COMPARE(selects.count(), 1);
        QCOMPARE(selects.first().first().toString(), QStringLiteral("reviewer"));

        // The same agents as QVariantMaps in a new order, reviewer first.
        QQmlProperty::write(layer, "agents", QVariant::fromValue(QVariantList{
            QVariantMap{{"id", "reviewer"}, {"name", "Reviewer"}, {"accent", QColor("#ff9f0a")}},
            QVariantMap{{"id", "designer"}, {"name", "Designer"}, {"accent", QColor("#5e5ce6")}},
            QVariantMap{{"id", "builder"}, {"name", "Builder"}, {"accent", QColor("#30b0c7")}}}));
        // Reordering keeps the reviewer's sprite item, its media and its player.
        QCOMPARE(scene.find("sprite_reviewer"), reviewer);
        QCOMPARE(reviewer->property("media").value<FloatingSpriteMedia *>(), media);
        QCOMPARE(media->player(), player);
        // It moves to the head of the column.
        QTRY_VERIFY(near(centreOf(reviewer), QPointF(66, 100 + 3 * std::sin(1.3)), 0.05));
    }

    void emptyAndTinyAreas_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("sprites");
        // With no size set, the 0 by 0 row still builds all three sprites, and an agent with an
        // empty id and name still gets one.
        QTest::newRow("no agents") << QByteArray("FloatingAgentsLayer { objectName: 'layer'; width: 400; height: 400;"
                                                 " agents: []; selectedID: ''; speakingID: null }")
                                   << 0;
        QTest::newRow("0 by 0") << QByteArray("FloatingAgentsLayer { objectName: 'layer'; agents: " + threeAgents
                                              + "; selectedID: 'builder'; speakingID: 'designer' }")
                                << 3;
        QTest::newRow("empty names") << QByteArray("FloatingAgentsLayer { objectName: 'layer'; width: 400;"
                                                   " height: 400; agents: [{id: '', name: '', accent: 'red'}];"
                                                   " selectedID: ''; speakingID: '' }")
                                     << 1;
    }
    void emptyAndTinyAreas()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, sprites);
        CastRoots roots;
        QmlScene scene(body, {400, 400});
        QVERIFY_SCENE(scene);
        // The count is read from the layer's agentsModel rather than from the sprites.
        QTRY_COMPARE(scene.find("layer")->property("agentsModel").value<QObject *>()->property("count").toInt(),
                     sprites);
        // The window must still render to a non-empty image.
        QVERIFY(scene.window().grabWindow().width() > 0);
    }
};

DZ_TEST(FloatingAgentsLayerTest)
DZ_TEST(FloatingAgentsLayerViewTest)
#include "tst_FloatingAgentsLayer.moc"
