/*
 * Tests that the voice conversation overlay and the transcript overlay follow a real voice loop
 * whose partners are fakes, with each overlay loaded as a QML view in its own 520×320 window.
 * OverlayRig builds the scene and finds the view's VoiceModeViewState object by name. It then
 * hands that object the loop, the speech service, the chat and an optional profile store. Each
 * test drives the loop through start, reachListening and hear, then reads back visibility, text,
 * geometry and contrast of named items, saving screenshots to the artifacts directory along the
 * way.
 */
#include "VoiceLoopRig.h"

#include "Core/QmlScene.h"
#include "support/Contrast.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/ProfileStore.h"
#include "VoiceInput/VoiceInputQmlTypes.h"
#include "VoiceInput/VoiceModeViewState.h"

using State = VoiceModeService::State;

namespace {

// A voice view in a window of its own over a real loop with fake partners.
struct OverlayRig
{
    VoiceLoopRig loop;
    std::unique_ptr<QmlScene> scene;
    // Stays null when the QML fails to load or has no object of the given name; every test
    // verifies it before touching the view.
    VoiceModeViewState *look = nullptr;

    OverlayRig(const QByteArray &view, const QString &lookName, ProfileStore *profiles = nullptr)
    {
        // Registration runs before the scene is compiled, so the view's QML can resolve the voice
        // input types.
        registerVoiceInputQmlTypes();
        loop.attach();
        // The view's type name becomes a one-object QML source that fills its parent, for example
        // "VoiceConversationOverlay { anchors.fill: parent }", shown in a 520×320 window.
        scene = std::make_unique<QmlScene>(view + " { anchors.fill: parent }", QSize(520, 320));
        if (!scene->ready())
            return;
        scene->root()->setSize(QSizeF(520, 320));
        // The lookup goes through the scene first and then falls back to a QObject child search
        // under the root item; only when both miss is the rig left without a look.
        look = scene->find<VoiceModeViewState>(lookName);
        if (!look)
            look = scene->root()->findChild<VoiceModeViewState *>(lookName);
        if (!look)
            return;
        // Wiring happens after the lookup succeeds, and the profile store may be null, as it is in
        // both conversation card tests.
        look->setVoiceMode(loop.loop.get());
        look->setSpeech(loop.speech->service.get());
        look->setChat(&loop.chat);
        look->setProfileStore(profiles);
    }

    QQuickItem *item(const char *name) const { return QmlScene::itemBelow(scene->root(), QLatin1String(name)); }
    // An item counts as shown only when it exists and it and every ancestor up to the root are
    // visible, so a hidden parent hides the item too.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        if (!found)
            return false;
        for (QQuickItem *i = found; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return true;
    }
    // Reads the item's text property, giving an empty string when no item has that name.
    QString text(const char *name) const { return item(name) ? item(name)->property("text").toString() : QString(); }
};

} // namespace

