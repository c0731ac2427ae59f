/*
 * Tests the brain overlay's model and its QML view. BrainModelRig wires an OsBrainModel to a chat
 * engine, a fake voice output and a profile store. OsBrainModelTest checks the state name, the
 * style stored in user defaults, the names and sizes read from the profile, the page and card
 * heights, and the switch of the chat target to "o". OsBrainViewTest loads OsBrainView, drives the
 * voice and sending state, and reads back what the web page records in window.__calls; it also
 * saves screenshots in both styles and checks the contrast of each visible overlay text. Every
 * test shares UserDefaults::standard(), and nothing clears "oBrainStyle", so a value written by
 * one test is still there for the next.
 */
#include "support/ChatPartnerFakes.h"
#include "support/Contrast.h"
#include "support/PublishedStateSeams.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "BrainPageRig.h"
#include "ChatView/ChatPaneRig.h"

#include "BrainViews/OsBrainModel.h"
#include "Core/ProfileStore.h"
#include "Platform/UserDefaults.h"

#include <QTest>

namespace {

// The model over a real chat engine, the fake voice output and a profile store.
struct BrainModelRig
{
    ChatPaneRig chatRig;
    FakeVoiceOutputService voice;
    ProfileStore profiles;
    // Declared after the services it points at, so it is destroyed first and never holds a pointer
    // to a service that is already gone.
    OsBrainModel model;

    BrainModelRig()
    {
        model.setChat(chatRig.chat.get());
        model.setVoiceOutput(&voice);
        model.setProfileStore(&profiles);
    }
    void say(const QString &body)
    {
        // Appends a message from sender "O" directly to the chat, which is where the model reads
        // messages, documents and thoughts.
        chatRig.chat->appendMessage(chatRig.chat->makeMessage(QStringLiteral("O"), Qt::white, body));
    }
};

// The overlay's own visible texts; the chat pane is tested on its own.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &found)
{
    // Invisible subtrees and the chat pane (matched by object name) are skipped whole, so only the
    // overlay's own shown texts with non-empty text are gathered.
    if (!item->isVisible() || item->objectName() == QLatin1String("oChatPane"))
        return;
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
        found << item;
    for (QQuickItem *child : item->childItems())
        collectTexts(child, found);
}

} // namespace

class OsBrainModelTest : public QObject
{
    Q_OBJECT

private slots:
    void speakingWinsOverThinking_data()
    {
        QTest::addColumn<bool>("speaking");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QString>("state");
        // Speaking beats sending; when neither is set the state is "idle".
        QTest::newRow("both") << true << true << "speaking";
        QTest::newRow("sending") << false << true << "thinking";
        QTest::newRow("speaking") << true << false << "speaking";
        QTest::newRow("neither") << false << false << "idle";
    }
    void speakingWinsOverThinking()
    {
        QFETCH(bool, speaking);
        QFETCH(bool, sending);
        BrainModelRig rig;
        rig.voice.setSpeaking(speaking);
        ChatEngineTestSeam::setSending(*rig.chatRig.chat, sending);
        QTEST(rig.model.brainStateName(), "state");

        // A model with no voice output has only sending to go on, so it reports "thinking" or
        // "idle".
        OsBrainModel alone;
        alone.setChat(rig.chatRig.chat.get());
        QCOMPARE(alone.brainStateName(), sending ? QStringLiteral("thinking") : QStringLiteral("idle"));
    }

