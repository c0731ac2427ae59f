/*
 * Drives the setup page's privacy card inside a QML scene built over shared services, then checks
 * both the items the card shows and what reaches the profile file on disk. The services are made
 * once per test case, and the real voice output is added to them. Before every test, init clears
 * the page's keyring keys and deletes the profile file, so each test starts with no keys and no
 * profile. A test that needs a profile writes it through loadProfile, which must run before the
 * PageScene is built so the page sees the new state when it appears. The data-driven tests pair
 * each _data table with QFETCH reads in the test of the same name.
 */
#include "support/Contrast.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "SetupPage.h"
#include "SetupRig.h"
#include "VoiceOutput/VoiceFakes.h"

#include "Core/Colours.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

using namespace SetupTesting;

namespace {

// Builds a minimal profile by starting from a single email field and copying each given field over
// it, so a given "email" key replaces the default one. profileWith({}) still gives a one-field
// profile, which counts as a profile existing; loadProfile(std::nullopt) is the no-profile case
// instead.
QJsonObject profileWith(const QJsonObject &fields)
{
    QJsonObject object{{"email", "ann@example.org"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// A visible item below `root` whose `text` reads `text`: a menu's items sit
// in the window's overlay, not below the page.
QQuickItem *shownItemWithText(QQuickItem *root, const QString &text)
{
    // A hidden item prunes its whole subtree, because a hidden parent hides its children; this
    // keeps the items of closed menus from matching.
    if (!root || !root->isVisible())
        return nullptr;
    // The width check skips zero-width items that already carry the text but are not laid out yet,
    // so callers wrap this in QTRY_VERIFY and retry until layout gives the item a width. The
    // search is depth-first in child order and returns the first match.
    if (root->property("text").toString() == text && root->width() > 0)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shownItemWithText(child, text))
            return found;
    }
    return nullptr;
}


} // namespace

// The privacy card of the setup page over the real profile store, the real
// voice output (espeak-ng's voices) and the real keyring.
class PrivacyCardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupServices> m_services;

    // Both accessors dereference without a check, so they are valid only between initTestCase and
    // cleanupTestCase.
    VoiceOutputService &voice() { return *m_services->voiceOutput; }
    ProfileStore &profiles() { return *m_services->profiles; }

    // The order matters: the old file goes first, then the optional new one is written, the store
    // reloads it, and only then does the voice output pick again, so the pick reads the voice ids
    // of the profile just loaded. With std::nullopt no file exists afterwards.
    void loadProfile(const std::optional<QJsonObject> &object)
    {
        QFile::remove(ProfileStore::profilePath());
        if (object)
            writeProfileFile(*object);
        profiles().load();
        voice().refreshVoicePick();
    }

    // find's result is dereferenced directly, so a wrong object name crashes the run instead of
    // failing one comparison.
    static bool checked(PageScene &page, const QString &name)
    {
        return page.find(name)->property("checked").toBool();
    }

    // reveal scrolls the item into view first, because a click at its centre would miss while the
    // item lies outside the visible part of the page.
    static void clickOn(PageScene &page, QQuickItem *item)
    {
        page.reveal(item);
        page.scene.click(QmlScene::centreOf(item));
    }

    // Reads the file on disk rather than the store, so a test can see what was really written; a
    // missing "connectedLanes" gives an empty object.
    static QJsonObject storedLanes() { return profileFile().value("connectedLanes").toObject(); }

private slots:
    void initTestCase()
    {
        // The services live for the whole test case and are shared by every test, which is why
        // init and cleanup reset the profile and keys around each one.
        m_services = exposedPageServices();
        m_services->addVoiceOutput();
    }
    void cleanupTestCase() { m_services.reset(); }
    void init()
    {
        // Keys left by an earlier test (tests set them with KeychainHelper::set) would change the
        // voice tier and the picker, so they are cleared before the profile is reset.
        forgetPageKeys();
        loadProfile(std::nullopt);
    }
    void cleanup() { forgetPageKeys(); }

