/*
 * Drives a loaded ChatPane in a QML scene, with a ChatPaneRig alive for each test, and checks that
 * the pane's ChatPaneState, its QML items found by objectName and the rig's chat stay in step.
 * Each test builds the rig first, then the scene, and then reaches the pane's state through its
 * paneState property. Input arrives as real key clicks, mouse clicks and drag-and-drop events, or
 * straight through the state's setters. Files to attach are written into a temporary directory
 * owned by the test object, so their URLs name real local files that live as long as the test
 * object.
 */
#include "ChatPaneRig.h"

#include "support/TestMain.h"
#include "support/TestFiles.h"

#include "ChatView/ChatPaneState.h"
#include "Core/Colours.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QTemporaryDir>

namespace {

// Puts a ChatPane named 'pane' inside a 720×640 Item. The extra text is spliced inside the
// ChatPane's braces, so it must be valid QML property text; the default empty value leaves only
// the objectName and the anchors.
QByteArray paneScene(const QByteArray &extra = {})
{
    return "Item { width: 720; height: 640\n"
           "  ChatPane { objectName: 'pane'; anchors.fill: parent; " + extra + " } }";
}

// QTest types into widgets only; a window takes one key at a time.
void typeInto(QWindow *window, const QString &text)
{
    // Each character goes through toLatin1, so only characters with a Latin-1 form type as
    // themselves; the callers pass plain ASCII words.
    for (const QChar character : text)
        QTest::keyClick(window, character.toLatin1());
}

} // namespace

// The loaded pane with the real engine behind it.
class ChatPaneViewTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Reads the pane item's paneState property and casts it to ChatPaneState. It relies on the
    // scene holding an item named 'pane', as paneScene and the other scenes here build.
    static ChatPaneState *stateOf(const QmlScene &scene)
    {
        return scene.find<QQuickItem>("pane")->property("paneState").value<ChatPaneState *>();
    }
    // Creates or truncates a one-byte file in the test's temporary directory and returns its
    // local-file URL. A failed open aborts the whole run through qFatal instead of failing one
    // test. The file closes when the QFile leaves scope, after the write.
    QUrl file(const QString &name)
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        f.write("x");
        return QUrl::fromLocalFile(f.fileName());
    }
    // Clicks the middle of composerEditor and waits for it to hold active focus, so that key
    // clicks sent to the window afterwards land in the editor.
    static void focusEditor(QmlScene &scene)
    {
        auto *editor = scene.find("composerEditor");
        scene.click(QmlScene::centreOf(editor));
        QTRY_VERIFY(editor->hasActiveFocus());
    }