    void styleFromTheDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("style");
        // Only the exact string "Apple" selects Apple; a different case, any other text, an empty
        // string, no value, a number or a list all fall back to Metal.
        QTest::newRow("Apple") << QVariant("Apple") << int(OsBrainModel::BrainStyle::Apple);
        QTest::newRow("apple") << QVariant("apple") << int(OsBrainModel::BrainStyle::Metal);
        QTest::newRow("Metal mesh") << QVariant("Metal mesh") << int(OsBrainModel::BrainStyle::Metal);
        QTest::newRow("empty") << QVariant("") << int(OsBrainModel::BrainStyle::Metal);
        QTest::newRow("absent") << QVariant() << int(OsBrainModel::BrainStyle::Metal);
        QTest::newRow("a number") << QVariant(3) << int(OsBrainModel::BrainStyle::Metal);
        QTest::newRow("a list") << QVariant(QStringList{"Apple"}) << int(OsBrainModel::BrainStyle::Metal);
    }
    void styleFromTheDefaults()
    {
        QFETCH(QVariant, stored);
        // An invalid QVariant row removes the key, so the "absent" case cannot read a value left
        // by an earlier row.
        if (stored.isValid())
            UserDefaults::standard().setValue("oBrainStyle", stored);
        else
            UserDefaults::standard().remove("oBrainStyle");
        OsBrainModel model;
        QTEST(int(model.brainStyle()), "style");
        // The first appearance writes nothing.
        QCOMPARE(UserDefaults::standard().value("oBrainStyle"), stored);
    }

    void choosingAStyleWritesIt()
    {
        OsBrainModel model;
        // Choosing a style writes it at once: Apple is stored as "Apple" and Metal as "Metal
        // mesh", the text the data rows read back as Metal. A second model then reads the stored
        // Apple.
        model.setBrainStyle(OsBrainModel::BrainStyle::Apple);
        QCOMPARE(UserDefaults::standard().value("oBrainStyle").toString(), QStringLiteral("Apple"));
        OsBrainModel next;
        QCOMPARE(next.brainStyle(), OsBrainModel::BrainStyle::Apple);
        next.setBrainStyle(OsBrainModel::BrainStyle::Metal);
        QCOMPARE(UserDefaults::standard().value("oBrainStyle").toString(), QStringLiteral("Metal mesh"));
    }

    void namesAndSizes()
    {
        BrainModelRig rig;
        // With no profile the defaults are the name "Local Brain", the letter "L" and a 7 billion
        // parameter size.
        QCOMPARE(rig.model.brainName(), QStringLiteral("Local Brain"));
        QCOMPARE(rig.model.avatarLetter(), QStringLiteral("L"));
        QCOMPARE(rig.model.modelBillions(), 7.0);

        // An empty brain name gives an empty letter rather than a fallback to "Local Brain"; the
        // size is taken from the "14B" in the chosen model ID, giving 14.0.
        rig.profiles.createProfile("a@b.c", "");
        rig.profiles.update([](Profile &p) {
            p.localBrainName = QString();
            p.chosenBrainModelID = QStringLiteral("qwen2.5:14B-instruct");
        });
        QCOMPARE(rig.model.brainName(), QString());
        QCOMPARE(rig.model.avatarLetter(), QString());
        QCOMPARE(rig.model.modelBillions(), 14.0);

        // Leading spaces are skipped, and the letter is the whole first grapheme: é plus its
        // combining acute becomes É with the mark kept.
        rig.profiles.update([](Profile &p) { p.localBrainName = QStringLiteral("  \u00e9\u0301clair"); });
        QCOMPARE(rig.model.avatarLetter(), QStringLiteral("\u00c9\u0301"));
    }

    void documentAndSizes()
    {
        BrainModelRig rig;
        // With no document the page fills the height given (600 gives 600) and the card is 346; at
        // 100 both are held at a floor of 120.
        QCOMPARE(rig.model.pageHeight(600), 600.0);
        QCOMPARE(rig.model.cardHeight(600), 346.0);
        QCOMPARE(rig.model.pageHeight(100), 120.0);
        QCOMPARE(rig.model.cardHeight(100), 120.0);
        // The fenced html block becomes the document and the prose before it becomes the thought
        // "Here", without its full stop; with a document the page drops to 240 at 600 but still
        // keeps the floor of 120 at 100.
        rig.say("Here.\n```html\n<p>a</p>\n```");
        QVERIFY(rig.model.hasDocument());
        QCOMPARE(rig.model.documentHTML(), QStringLiteral("<p>a</p>"));
        QCOMPARE(rig.model.thoughtsJSON(), QStringLiteral(R"(["Here"])"));
        QCOMPARE(rig.model.pageHeight(600), 240.0);
        QCOMPARE(rig.model.pageHeight(100), 120.0);
    }

    void addressesOWhileShown()
    {
        BrainModelRig rig;
        // appeared() moves the chat from "designer" to "o".
        rig.chatRig.chat->setTargetAgent("designer");
        rig.model.appeared();
        QCOMPARE(rig.chatRig.chat->targetAgent(), QStringLiteral("o"));
    }
};