    // Fourteen elements in their order, the two voice rows with no divider
    // between them, every divider at 20 %.
    void elementsInOrder()
    {
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QQuickItem *card = page.find("privacyCard");
        // The card must be the first child of its slot, not merely somewhere under it.
        QCOMPARE(page.find("privacySlot")->childItems().first(), card);
        QCOMPARE(QmlScene::itemBelow(card, "cardLabel")->property("text").toString(), QStringLiteral("PRIVACY"));
        QCOMPARE(QmlScene::itemBelow(card, "cardBlurb")->property("text").toString(),
                 QStringLiteral("Two layers of learning. The first stays on your machine forever. The second is "
                                "opt-in and helps the wider agent ecosystem."));
        QCOMPARE(card->property("tint").value<QColor>(), QColor::fromRgbF(0.5, 0.8, 1.0));
        QCOMPARE(card->property("cost").toString(), QStringLiteral("local"));
        QCOMPARE(card->property("flash").toBool(), false);
        // The card's content column is reached as the parent of its first row, so the names
        // gathered below follow its child order exactly.
        QQuickItem *content = page.find("appleIntelligenceStatusRow")->parentItem();
        QCOMPARE(content->property("spacing").toReal(), 12.0);
        QStringList names;
        for (QQuickItem *child : content->childItems()) {
            names << child->objectName();
            // Six dividers sit in the expected list, and each one is checked for strength 0.2 as
            // it is met.
            if (child->objectName() == "privacyDivider")
                QCOMPARE(child->property("strength").toReal(), 0.2);
        }
        const QString divider = QStringLiteral("privacyDivider");
        QCOMPARE(names, (QStringList{"appleIntelligenceStatusRow", divider, "personalizeRow", divider, "localOnlyRow",
                                     divider, "voiceGuidanceRow", "autoSpeakRow", divider, "voiceModeSection", divider,
                                     "oLearningRow", divider, "contributeRow"}));
        // "Local only" moved here from the local card.
        QVERIFY(!QmlScene::itemBelow(page.find("localCard"), "localOnlyRow"));
        QCOMPARE(page.find("oLearningRowTitle")->property("text").toString(),
                 QStringLiteral("Pull the latest design intelligence (continuous knowledge upgrades)"));
        QCOMPARE(page.find("personalizeRowCaption")->property("text").toString(),
                 QStringLiteral("Designer, Reviewer, Builder, and Companion learn YOUR style from your interactions. "
                                "Trains a small adapter on this machine only. Never leaves your machine."));
        QCOMPARE(page.find("personalizeRowTitle")->property("font").value<QFont>().pixelSize(), 12);
        QCOMPARE(page.find("personalizeRowCaption")->property("font").value<QFont>().pixelSize(), 10);
    }

    void learningRowsShowTheProfile_data()
    {
        // An invalid QVariant means no profile file at all, which differs from a profile whose
        // lanes map is empty.
        QTest::addColumn<QVariant>("lanes"); // null: no profile
        QTest::addColumn<QList<bool>>("shown");
        // Defaults with and without a profile: personalize on, the other two off; an explicit
        // personalize false turns every switch off.
        QTest::newRow("no profile") << QVariant() << QList<bool>{true, false, false};
        QTest::newRow("empty map") << QVariant(QJsonObject{}) << QList<bool>{true, false, false};
        QTest::newRow("personalize false") << QVariant(QJsonObject{{"personalize", false}})
                                           << QList<bool>{false, false, false};
    }

    void learningRowsShowTheProfile()
    {
        QFETCH(QVariant, lanes);
        QFETCH(QList<bool>, shown);
        // Only rows with lanes write a profile; for "no profile" the file deleted by init stays
        // missing.
        if (lanes.isValid())
            loadProfile(profileWithLanes(lanes.toJsonObject()));
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QCOMPARE((QList<bool>{checked(page, "personalizeRowSwitch"), checked(page, "oLearningRowSwitch"),
                              checked(page, "contributeRowSwitch")}),
                 shown);
        // A missing key reads as false, so in the "empty map" row this passes only if the page
        // wrote personalize true when it appeared.
        if (lanes.isValid())
            QCOMPARE(storedLanes().value("personalize").toBool(), shown.first());
        else
            QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }

