/*
 * Tests the agent avatar from the inside out: the traits table that turns an agent id into hat,
 * glasses, mouth, colours and tooltip; the painter that draws a face from those traits; the
 * portrait lookup that prefers image files in the cast folder; and the QML item that shows one or
 * the other. The drawing tests sample single pixels of a 100-point render at spots that only one
 * shape covers, and compare them with the colours the traits report. Portrait tests stage files
 * through CastRoots and depend on a per-process cache that clearPortraitCache empties. View tests
 * build small QML scenes, change sizes, hover over the avatar and save one screenshot.
 */
#include "support/TestMain.h"

#include "CastRoots.h"

#include "Core/QmlScene.h"

#include "Cast/AgentAvatar.h"
#include "Cast/AvatarDrawing.h"
#include "Cast/AvatarTraits.h"

#include <QPainter>
#include <QQmlProperty>
#include <QTest>

#include <cmath>

using Hat = AvatarTraits::Hat;
using Glasses = AvatarTraits::Glasses;
using Mouth = AvatarTraits::Mouth;

namespace {

// All four channels, alpha included, must each lie within the tolerance. For example,
// (100,100,100,255) against (104,97,100,255) passes at the default 6 but fails at 3.
bool near(const QColor &seen, const QColor &expected, int tolerance = 6)
{
    return std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance
           && std::abs(seen.blue() - expected.blue()) <= tolerance && std::abs(seen.alpha() - expected.alpha()) <= tolerance;
}

// The colour of a painted pixel with its alpha taken out.
QColor at(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

bool dark(const QColor &colour)
{
    // Mostly opaque, and every colour channel below 90. This matches the black strokes of glasses
    // and mouths, while skin, hair and half-covered edge pixels fail.
    return colour.alpha() > 200 && colour.red() < 90 && colour.green() < 90 && colour.blue() < 90;
}

QString describe(const QColor &colour)
{
    // HexArgb puts alpha first, for example #80ff0000, so failure messages also show how
    // transparent the pixel was.
    return colour.name(QColor::HexArgb);
}

} // namespace

// These declarations let the three trait enums serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(AvatarTraits::Hat)
Q_DECLARE_METATYPE(AvatarTraits::Glasses)
Q_DECLARE_METATYPE(AvatarTraits::Mouth)

class AvatarTraitsTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs an id with the look forAgent must return. "DESIGNER" gets designer's look, so
    // fixed looks ignore letter case. A second id shares zoruviz's look and tooltip. The suffixed
    // compound ids get the hashed look, so a fixed look needs the whole id to match.
    void looks_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<Hat>("hat");
        QTest::addColumn<Glasses>("glasses");
        QTest::addColumn<Mouth>("mouth");
        QTest::addColumn<QString>("tooltip");
        const QString designer = "Designer — Apple-clean monochrome aesthetic, your visual specialist";
        const QString zoruviz = "Zoruviz (Claude) — strategic + cross-domain reasoning";
        QTest::newRow("designer") << "designer" << false << Hat::beret << Glasses::none << Mouth::smirk << designer;
        QTest::newRow("DESIGNER") << "DESIGNER" << false << Hat::beret << Glasses::none << Mouth::smirk << designer;
        QTest::newRow("reviewer") << "reviewer" << false << Hat::none << Glasses::round << Mouth::neutral
                                  << "Reviewer — accessibility + design system critic, ships only when clean";
        QTest::newRow("builder") << "builder" << false << Hat::hardHat << Glasses::none << Mouth::openGrin
                                 << "Builder — turns designs into production code (React + Tailwind, SwiftUI)";
        QTest::newRow("companion") << "companion" << false << Hat::headphones << Glasses::none << Mouth::smile
                                   << "Companion — your guide and explainer, always nearby";
        QTest::newRow("zoruviz") << "zoruviz" << false << Hat::crown << Glasses::square << Mouth::neutral << zoruviz;
        QTest::newRow("Claude") << "Claude" << false << Hat::crown << Glasses::square << Mouth::neutral << zoruviz;
        // Each of these ids gets the hashed look: no hat, no glasses, a neutral mouth, and the id
        // itself as its tooltip.
        for (const char *other : {"zoruviz-claude", "designer-claude", "o"})
            QTest::newRow(other) << other << true << Hat::none << Glasses::none << Mouth::neutral << other;
        // Even the empty id gets a hashed face, with an empty tooltip.
        QTest::newRow("empty") << "" << true << Hat::none << Glasses::none << Mouth::neutral << "";
    }
    void looks()
    {
        QFETCH(QString, id);
        QFETCH(bool, hashed);
        QFETCH(Hat, hat);
        QFETCH(Glasses, glasses);
        QFETCH(Mouth, mouth);
        QFETCH(QString, tooltip);
        const AvatarTraits traits = AvatarTraits::forAgent(id);
        QCOMPARE(traits.hat, hat);
        QCOMPARE(traits.glasses, glasses);
        QCOMPARE(traits.mouth, mouth);
        QCOMPARE(traits.tooltip, tooltip);
        // Hashed faces share black eyes and one fixed skin. Only the hair varies, with its hue
        // from the hash and its saturation and value both 0.55.
        if (hashed) {
            QCOMPARE(traits.eyeColor, QColor(Qt::black));
            QCOMPARE(traits.skinColor(), QColor::fromHsvF(0.07f, 0.18f, 0.84f));
            QVERIFY(std::abs(traits.hairColor.hsvSaturationF() - 0.55) < 0.01);
            QVERIFY(std::abs(traits.hairColor.valueF() - 0.55) < 0.01);
        }
    }

    // Fixed looks carry exact colours. name() gives #rrggbb only, so alpha is not compared.
    // Designer's skin differs slightly from the hashed skin: hue 0.08 against 0.07, value 0.88
    // against 0.84.
    void fixedColours()
    {
        const AvatarTraits designer = AvatarTraits::forAgent("designer");
        QCOMPARE(designer.hairColor.name(), QStringLiteral("#331a0d"));
        QCOMPARE(designer.eyeColor.name(), QStringLiteral("#0a388c"));
        QCOMPARE(designer.skinColor(), QColor::fromHsvF(0.08f, 0.18f, 0.88f));
        QCOMPARE(AvatarTraits::forAgent("reviewer").hairColor.name(), QStringLiteral("#807366"));
        QCOMPARE(AvatarTraits::forAgent("builder").eyeColor.name(), QStringLiteral("#261a0d"));
        QCOMPARE(AvatarTraits::forAgent("companion").hairColor.name(), QStringLiteral("#d98c33"));
        QCOMPARE(AvatarTraits::forAgent("claude").eyeColor.name(), QStringLiteral("#8c73cc"));
    }

    // djb2 over Unicode scalars, letter case kept.
    void hashedHairHue_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("degrees");
        // "o" and "O" give 204 and 172, which shows the hash keeps letter case.
        QTest::newRow("o") << "o" << 204;
        QTest::newRow("lex") << "lex" << 222;
        QTest::newRow("overlord") << "overlord" << 154;
        QTest::newRow("videdi") << "videdi" << 282;
        QTest::newRow("empty") << "" << 341;
        QTest::newRow("O") << "O" << 172;
        // One scalar, not two UTF-16 halves (which would give 282).
        QTest::newRow("emoji") << QString::fromUtf8("😀") << 85;
    }
    void hashedHairHue()
    {
        QFETCH(QString, id);
        QFETCH(int, degrees);
        // djb2Hue must equal degrees/360 (204 gives about 0.5667) within QCOMPARE's fuzzy double
        // comparison. hsvHue then reads whole degrees back, so the hair colour must carry the same
        // hue without drifting by a degree.
        QCOMPARE(AvatarTraits::djb2Hue(id), degrees / 360.0);
        QCOMPARE(AvatarTraits::forAgent(id).hairColor.hsvHue(), degrees);
    }
};

