/*
 * Tests the cast card for the first free cast member across brain tiers, portrait files, hello
 * clips and the speech fallback. Each test makes a CastRoots, places any fixtures in its bundle,
 * then builds a CastCardScene and reads items by objectName. The helpers lockedSkills and
 * filledStars fold the skill rows and stars into plain values that the data rows compare. The
 * hello tests follow CastHello's player count and isPlaying, and the chat test reads an attached
 * tooltip property.
 */
#include "CastCardScene.h"

#include "support/ChatPartnerFakes.h"

#include "support/TestMain.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

using CastPage::CastDef;
using CastPage::CastSkill;

namespace {

// Lists each skill whose icon is the lock, in table order, as id=stars. At tier 1, for example,
// this gives research=★★ and course-correct=★★★ among others.
QStringList lockedSkills(const CastCardScene &card)
{
    QStringList locked;
    for (const CastSkill &skill : CastPage::freeCasts().first().skills) {
        QQuickItem *row = card.item("castSkill_" + skill.id);
        if (QmlScene::itemBelow(row, "castSkillIcon")->property("name").toString() == QLatin1String("lock.fill"))
            locked << skill.id + u'=' + QmlScene::itemBelow(row, "castSkillStars")->property("text").toString();
    }
    return locked;
}

// Counts the castStar items showing star.fill. It returns -1 unless exactly three stars exist, so
// a wrong number of stars fails the comparison instead of passing it.
int filledStars(const CastCardScene &card)
{
    int filled = 0;
    const QList<QQuickItem *> stars = itemsNamed(card.scene.root(), "castStar");
    for (QQuickItem *star : stars)
        filled += star->property("name").toString() == QLatin1String("star.fill");
    return stars.size() == 3 ? filled : -1;
}

} // namespace