    // Each turn is written at once and the key stays; a learning lane alone
    // opens Continue.
    void switchesWriteTheirLanes()
    {
        loadProfile(profileWithLanes({{"personalize", false}}));
        // The taller 480 by 900 window keeps the rows and the Continue button within reach.
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        // With personalize off and no other lane set, no learning lane is on, so Continue starts
        // closed.
        QVERIFY(!page.model()->canContinue());
        QQuickItem *oLearning = page.find("oLearningRowSwitch");
        clickOn(page, oLearning);
        // The write may land after the click returns, hence the retrying comparison.
        QTRY_COMPARE(storedLanes().value("o-learning"), QJsonValue(true));
        QVERIFY(oLearning->property("checked").toBool());
        QVERIFY(page.model()->canContinue());
        QTRY_VERIFY(page.find("continueButton")->isEnabled());
        clickOn(page, oLearning);
        QTRY_COMPARE(storedLanes().value("o-learning"), QJsonValue(false));
        QVERIFY(!oLearning->property("checked").toBool());
        QVERIFY(!page.model()->canContinue());
        clickOn(page, page.find("contributeRowSwitch"));
        QTRY_COMPARE(storedLanes().value("contribute"), QJsonValue(true));
        // Turning o-learning back off stores false rather than dropping the key, so all three keys
        // remain.
        QCOMPARE(storedLanes(), (QJsonObject{{"personalize", false}, {"o-learning", false}, {"contribute", true}}));
    }

    // Without a profile a turned switch goes back to its default and no file appears.
    void withoutAProfileSwitchesSpringBack()
    {
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        // Each switch is clicked once; the value read before the click must be back after the
        // pause.
        for (const char *name : {"personalizeRowSwitch", "contributeRowSwitch", "voiceGuidanceSwitch",
                                 "autoSpeakRowSwitch", "handsFreeSwitch"}) {
            QQuickItem *toggle = page.find(name);
            const bool before = toggle->property("checked").toBool();
            clickOn(page, toggle);
            // The 50 ms pause gives any spring-back time to happen before the state is compared.
            QTest::qWait(50);
            QCOMPARE(toggle->property("checked").toBool(), before);
        }
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        // Playback and auto-speech on, voice mode off and its details hidden.
        QVERIFY(checked(page, "voiceGuidanceSwitch"));
        QVERIFY(checked(page, "autoSpeakRowSwitch"));
        QVERIFY(!checked(page, "handsFreeSwitch"));
        QVERIFY(!page.find("continuousMode")->isVisible());
        QVERIFY(!page.find("silenceThresholdRow")->isVisible());
        QVERIFY(!page.find("hotkeyLine")->isVisible());
    }

    // Hundreds of lanes the page does not know stay as they are; a hundred
    // fast turns end with the last one.
    void unknownLanesAndFastTurns()
    {
        QJsonObject lanes{{"personalize", true}};
        // Three hundred extra lanes, one in three true: indices 0, 3 and so on up to 297 give 100
        // true and 200 false.
        for (int i = 0; i < 300; ++i)
            lanes.insert(QStringLiteral("x-lane-%1").arg(i), i % 3 == 0);
        loadProfile(profileWithLanes(lanes));
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *contribute = page.find("contributeRowSwitch");
        page.reveal(contribute);
        const QPoint centre = QmlScene::centreOf(contribute);
        QElapsedTimer clock;
        clock.start();
        // Contribute starts off, so an odd count of 101 clicks must end with it on.
        for (int turn = 0; turn < 101; ++turn)
            page.scene.click(centre);
        // The bound is wall time for all 101 clicks; the elapsed milliseconds go into the failure
        // message.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(contribute->property("checked").toBool());
        // The expected map is the 301 lanes written, unchanged, plus contribute true: 302 keys in
        // all.
        QJsonObject expected = lanes;
        expected.insert("contribute", true);
        QCOMPARE(storedLanes(), expected);
    }