// The drawn face at 100 points, read pixel by pixel where one shape alone covers.
class AvatarDrawingTest : public QObject
{
    Q_OBJECT

    static QImage face(const QString &id, const QColor &accent = QColor())
    {
        // At 100 points, pixel coordinates equal drawing coordinates. The default QColor() is
        // invalid and means no accent.
        return AvatarDrawing::renderFace(100, AvatarTraits::forAgent(id), accent);
    }

private slots:
    void headEyesAndGlints()
    {
        // "o" is a hashed id, so the face has no hat, glasses or mouth shape that could cover the
        // sampled spots.
        const AvatarTraits traits = AvatarTraits::forAgent("o");
        const QImage image = face("o");
        // The 68-point head at (16, 16), outside the highlight's reach.
        QVERIFY2(near(at(image, 18, 60), traits.skinColor()), qPrintable(describe(at(image, 18, 60))));
        QVERIFY2(near(at(image, 82, 60), traits.skinColor()), qPrintable(describe(at(image, 82, 60))));
        // The outside pixels must miss skin even at a tolerance of 20, so the head edge lies where
        // its size says.
        QVERIFY(!near(at(image, 14, 60), traits.skinColor(), 20));
        QVERIFY(!near(at(image, 86, 60), traits.skinColor(), 20));
        // Eyes of radius 5 at (37, 46) and (63, 46), with white glints above their centres.
        for (const int x : {37, 63}) {
            // x − 3 lies inside the radius-5 eye, away from the glint.
            QVERIFY2(near(at(image, x - 3, 47), traits.eyeColor), qPrintable(describe(at(image, x - 3, 47))));
            // x + 4 is one unit inside the rim, where antialiasing blends with skin, hence the
            // tolerance of 60.
            QVERIFY2(near(at(image, x + 4, 46), traits.eyeColor, 60), qPrintable(describe(at(image, x + 4, 46))));
            // x + 6 lies beyond the radius of 5, on plain skin.
            QVERIFY(near(at(image, x + 6, 48), traits.skinColor(), 12));
            // Two units above the eye centre at y 46 is the glint, which must be near white.
            QVERIFY2(near(at(image, x, 44), Qt::white, 40), qPrintable(describe(at(image, x, 44))));
        }
    }

