/*
 * Fills a ChatMessagesList, or a whole ChatPane, through the rig's chat and checks what the
 * transcript builds from it. The checks cover the artifact card for the newest block, bubble rows,
 * the progress row, skill output images and chips, scrolling, and the file actions of
 * ChatViewText. Messages are appended straight to the chat, so the list reacts to model changes.
 * Artifact files live in a temporary directory owned by the test object. Desktop opens are caught
 * by OpenedUrls and reveals by a fake file manager.
 */
#include "ChatPaneRig.h"

#include "support/FakeFileManager.h"
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatViewText.h"
#include "Core/Colours.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

namespace {

// Catches what the studio hands to the desktop.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Every file URL handed to QDesktopServices::openUrl while the object lives, in call order.
    QList<QUrl> opened;
    // Registers open as the handler for the file scheme, so local openUrl calls come here instead
    // of to the desktop. The destructor removes the handler, so the object must outlive the calls
    // it is meant to see.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &url) { opened << url; }
};

QByteArray listScene()
{
    // A bare list with previews off, so no web engine starts, and with its own ChatPaneState.
    return "ChatMessagesList { width: 600; height: 500; artifactPreviewEnabled: false\n"
           "  paneState: ChatPaneState {} }";
}

} // namespace

// The transcript over the real engine.
class MessagesListViewTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    static void append(ChatPaneRig &rig, const QString &body, const QString &author = QStringLiteral("Designer"),
                       const QList<SkillArtifact> &artifacts = {})
    {
        // Builds a full ChatMessage with a fresh id and the current UTC time, so that artifacts
        // can be passed in the last argument.
        ChatMessage message(author, Qt::cyan, body, false, QDateTime::currentDateTimeUtc(), std::nullopt,
                            QUuid::createUuid(), std::nullopt, artifacts);
        rig.chat->appendMessage(message);
    }
    // Writes the bytes to the named file in the temporary directory and returns its full path; a
    // failed open aborts the run.
    QString path(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write");
        file.write(bytes);
        return file.fileName();
    }

