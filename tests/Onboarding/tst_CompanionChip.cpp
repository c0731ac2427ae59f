/*
 * Unit and scene tests for the companion chip. The model is checked on its own for stage text,
 * base centre, the split between click and drag, the clamp on a saved centre, reset and breathing.
 * chipScene builds a small window where real mouse events drive the long press, the ambient drag
 * and the popover. Chip positions pass between tests only through UserDefaults, and profiles only
 * through profile files, so init and cleanupTestCase clear both. The profile and voice services
 * are exposed through QmlEnvironment before each scene is built.
 */
#include "CompanionChipRig.h"

#include "support/ChatPartnerFakes.h"
#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Core/QmlEnvironment.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Onboarding;

namespace {

// A profile with the didPickPersona flag and voiceModeEnabled set as asked; the long-press tests
// write it to decide whether the mic badge shows.
QJsonObject voiceProfile(bool voiceModeEnabled)
{
    QJsonObject object = profileWith({"didPickPersona"});
    object.insert("voiceModeEnabled", voiceModeEnabled);
    return object;
}

} // namespace

// The companion's chip: where the ambient chip stands and how a drag or a
// click moves it, the long press that reaches the voice loop, breathing, and
// the popover as a person sees it.
class CompanionChipTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts with no saved centre and no profile on disk, so a drag stored by one
        // test cannot move the chip of the next.
        forgetChipPosition();
        removeProfileFiles();
    }
    void cleanupTestCase()
    {
        // Clears again after the last test so nothing is left in the shared defaults or profile
        // files.
        forgetChipPosition();
        removeProfileFiles();
    }

    void stageDecidesTextAndForm_data()
    {
        // Only the design stage gives the ambient form; the first-run stages show their bubble
        // line instead.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("bubble");
        QTest::addColumn<bool>("ambient");
        QTest::newRow("signUp") << "signUp" << "Just your email — we'll never share it. It lives on this machine only."
                                << false;
        QTest::newRow("setup") << "setup" << "Skip any lane you don't want. I work without a network." << false;
        QTest::newRow("design") << "design" << "I'm here in the corner anytime. Click me for help." << true;
    }
    void stageDecidesTextAndForm()
    {
        QFETCH(QString, stage);
        CompanionChipModel model;
        model.setStage(stage);
        QTEST(model.bubbleText(), "bubble");
        QTEST(model.ambient(), "ambient");
    }

    // The centre before any drag, from what the defaults file holds.
    void basePosition_data()
    {
        // In a 1280 × 800 area the default centre is (1224, 720), 56 in from the right and 80 up
        // from the foot; in a 1280 × 150 area y comes out at 100. A stored pair comes back as
        // stored, even outside a smaller area, while -1, a word, NaN or a list all give the
        // default.
        QTest::addColumn<QVariant>("storedX");
        QTest::addColumn<QVariant>("storedY");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("centre");
        const QVariant none;
        QTest::newRow("nothing stored") << none << none << QSizeF(1280, 800) << QPointF(1224, 720);
        QTest::newRow("a short area") << none << none << QSizeF(1280, 150) << QPointF(1224, 100);
        QTest::newRow("stored, area since smaller")
            << QVariant(10.0) << QVariant(20.0) << QSizeF(300, 200) << QPointF(10, 20);
        QTest::newRow("stored beyond a smaller area")
            << QVariant(1200.0) << QVariant(700.0) << QSizeF(300, 200) << QPointF(1200, 700);
        QTest::newRow("reset (-1)") << QVariant(-1.0) << QVariant(-1.0) << QSizeF(1280, 800) << QPointF(1224, 720);
        QTest::newRow("a word") << QVariant("abc") << QVariant("abc") << QSizeF(1280, 800) << QPointF(1224, 720);
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN())
                             << QVariant(std::numeric_limits<double>::quiet_NaN()) << QSizeF(1280, 800)
                             << QPointF(1224, 720);
        QTest::newRow("a list") << QVariant(QStringList{"1", "2"}) << QVariant(QStringList{"3"}) << QSizeF(1280, 800)
                                << QPointF(1224, 720);
    }
    void basePosition()
    {
        QFETCH(QVariant, storedX);
        QFETCH(QVariant, storedY);
        QFETCH(QSizeF, area);
        // The nothing-stored rows carry an invalid QVariant and skip the write, so both keys stay
        // absent.
        if (storedX.isValid()) {
            UserDefaults::standard().setValue(chipXKey, storedX);
            UserDefaults::standard().setValue(chipYKey, storedY);
        }
        CompanionChipModel model;
        QTEST(model.basePosition(area.width(), area.height()), "centre");
    }

    // A gesture from the default centre (1224, 720) of a 1280 × 800 area.
    void dragOrClick_data()
    {
        // A move of 6 on either axis stays a click and stores nothing, read back as (-1, -1); 7 is
        // a drag. A saved centre is clamped to x in [28, W - 28] and y in [80, H - 28]: x = -50
        // becomes 28, 1224 + 156 = 1380 becomes 1252, y = 10 becomes 80, and 720 + 120 = 840
        // becomes 772.
        QTest::addColumn<QPointF>("translation");
        QTest::addColumn<QPointF>("stored");
        QTest::addColumn<bool>("popoverOpen");
        const QPointF unplaced(-1, -1);
        QTest::newRow("6 right is a click") << QPointF(6, 0) << unplaced << true;
        QTest::newRow("6 up is a click") << QPointF(0, -6) << unplaced << true;
        QTest::newRow("7 right is a drag") << QPointF(7, 0) << QPointF(1231, 720) << false;
        QTest::newRow("to x = -50") << QPointF(-1274, 0) << QPointF(28, 720) << false;
        QTest::newRow("to x = W + 100") << QPointF(156, 0) << QPointF(1252, 720) << false;
        QTest::newRow("to y = 10") << QPointF(0, -710) << QPointF(1224, 80) << false;
        QTest::newRow("to y = H + 40") << QPointF(0, 120) << QPointF(1224, 772) << false;
    }
    void dragOrClick()
    {
        QFETCH(QPointF, translation);
        CompanionChipModel model;
        model.setStage(QStringLiteral("design"));
        // The gesture passes through the slop on its way.
        model.dragMoved(translation.x() / 2, translation.y() / 2);
        model.dragMoved(translation.x(), translation.y());
        // isDrag is the model's own threshold, so the expectations follow the row: a click keeps a
        // zero offset, a drag shows the whole translation.
        const bool moved = CompanionChipModel::isDrag(translation.x(), translation.y());
        QCOMPARE(model.didDrag(), moved);
        QCOMPARE(model.dragOffset(), moved ? translation : QPointF());
        // Ending the gesture saves the clamped centre for a drag or opens the popover for a click,
        // and in both cases clears the offset and the drag flag.
        model.dragEnded(translation.x(), translation.y(), 1280, 800);

        QTEST(storedChipCentre(), "stored");
        QTEST(model.popoverOpen(), "popoverOpen");
        QCOMPARE(model.dragOffset(), QPointF());
        QVERIFY(!model.didDrag());
        QFETCH(QPointF, stored);
        // A saved centre must read back as the base position; clicks store nothing, marked by a
        // negative x.
        if (stored.x() >= 0)
            QCOMPARE(model.basePosition(1280, 800), stored);
    }

    // Once past the slop a drag stays a drag, even back at the start.
    void aDragThatReturnsIsStillADrag()
    {
        CompanionChipModel model;
        // The move of 40 passes the slop, so the later move back to 2 keeps offset (2, 0). Ending
        // at a zero translation saves the unmoved centre (1224, 720) and leaves the popover shut.
        model.dragMoved(40, 0);
        model.dragMoved(2, 0);
        QCOMPARE(model.dragOffset(), QPointF(2, 0));
        model.dragEnded(0, 0, 1280, 800);
        QVERIFY(!model.popoverOpen());
        QCOMPARE(storedChipCentre(), QPointF(1224, 720));
    }

    // Too small for both bounds: raised first, then lowered, and a negative
    // result reads back as not placed.
    void tinyAreas_data()
    {
        // From the start plus (30, 30), a 0 × 0 area first raises the centre to (28, 80) and then
        // lowers it to (0 - 28, 0 - 28) = (-28, -28). A 40 × 100 area lowers it to (12, 72). For
        // -28 the test checks only that the read-back is finite.
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("stored");
        QTest::newRow("0 x 0") << QSizeF(0, 0) << QPointF(-28, -28);
        QTest::newRow("40 wide") << QSizeF(40, 100) << QPointF(12, 72);
    }
    void tinyAreas()
    {
        QFETCH(QSizeF, area);
        CompanionChipModel model;
        model.dragMoved(30, 30);
        model.dragEnded(30, 30, area.width(), area.height());
        QTEST(storedChipCentre(), "stored");
        QVERIFY(std::isfinite(model.basePosition(area.width(), area.height()).x()));
    }

    void resetForgetsThePlace()
    {
        CompanionChipModel model;
        // A drag of (-500, -300) from (1224, 720) saves (724, 420).
        model.dragEnded(-500, -300, 1280, 800);
        QCOMPARE(storedChipCentre(), QPointF(724, 420));
        QSignalSpy moved(&model, &CompanionChipModel::savedPositionChanged);
        // Reset emits savedPositionChanged once and writes -1 to both keys in the INI file, so the
        // base position falls back to the default for both area heights.
        model.resetPosition();
        QCOMPARE(moved.count(), 1);
        QSettings file(UserDefaults::standard().filePath(), QSettings::IniFormat);
        QCOMPARE(file.value(chipXKey).toDouble(), -1.0);
        QCOMPARE(file.value(chipYKey).toDouble(), -1.0);
        QCOMPARE(model.basePosition(1280, 800), QPointF(1224, 720));
        QCOMPARE(model.basePosition(1280, 150), QPointF(1224, 100));
    }

    void breathingFollowsTheApplication()
    {
        // Breathing stays off until appeared. After that it is on only while the application is
        // active, except that the state reported before appearing does not switch it off.
        CompanionChipModel model;
        QVERIFY(!model.breathing());
        // The first report is where the application stands, not a change.
        model.setApplicationState(Qt::ApplicationInactive);
        model.appeared();
        QVERIFY(model.breathing());
        model.setApplicationState(Qt::ApplicationActive);
        QVERIFY(model.breathing());
        model.setApplicationState(Qt::ApplicationInactive);
        QVERIFY(!model.breathing());
        model.setApplicationState(Qt::ApplicationActive);
        QVERIFY(model.breathing());
        model.setApplicationState(Qt::ApplicationHidden);
        QVERIFY(!model.breathing());
        model.setApplicationState(Qt::ApplicationSuspended);
        QVERIFY(!model.breathing());
    }

    // The chip over a first-run screen, pressed with the mouse.
    void longPress_data()
    {
        // Rows press the onboarding chip and may first move it sideways: a move of 11 cancels the
        // long press, a move of 10 does not. The badge shows only when a profile enables voice
        // mode. A toggle is expected only while the press stays within reach and a voice service
        // object still exists.
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("withVoiceLoop");
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<bool>("badge");
        QTest::addColumn<int>("toggles");
        QTest::newRow("held still") << "voice on" << true << 0 << true << 1;
        QTest::newRow("moves 11 first") << "voice on" << true << 11 << true << 0;
        QTest::newRow("moves 10, still held") << "voice on" << true << 10 << true << 1;
        QTest::newRow("voice mode off") << "voice off" << true << 0 << false << 0;
        QTest::newRow("no profile") << "none" << true << 0 << false << 0;
        QTest::newRow("no voice loop") << "voice on" << false << 0 << true << 0;
    }
    void longPress()
    {
        QFETCH(QString, profile);
        QFETCH(bool, withVoiceLoop);
        QFETCH(int, moveBy);
        QFETCH(bool, badge);
        // Outlives the scene, whose badge writes it.
        qreal highestOpacity = 0;
        if (profile != QLatin1String("none"))
            writeProfile(voiceProfile(profile == QLatin1String("voice on")));
        ProfileStore store;
        QmlEnvironment::expose(store, "ProfileStore");
        auto voice = std::make_unique<FakeVoiceModeService>();
        QmlEnvironment::expose(*voice, "VoiceModeService");
        // QPointer becomes null when the fake is deleted, so the no-voice-loop row reads no count
        // from a freed object.
        QPointer<FakeVoiceModeService> recorder = voice.get();
        int toggles = 0;
        // Deleting the fake after exposing it leaves the model with no voice mode, which
        // voiceMode() then reports as null.
        if (!withVoiceLoop)
            voice.reset();

        // With no profile the scene opens on sign-up; every written profile has passed the persona
        // pick, so chooseBrain is used. Both scenes are 400 × 300.
        auto scene = chipScene(profile == QLatin1String("none") ? "signUp" : "chooseBrain", {400, 300});
        QVERIFY_SCENE(*scene);
        CompanionChipModel *model = chipModelOf(*scene);
        QVERIFY(model);
        QCOMPARE(model->voiceMode() != nullptr, withVoiceLoop);
        QQuickItem *micBadge = QmlScene::itemBelow(scene->root(), "micBadge");
        QCOMPARE(micBadge->isVisible(), badge);
        // The badge starts fully transparent whether or not it is visible.
        QCOMPARE(micBadge->opacity(), 0.0);

        // The badge fades in over 180 ms of a 500 ms dwell: a busy machine may
        // end the dwell before the fade does, so what counts is that it rose.
        connect(micBadge, &QQuickItem::opacityChanged, micBadge,
                [&highestOpacity, micBadge] { highestOpacity = std::max(highestOpacity, micBadge->opacity()); });
        const QPoint centre = QmlScene::centreOf(scene->find("onboardingChip"));
        QTest::mousePress(&scene->window(), Qt::LeftButton, {}, centre);
        // The press alone starts the dwell, and by the end of the wait below the dwell has ended
        // in every row.
        QVERIFY(model->longPressDwelling());
        if (badge)
            QTRY_VERIFY(highestOpacity > 0);
        if (moveBy > 0) {
            QTest::mouseMove(&scene->window(), centre + QPoint(moveBy / 2, 0));
            QTest::mouseMove(&scene->window(), centre + QPoint(moveBy, 0));
        }
        // Past the press's length, with room for a slow machine.
        QTest::qWait(5 * CompanionChipModel::longPressDuration);
        QVERIFY(!model->longPressDwelling());
        QTest::mouseRelease(&scene->window(), Qt::LeftButton, {}, centre + QPoint(moveBy, 0));
        // After release the badge fades back to zero in every row.
        QTRY_COMPARE(micBadge->opacity(), 0.0);
        // A short wait before the count is read, so a late toggle is still seen.
        QTest::qWait(100);
        if (recorder)
            toggles = recorder->toggles;
        QTEST(toggles, "toggles");
    }

    // A press cut short by the chip going away reaches nothing.
    void theChipGoesDuringAPress()
    {
        writeProfile(voiceProfile(true));
        ProfileStore store;
        QmlEnvironment::expose(store, "ProfileStore");
        FakeVoiceModeService voice;
        QmlEnvironment::expose(voice, "VoiceModeService");
        auto scene = chipScene("castIntro", {400, 300});
        QVERIFY_SCENE(*scene);
        QTest::mousePress(&scene->window(), Qt::LeftButton, {}, QmlScene::centreOf(scene->find("onboardingChip")));
        // Destroying the scene mid-press drops the chip and its model; three press lengths later
        // no toggle has come.
        scene.reset();
        QTest::qWait(3 * CompanionChipModel::longPressDuration);
        QCOMPARE(voice.toggles, 0);
    }

    // The ambient chip under the mouse: a small move is a click that opens
    // the popover, a longer one moves the chip, the menu puts it back.
    void theAmbientChipUnderTheMouse()
    {
        auto scene = chipScene("design");
        QVERIFY_SCENE(*scene);
        QQuickItem *chip = scene->find("ambientChip");
        QVERIFY(chip && chip->isVisible());
        QVERIFY(!scene->find("onboardingForm")->isVisible());
        // With nothing stored, the ambient chip sits at the default centre (1224, 720) that the
        // model tests give for 1280 × 800.
        QCOMPARE(QmlScene::centreOf(chip), QPoint(1224, 720));
        CompanionChipModel *model = chipModelOf(*scene);
        QQuickWindow *window = &scene->window();

        // Press, a halfway move, a full move, then release at the end: the same path the model
        // tests drive, now through the chip's mouse handling.
        const auto gesture = [window](QPoint from, QPoint by) {
            QTest::mousePress(window, Qt::LeftButton, {}, from);
            QTest::mouseMove(window, from + by / 2);
            QTest::mouseMove(window, from + by);
            QTest::mouseRelease(window, Qt::LeftButton, {}, from + by);
        };
        // Six up is a click: it opens the popover and stores nothing.
        gesture({1224, 720}, {0, -6});
        QTRY_VERIFY(model->popoverOpen());
        QQuickItem *popover = QmlScene::itemBelow(window->contentItem(), "questionField");
        QTRY_VERIFY(popover && popover->isVisible());
        QCOMPARE(storedChipCentre(), QPointF(-1, -1));
        // A click of the same size shuts the popover again.
        gesture({1224, 720}, {6, 0});
        QTRY_VERIFY(!model->popoverOpen());

        // (1224 - 207, 720 - 100) = (1017, 620) lies within the clamp, so it is stored unchanged
        // and the chip follows.
        gesture({1224, 720}, {-207, -100});
        QCOMPARE(storedChipCentre(), QPointF(1017, 620));
        QTRY_COMPARE(QmlScene::centreOf(chip), QPoint(1017, 620));
        QVERIFY(!model->popoverOpen());

        // The right button opens a menu; its Reset position item returns the chip to the default
        // centre and writes -1 back.
        QTest::mouseClick(window, Qt::RightButton, {}, QPoint(1017, 620));
        QQuickItem *reset = nullptr;
        QTRY_VERIFY((reset = QmlScene::itemBelow(window->contentItem(), "resetPositionItem")) && reset->isVisible());
        QCOMPARE(reset->property("text").toString(), QStringLiteral("Reset position"));
        QTest::mouseClick(window, Qt::LeftButton, {}, QmlScene::centreOf(reset));
        QTRY_COMPARE(QmlScene::centreOf(chip), QPoint(1224, 720));
        QCOMPARE(storedChipCentre(), QPointF(-1, -1));
    }

    // The popover open beside the chip: every text reads, and the shot is kept.
    void thePopoverReads()
    {
        auto scene = chipScene("design");
        QVERIFY_SCENE(*scene);
        // A plain click opens the popover, and focus goes to its question field.
        scene->click(QmlScene::centreOf(scene->find("ambientChip")));
        QQuickItem *content = scene->window().contentItem();
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = QmlScene::itemBelow(content, "questionField")) && field->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        QCOMPARE(field->property("placeholderText").toString(), QStringLiteral("What does the Reviewer do?"));
        QQuickItem *popover = field->parentItem();
        // Climbs from the field to the item whose parent or grandparent is the window's content
        // item, and takes that item as the popover's outer frame.
        while (popover->parentItem() && popover->parentItem() != content
               && popover->parentItem()->parentItem() != content)
            popover = popover->parentItem();
        // Inside the window, left of the chip and clear of it: there is no
        // room on its right.
        const QRectF shown = popover->mapRectToScene(popover->boundingRect());
        QVERIFY2(QRectF(0, 0, 1280, 800).contains(shown), qPrintable(QDebug::toString(shown)));
        // 280 wide, with its right edge at least 20 left of the chip's centre x of 1224.
        QCOMPARE(qRound(shown.width()), 280);
        QVERIFY(shown.right() <= 1224 - 20);

        const QStringList texts{"popoverTitle", "popoverWhere", "popoverIntro", "orAsk"};
        QStringList seen;
        for (const QString &name : texts) {
            QQuickItem *text = QmlScene::itemBelow(content, name);
            QVERIFY2(text, qPrintable(name));
            seen << text->property("text").toString();
            // Each text must reach the contrast its own style requires against the worst
            // background Contrast finds behind it.
            const double worst = Contrast::worstBehind(scene->window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        QCOMPARE(seen, (QStringList{"Companion", "on this machine",
                                    "Ask anything about Dazeror — agents, tools, settings.", "OR ASK"}));
        QStringList labels;
        for (int i = 0; i < 5; ++i) {
            // Rows cannedQuestion0 to cannedQuestion4 are found by name; these are the labels
            // shown, not the prompts sent.
            QQuickItem *row = QmlScene::itemBelow(content, "cannedQuestion" + QString::number(i));
            QVERIFY(row);
            QQuickItem *label = QmlScene::itemBelow(row, "cannedLabel");
            labels << label->property("text").toString();
            QVERIFY(Contrast::worstBehind(scene->window(), label) >= 4.5);
        }
        QCOMPARE(labels, (QStringList{"Explain this screen", "Find a feature", "What can agents do?", "Open Setup",
                                      "How does training work?"}));
        // Waits 300 ms before the window is grabbed into the artifacts folder.
        QTest::qWait(300);
        QVERIFY(scene->window().grabWindow().save(artifactPath("companion-ambient-popover.png")));
    }
};

DZ_TEST(CompanionChipTest)
#include "tst_CompanionChip.moc"