// A cast member's card at each brain tier, its portrait and its hello.
class CastCardTest : public QObject
{
    Q_OBJECT
private slots:
    void skillsAndStarsFollowTheTier_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("locked");
        const QStringList tierOneLocks{"research=★★", "deploy=★★", "compose=★★", "course-correct=★★★"};
        // Tier 1 fills one star and leaves four of the eight skills unlocked.
        QTest::newRow("1") << 1 << 1 << "4 of 8 skills" << tierOneLocks;
        QTest::newRow("2") << 2 << 2 << "7 of 8 skills" << QStringList{"course-correct=★★★"};
        QTest::newRow("3") << 3 << 3 << "8 of 8 skills" << QStringList{};
        // Tiers above 3 are treated like 3: three stars and every skill unlocked.
        QTest::newRow("7") << 7 << 3 << "8 of 8 skills" << QStringList{};
        const QStringList all{"plan=★",       "design=★",  "build=★",   "research=★★",
                              "deploy=★★",    "compose=★★", "suggest=★", "course-correct=★★★"};
        QTest::newRow("0") << 0 << 0 << "0 of 8 skills" << all;
        // A negative tier locks everything, just like tier 0.
        QTest::newRow("-2") << -2 << 0 << "0 of 8 skills" << all;
    }
    void skillsAndStarsFollowTheTier()
    {
        QFETCH(int, tier);
        QFETCH(int, filled);
        QFETCH(QString, count);
        QFETCH(QStringList, locked);
        CastRoots roots;
        CastCardScene card(CastPage::freeCasts().first(), tier);
        QVERIFY_SCENE(card.scene);
        // Row positions are compared below, so the layout must be finished first.
        QVERIFY(card.scene.waitForLayout());
        QCOMPARE(card.text("castName"), QStringLiteral("Designer"));
        QCOMPARE(card.text("castPersona"), QStringLiteral("All-knowing · Plan · Design · Build · Ship"));
        QCOMPARE(filledStars(card), filled);
        QCOMPARE(card.text("castSkillCount"), count);
        QCOMPARE(lockedSkills(card), locked);
        // Rows in table order; locked ones dimmed, unlocked ones not.
        qreal lastY = -1;
        for (const CastSkill &skill : CastPage::freeCasts().first().skills) {
            QQuickItem *row = card.item("castSkill_" + skill.id);
            QVERIFY(row->y() > lastY);
            lastY = row->y();
            QCOMPARE(QmlScene::itemBelow(row, "castSkillLabel")->property("text").toString(), skill.label);
            // A skill is locked when its minTier exceeds the tier. At tier 2, for example, only
            // course-correct remains locked, which matches that data row.
            const bool isLocked = skill.minTier > tier;
            // Locked rows are dimmed to 0.55 and unlocked rows are fully opaque.
            QCOMPARE(row->opacity(), isLocked ? 0.55 : 1.0);
            // The star text shows only on locked rows.
            QCOMPARE(QmlScene::itemBelow(row, "castSkillStars")->isVisible(), isLocked);
        }
        if (tier == 1) {
            // Every text of the card reads on it, the dimmed rows' too.
            QVERIFY(card.scene.window().grabWindow().save(screenshotPath("CastCard-tier1.png")));
            QList<QQuickItem *> texts{card.item("castName"), card.item("castPersona"), card.item("castSkillCount"),
                                      card.item("castSpeakLabel"), card.item("castChatLabel"),
                                      card.item("castPortraitInitial")};
            // One skill at each star level: plan is unlocked at tier 1, while research and
            // course-correct are dimmed.
            for (const char *id : {"plan", "research", "course-correct"})
                texts << QmlScene::itemBelow(card.item(QStringLiteral("castSkill_") + id), "castSkillLabel");
            texts << QmlScene::itemBelow(card.item("castSkill_course-correct"), "castSkillStars");
            for (QQuickItem *text : texts) {
                // The worst contrast of the text against what lies behind it in the rendered
                // window, checked against the threshold Contrast::required picks for that item.
                const double ratio = Contrast::worstBehind(card.scene.window(), text);
                QVERIFY2(ratio >= Contrast::required(text),
                         qPrintable(QStringLiteral("%1 \"%2\": %3:1")
                                        .arg(text->objectName(), text->property("text").toString())
                                        .arg(ratio)));
            }
        }
    }

    void aCastMemberWithoutSkills()
    {
        CastRoots roots;
        // A cast member with an empty skill list and no persona text.
        CastDef bare{QStringLiteral("nobody"), QStringLiteral("Nobody"), QString(), QColor(Qt::red), {}};
        CastCardScene card(bare, 2);
        QVERIFY_SCENE(card.scene);
        // With no skills the count reads zero of zero, and no skill rows are made.
        QCOMPARE(card.text("castSkillCount"), QStringLiteral("0 of 0 skills"));
        QVERIFY(itemsNamed(card.scene.root(), "castSkillLabel").isEmpty());
    }

    void portrait_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("initial");
        // Each fixture is copied to Cast/designer/avatar.png in the bundle.
        QTest::newRow("picture") << "Designer" << "avatar.png" << true << "";
        QTest::newRow("no file") << "Designer" << "" << false << "D";
        // A zero-byte or truncated picture falls back to the drawn initial, just like a missing
        // one.
        QTest::newRow("zero bytes") << "Designer" << "empty.png" << false << "D";
        QTest::newRow("corrupt") << "Designer" << "truncated.png" << false << "D";
        // An empty name leaves no letter to draw.
        QTest::newRow("empty name") << "" << "" << false << "";
    }
    void portrait()
    {
        QFETCH(QString, name);
        QFETCH(QString, fixture);
        QFETCH(bool, image);
        QFETCH(QString, initial);
        CastRoots roots;
        if (!fixture.isEmpty())
            roots.putFixture(CastRoots::bundle, "Cast/designer/avatar.png", fixture);
        CastDef cast = CastPage::freeCasts().first();
        cast.name = name;
        CastCardScene card(cast);
        QVERIFY_SCENE(card.scene);
        QQuickItem *portrait = card.item("castPortrait");
        QCOMPARE(portrait->height(), 160.0);
        // The portrait fills the 300-wide card less a 14 margin on each side, which is 272.
        QCOMPARE(portrait->width(), 300.0 - 2 * 14);
        // The picture's parent carries its visibility. The check retries because the image loads
        // after the scene appears.
        QTRY_COMPARE(card.item("castPortraitImage")->parentItem()->isVisible(), image);
        QCOMPARE(card.item("castPortraitDrawn")->isVisible(), !image);
        if (image) {
            QCOMPARE(card.item("castPortraitImage")->property("fillMode").toInt(), 2); // crop
            return;
        }
        QQuickItem *letter = card.item("castPortraitInitial");
        QCOMPARE(letter->property("text").toString(), initial);
        // The initial is drawn in white at 85% opacity.
        QCOMPARE(letter->property("color").value<QColor>().rgba(), QColor::fromRgbF(1, 1, 1, 0.85).rgba());
    }

    void helloPlaysToItsEndAndAgainFromTheStart()
    {
        CastRoots roots;
        roots.putFixture(CastRoots::bundle, "Cast/designer/voice-hello.mp3", "voice-hello.mp3");
        CastCardScene card;
        QVERIFY_SCENE(card.scene);
        QCOMPARE(card.text("castSpeakLabel"), QStringLiteral("Speak"));
        QCOMPARE(card.speakIcon(), QStringLiteral("play.fill"));

        card.scene.click(QmlScene::centreOf(card.item("castSpeakButton")));
        QCOMPARE(card.text("castSpeakLabel"), QStringLiteral("Playing…"));
        QCOMPARE(card.speakIcon(), QStringLiteral("speaker.wave.2.fill"));
        QVERIFY(!card.speakEnabled());
        QMediaPlayer *first = card.hello()->player();
        QVERIFY(first);
        // One loop: the clip plays once.
        QCOMPARE(first->loops(), 1);
        // A press while it plays changes nothing; neither does a tap on the face.
        card.scene.click(QmlScene::centreOf(card.item("castSpeakButton")));
        card.scene.click(QmlScene::centreOf(card.item("castPortrait")));
        // Neither the second press nor the tap on the portrait created another player.
        QCOMPARE(card.hello()->playerCount(), 1);

        // Waits up to 30 s for the clip to reach its end.
        QTRY_COMPARE_WITH_TIMEOUT(card.text("castSpeakLabel"), QStringLiteral("Speak"), 30000);
        QCOMPARE(card.speakIcon(), QStringLiteral("play.fill"));
        QVERIFY(card.speakEnabled());

        // Again, with a player of its own; this time from the portrait.
        card.scene.click(QmlScene::centreOf(card.item("castPortrait")));
        // A second play makes a new player rather than restarting the first one.
        QCOMPARE(card.hello()->playerCount(), 2);
        QVERIFY(card.hello()->isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(!card.hello()->isPlaying(), 30000);
    }

    void helloFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("players");
        QTest::newRow("none") << "none" << 0;
        // An unplayable file or a folder at the clip path still makes one player, and that player
        // ends at once. With no file, no player is made.
        QTest::newRow("unplayable") << "unplayable" << 1;
        QTest::newRow("folder") << "folder" << 1;
    }
    // Without a hello nothing happens; one that cannot play ends at once.
    void helloFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, players);
        CastRoots roots;
        if (kind == QLatin1String("unplayable"))
            roots.put(CastRoots::bundle, "Cast/designer/voice-hello.mp3", QByteArray(4096, 'z'));
        else if (kind == QLatin1String("folder"))
            roots.putFolder(CastRoots::bundle, "Cast/designer/voice-hello.mp3");
        CastCardScene card;
        QVERIFY_SCENE(card.scene);
        QSignalSpy changes(card.hello(), &CastHello::isPlayingChanged);
        card.scene.click(QmlScene::centreOf(card.item("castSpeakButton")));
        QCOMPARE(card.hello()->playerCount(), players);
        QTRY_VERIFY_WITH_TIMEOUT(!card.hello()->isPlaying(), 15000);
        QTRY_COMPARE(card.text("castSpeakLabel"), QStringLiteral("Speak"));
        QVERIFY(card.speakEnabled());
        // A player gives two isPlaying changes, on and then off. With no player, nothing changes.
        QCOMPARE(changes.size(), players == 0 ? 0 : 2);
    }

    // No clip ships: the agent says a short hello in its own voice through
    // the studio's speech output, and Speak waits for it to end.
    void withoutAClipTheAgentSaysHello()
    {
        CastRoots roots;
        CastCardScene card;
        QVERIFY_SCENE(card.scene);
        FakeVoiceOutputService voice;
        // The fake voice output stands in for the studio's speech so the test can see what is
        // said.
        card.hello()->setVoiceOutput(&voice);
        card.scene.click(QmlScene::centreOf(card.item("castSpeakButton")));
        QCOMPARE(voice.spoken.size(), 1);
        QCOMPARE(voice.spoken.first().text, QStringLiteral("Hi, I'm Designer."));
        // The speech is tagged with the cast member's id, so it uses that agent's voice.
        QCOMPARE(voice.spoken.first().agentID, std::optional<QString>("designer"));
        QCOMPARE(card.hello()->playerCount(), 0);
        QVERIFY(card.hello()->isPlaying());
        QTRY_COMPARE(card.text("castSpeakLabel"), QStringLiteral("Playing…"));
        QVERIFY(!card.speakEnabled());

        voice.setSpeaking(true);
        QVERIFY(card.hello()->isPlaying());
        voice.setSpeaking(false);
        // The hello ends only when speech goes from speaking to not speaking.
        QVERIFY(!card.hello()->isPlaying());
        QTRY_COMPARE(card.text("castSpeakLabel"), QStringLiteral("Speak"));

        // The portrait says it too.
        card.scene.click(QmlScene::centreOf(card.item("castPortrait")));
        QCOMPARE(voice.spoken.size(), 2);
        voice.setSpeaking(true);
        voice.setSpeaking(false);
        QVERIFY(!card.hello()->isPlaying());
    }

    void chatIsShownButClosed()
    {
        CastRoots roots;
        CastCardScene card;
        QVERIFY_SCENE(card.scene);
        // The button is visible but disabled.
        QVERIFY(!card.item("castChatButton")->isEnabled());
        QVERIFY(card.item("castChatButton")->isVisible());
        QCOMPARE(card.text("castChatLabel"), QStringLiteral("Chat"));
        QCOMPARE(card.item("castChatPlace")->property("tooltip").toString(),
                 QStringLiteral("Cast chat room opens after onboarding completes (v2)"));
        // Hovering its place shows the help text.
        QTest::mouseMove(&card.scene.window(), QmlScene::centreOf(card.item("castChatPlace")));
        QQuickItem *place = card.item("castChatPlace");
        // Reads the attached ToolTip.visible property through the item's own QML context.
        const QQmlProperty tipShown(place, QStringLiteral("ToolTip.visible"), qmlContext(place));
        QTRY_VERIFY(tipShown.read().toBool());
    }
};

DZ_TEST(CastCardTest)
#include "tst_CastCard.moc"
