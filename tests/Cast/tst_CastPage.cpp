/*
 * Tests the onboarding cast page through CastPageRig, which supplies the QML scene, the profile
 * store, a counting voice mode and a drift bridge. Each slot first writes or removes the profile
 * file on disk and then builds a fresh rig, so the page reads that state when it starts. The slots
 * check the brain tier and skill count on the card, the page's texts, widths, mic and contrast,
 * and the mic's toggling. They also check that Continue sets didSeeCastIntro and saves it once,
 * what happens when the store is empty or the save fails, and how the soul sheet opens, resizes
 * and closes.
 */
#include "BrainTierRows.h"
#include "CastPageRig.h"

#include "support/Contrast.h"
#include "support/FileAssertions.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

// What the profile holds apart from the flag the page sets.
QJsonObject withoutCastFlag(QJsonObject profile)
{
    // Taken by value and stripped of the flag, so the rest of two profiles can be compared.
    profile.remove(QStringLiteral("didSeeCastIntro"));
    return profile;
}

} // namespace

// The onboarding cast page over the real profile store.
class CastPageTest : public QObject
{
    Q_OBJECT
private slots:
    // The rows come from addBrainTierRows and fill the hasProfile, chosen, tier and count columns
    // fetched below.
    void cardsShowTheTierOfTheChosenBrain_data() { addBrainTierRows(); }
    void cardsShowTheTierOfTheChosenBrain()
    {
        QFETCH(bool, hasProfile);
        QFETCH(std::optional<qint64>, chosen);
        QFETCH(int, tier);
        QFETCH(QString, count);
        // Removed first so that rows without a profile really start with no file.
        QFile::remove(ProfileStore::profilePath());
        if (hasProfile)
            writeProfileBeforeCastIntro(chosen);
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        const QList<QQuickItem *> cards = rig.cards();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first()->property("brainTier").toInt(), tier);
        QCOMPARE(QmlScene::itemBelow(cards.first(), "castSkillCount")->property("text").toString(), count);
        // Screenshots are taken only for the rows tagged "absent" and "5".
        if (QTest::currentDataTag() == QLatin1String("absent") || QTest::currentDataTag() == QLatin1String("5")) {
            QVERIFY(rig.scene->waitForLayout());
            QTest::qWait(300);
            QVERIFY(rig.scene->window().grabWindow().save(
                screenshotPath(QStringLiteral("CastPage-tier%1.png").arg(tier))));
        }
    }

    void theProfileGoingAwayLeavesTierOneAndAHarmlessContinue()
    {
        writeProfileBeforeCastIntro(4);
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        // A chosen value of 4 is shown as tier 3 on the card.
        QCOMPARE(rig.cards().first()->property("brainTier").toInt(), 3);
        // Resetting the store drops the profile, and the card falls back to tier 1.
        rig.store.reset();
        QTRY_COMPARE(rig.cards().first()->property("brainTier").toInt(), 1);
        // After the reset, neither a click nor Ctrl+Return publishes a change, writes a file or
        // records an error.
        QSignalSpy published(&rig.store, &ProfileStore::profileChanged);
        rig.click("castContinue");
        QVERIFY(WindowFocus::activate(&rig.scene->window()));
        QTest::keyClick(&rig.scene->window(), Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(published.isEmpty());
        QVERIFY(!rig.store.hasProfile());
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));
        QVERIFY(!rig.store.lastError());
    }

    void textsLayoutAndTheGrowthBoardsPlace()
    {
        writeProfileBeforeCastIntro(std::nullopt);
        // A 1400 by 900 rig is wide enough for the 880 limit to apply.
        CastPageRig rig({1400, 900});
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.scene->waitForLayout());
        QCOMPARE(rig.text("castPageTitle"), QStringLiteral("Meet Designer"));
        QCOMPARE(rig.text("castPageSubtitle"),
                 QStringLiteral("Your all-knowing, all-doing partner. Tap her face to hear her. Use the mic to talk back."));
        QCOMPARE(rig.text("castSectionLabel"), QStringLiteral("YOUR AGENT"));
        QCOMPARE(rig.text("castSoulLabel"), QStringLiteral("See Designer's full soul"));
        QCOMPARE(rig.text("castContinueLabel"), QStringLiteral("Continue"));
        QCOMPARE(rig.item("castGrowthBoardPlace")->property("agents").toStringList(), QStringList{"designer"});
        QCOMPARE(rig.cards().first()->property("cast").value<CastPage::CastDef>(), CastPage::freeCasts().first());
        QVERIFY(!rig.sheetOpen());

        // At most 880 wide and centred in the scroll view's width.
        QQuickItem *content = rig.item("castPageContent");
        QQuickItem *scroller = rig.item("castPageScroller");
        const qreal available = scroller->property("availableWidth").toReal();
        QCOMPARE(content->width(), 880.0);
        // Centred means the left offset is half the spare width. If availableWidth were 1000, the
        // content would start at 60.
        QCOMPARE(content->mapToItem(scroller, QPointF(0, 0)).x(), (available - 880) / 2);
        // Columns between 260 and 320.
        const qreal cardWidth = rig.cards().first()->width();
        QVERIFY2(cardWidth >= 260 && cardWidth <= 320, qPrintable(QString::number(cardWidth)));

        // The mic: the small round form in purple, 4 below the header's top.
        QQuickItem *mic = rig.item("castMicButton");
        QCOMPARE(mic->size(), QSizeF(40, 40));
        QCOMPARE(mic->property("waveform").toBool(), false);
        QCOMPARE(mic->property("compact").toBool(), true);
        QCOMPARE(mic->property("label"), QVariant());
        QCOMPARE(mic->y(), 4.0);
        // The mic's right edge sits 32 inside the content's right edge.
        QCOMPARE(mic->mapToItem(content, QPointF(mic->width(), 0)).x(), content->width() - 32);

        for (const char *name : {"castPageTitle", "castPageSubtitle", "castSectionLabel", "castSoulLabel",
                                 "castContinueLabel"}) {
            QQuickItem *text = rig.item(name);
            // Measures the worst contrast against whatever is drawn behind each text.
            const double ratio = Contrast::worstBehind(rig.scene->window(), text);
            QVERIFY2(ratio >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(ratio)));
        }

        // A narrow window: the column takes the width it has.
        rig.scene->window().resize(700, 900);
        // Both the window and the scene root are resized, so the layout sees the narrower width.
        rig.scene->root()->setSize(QSizeF(700, 900));
        // Once availableWidth drops below 880, the content takes all of it.
        QTRY_COMPARE(content->width(), scroller->property("availableWidth").toReal());
    }

    void theMicTogglesVoiceMode()
    {
        writeProfileBeforeCastIntro(std::nullopt);
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        rig.click("castMicButton");
        // Each click adds one to the rig's fake voice-mode counter.
        QTRY_COMPARE(rig.voiceMode.toggles, 1);
        rig.click("castMicButton");
        QTRY_COMPARE(rig.voiceMode.toggles, 2);
    }

    void continueMarksTheIntroSeenAndSaves_data()
    {
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("click") << false;
        QTest::newRow("Ctrl+Return") << true;
    }
    void continueMarksTheIntroSeenAndSaves()
    {
        QFETCH(bool, byKeys);
        writeProfileBeforeCastIntro(2);
        const QJsonObject before = storedProfile();
        // The stored profile starts with the flag set to false, so the change can be seen.
        QCOMPARE(before.value("didSeeCastIntro"), QJsonValue(false));
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(WindowFocus::activate(&rig.scene->window()));
        QSignalSpy published(&rig.store, &ProfileStore::profileChanged);
        const auto press = [&] {
            if (byKeys)
                QTest::keyClick(&rig.scene->window(), Qt::Key_Return, Qt::ControlModifier);
            else
                rig.click("castContinue");
        };
        press();
        QCOMPARE(published.size(), 1);
        QVERIFY(rig.store.profile()->didSeeCastIntro);
        const QJsonObject after = storedProfile();
        QCOMPARE(after.value("didSeeCastIntro"), QJsonValue(true));
        // Apart from the flag, the saved profile keeps every other field unchanged.
        QCOMPARE(withoutCastFlag(after), withoutCastFlag(before));
        // The saved file is readable and writable by its owner only.
        QCOMPARE(fileMode(ProfileStore::profilePath()), 0600);
        QVERIFY(!rig.store.lastError());

        // Again: the same file, nothing else.
        const QByteArray saved = readFile(ProfileStore::profilePath());
        press();
        QCOMPARE(published.size(), 1);
        QCOMPARE(readFile(ProfileStore::profilePath()), saved);
    }

    void aFailedSaveKeepsTheFlagInMemoryAndSaysWhy()
    {
        writeProfileBeforeCastIntro(std::nullopt);
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        // The file's place is taken by a folder, so the save fails for every user.
        QVERIFY(QFile::remove(ProfileStore::profilePath()));
        QVERIFY(QDir().mkpath(ProfileStore::profilePath()));
        QSignalSpy published(&rig.store, &ProfileStore::profileChanged);
        rig.click("castContinue");
        // The change is still published and the flag is kept in memory, while lastError carries
        // the reason.
        QCOMPARE(published.size(), 1);
        QVERIFY(rig.store.profile()->didSeeCastIntro);
        QVERIFY(rig.store.lastError().has_value());
        QVERIFY2(rig.store.lastError()->startsWith(QStringLiteral("profile save failed: ")),
                 qPrintable(*rig.store.lastError()));
        // Removed so that later slots can write the profile file again.
        QVERIFY(QDir(ProfileStore::profilePath()).removeRecursively());
    }

    void theSoulSheetOpensAndCloses()
    {
        writeProfileBeforeCastIntro(std::nullopt);
        CastPageRig rig;
        QVERIFY_SCENE(*rig.scene);
        CastPageController *controller = rig.controller();
        QVERIFY(!controller->soulSheetOpen());

        const auto openSheet = [&] {
            rig.click("castSoulButton");
            QTRY_VERIFY(rig.sheetOpen());
            QVERIFY(controller->soulSheetOpen());
        };
        openSheet();
        QObject *sheet = rig.sheet();
        // The sheet opens at no less than 1100 by 700.
        QVERIFY(sheet->property("width").toReal() >= 1100);
        QVERIFY(sheet->property("height").toReal() >= 700);
        QCOMPARE(rig.text("soulSheetTitle"), QStringLiteral("Designer · soul"));
        QQuickItem *dashboard = rig.item("soulSheetDashboard");
        QCOMPARE(dashboard->property("agentID").toString(), QStringLiteral("designer"));
        // The dashboard must use the rig's own drift bridge object.
        QCOMPARE(dashboard->property("driftBridge").value<QObject *>(), &rig.drift);
        QCOMPARE(rig.item("soulSectionsPlace")->property("agentID").toString(), QStringLiteral("designer"));
        QQuickItem *sections = rig.item("soulSheetSections");
        // Each pane starts at or above its minimum: 640 for the dashboard and 360 for the
        // sections.
        QTRY_VERIFY(dashboard->width() >= 640 && sections->width() >= 360);
        QTest::qWait(300);
        QVERIFY(rig.scene->window().grabWindow().save(screenshotPath("CastSoulSheet.png")));
        QQuickItem *title = rig.item("soulSheetTitle");
        QVERIFY(Contrast::worstBehind(rig.scene->window(), title) >= Contrast::required(title));

        // The divider stops at each pane's minimum.
        const auto dragDivider = [&](qreal toX) {
            QQuickWindow *window = &rig.scene->window();
            // The grab point is two pixels left of the sections' left edge, at half their height,
            // where the divider is pressed.
            const QPointF edge = sections->mapToScene(QPointF(-2, sections->height() / 2));
            QTest::mousePress(window, Qt::LeftButton, {}, edge.toPoint());
            // Ten intermediate moves make the press register as a drag rather than a jump.
            for (int step = 1; step <= 10; ++step)
                QTest::mouseMove(window, (edge + (QPointF(toX, edge.y()) - edge) * step / 10).toPoint());
            QTest::mouseRelease(window, Qt::LeftButton, {}, QPointF(toX, edge.y()).toPoint());
        };
        const qreal sectionsBefore = sections->width();
        // Dragging far left grows the sections while the dashboard stops at 640.
        dragDivider(5);
        QVERIFY(dashboard->width() >= 640);
        QVERIFY(sections->width() > sectionsBefore);
        // Dragging far right shrinks the sections to no less than 360 and no wider than they
        // started.
        dragDivider(rig.scene->window().width() - 5);
        QVERIFY(sections->width() >= 360);
        QVERIFY(sections->width() < sectionsBefore + 1);

        // Done, Escape and a click outside the sheet each close it, and each must also clear the
        // controller's flag.
        rig.click("soulSheetDone");
        QTRY_VERIFY(!rig.sheetOpen());
        QVERIFY(!controller->soulSheetOpen());

        openSheet();
        // The window needs focus for the Escape key to reach the sheet.
        QVERIFY(WindowFocus::activate(&rig.scene->window()));
        QTest::keyClick(&rig.scene->window(), Qt::Key_Escape);
        QTRY_VERIFY(!rig.sheetOpen());
        QVERIFY(!controller->soulSheetOpen());

        // Any other way out clears the flag too: a click beside the sheet.
        openSheet();
        rig.scene->click(QPoint(3, 3));
        QTRY_VERIFY(!rig.sheetOpen());
        QVERIFY(!controller->soulSheetOpen());
    }
};

DZ_TEST(CastPageTest)
#include "tst_CastPage.moc"
