#include "support/FakeHttpServer.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Platform/Endpoints.h"

#include "OpenRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace std::chrono_literals;

namespace {

const QString foxReply = QStringLiteral("Here you go [[image: a red fox]]");

QByteArray redFoxPng()
{
    QFile file(QStringLiteral(DZ_FIXTURES_DIR "/images/red-fox.png"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the red fox fixture");
    return file.readAll();
}

void tap(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

} // namespace

// A picture in a chat reply as a new user meets it: the routing daemon's
// reply asks for one, the local image daemon paints it, the reply's bubble
// shows it and a click opens it full size.
class ChatImagesInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void aReplysPictureShowsAfterAStoppedTurn()
    {
        FakeHttpServer router;
        FakeHttpServer imageDaemon;
        // The first turn's answer is slow enough to be stopped; every later one draws a fox.
        router.on("POST", "/route").respondJson({{"text", QStringLiteral("Too late.")}}).after(4s)
            .respondJson({{"text", foxReply}});
        imageDaemon.on("POST", "/image").respond(200, redFoxPng(), "image/png");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::imageDaemon, imageDaemon.baseUrl().toString());
        TempHome::writeFinishedProfile();
        OpenRecorder opener;

        RodozizUvezirApp app;
        QVERIFY(app.showMainWindow());
        QQuickWindow *window = app.mainWindow();
        QVERIFY(WindowFocus::activate(window));
        QVERIFY(QTest::qWaitFor([&] { return app.startup() && app.startup()->hasFinished(); }, 30000));
        const auto find = [&](const QString &name) { return visibleItem(window->contentItem(), name); };

        // A turn the user stops before its answer lands.
        app.chat().send(QStringLiteral("tell me about foxes"));
        QQuickItem *stop = nullptr;
        QTRY_VERIFY((stop = find(QStringLiteral("stopButton"))));
        QVERIFY(QQuickTest::qWaitForPolish(window));
        tap(window, stop);
        QTRY_VERIFY(!app.chat().isSending());

        app.chat().send(QStringLiteral("and now a picture"));
        QQuickItem *picture = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((picture = find(QStringLiteral("generatedImage")))
                                     && picture->property("status").toInt() == 1, // Image.Ready
                                 40000);
        QCOMPARE(imageDaemon.requests().size(), 1);
        QCOMPARE(imageDaemon.requests().constFirst().json().value("prompt").toString(), QStringLiteral("a red fox"));
        const ChatViewModel::Message reply = app.chat().messages().constLast();
        QCOMPARE(reply.body(), foxReply);
        QCOMPARE(reply.skillArtifacts().size(), 1);
        const QString path = reply.skillArtifacts().constFirst().filePath;
        QCOMPARE(QFileInfo(path).absolutePath(), QDir::homePath() + "/Downloads/cast-deliverables/images");
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), redFoxPng());
        // A square picture, drawn square and at most 360 points wide.
        QTRY_VERIFY(picture->width() >= 144);
        QVERIFY(picture->width() <= 360);
        QCOMPARE(picture->height(), picture->width());
        // The picture decoded: its file chip, the stand-in for a broken file, stays unloaded.
        QQuickItem *chip = find(QStringLiteral("imageChip"));
        QVERIFY(chip && !chip->property("active").toBool());

        QVERIFY(QQuickTest::qWaitForPolish(window));
        QTest::qWait(300);
        QVERIFY(window->grabWindow().save(screenshotPath("ChatImage-in-studio.png")));

        // Its top, just under the reply's text: in a short chat column the
        // composer covers the rest until the user scrolls.
        QTest::mouseClick(window, Qt::LeftButton, {}, picture->mapToScene(QPointF(picture->width() / 2, 30)).toPoint());
        QTRY_COMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    }
};

DZ_TEST(ChatImagesInStudioTest)
#include "tst_ChatImagesInStudio.moc"