    // The tile's gradient starts in the accent, system blue without one.
    void tileTakesTheAccent()
    {
        // An invalid accent must give a blue tile and Qt::red a red one. At (20, 2) the gradient
        // is translucent, with alpha between 0.15 and 0.25.
        for (const auto &[accent, hue] : {std::pair{QColor(), QStringLiteral("blue")},
                                          std::pair{QColor(Qt::red), QStringLiteral("red")}}) {
            const QColor corner = at(face("o", accent), 20, 2);
            QVERIFY2(corner.alphaF() > 0.15 && corner.alphaF() < 0.25, qPrintable(describe(corner)));
            if (hue == QLatin1String("blue"))
                QVERIFY2(corner.blue() > corner.red() + 60 && corner.blue() > corner.green(), qPrintable(describe(corner)));
            else
                QVERIFY2(corner.red() > corner.green() + 60 && corner.red() > corner.blue() + 60,
                         qPrintable(describe(corner)));
        }
        // The far corner darkens towards black at 0.35.
        const QColor far = at(face("o"), 80, 98);
        // At (80, 98) the far end is more opaque (alpha above 0.3) and nearly black.
        QVERIFY2(far.alphaF() > 0.3 && far.red() < 40 && far.green() < 40 && far.blue() < 60, qPrintable(describe(far)));
    }