private slots:
    void newPaneShowsHeaderAndConversation()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        QCOMPARE(scene.find("chatCaption")->property("text").toString(), QStringLiteral("CHAT"));
        QVERIFY(scene.find("messagesList"));
        QVERIFY(scene.find("composerEditor"));
        QVERIFY(!scene.find("attachmentRow")->isVisible());
        QVERIFY(scene.find("composerPlaceholder")->isVisible());
        // The state is bound to the rig's own chat object: the pointers compare equal.
        QCOMPARE(stateOf(scene)->chat(), rig.chat.get());
        QCOMPARE(stateOf(scene)->meetingParticipants().size(), 7);
        // No voice service: no warning row, voice controls disabled.
        QVERIFY(!scene.find("voiceWarningRow")->isVisible());
        QVERIFY(!scene.find("micButton")->isEnabled());
    }

    // Tried as a new user would.
    void typeHelloAndPressReturn()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        focusEditor(scene);
        typeInto(&scene.window(), QStringLiteral("hello"));
        // The composer state follows the editor keystroke by keystroke, and the placeholder hides
        // once there is text.
        QCOMPARE(stateOf(scene)->composer(), QStringLiteral("hello"));
        QVERIFY(!scene.find("composerPlaceholder")->isVisible());
        // Plain Return sends. The composer and the editor empty out, and the editor keeps focus
        // for the next message. After the turn, the log holds the text exactly once under the
        // author You.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QCOMPARE(stateOf(scene)->composer(), QString());
        QCOMPARE(scene.find("composerEditor")->property("text").toString(), QString());
        QVERIFY(scene.find("composerEditor")->hasActiveFocus());
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("hello")});
    }

    void keysInsertLineBreaksUnlessTheySend()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        ChatPaneState *state = stateOf(scene);
        focusEditor(scene);
        typeInto(&scene.window(), QStringLiteral("hi"));
        // Shift+Return inserts a newline instead of sending.
        QTest::keyClick(&scene.window(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(state->composer(), QStringLiteral("hi\n"));
        state->setComposer(QString());
        // With an empty composer and one file attached, plain Return only adds a line break:
        // nothing is sent and the attachment stays.
        state->handleFileDrop({file("a.md")});
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QCOMPARE(state->composer(), QStringLiteral("\n"));
        QCOMPARE(state->attachedFiles().size(), 1);
        state->setComposer(QStringLiteral("hi"));
        // With text present, keypad Enter sends just as Return does and clears both the composer
        // and the attachments.
        QTest::keyClick(&scene.window(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(state->composer(), QString());
        QVERIFY(state->attachedFiles().isEmpty());
        // The rig's turn check must pass, which confirms that the keypad send reached the chat.
        QVERIFY(rig.waitForTurn());
    }

    void sendAndStopButtons()
    {
        // The rig is given a reply body and an 8000 ms duration. The test relies on the chat still
        // sending when the stop button is checked and when Ctrl+Period is pressed.
        ChatPaneRig rig(R"({"text": "slow"})", std::chrono::milliseconds(8000));
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        ChatPaneState *state = stateOf(scene);
        auto *send = scene.find("sendButton");
        // Send starts disabled, and whitespace-only text keeps it disabled. An attachment alone
        // enables it and switches its tint from the dark palette's textSecondary to its accent.
        QVERIFY(!send->isEnabled());
        // The composer is a dark surface on the light pane.
        QCOMPARE(send->property("tint").value<QColor>(), Colours::shared().dark()->textSecondary);
        state->setComposer(QStringLiteral(" \n "));
        QVERIFY(!send->isEnabled());
        state->handleFileDrop({file("b.md")});
        QVERIFY(send->isEnabled());
        QCOMPARE(send->property("tint").value<QColor>(), Colours::shared().dark()->accent);

        scene.click(QmlScene::centreOf(send));
        QTRY_VERIFY(rig.chat->isSending());
        // While a message is sending, the stop button takes the send button's place.
        QVERIFY(!send->isVisible());
        auto *stop = scene.find("stopButton");
        QVERIFY(stop->isVisible());
        focusEditor(scene);
        typeInto(&scene.window(), QStringLiteral("next"));
        // During a send, Return does not start a second send; it inserts a newline, so the
        // composer holds 'next\n'.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QCOMPARE(state->composer(), QStringLiteral("next\n"));
        // Ctrl+Period cancels. Within three seconds sending ends, and the last message's body is
        // the cancellation text.
        QTest::keyClick(&scene.window(), Qt::Key_Period, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.chat->isSending(), 3000);
        QCOMPARE(rig.chat->messages().last().body(), QStringLiteral("request cancelled by user"));
    }

    void editorGrowsToItsLimitAndBack()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        ChatPaneState *state = stateOf(scene);
        // Empty and without the keyboard it is one line beside the buttons;
        // with the keyboard it has its stored height, and grows with the text.
        auto *field = scene.find("composerField");
        // Empty and unfocused, the field is 34 px high, and its vertical centre lines up with the
        // send button's to within one pixel.
        QCOMPARE(field->height(), 34.0);
        QVERIFY(qAbs(scene.find("composerField")->mapToScene({0, field->height() / 2}).y()
                     - scene.find("sendButton")->mapToScene({0, scene.find("sendButton")->height() / 2}).y()) <= 1);
        // Active focus needs an active window, so activation is awaited before forcing focus on
        // the editor.
        scene.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&scene.window()));
        scene.find("composerEditor")->forceActiveFocus();
        // Focused, the field takes its stored height of 60. Twenty lines push it to its cap of
        // 300. Emptying it returns it to 60 rather than 34, because the editor still has focus.
        QTRY_COMPARE(field->height(), 60.0);
        state->setComposer(QStringList(20, QStringLiteral("line")).join(QLatin1Char('\n')));
        QTRY_COMPARE(field->height(), 300.0);
        state->setComposer(QString());
        QTRY_COMPARE(field->height(), 60.0);
    }

    // A million characters keep the window responsive, reach the log whole,
    // and show in their bubble as a beginning with a note.
    void hugeTextIsSentWhole()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        ChatPaneState *state = stateOf(scene);
        // One million characters on one line are more than the editor holds whole, so the field
        // goes straight to its 300 cap and longTextNote shows.
        const QString huge(1000000, QLatin1Char('y'));
        state->setComposer(huge);
        QTRY_COMPARE(scene.find("composerField")->height(), 300.0);
        QVERIFY(scene.find("longTextNote")->isVisible());
        scene.click(QmlScene::centreOf(scene.find("sendButton")));
        // The composer clears at once on click, yet the logged body below equals all million
        // characters.
        QCOMPARE(state->composer(), QString());
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{huge});
        QTRY_VERIFY(!scene.find("longTextNote")->isVisible());
        // In the transcript, the bubble shows only the first 4000 characters, and longProseNote
        // states the full count.
        QTRY_VERIFY(scene.find("longProseNote") && scene.find("longProseNote")->isVisible());
        QCOMPARE(scene.find("longProseNote")->property("text").toString(),
                 QStringLiteral("Long message · 1000000 characters · the first 4000 shown"));
        QCOMPARE(scene.find("bubbleText")->property("text").toString().size(), 4000);
    }

    void panesKeepTheirOwnStateAndBodies()
    {
        ChatPaneRig rig;
        // Two panes side by side each own a ChatPaneState, and the right one's voicePresentation
        // is set in QML.
        QmlScene scene("Row { width: 1000; height: 500\n"
                       "  ChatPane { objectName: 'left'; width: 500; height: 500 }\n"
                       "  ChatPane { objectName: 'right'; width: 500; height: 500; voicePresentation: 'singleWave' } }",
                       {1000, 500});
        QVERIFY_SCENE(scene);
        auto *left = scene.find("left")->property("paneState").value<ChatPaneState *>();
        auto *right = scene.find("right")->property("paneState").value<ChatPaneState *>();
        QVERIFY(left != right);
        // Composer text and a file given to the left pane must not reach the right pane.
        left->setComposer(QStringLiteral("only left"));
        left->handleFileDrop({file("c.md")});
        QCOMPARE(right->composer(), QString());
        QVERIFY(right->attachedFiles().isEmpty());
        QCOMPARE(right->voicePresentation(), QStringLiteral("singleWave"));

        // Workflow, twin and lineage are switched on in that order and off in reverse. The twin
        // and lineage panes appear while active, the chat caption stays visible, and the workflow
        // pane is gone once workflow is off.
        left->setWorkflowActive(true);
        left->setTwinActive(true);
        QTRY_VERIFY(scene.find<QQuickItem>("twinPane"));
        left->setLineageActive(true);
        QTRY_VERIFY(scene.find<QQuickItem>("lineagePane"));
        QTRY_VERIFY(scene.find<QQuickItem>("lineagePage"));
        QVERIFY(scene.find<QQuickItem>("chatCaption")->isVisible());
        left->setLineageActive(false);
        left->setTwinActive(false);
        left->setWorkflowActive(false);
        QTRY_VERIFY(!scene.find<QQuickItem>("workflowPane"));
    }

    void chipsShowAndRemoveAttachments()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        ChatPaneState *state = stateOf(scene);
        // An 80-character name must be elided in its chip: chipName stays within 160 px and
        // reports truncated.
        const QUrl longName = file(QString(80, QLatin1Char('n')) + QStringLiteral(".md"));
        const QUrl picture = file(QStringLiteral("IMG.HEIC"));
        state->handleFileDrop({longName, picture});
        QTRY_VERIFY(scene.find("attachmentRow")->isVisible());
        auto *name = scene.find("chipName");
        QVERIFY(name->width() <= 160);
        QVERIFY(name->property("truncated").toBool());
        // The screenshot is saved to the artifacts directory, and the save must succeed.
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatPane-attachments.png")));

        // The first chipRemove found belongs to the long name, since only the picture remains. The
        // picture's upper-case HEIC extension still maps to the photo icon.
        scene.click(QmlScene::centreOf(scene.find("chipRemove")));
        QTRY_COMPARE(state->attachedFiles(), QList<QUrl>{picture});
        QCOMPARE(scene.find("chipIcon")->property("name").toString(), QStringLiteral("photo"));
    }

    void droppingFilesOnTheComposer()
    {
        ChatPaneRig rig;
        QmlScene scene(paneScene(), {720, 640});
        QVERIFY_SCENE(scene);
        const QUrl dropped = file(QStringLiteral("dropped.txt"));
        QMimeData data;
        // The drop carries one local file and one remote https address; only the local file ends
        // up attached.
        data.setUrls({dropped, QUrl(QStringLiteral("https://example.invalid/a.png"))});
        const QPoint at = QmlScene::centreOf(scene.find("composerEditor"));
        // A drag-enter is sent to the window before the drop, at the editor's centre, because a
        // drop area takes a drop only after it has accepted the enter.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene.window(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&scene.window(), &drop);
        QTRY_COMPARE(stateOf(scene)->attachedFiles(), QList<QUrl>{dropped});
    }
};

DZ_TEST(ChatPaneViewTest)
#include "tst_ChatPaneView.moc"