class OsBrainViewTest : public QObject
{
    Q_OBJECT

private slots:
    // What each page receives in each state, and a fresh page per style.
    void pagesFollowTheState()
    {
        ChatPaneRig chatRig;
        FakeVoiceOutputService voice;
        // The fake voice must be exposed to QML before the scene loads, so the view binds to it.
        QmlEnvironment::expose(voice, "VoiceOutputService");
        // Starting on "designer" makes the switch to "o" on load visible at the check below.
        chatRig.chat->setTargetAgent("designer");
        // The view loads its pages from the test's own pages folder; what each page is given is
        // read back from window.__calls.
        BrainPageRig rig("OsBrainView { width: 1100; height: 700 }", QStringLiteral(DZ_TEST_SOURCE_DIR "/pages"),
                         {1100, 700});
        QVERIFY_SCENE(*rig.scene);
        QCOMPARE(chatRig.chat->targetAgent(), QStringLiteral("o"));
        // Follows brainPage.page, which stays null until the page exists, hence the wait of up to
        // 20 s below.
        auto pageOf = [&] {
            return rig.view()->property("brainPage").value<QObject *>()->property("page").value<QObject *>();
        };
        auto calls = [&] {
            // A missing window.__calls reads as an empty array.
            const QString json = rig.probe->run(pageOf(), "JSON.stringify(window.__calls || [])").toString();
            return QJsonDocument::fromJson(json.toUtf8()).array();
        };
        QVERIFY(QTest::qWaitFor([&] { return pageOf() != nullptr; }, 20000));
        QVERIFY(rig.probe->waitFor(pageOf(), "(window.__calls || []).length >= 4"));
        // The first call a page gets is setState with "idle".
        QCOMPARE(calls().at(0), QJsonValue(QJsonArray{"setState", "idle"}));

        // Each state change reaches the page as a call whose second element is the state name.
        voice.setSpeaking(true);
        QVERIFY(rig.probe->waitFor(pageOf(), "window.__calls.some(function (c) { return c[1] === 'speaking' })"));
        voice.setSpeaking(false);
        ChatEngineTestSeam::setSending(*chatRig.chat, true);
        QVERIFY(rig.probe->waitFor(pageOf(), "window.__calls.some(function (c) { return c[1] === 'thinking' })"));
        ChatEngineTestSeam::setSending(*chatRig.chat, false);

        // The Apple page: a fresh page, thoughts once, pulses only while busy.
        QObject *firstPage = pageOf();
        QObject *model = rig.view()->property("model").value<QObject *>();
        // Changing the style must replace the page object, and the fresh page's calls start empty.
        model->setProperty("brainStyle", int(OsBrainModel::BrainStyle::Apple));
        QVERIFY(QTest::qWaitFor([&] { return pageOf() && pageOf() != firstPage; }, 20000));
        chatRig.chat->appendMessage(chatRig.chat->makeMessage("O", Qt::white, "First thought. Second one."));
        QVERIFY(rig.probe->waitFor(pageOf(), "(window.__calls || []).length >= 2"));
        // Two sentences arrive as exactly two "think" calls, each without its full stop.
        QCOMPARE(calls(), (QJsonArray{QJsonArray{"think", "First thought"}, QJsonArray{"think", "Second one"}}));
        ChatEngineTestSeam::setSending(*chatRig.chat, true);
        QVERIFY(rig.probe->waitFor(pageOf(), "window.__calls.length >= 3"));
        // While sending, the Apple page receives "pulse".
        QCOMPARE(calls().last(), QJsonValue(QJsonArray{"pulse"}));
        ChatEngineTestSeam::setSending(*chatRig.chat, false);
        // Once sending stops, the call count after 300 ms must stay the same when an already sent
        // thought ("Second one.") comes again.
        QTest::qWait(300);
        const qsizetype settled = calls().size();
        chatRig.chat->appendMessage(chatRig.chat->makeMessage("O", Qt::white, "Second one."));
        QTest::qWait(500);
        QCOMPARE(calls().size(), settled);

        // Escape closes; the chat keeps O.
        QCOMPARE(rig.view()->property("isOpen").toBool(), true);
        // The window must be active for the key click to reach the view.
        QVERIFY(WindowFocus::activate(&rig.scene->window()));
        QTest::keyClick(&rig.scene->window(), Qt::Key_Escape);
        QTRY_COMPARE(rig.view()->property("isOpen").toBool(), false);
        // Closing does not put the target back to "designer".
        QCOMPARE(chatRig.chat->targetAgent(), QStringLiteral("o"));
    }