    void hats()
    {
        // A beret is painted in the agent's own hair colour.
        const QColor beretHair = AvatarTraits::forAgent("designer").hairColor;
        const QImage designer = face("designer");
        // (56, 12) is on the beret's body. (77, 7) is on the thin stalk, so it gets a looser
        // tolerance.
        QVERIFY2(near(at(designer, 56, 12), beretHair), qPrintable(describe(at(designer, 56, 12))));
        QVERIFY(near(at(designer, 77, 7), beretHair, 20)); // the stalk
        // A beret has no hair cap below it.
        QVERIFY(!near(at(designer, 22, 34), beretHair, 30));

        // At x 13, left of the head that starts at x 16, the hard hat's brim shows yellow: high
        // red, fairly high green, low blue.
        const QColor brim = at(face("builder"), 13, 40);
        QVERIFY2(brim.red() > 180 && brim.green() > 140 && brim.blue() < 90, qPrintable(describe(brim)));

        // At the same x, further down, the headphone cup shows near white.
        const QColor cup = at(face("companion"), 13, 50);
        QVERIFY2(cup.red() > 200 && cup.green() > 200 && cup.blue() > 200, qPrintable(describe(cup)));

        // The crown's three jewels are red, blue and green, at its left, top and right points.
        const QImage crown = face("zoruviz");
        QVERIFY2(near(at(crown, 32, 14), QColor("#ff3b30"), 40), qPrintable(describe(at(crown, 32, 14))));
        QVERIFY2(near(at(crown, 50, 10), QColor("#007aff"), 40), qPrintable(describe(at(crown, 50, 10))));
        QVERIFY2(near(at(crown, 68, 14), QColor("#34c759"), 40), qPrintable(describe(at(crown, 68, 14))));

        // No hat: the cap of hair over the crown.
        QVERIFY(near(at(face("reviewer"), 50, 30), AvatarTraits::forAgent("reviewer").hairColor));
    }

    void glassesAndMouths()
    {
        // The round lenses at x 27 and the bridge between them at x 50 are dark, and so is the
        // neutral mouth's line at y 63.
        const QImage reviewer = face("reviewer");
        QVERIFY2(dark(at(reviewer, 27, 46)), qPrintable(describe(at(reviewer, 27, 46))));
        QVERIFY2(dark(at(reviewer, 50, 46)), qPrintable(describe(at(reviewer, 50, 46)))); // the bridge
        QVERIFY2(dark(at(reviewer, 50, 63)), qPrintable(describe(at(reviewer, 50, 63)))); // neutral
        const QImage zoruviz = face("zoruviz");
        QVERIFY(dark(at(zoruviz, 27, 46)));
        // Square lenses leave the centre line at x 50 as bare skin.
        QVERIFY(!dark(at(zoruviz, 50, 46))); // square lenses, no bridge

        // The smile's curve sits low: dark at y 66 but not at y 62.
        QVERIFY2(dark(at(face("companion"), 50, 66)), qPrintable(describe(at(face("companion"), 50, 66)))); // smile
        QVERIFY(!dark(at(face("companion"), 50, 62)));
        // The smirk is off centre, so it is sampled at x 53.
        QVERIFY2(dark(at(face("designer"), 53, 65)), qPrintable(describe(at(face("designer"), 53, 65)))); // smirk
        const QImage builder = face("builder");
        QVERIFY2(dark(at(builder, 50, 66)), qPrintable(describe(at(builder, 50, 66)))); // open grin
        // The open grin has a dark outline at y 66 and lighter teeth above it, with red above 150.
        QVERIFY2(at(builder, 50, 63).red() > 150, qPrintable(describe(at(builder, 50, 63)))); // its teeth
    }

    void sizesThatDrawNothing()
    {
        // A zero, negative or NaN size must paint nothing: the centre pixel of a transparent
        // canvas stays at alpha 0.
        for (const qreal size : {0.0, -10.0, qQNaN()}) {
            QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            AvatarDrawing::drawFace(painter, size, AvatarTraits::forAgent("designer"), QColor());
            // The painter is ended before the pixel is read, so all drawing has reached the image.
            painter.end();
            QCOMPARE(at(image, 5, 5).alpha(), 0);
        }
    }
};

// Portraits from the cast folder: the cut-out first, fitted and unclipped,
// read once per id and process.
class AgentAvatarPortraitTest : public QObject
{
    Q_OBJECT

    static constexpr char scene[] = R"(
Item {
    width: 100; height: 100
    AgentAvatar { objectName: "avatar"; agentID: "designer"; size: 100 }
}
)";