// The conversation card and the transcript card in a window, over the real loop.
class VoiceOverlaysTest : public QObject
{
    Q_OBJECT
private slots:
    // The card is hidden while the loop is idle and shows "Speaking" during the greeting. Once
    // listening it shows "Listening…" with the heard words, keeping both lines single-line and
    // legible, and it disappears once End stops the loop.
    void conversationCardFollowsTheLoop()
    {
        OverlayRig rig("VoiceConversationOverlay", QStringLiteral("voiceOverlayLook"));
        QVERIFY2(rig.look, qPrintable(rig.scene->errors()));
        QVERIFY(!rig.shown("voiceOverlayCard"));

        rig.loop.start(); // the greeting sounds
        QTRY_VERIFY(rig.shown("voiceOverlayCard"));
        QCOMPARE(rig.text("voiceOverlayHeadline"), QStringLiteral("Speaking"));
        QCOMPARE(rig.text("voiceOverlayDetail"), QStringLiteral("Designer"));
        QVERIFY(rig.shown("voiceOverlayInterrupt"));
        QVERIFY(rig.shown("voiceOverlayEnd"));
        // The card rests at the foot of the area it covers.
        QQuickItem *card = rig.item("voiceOverlayCard");
        // The card's bottom edge in scene coordinates must sit 10 px above the 320 px window's
        // bottom, at y = 310.
        QTRY_COMPARE(card->mapToScene(QPointF(0, card->height())).y(), 320.0 - 10);
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + QStringLiteral("/voice-overlay-speaking.png")));

        QVERIFY(rig.loop.reachListening());
        QTRY_COMPARE(rig.text("voiceOverlayHeadline"), QStringLiteral("Listening…"));
        QVERIFY(!rig.shown("voiceOverlayInterrupt"));
        // The text is "please make" followed by 400 copies of " the header much bluer", far wider
        // than the card, so the detail must show the end of the speech and still stay on one line.
        QString words = QStringLiteral("please make");
        for (int i = 0; i < 400; ++i)
            words += QStringLiteral(" the header much bluer");
        rig.loop.hear(words);
        QTRY_VERIFY(rig.text("voiceOverlayDetail").endsWith(QStringLiteral("much bluer")));
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + QStringLiteral("/voice-overlay-listening.png")));
        for (const char *name : {"voiceOverlayHeadline", "voiceOverlayDetail"}) {
            QQuickItem *text = rig.item(name);
            QVERIFY(text->height() < 24); // one line
            // The worst contrast between the text and whatever is drawn behind it in the window
            // must reach the threshold Contrast::required gives for that text item.
            const double ratio = Contrast::worstBehind(rig.scene->window(), text);
            QVERIFY2(ratio >= Contrast::required(text), qPrintable(QStringLiteral("%1: %2").arg(name).arg(ratio)));
        }

        // End stops the loop; nothing is drawn any more and clicks go through.
        rig.scene->click(QmlScene::centreOf(rig.item("voiceOverlayEnd")));
        QTRY_COMPARE(rig.loop.loop->state(), State::ended);
        QTRY_VERIFY(!rig.shown("voiceOverlayCard"));
    }

    // From the listening state, a click on the card's button ends the loop.
    void theCardsButtonTogglesVoiceMode()
    {
        OverlayRig rig("VoiceConversationOverlay", QStringLiteral("voiceOverlayLook"));
        QVERIFY(rig.look);
        rig.loop.start();
        QVERIFY(rig.loop.reachListening());
        QTRY_VERIFY(rig.shown("voiceOverlayButton"));
        rig.scene->click(QmlScene::centreOf(rig.item("voiceOverlayButton")));
        QTRY_COMPARE(rig.loop.loop->state(), State::ended);
    }

    // The transcript card stays hidden until a profile exists, then shows a prompt. A long
    // transcript is shortened to keep its first and last words around an ellipsis within two
    // lines, and the card hides again when the profile turns voice mode off.
    void transcriptCard()
    {
        // The temporary home is created before the profile store, so it is already in place when
        // the store is constructed.
        TempHome home;
        ProfileStore profiles;
        OverlayRig rig("VoiceTranscriptOverlay", QStringLiteral("transcriptOverlayLook"), &profiles);
        QVERIFY(rig.look);
        rig.loop.start();
        QVERIFY(rig.loop.reachListening());
        // No profile: nothing, whatever the loop does.
        QTest::qWait(300);
        QVERIFY(!rig.shown("transcriptOverlayCard"));

        profiles.createProfile(QStringLiteral("a@example.org"), QString());
        QTRY_VERIFY(rig.shown("transcriptOverlayCard"));
        QTRY_COMPARE(rig.text("transcriptOverlayText"), QStringLiteral("Say something — pause to send."));
        // The text is "first", then 2000 copies of " word", then " last", so only shortening in
        // the middle can keep both ends visible.
        QString words = QStringLiteral("first");
        for (int i = 0; i < 2000; ++i)
            words += QStringLiteral(" word");
        words += QStringLiteral(" last");
        rig.loop.hear(words);
        QTRY_VERIFY(rig.text("transcriptOverlayText").startsWith(QStringLiteral("first ")));
        QVERIFY(rig.text("transcriptOverlayText").endsWith(QStringLiteral(" last")));
        QVERIFY(rig.text("transcriptOverlayText").contains(QStringLiteral("…")));
        QTRY_VERIFY(rig.item("transcriptOverlayText")->property("lineCount").toInt() <= 2);
        // The wait for full opacity ensures the screenshot and the contrast check read the card as
        // fully drawn.
        QTRY_VERIFY(rig.item("transcriptOverlayCard")->opacity() == 1.0);
        QVERIFY(rig.scene->window().grabWindow().save(artifactsDir() + QStringLiteral("/voice-transcript-card.png")));
        QQuickItem *text = rig.item("transcriptOverlayText");
        QVERIFY(Contrast::worstBehind(rig.scene->window(), text) >= Contrast::required(text));

        // Switching voice mode off in the current profile is enough to hide the card while the
        // loop keeps listening.
        profiles.update([](Profile &p) { p.voiceModeEnabled = false; });
        QTRY_VERIFY(!rig.shown("transcriptOverlayCard"));
    }
};

DZ_TEST(VoiceOverlaysTest)
#include "tst_VoiceOverlays.moc"