    // Turning voice mode off hides its three rows and keeps their values;
    // continuous mode swaps its caption at once.
    void voiceModeSection()
    {
        // The profile sets no voiceModeEnabled key, yet the switch below must be on, so with a
        // profile voice mode defaults to on; without one it defaults to off.
        loadProfile(profileWith({{"voiceModeContinuous", false}, {"voiceModeSilenceThreshold", 2.0}}));
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(checked(page, "handsFreeSwitch"));
        QCOMPARE(page.find("handsFreeCaption")->property("text").toString(),
                 QStringLiteral("Audio is processed on-device via PocketSphinx. Nothing is uploaded unless you've "
                                "connected a cloud TTS lane."));
        QCOMPARE(page.find("voiceModeIcon")->property("color").value<QColor>(), Colours::shared().light()->purple);
        QCOMPARE(page.find("hotkeyText")->property("text").toString(),
                 QStringLiteral("Hotkey: Ctrl+Shift+V to toggle · Esc to interrupt (rebinding in v2)"));
        QQuickItem *caption = page.find("continuousModeCaption");
        QCOMPARE(caption->property("text").toString(),
                 QStringLiteral("Each turn is one-shot. Tap the mic again (or press Ctrl+Shift+V) for the next "
                                "utterance."));
        clickOn(page, page.find("continuousModeSwitch"));
        QTRY_COMPARE(caption->property("text").toString(),
                     QStringLiteral("After each response the mic re-arms automatically. Drains battery faster — flip "
                                    "off for one-shot turns."));
        // Once the caption has swapped, the new continuous value is already in the file.
        QCOMPARE(profileFile().value("voiceModeContinuous"), QJsonValue(true));

        // Turning voice mode off must hide the three rows and store false while keeping the other
        // two voice mode values.
        clickOn(page, page.find("handsFreeSwitch"));
        QTRY_VERIFY(!page.find("continuousMode")->isVisible());
        QVERIFY(!page.find("silenceThresholdRow")->isVisible());
        QVERIFY(!page.find("hotkeyLine")->isVisible());
        QCOMPARE(profileFile().value("voiceModeEnabled"), QJsonValue(false));
        QCOMPARE(page.find("voiceModeIcon")->property("color").value<QColor>(),
                 Colours::shared().light()->textSecondary);
        // The values set earlier survive the hide: continuous stays true and the threshold stays
        // 2.0.
        QCOMPARE(profileFile().value("voiceModeContinuous"), QJsonValue(true));
        QCOMPARE(profileFile().value("voiceModeSilenceThreshold"), QJsonValue(2.0));
        clickOn(page, page.find("handsFreeSwitch"));
        QTRY_VERIFY(page.find("continuousMode")->isVisible());
        QVERIFY(checked(page, "continuousModeSwitch"));
        // Turning voice mode back on shows the kept values, with the threshold formatted to one
        // decimal.
        QCOMPARE(page.find("thresholdLabel")->property("text").toString(), QStringLiteral("2.0s"));
    }