private slots:
    // Both files exist, and the 20 × 40 size shows that the cut-out was read, since the plain
    // still fixture is 40 × 40. "agentAvatarFace" is the inner item that draws, not the outer item
    // named "avatar".
    void theCutOutWinsFittedAndUnclipped()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar-cut.png", "avatar-cut.png");
        roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", "avatar.png");
        QmlScene view(scene, {100, 100}, QColor(255, 255, 255));
        QVERIFY_SCENE(view);
        auto *face = view.find<AgentAvatar>("agentAvatarFace");
        QVERIFY(face);
        QVERIFY(face->showsPortrait());
        QCOMPARE(AgentAvatar::castAvatarImage("designer")->size(), QSize(20, 40));
        view.waitForLayout();
        // The grab is retried until the centre turns the cut-out's colour, because the portrait
        // may reach the window a frame late.
        QTRY_VERIFY(near(view.window().grabWindow().pixelColor(50, 50), QColor("#cc3366"), 10));
        const QImage shot = view.window().grabWindow();
        // 20 × 40 fitted into 100 × 100 spans x 25 to 75, and nothing frames it.
        QVERIFY(near(shot.pixelColor(30, 5), QColor("#cc3366"), 10));
        QVERIFY(near(shot.pixelColor(10, 50), QColor(255, 255, 255), 2));
        QVERIFY(near(shot.pixelColor(90, 50), QColor(255, 255, 255), 2));
    }

    void unreadableCutOutsFallToThePlainStill_data()
    {
        // Three unreadable cut-outs: no bytes, a cut-short PNG, and text that is not an image.
        QTest::addColumn<QByteArray>("cutOut");
        QTest::newRow("zero bytes") << QByteArray();
        QTest::newRow("truncated") << castFixtureBytes("truncated.png");
        QTest::newRow("not an image") << QByteArray("<svg>no</svg>");
    }
    void unreadableCutOutsFallToThePlainStill()
    {
        QFETCH(QByteArray, cutOut);
        CastRoots roots;
        // The cut-out sits in the bundle root and the still beside the executable. The 40 × 40
        // result shows that a failed cut-out falls through to the other file and the other root.
        roots.put(CastRoots::bundle, "Cast/lex/avatar-cut.png", cutOut);
        roots.putFixture(CastRoots::besideExecutable, "Cast/lex/avatar.png", "avatar.png");
        const std::optional<QImage> portrait = AgentAvatar::castAvatarImage("lex");
        QVERIFY(portrait);
        QCOMPARE(portrait->size(), QSize(40, 40));
    }

    // Neither file: the drawn face, and a portrait added later stays unseen
    // for the rest of the run.
    void aMissIsRemembered()
    {
        CastRoots roots;
        // An empty avatar.png and no cut-out make a miss, so the lookup returns no portrait.
        roots.put(CastRoots::bundle, "Cast/o/avatar.png", QByteArray());
        QVERIFY(!AgentAvatar::castAvatarImage("o"));
        roots.putFixture(CastRoots::bundle, "Cast/o/avatar-cut.png", "avatar-cut.png");
        // The cut-out added afterwards is still not seen, because the miss is cached for "o".
        QVERIFY(!AgentAvatar::castAvatarImage("o"));
        QmlScene view("Item { width: 100; height: 100; AgentAvatar { agentID: 'o'; size: 100 } }", {100, 100});
        QVERIFY_SCENE(view);
        // With the miss cached, the item falls back to the drawn face.
        QVERIFY(!view.find<AgentAvatar>("agentAvatarFace")->showsPortrait());
        // Another process (here: a cleared cache) reads it.
        AgentAvatar::clearPortraitCache();
        // Only after clearPortraitCache is the folder read again, and this time the 20 × 40
        // cut-out is found.
        QCOMPARE(AgentAvatar::castAvatarImage("o")->size(), QSize(20, 40));
    }
};