    // Both styles with a document card, every text readable.
    void screenshotsInBothStyles()
    {
        ChatPaneRig chatRig;
        FakeVoiceOutputService voice;
        QmlEnvironment::expose(voice, "VoiceOutputService");
        // Unlike the test above, this scene loads the real pages from the resource bundle.
        BrainPageRig rig("OsBrainView { width: 1200; height: 760 }", ResourceBundle::root(), {1200, 760});
        QVERIFY_SCENE(*rig.scene);
        chatRig.chat->appendMessage(chatRig.chat->makeMessage(
            "O", Qt::white,
            "Here is the card. It breathes.\n```html\n<h2 style='color:#8fd'>Launch plan</h2><p>Three steps.</p>\n```"));
        // While sending, the activity strip shows the status line text and, because the message
        // holds an html block, the document chip.
        ChatEngineTestSeam::setSending(*chatRig.chat, true);
        QQuickItem *strip = rig.scene->find("activityStrip");
        QVERIFY(strip);
        QTRY_COMPARE(QmlScene::itemBelow(strip, "statusLine")->property("text").toString(),
                     QStringLiteral("memory in motion — nodes firing"));
        QTRY_VERIFY(QmlScene::itemBelow(strip, "documentChip")->isVisible());
        QObject *model = rig.view()->property("model").value<QObject *>();
        for (int style : {int(OsBrainModel::BrainStyle::Metal), int(OsBrainModel::BrainStyle::Apple)}) {
            model->setProperty("brainStyle", style);
            // Each style gets 4 s to render before the grab; the file name carries the style's
            // integer value.
            QTest::qWait(4000);
            const QImage shot = rig.scene->window().grabWindow();
            QVERIFY(shot.save(artifactsDir() + QStringLiteral("/OsBrain-style-%1.png").arg(style)));
        }
        QList<QQuickItem *> texts;
        collectTexts(rig.scene->root(), texts);
        // At least eight texts must be found, so an overlay that failed to load cannot pass.
        QVERIFY(texts.size() >= 8);
        for (QQuickItem *text : std::as_const(texts)) {
            // Each text is checked against the worst contrast behind it and the level
            // Contrast::required gives for it; a failure prints the text and the ratio.
            const double worst = Contrast::worstBehind(rig.scene->window(), text);
            QVERIFY2(worst >= Contrast::required(text),
                     qPrintable(QStringLiteral("%1: %2:1").arg(text->property("text").toString()).arg(worst)));
        }
    }
};

DZ_TEST(OsBrainModelTest)
DZ_TEST(OsBrainViewTest)
#include "tst_OsBrainView.moc"