private slots:
    // Each row lists message bodies and the card's expected HTML, which is empty when no card
    // should show. An empty newest block hides an older card. Fence order picks among blocks in
    // one message. An unclosed html opener leaves the earlier svg as the newest. A mixed-case
    // fence tag does not count, and prose after an artifact keeps the card.
    void cardFollowsTheNewestArtifactRule_data()
    {
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("card"); // empty: none
        const QString d = QStringLiteral("Here:\n```html\n<p>a</p>\n```");
        QTest::newRow("one block") << QStringList{d} << "<p>a</p>";
        QTest::newRow("empty newest block hides older") << QStringList{d, "```html\n   \n```"} << "";
        QTest::newRow("opener order, not position")
            << QStringList{"```svg\n<svg/>\n```\n```html\n<h1>x</h1>\n```"} << "<h1>x</h1>";
        QTest::newRow("svg before an unclosed html opener")
            << QStringList{"```svg\n<svg/>\n```\ntext\n```html\n<p>open"} << "<svg/>";
        QTest::newRow("mixed-case tag") << QStringList{"```Html\n<p/>\n```"} << "";
        QTest::newRow("prose after an artifact") << QStringList{d, "just words"} << "<p>a</p>";
    }
    void cardFollowsTheNewestArtifactRule()
    {
        QFETCH(QStringList, bodies);
        QFETCH(QString, card);
        ChatPaneRig rig;
        QmlScene scene(listScene(), {600, 500});
        QVERIFY_SCENE(scene);
        for (const QString &body : bodies)
            append(rig, body);
        // Built with the first design only.
        QTRY_COMPARE(visibleItem(scene.root(), "inline-artifact") != nullptr, !card.isEmpty());
        if (!card.isEmpty()) {
            auto *cardItem = scene.find("inline-artifact");
            QCOMPARE(cardItem->property("html").toString(), card);
            // The label counts the UTF-16 units of the card's HTML, so '<p>a</p>' gives '8 chars'.
            QCOMPARE(scene.find("artifactCharCount")->property("text").toString(),
                     QString::number(card.size()) + QStringLiteral(" chars"));
        }
    }

    void bubbleRowsFollowTheMessage()
    {
        ChatPaneRig rig;
        QmlScene scene(listScene(), {600, 500});
        QVERIFY_SCENE(scene);
        ChatMessage plain(QStringLiteral("Lex"), Qt::red, QStringLiteral("no fences"), false);
        // The badge's 41.27 seconds show rounded to one decimal, 41.3s, after the iteration count
        // and the stop reason.
        rig.chat->appendMessage(plain.withQualityLoop(QualityLoopBadge{2, 1, 41.27, QStringLiteral("maxIterations")}));
        QTRY_VERIFY(scene.find("bubbleText"));
        QCOMPARE(scene.find("bubbleAuthor")->property("text").toString(), QStringLiteral("Lex"));
        QVERIFY(!scene.find("artifactRow")->isVisible());
        QCOMPARE(scene.find("qualityText")->property("text").toString(),
                 QStringLiteral("Iterated 2× · stopped: maxIterations · 41.3s"));
        QVERIFY(scene.find("replyActions")->isVisible());

        // The error message is found by colour: one bubbleText must use the light palette's
        // warning colour.
        rig.chat->appendMessage(rig.chat->makeMessage(QStringLiteral("system"), Qt::yellow,
                                                      QStringLiteral("boom"), true));
        QTRY_COMPARE(scene.root()->property("count").toInt(), 2);
        // An error bubble: warning text, no rating row.
        QTRY_VERIFY([&] {
            for (QQuickItem *text : itemsNamed(scene.root(), QStringLiteral("bubbleText")))
                if (text->property("color").value<QColor>() == Colours::shared().light()->warning)
                    return true;
            return false;
        }());
    }

    void progressRowNamesTheCaller()
    {
        ChatPaneRig rig(R"({"text": "later"})", std::chrono::milliseconds(1500));
        rig.chat->setElapsedTick(std::chrono::milliseconds(100));
        QmlScene scene(listScene(), {600, 500});
        QVERIFY_SCENE(scene);
        auto *row = scene.find("progressRow");
        QVERIFY(!row->isVisible());
        QCOMPARE(scene.root()->property("count").toInt(), 0);
        rig.chat->send(QStringLiteral("go"));
        QTRY_VERIFY(row->isVisible());
        QTRY_VERIFY(rig.chat->elapsedSeconds() >= 2);
        QCOMPARE(scene.find("progressText")->property("text").toString(),
                 QStringLiteral("designer · %1s").arg(rig.chat->elapsedSeconds()));
        QVERIFY(!scene.find("multiModelRow")->isVisible());
        // The row hides once the reply arrives, with ten seconds allowed for it.
        QTRY_VERIFY_WITH_TIMEOUT(!row->isVisible(), 10000);
    }

    void skillOutputsPickImageOrChip()
    {
        ChatPaneRig rig;
        QmlScene scene(listScene(), {700, 900});
        QVERIFY_SCENE(scene);
        QImage shot(40, 20, QImage::Format_RGB32);
        shot.fill(Qt::green);
        const QString shotPath = m_dir.filePath(QStringLiteral("shot.PNG"));
        QVERIFY(shot.save(shotPath, "PNG"));
        const QString gone = path(QStringLiteral("gone.png"), "x");
        QFile::remove(gone);
        auto artifact = [](const QString &skill, const QString &file) {
            SkillArtifact a;
            a.skillName = skill;
            a.filePath = file;
            a.displayName = QFileInfo(file).fileName();
            return a;
        };
        // Six artifacts: the real PNG with an upper-case extension shows as generatedImage, while
        // the missing file, the unreadable picture, the SVG, the PPTX and the extensionless README
        // become five chips.
        append(rig, QStringLiteral("made files"), QStringLiteral("Designer"),
               {artifact("deck", shotPath), artifact("image", gone),
                artifact("image", path("bad.png", "not a picture at all")), artifact("diagram", path("logo.svg", "<svg/>")),
                artifact("deck", path("slides.PPTX", "x")), artifact("notes", path("README", "x"))});
        QTRY_VERIFY(scene.find("generatedImage"));
        QTRY_COMPARE(scene.find("generatedImage")->property("status").toInt(), 1); // Image.Ready
        QStringList icons;
        // The icon list is rebuilt on each retry until five chips exist, and then kept for the
        // icon counts.
        QTRY_COMPARE((icons = [&] {
                          QStringList names;
                          for (QQuickItem *item : itemsNamed(scene.root(), QStringLiteral("skillChipIcon")))
                              names << item->property("name").toString();
                          return names;
                      }())
                         .size(),
                     5);
        QCOMPARE(icons.count(QStringLiteral("photo")), 3);
        QVERIFY(icons.contains(QStringLiteral("rectangle.on.rectangle")));
        QVERIFY(icons.contains(QStringLiteral("doc")));
    }

    // Characters that mean something in an address are part of the name.
    void picturesShowWhateverTheirNames_data()
    {
        // Names with a hash, a percent escape, a question mark, or a folder holding a hash must
        // reach the image intact. imageSource must keep these as path characters, and the round
        // trip through toLocalFile shows it does.
        QTest::addColumn<QString>("name");
        QTest::newRow("hash") << "a#b.png";
        QTest::newRow("percent") << "50%25 done.png";
        QTest::newRow("question mark") << "why?.png";
        QTest::newRow("folder with a hash") << "shots#1/pic.png";
    }
    void picturesShowWhateverTheirNames()
    {
        QFETCH(QString, name);
        const QString picture = m_dir.filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(picture).path()));
        QImage shot(30, 30, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        QVERIFY(shot.save(picture, "PNG"));
        QCOMPARE(ChatViewText::imageSource(picture).toLocalFile(), picture);

        ChatPaneRig rig;
        QmlScene scene(listScene(), {600, 500});
        QVERIFY_SCENE(scene);
        SkillArtifact artifact;
        artifact.skillName = QStringLiteral("image");
        artifact.filePath = picture;
        artifact.displayName = QFileInfo(picture).fileName();
        append(rig, QStringLiteral("here it is"), QStringLiteral("Designer"), {artifact});
        QTRY_VERIFY(scene.find("generatedImage"));
        QTRY_COMPARE(scene.find("generatedImage")->property("status").toInt(), 1); // Image.Ready
        QVERIFY(scene.find("generatedImage")->isVisible());
    }

    void relativePathsGiveNoAddress()
    {
        // A relative path or an empty string yields an empty URL, so no image is loaded.
        QVERIFY(ChatViewText::imageSource(QStringLiteral("shot.png")).isEmpty());
        QVERIFY(ChatViewText::imageSource(QString()).isEmpty());
    }

    void fileActionsOpenDocumentsAndRevealTheRest()
    {
        OpenedUrls urls;
        FakeFileManager fileManager;
        // Without a registered fake file manager on a private session bus, the test is skipped.
        if (!fileManager.registered)
            QSKIP("no private session bus (run under dbus-run-session)");
        const QString doc = path(QStringLiteral("report.pdf"), "x");
        const QString script = path(QStringLiteral("run.sh"), "#!/bin/sh\n");
        // Owner execute permission makes run.sh executable; like the .desktop launcher, it is
        // revealed instead of opened.
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString launcher = path(QStringLiteral("x.desktop"), "[Desktop Entry]\n");

        ChatViewText::openArtifact(doc);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl::fromLocalFile(doc)});
        ChatViewText::openArtifact(script);
        ChatViewText::openArtifact(launcher);
        ChatViewText::revealArtifact(doc);
        QTRY_COMPARE(fileManager.shown.size(), 3);
        // Only the PDF reached the desktop opener. The script, the launcher and the explicitly
        // revealed PDF went to the file manager, in call order.
        QCOMPARE(fileManager.shown,
                 (QStringList{QUrl::fromLocalFile(script).toString(), QUrl::fromLocalFile(launcher).toString(),
                              QUrl::fromLocalFile(doc).toString()}));
        QCOMPARE(urls.opened.size(), 1);

        // A missing file and a relative path do nothing; after 100 ms neither list has grown.
        ChatViewText::openArtifact(m_dir.filePath(QStringLiteral("vanished.pdf")));
        ChatViewText::revealArtifact(QStringLiteral("relative.pdf"));
        QTest::qWait(100);
        QCOMPARE(urls.opened.size(), 1);
        QCOMPARE(fileManager.shown.size(), 3);
    }

    void appendingScrollsButReplacingDoesNot()
    {
        ChatPaneRig rig;
        QmlScene scene(listScene(), {600, 300});
        QVERIFY_SCENE(scene);
        auto *list = scene.root();
        for (int i = 0; i < 30; ++i)
            append(rig, QStringLiteral("message %1").arg(i));
        // Thirty appends carry the list to its end once scrolling stops.
        QTRY_VERIFY(list->property("contentY").toReal() > 500);
        QTRY_VERIFY(!list->property("scrolling").toBool());
        QVERIFY(list->property("atYEnd").toBool());
        // Scrolled to the top, replacing the last message in place must not scroll the list back
        // down.
        list->setProperty("contentY", 0);
        ChatMessage last = rig.chat->messages().last();
        QVERIFY(rig.chat->replaceMessage(last.withQualityLoop(QualityLoopBadge{2, 0, 1, QStringLiteral("clean")})));
        // The 300 ms pause gives any scroll animation time to start before checking that none did.
        QTest::qWait(300);
        QVERIFY(!list->property("scrolling").toBool());
        QCOMPARE(list->property("contentY").toReal(), 0.0);
        // Back at the end, the new message in view. The list's origin moves
        // as rows far from the view are laid out again, so the end is not
        // the same contentY as before.
        append(rig, QStringLiteral("one more"));
        QTRY_VERIFY(list->property("atYEnd").toBool() && !list->property("scrolling").toBool());
        QVERIFY(list->property("contentY").toReal() > 500);
    }

    // As a user sees it: the routed reply with its design, the card rendering it.
    void replyWithArtifactOnScreen()
    {
        // The rig replies with prose plus an html block; the prose shows in a bubble and the block
        // in the inline card.
        ChatPaneRig rig(R"({"text": "Here is a card\n```html\n<h1>Hi</h1>\n```"})");
        // probe runs a script in the card's web view and stores the body text in root.seen,
        // because the page can only be read through a callback.
        QmlScene scene("Item { id: root; width: 760; height: 900; property string seen\n"
                       "  function probe(plane) { plane.webHost.runScript('document.body ? document.body.innerText : \"\"',"
                       "    function(r) { root.seen = r }) }\n"
                       "  ChatPane { objectName: 'pane'; anchors.fill: parent } }",
                       {760, 900});
        QVERIFY_SCENE(scene);
        auto *state = scene.find<QQuickItem>("pane")->property("paneState").value<ChatPaneState *>();
        state->setComposer(QStringLiteral("make a card"));
        state->submit();
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat->messages().size() >= 2 && !rig.chat->isSending(), 10000);
        QTRY_VERIFY(scene.find("inline-artifact") && scene.find("inline-artifact")->isVisible());
        QTRY_VERIFY([&] {
            for (QQuickItem *pill : itemsNamed(scene.root(), QStringLiteral("pillText")))
                if (pill->isVisible() && pill->property("text").toString() == QStringLiteral("updated design"))
                    return true;
            return false;
        }());
        QStringList proses;
        for (QQuickItem *text : itemsNamed(scene.root(), QStringLiteral("bubbleText")))
            proses << text->property("text").toString();
        QVERIFY2(proses.contains(QStringLiteral("Here is a card")), qPrintable(proses.join('|')));

        QQuickItem *web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((web = scene.find<QQuickItem>("artifactCanvas")) && web->property("item").value<QObject *>(), 10000);
        QObject *plane = web->property("item").value<QObject *>();
        // probe is called again on each retry until the page reports 'Hi', for up to 20 seconds,
        // since the page may load after the plane exists.
        QTRY_VERIFY_WITH_TIMEOUT((QMetaObject::invokeMethod(scene.root(), "probe", Q_ARG(QVariant, QVariant::fromValue(plane))),
                                  scene.root()->property("seen").toString() == QStringLiteral("Hi")),
                                 20000);
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatPane-reply-card.png")));

        // The toolbar's viewport reaches the card's canvas.
        QQuickItem *badge = scene.find<QQuickItem>("viewportBadge");
        // The badge is hidden at first. Setting the toolbar's viewport to tablet shows it and
        // narrows the design canvas to at most 768 px.
        QVERIFY(badge && !badge->isVisible());
        rig.toolbar.setViewport(DesignToolbarState::Viewport::tablet);
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(scene.find<QQuickItem>("viewportBadgeText")->property("text").toString(),
                 QStringLiteral("Tablet · 768px"));
        QTRY_VERIFY(scene.find<QQuickItem>("designCanvas")->width() <= 768);
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatPane-reply-card-tablet.png")));
    }
};

DZ_TEST(MessagesListViewTest)
#include "tst_MessagesListView.moc"