// The avatar as the views place it.
class AgentAvatarViewTest : public QObject
{
    Q_OBJECT
private slots:
    void hoverShowsTheLooksLine()
    {
        CastRoots roots;
        QmlScene view("Item { width: 120; height: 120; AgentAvatar { objectName: 'avatar'; x: 20; y: 20; "
                      "agentID: 'reviewer'; size: 56 } }",
                      {120, 120});
        QVERIFY_SCENE(view);
        QQuickItem *avatar = view.find("avatar");
        // The item's width follows size.
        QCOMPARE(avatar->width(), 56.0);
        // The tooltip property carries the traits' tooltip for this id.
        QCOMPARE(avatar->property("tooltip").toString(),
                 QStringLiteral("Reviewer — accessibility + design system critic, ships only when clean"));
        view.hover(QmlScene::centreOf(avatar));
        // Hovering the centre must show the attached ToolTip within 5 seconds, and its text must
        // match the tooltip property.
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty(avatar, "ToolTip.visible", qmlContext(avatar)).read().toBool(), 5000);
        QCOMPARE(QQmlProperty(avatar, "ToolTip.text", qmlContext(avatar)).read().toString(),
                 avatar->property("tooltip").toString());
        avatar->setProperty("agentID", QString());
        // Clearing agentID hides the tooltip at once; it is read without waiting.
        QVERIFY(!QQmlProperty(avatar, "ToolTip.visible", qmlContext(avatar)).read().toBool());
    }

    // Odd sizes draw nothing or a scaled face; a huge one paints within bounds.
    void oddSizes()
    {
        CastRoots roots;
        QmlScene view("Item { width: 200; height: 200; AgentAvatar { objectName: 'avatar'; agentID: 'lex' } }",
                      {200, 200});
        QVERIFY_SCENE(view);
        QQuickItem *avatar = view.find("avatar");
        auto *face = view.find<AgentAvatar>("agentAvatarFace");
        // Every size, including zero, negative, NaN and 1e6, must keep the texture within
        // maxTextureSide on both sides after layout and a short wait.
        for (const qreal size : {0.0, -4.0, qQNaN(), 1.0e6, 3.0, 56.0}) {
            avatar->setProperty("size", size);
            QVERIFY(view.waitForLayout());
            QTest::qWait(50);
            QVERIFY(face->textureSize().width() <= AgentAvatar::maxTextureSide);
            QVERIFY(face->textureSize().height() <= AgentAvatar::maxTextureSide);
        }
        // The loop ends on 56, so the width is 56.
        QCOMPARE(avatar->width(), 56.0);
        avatar->setProperty("size", -1.0);
        // A negative size gives a width of 0.
        QCOMPARE(avatar->width(), 0.0);
    }

    // The five fixed looks and two hashed faces at 56 points, for a person to look at.
    void screenshotOfTheCast()
    {
        CastRoots roots;
        // Seven 56-point avatars with spacing 10 take 7 × 56 + 6 × 10 = 452 points. Starting at x
        // 10, the row ends at 462, inside the 480-wide window, and 10 + 56 + 10 = 76 fills its
        // height.
        QmlScene view(R"(
Row {
    x: 10; y: 10; spacing: 10
    Repeater {
        model: ["designer", "reviewer", "builder", "companion", "zoruviz", "o", "lex"]
        AgentAvatar { required property string modelData; objectName: "face_" + modelData
                      agentID: modelData; size: 56 }
    }
}
)",
                      {480, 76}, QColor(236, 236, 238));
        QVERIFY_SCENE(view);
        QVERIFY(view.waitForLayout());
        QQuickItem *lex = view.find("face_lex");
        QVERIFY(lex);
        QCOMPARE(lex->width(), 56.0);
        // The image is saved under screenshotPath for someone to inspect; no pixels are checked
        // here.
        QVERIFY(view.window().grabWindow().save(screenshotPath("AgentAvatars.png")));
    }
};

DZ_TEST(AvatarTraitsTest)
DZ_TEST(AvatarDrawingTest)
DZ_TEST(AgentAvatarPortraitTest)
DZ_TEST(AgentAvatarViewTest)
#include "tst_AgentAvatar.moc"