    void thresholdStepper_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("after");
        // The expected value is built as nine separate 0.1 steps on 1.5, matching nine presses,
        // and the label shows it rounded to "2.4s".
        QTest::newRow("nine up from 1.5") << 1.5 << "thresholdUp" << 9 << true << "2.4s"
                                          << 1.5 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1;
        // The rows mark 3.0 as the top and 1.0 as the bottom of the range: a press past either end
        // changes neither label nor file.
        QTest::newRow("up at 3.0") << 3.0 << "thresholdUp" << 1 << false << "3.0s" << 3.0;
        QTest::newRow("down at 1.0") << 1.0 << "thresholdDown" << 1 << false << "1.0s" << 1.0;
        // The read does not clamp: the label shows what the file holds, and a
        // step down lands in range.
        QTest::newRow("down from 10") << 10.0 << "thresholdDown" << 1 << true << "3.0s" << 3.0;
    }

    void thresholdStepper()
    {
        QFETCH(double, stored);
        QFETCH(QString, button);
        QFETCH(int, presses);
        QFETCH(bool, moves);
        QFETCH(QString, label);
        QFETCH(double, after);
        loadProfile(profileWith({{"voiceModeSilenceThreshold", stored}}));
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *shown = page.find("thresholdLabel");
        // The first label is the stored value at one decimal, so 10.0 shows "10.0s" even though it
        // is out of range.
        QCOMPARE(shown->property("text").toString(), QString::asprintf("%.1fs", stored));
        QCOMPARE(shown->width(), 44.0);
        QCOMPARE(shown->property("font").value<QFont>().family(), QStringLiteral("monospace"));
        QQuickItem *press = page.find(button);
        page.reveal(press);
        for (int i = 0; i < presses; ++i) {
            const QString before = shown->property("text").toString();
            page.scene.click(QmlScene::centreOf(press));
            // A moving press waits until its label changes before the next press, so no press is
            // lost; presses expected not to move get only the single pause below to show a wrong
            // change.
            if (moves)
                QTRY_VERIFY(shown->property("text").toString() != before);
        }
        QTest::qWait(50);
        QCOMPARE(shown->property("text").toString(), label);
        // The file must hold the same value the label shows.
        QCOMPARE(profileFile().value("voiceModeSilenceThreshold").toDouble(), after);
    }

    // The tier's symbol, its colour and the hint follow the voice output's
    // three flags; a premium system voice needs a voice list of our own.
    void tierLineFollowsTheFlags_data()
    {
        QTest::addColumn<bool>("elevenLabs");
        QTest::addColumn<bool>("openAI");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hint");
        const ColourGroup &palette = *Colours::shared().light();
        // OpenAI without ElevenLabs shows the purple at 70 % alpha; ElevenLabs in any combination
        // shows full purple and no hint.
        const QColor faintPurple = palette.alpha(palette.purple, 0.7);
        QTest::newRow("ElevenLabs and all") << true << true << true << "sparkles" << palette.purple << "";
        QTest::newRow("ElevenLabs alone") << true << false << false << "sparkles" << palette.purple << "";
        QTest::newRow("OpenAI and premium") << false << true << true << "sparkles" << faintPurple << openAIVoiceHint;
        QTest::newRow("OpenAI") << false << true << false << "sparkles" << faintPurple << openAIVoiceHint;
        QTest::newRow("premium") << false << false << true << "checkmark.seal.fill" << palette.success
                                 << premiumVoiceHint;
        QTest::newRow("nothing") << false << false << false << "info.circle" << palette.textSecondary
                                 << noVoiceKeyHint;
    }

    void tierLineFollowsTheFlags()
    {
        QFETCH(bool, elevenLabs);
        QFETCH(bool, openAI);
        QFETCH(bool, premium);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        QFETCH(QString, hint);
        if (elevenLabs)
            QVERIFY(KeychainHelper::set("el-key", "frontier.elevenlabs"));
        if (openAI)
            QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        // The rig gives the fake voice output a single system voice whose quality follows the
        // row's premium flag.
        VoiceRig rig;
        rig.systemVoices->list = {{"en-gb-x-daniel", "Daniel", "en-GB",
                                   premium ? SystemVoice::Quality::Premium : SystemVoice::Quality::Enhanced, false}};
        std::unique_ptr<VoiceOutputService> fake = rig.make();
        fake->refreshVoicePick();
        // The fake is exposed before the PageScene is built so the page binds to it, and the real
        // voice output is exposed again right after so later tests get it.
        QmlEnvironment::expose(*fake, "VoiceOutputService");
        PageScene page;
        QmlEnvironment::expose(voice(), "VoiceOutputService");
        QVERIFY_SCENE(page.scene);
        // The voice output hears of the keyring's change through a queued
        // notification, so the line follows the flags a moment later.
        QTRY_COMPARE(page.find("voiceTierIcon")->property("name").toString(), icon);
        QTRY_COMPARE(page.find("voiceTierIcon")->property("color").value<QColor>(), colour);
        QCOMPARE(page.find("voiceTierIcon")->property("size").toReal(), 9.0);
        // The tier text must be the fake's own label with the "Voice: " prefix.
        QTRY_COMPARE(page.find("voiceTierLine")->property("text").toString(), "Voice: " + fake->activeTierLabel());
        QQuickItem *hintLine = page.find("voiceHintLine");
        QTRY_COMPARE(hintLine->property("text").toString(), hint);
        // An empty hint must also hide the line, not just leave it blank.
        QCOMPARE(hintLine->isVisible(), !hint.isEmpty());
    }

    // The picker over the keys in the real keyring and the real voice output.
    void pickerFollowsTheKeys_data()
    {
        QTest::addColumn<bool>("elevenLabs");
        QTest::addColumn<bool>("openAI");
        // The stored id goes under the ElevenLabs key when that key is set, otherwise under the
        // OpenAI key.
        QTest::addColumn<QString>("storedVoice"); // for the menu shown; empty: none
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<int>("marked");
        const QStringList eleven{"George (en-GB)", "Adam (en-US)", "Brian (en-US)", "Rachel (en-US)",
                                 "Charlotte (en-GB)"};
        const QStringList openAI{"Fable (en-GB)", "Onyx (deep)", "Alloy (neutral)", "Echo (warm)", "Nova (bright)",
                                 "Shimmer (soft)"};
        // With no stored id the first voice is marked; an id matching no voice, however long or in
        // whatever script, leaves no mark and no display text.
        QTest::newRow("both keys, none stored") << true << true << "" << eleven << 0;
        QTest::newRow("only OpenAI") << false << true << "" << openAI << 0;
        QTest::newRow("ElevenLabs id abc") << true << false << "abc" << eleven << -1;
        QTest::newRow("10 000 characters") << true << false << QString(10000, QLatin1Char('v')) << eleven << -1;
        QTest::newRow("emoji") << false << true << QStringLiteral("🎙️🦊") << openAI << -1;
        QTest::newRow("right to left") << false << true << QStringLiteral("\u05e7\u05d5\u05dc") << openAI << -1;
        QTest::newRow("no key") << false << false << "" << QStringList() << -1;
    }

    void pickerFollowsTheKeys()
    {
        QFETCH(bool, elevenLabs);
        QFETCH(bool, openAI);
        QFETCH(QString, storedVoice);
        QFETCH(QStringList, menu);
        QFETCH(int, marked);
        if (elevenLabs)
            QVERIFY(KeychainHelper::set("el-key", "frontier.elevenlabs"));
        if (openAI)
            QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        QJsonObject fields;
        if (!storedVoice.isEmpty())
            fields.insert(elevenLabs ? "elevenLabsVoiceId" : "openaiVoiceId", storedVoice);
        loadProfile(profileWith(fields));
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QQuickItem *row = page.find("voicePickerRow");
        QQuickItem *picker = page.find("voicePicker");
        QCOMPARE(row->isVisible(), !menu.isEmpty());
        if (menu.isEmpty()) {
            // With no key the row is hidden; the test waits for layout to settle before its final
            // check.
            QVERIFY(QTest::qWaitFor([&] { return page.scene.waitForLayout(); }));
            QCOMPARE(row->height() * row->isVisible(), 0.0);
            return;
        }
        QCOMPARE(picker->property("model").toStringList(), menu);
        QCOMPARE(picker->property("currentIndex").toInt(), marked);
        QCOMPARE(picker->property("displayText").toString(), marked >= 0 ? menu.at(marked) : QString());
        QVERIFY(picker->width() <= 220);
        // The picker keeps a fixed width of 180, inside the 220 cap.
        QCOMPARE(picker->width(), 180.0);
    }

    // A pick stores its voice first, then the voice output picks again and
    // the tier line names it.
    void choosingAVoice()
    {
        QVERIFY(KeychainHelper::set("el-key", "frontier.elevenlabs"));
        loadProfile(profileWith({}));
        QStringList order;
        SeamsScope seams;
        // The seam wraps the real re-pick so the test can log when it happens, while the profile
        // signal logs each store; together they record the order of the two.
        seams->refreshVoicePick = [&] {
            order << "refresh";
            voice().refreshVoicePick();
        };
        QMetaObject::Connection stored = connect(&profiles(), &ProfileStore::profileChanged, this, [&] {
            order << "stored";
        });
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        // The keyring reads run queued, so the test waits for them before expecting the ElevenLabs
        // tier.
        QVERIFY(KeyringQueue::shared().waitForIdle(10000));
        QTRY_COMPARE(page.find("voiceTierLine")->property("text").toString(),
                     QStringLiteral("Voice: ElevenLabs · George (en-GB)"));
        // Entries logged while the page appeared are dropped, so only the pick's own steps are
        // compared.
        order.clear();
        QQuickItem *picker = page.find("voicePicker");
        clickOn(page, picker);
        QQuickItem *rachel = nullptr;
        // The menu's items sit in the window's overlay, so the search starts at the window's
        // content item rather than the page.
        QTRY_VERIFY((rachel = shownItemWithText(page.scene.window().contentItem(), "Rachel (en-US)")));
        QTRY_VERIFY(QTest::qWaitFor([&] { return page.scene.waitForLayout(); }));
        page.scene.click(QmlScene::centreOf(rachel));
        // The file holds the picked voice's id, not the name shown in the menu.
        QTRY_COMPARE(profileFile().value("elevenLabsVoiceId").toString(), QStringLiteral("21m00Tcm4TlvDq8ikWAM"));
        QCOMPARE(order, (QStringList{"stored", "refresh"}));
        QTRY_COMPARE(page.find("voiceTierLine")->property("text").toString(),
                     QStringLiteral("Voice: ElevenLabs · Rachel (en-US)"));
        // Rachel is at index 3 of the five ElevenLabs voices.
        QCOMPARE(picker->property("currentIndex").toInt(), 3);
        // The lambda holds a reference to the local order list, so the connection must end before
        // the test returns.
        disconnect(stored);
    }

    // Without a profile a pick stores nothing, still asks for a new pick and
    // the menu goes back to the default voice.
    void choosingWithoutAProfile()
    {
        QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        // This pick runs before the seam is set, so it is not counted below.
        voice().refreshVoicePick();
        int refreshes = 0;
        SeamsScope seams;
        seams->refreshVoicePick = [&] {
            ++refreshes;
            voice().refreshVoicePick();
        };
        // A bare view model attached to the services, with no scene, tests the pick logic
        // directly.
        SetupViewModel model;
        m_services->attach(model);
        // Index 4 is within the six OpenAI voices; without a profile nothing is stored, yet
        // exactly one re-pick runs.
        model.voice()->pickVoice(4);
        QCOMPARE(refreshes, 1);
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        // The mark returns to index 0, the default voice, because no stored choice exists.
        QCOMPARE(model.voice()->pickerMarkedIndex(), 0);
        QCOMPARE(model.voice()->tierLine(), QStringLiteral("Voice: OpenAI tts-1-hd · fable (British)"));
    }

    // An ElevenLabs key typed while an OpenAI key is on file: once the voice
    // output has picked again the menu offers ElevenLabs' voices and the hint goes.
    void anElevenLabsKeySwitchesTheMenu()
    {
        QVERIFY(KeychainHelper::set("sk-key", "frontier.openai"));
        loadProfile(profileWith({}));
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QQuickItem *picker = page.find("voicePicker");
        QTRY_COMPARE(picker->property("currentText").toString(), QStringLiteral("Fable (en-GB)"));
        QCOMPARE(page.find("voiceHintLine")->property("text").toString(), openAIVoiceHint);
        // Typing the ElevenLabs key through the model must make the voice output pick again, after
        // which the five ElevenLabs voices replace the OpenAI ones.
        page.model()->editKey("frontier.elevenlabs", "el-key");
        QTRY_COMPARE(picker->property("currentText").toString(), QStringLiteral("George (en-GB)"));
        QCOMPARE(picker->property("count").toInt(), 5);
        QVERIFY(!page.find("voiceHintLine")->isVisible());
    }

    // The card on a profile with an OpenAI key and voice mode on: every text
    // reads against what is drawn behind it.
    void screenshotAndContrast()
    {
        QVERIFY(KeychainHelper::set("sk-proj-screenshot", "frontier.openai"));
        loadProfile(profileWithLanes({{"personalize", true}, {"o-learning", true}}));
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        QVERIFY(page.appeared());
        QVERIFY(KeyringQueue::shared().waitForIdle(10000));
        // The tier depends on the queued keyring read, so the test waits for the voice output to
        // see the key before it checks contrast.
        QTRY_VERIFY(voice().hasFrontierVoice());
        QVERIFY(checked(page, "handsFreeSwitch"));
        QQuickItem *card = page.find("privacyCard");
        QList<QQuickItem *> texts;
        collectShownTexts(card, texts);
        // More than 20 shown texts ensures the contrast check covers the whole card.
        QVERIFY(texts.size() > 20);
        const QStringList unreadable = page.unreadable(texts);
        // Texts that fail are joined into the failure message so each can be named.
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(" | ")));
        // The page is scrolled so the slot's top sits 10 pixels below the top of the view before
        // the first screenshot.
        page.flickable()->setProperty("contentY", page.find("privacySlot")->y() - 10);
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-privacy-card.png"));
        // The second screenshot scrolls to the voice mode section, which may lie below the first
        // view.
        page.reveal(page.find("voiceModeSection"));
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-privacy-card-voice.png"));
    }
};

DZ_TEST(PrivacyCardTest)
#include "tst_PrivacyCard.moc"
