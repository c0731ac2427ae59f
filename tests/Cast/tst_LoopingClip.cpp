#include "support/TestMain.h"

#include "ClipScene.h"

#include "Cast/LoopingClip.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(castFixture(name));
}

// For a failure's message: where the clip's player stands.
QByteArray playerState(const LoopingClip &clip)
{
    const QMediaPlayer *player = clip.player();
    return QStringLiteral("at %1 ms, state %2, media status %3, clip error \"%4\", player error \"%5\"")
        .arg(clip.position())
        .arg(int(player->playbackState()))
        .arg(int(player->mediaStatus()))
        .arg(clip.errorString(), player->errorString())
        .toUtf8();
}

} // namespace

// The face clip on the real media player, with no sound device in the test
// session: it loops, stands still, stops on errors and can be let go of.
class LoopingClipTest : public QObject
{
    Q_OBJECT
private slots:
    void loopsFromTheStartAtEveryEndAndStaysMuted()
    {
        LoopingClip clip;
        clip.setLooping(true);
        clip.setSource(fixtureUrl("talking-head.mp4"));
        QVERIFY(clip.isMuted());
        QCOMPARE(clip.player()->audioOutput(), nullptr);
        QSignalSpy ends(&clip, &LoopingClip::ended);
        QList<qint64> positionsAfterFirstEnd;
        connect(&clip, &LoopingClip::positionChanged, this, [&] {
            if (ends.count() == 1)
                positionsAfterFirstEnd << clip.position();
        });
        clip.play();
        QCOMPARE(clip.rate(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 2, 60000);
        // Back to the start after the end (a report of the end itself may come first).
        QVERIFY(!positionsAfterFirstEnd.isEmpty());
        const qint64 lowest = *std::min_element(positionsAfterFirstEnd.cbegin(), positionsAfterFirstEnd.cend());
        QVERIFY2(lowest < 400, qPrintable(QString::number(lowest)));
        QTRY_VERIFY_WITH_TIMEOUT(clip.isPlaying(), 5000);
        QVERIFY(!clip.hasError());
        QVERIFY(clip.isMuted());
        QCOMPARE(clip.player()->audioOutput(), nullptr);
    }

    // Not looping: one end, and the clip stands there.
    void withoutLoopingItStopsAtTheEnd()
    {
        LoopingClip clip;
        clip.setSource(fixtureUrl("talking-head.mp4"));
        QSignalSpy ends(&clip, &LoopingClip::ended);
        clip.play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 60000);
        QTest::qWait(1500);
        QCOMPARE(ends.count(), 1);
        QVERIFY(!clip.isPlaying());
        QCOMPARE(clip.rate(), 0.0);
    }

    // The rate reads as it does where the cast comes from: 0 while paused,
    // the playback rate while playing; play() is the normal rate.
    void rateIsPlaybackOrZero()
    {
        LoopingClip clip;
        clip.setLooping(true);
        clip.setSource(fixtureUrl("talking-head.mp4"));
        QCOMPARE(clip.rate(), 0.0);
        clip.setRate(0.6);
        QCOMPARE(clip.rate(), 0.6);
        QVERIFY(clip.isPlaying());
        QVERIFY(std::abs(clip.player()->playbackRate() - 0.6) < 1e-6);
        clip.pause();
        QCOMPARE(clip.rate(), 0.0);
        clip.play();
        QCOMPARE(clip.rate(), 1.0);
        clip.setRate(0);
        QVERIFY(!clip.isPlaying());
        clip.seekToStart();
        QTRY_COMPARE(clip.position(), qint64(0));
    }

    // Paused from a handler of its end, before the restart runs: it stays paused.
    void aPauseAtTheEndHoldsAgainstTheRestart()
    {
        LoopingClip clip;
        clip.setLooping(true);
        clip.setSource(fixtureUrl("talking-head.mp4"));
        QSignalSpy ends(&clip, &LoopingClip::ended);
        connect(&clip, &LoopingClip::ended, &clip, &LoopingClip::pause, Qt::SingleShotConnection);
        clip.play();
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() >= 1, 60000);
        QTest::qWait(1500);
        QVERIFY(!clip.isPlaying());
        // A paused player may report its end once more; it is not started again.
        QVERIFY2(ends.count() <= 2, qPrintable(QString::number(ends.count())));
        clip.play();
        QTRY_VERIFY_WITH_TIMEOUT(clip.isPlaying(), 20000);
    }

    // Let go of before its end event: nothing happens afterwards.
    void aReleasedClipIsNeverRestarted()
    {
        auto *clip = new LoopingClip;
        QPointer<QMediaPlayer> player = clip->player();
        clip->setLooping(true);
        clip->setSource(fixtureUrl("talking-head.mp4"));
        clip->play();
        QTRY_VERIFY_WITH_TIMEOUT(clip->position() > 300, 10000);
        delete clip;
        QVERIFY(!player);
        QTest::qWait(2000);

        // Released from a handler of its own end, before the restart runs.
        auto *second = new LoopingClip;
        QPointer<LoopingClip> watched = second;
        second->setLooping(true);
        second->setSource(fixtureUrl("talking-head.mp4"));
        connect(second, &LoopingClip::ended, second, &QObject::deleteLater);
        second->play();
        QTRY_VERIFY_WITH_TIMEOUT(!watched, 60000);
        QTest::qWait(500);
    }

    void whatCannotPlayIsAnErrorOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("sound only") << "mp3";
        QTest::newRow("not media") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("folder with a clip's name") << "folder";
        QTest::newRow("missing") << "missing";
    }
    void whatCannotPlayIsAnErrorOnce()
    {
        QFETCH(QString, kind);
        CastRoots roots;
        QString path = roots.path(CastRoots::bundle) + "/Cast/designer/talking-head.mp4";
        if (kind == "mp3")
            path = castFixture("voice-hello.mp3");
        else if (kind == "text")
            roots.put(CastRoots::bundle, "Cast/designer/talking-head.mp4", "<html>not a clip</html>");
        else if (kind == "empty")
            roots.put(CastRoots::bundle, "Cast/designer/talking-head.mp4", QByteArray());
        else if (kind == "folder")
            roots.putFolder(CastRoots::bundle, "Cast/designer/talking-head.mp4");

        LoopingClip clip;
        clip.setLooping(true);
        QSignalSpy errors(&clip, &LoopingClip::errorChanged);
        QSignalSpy ends(&clip, &LoopingClip::ended);
        clip.setSource(QUrl::fromLocalFile(path));
        clip.play();
        QTRY_VERIFY_WITH_TIMEOUT(clip.hasError(), 10000);
        QVERIFY(!clip.errorString().isEmpty());
        clip.play();
        QTest::qWait(1500);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(ends.count(), 0);
        QVERIFY(!clip.isPlaying());
        // A playable clip afterwards clears the error.
        clip.setSource(fixtureUrl("green.mp4"));
        QVERIFY(!clip.hasError());
        clip.play();
        QTRY_VERIFY2_WITH_TIMEOUT(clip.position() > 100, playerState(clip).constData(), 10000);
        QVERIFY(!clip.hasError());
    }
};

namespace {

// A LoopingVideoView alone in a window over a grey backdrop.
struct ClipView
{
    QmlScene view;
    QQuickItem *output = nullptr;

    explicit ClipView(const QSize &size = {100, 100})
        : view("Item { LoopingVideoView { objectName: 'view'; width: " + QByteArray::number(size.width())
                   + "; height: " + QByteArray::number(size.height()) + " } }",
               size, ClipColours::backdrop)
        , output(view.find("view"))
    {
    }
    bool ready() const { return view.ready() && output; }
    void show(LoopingClip *clip) { output->setProperty("clip", QVariant::fromValue(clip)); }
    QColor at(qreal x, qreal y) { return shownAt(view.window(), output, x, y); }
    bool shows(qreal x, qreal y, const QColor &colour, int tolerance = 40) { return looksLike(at(x, y), colour, tolerance); }
    bool save(const QString &name) { return view.window().grabWindow().save(screenshotPath(name)); }
};

} // namespace

// The clip's frames in a VideoOutput on screen.
class LoopingVideoViewTest : public QObject
{
    Q_OBJECT
private slots:
    // Frames arrive; the clip fills the square and is cropped: its sides are
    // cut away, nothing is letter-boxed.
    void framesFillAndCrop()
    {
        ClipView view;
        QVERIFY(view.ready());
        FrameCounter counter(view.output);
        LoopingClip clip;
        clip.setSource(fixtureUrl("talking-head.mp4"));
        view.show(&clip);
        QCOMPARE(clip.videoOutput(), view.output);
        // Paused at the start: the first frame stands.
        clip.pause();
        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > 0, 45000);
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::red), 45000);
        for (const QPointF &edge : {QPointF(50, 2), QPointF(50, 97), QPointF(2, 50), QPointF(97, 50)})
            QVERIFY2(view.shows(edge.x(), edge.y(), ClipColours::red), qPrintable(colourText(view.at(edge.x(), edge.y()))));
        QVERIFY(view.save("LoopingVideoViewFirstFrame.png"));
        QTest::qWait(800);
        QVERIFY(view.shows(50, 50, ClipColours::red));

        // Playing, its second half shows the blue stripe.
        const int before = counter.frames;
        clip.play();
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::blue), 45000);
        QVERIFY(counter.frames > before);
        QVERIFY(view.save("LoopingVideoViewPlaying.png"));
        // Sent back to the start while paused, the first frame stands again.
        clip.pause();
        clip.seekToStart();
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::red), 45000);
    }

    // Not looping, the clip ends on its last frame and stays there.
    void standsOnTheLastFrameAtTheEnd()
    {
        ClipView view;
        QVERIFY(view.ready());
        LoopingClip clip;
        clip.setSource(fixtureUrl("talking-head.mp4"));
        view.show(&clip);
        QSignalSpy ends(&clip, &LoopingClip::ended);
        clip.play();
        QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 60000);
        QTest::qWait(500);
        QVERIFY(view.shows(50, 50, ClipColours::blue));
        QVERIFY(view.shows(10, 50, ClipColours::red));
    }

    // However the clip was paused and seeked before its view came, the view
    // shows the standing frame (the cards pause their clips before they are drawn).
    void aLateViewShowsThePausedFrame_data()
    {
        QTest::addColumn<bool>("seek");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("paused") << false << 0;
        QTest::newRow("paused and seeked") << true << 0;
        QTest::newRow("paused, loaded, then shown") << true << 1500;
    }
    void aLateViewShowsThePausedFrame()
    {
        QFETCH(bool, seek);
        QFETCH(int, waitMs);
        ClipView view;
        QVERIFY(view.ready());
        FrameCounter counter(view.output);
        LoopingClip clip;
        clip.setSource(fixtureUrl("talking-head.mp4"));
        clip.pause();
        if (seek)
            clip.seekToStart();
        QTest::qWait(waitMs);
        view.show(&clip);
        QTRY_VERIFY_WITH_TIMEOUT(counter.frames > 0, 45000);
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::red), 45000);
        // Let go of, the view is empty again.
        view.show(nullptr);
        QTRY_VERIFY(view.shows(50, 50, ClipColours::backdrop, 4));
    }

    // Wider than the clip: it follows the new size, and now the crop takes
    // the top and bottom, so the yellow sides show.
    void followsAResize()
    {
        ClipView view({200, 100});
        QVERIFY(view.ready());
        view.output->setSize(QSizeF(100, 100));
        LoopingClip clip;
        clip.setSource(fixtureUrl("talking-head.mp4"));
        view.show(&clip);
        clip.pause();
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::red), 45000);
        QVERIFY(view.shows(2, 50, ClipColours::red));
        view.output->setSize(QSizeF(200, 50));
        // One drawn frame holds the whole new crop; a grab between the resize
        // and the next frame may still show parts of the old one.
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(4, 25, ClipColours::yellow) && view.shows(196, 25, ClipColours::yellow)
                                     && view.shows(100, 2, ClipColours::red) && view.shows(100, 48, ClipColours::red),
                                 45000);
        QVERIFY(view.save("LoopingVideoViewResized.png"));
    }

    // Another clip handed to the view shows instead, and the first lets go of it.
    void anotherClipShowsInstead()
    {
        ClipView view;
        QVERIFY(view.ready());
        LoopingClip first;
        first.setSource(fixtureUrl("talking-head.mp4"));
        view.show(&first);
        first.pause();
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::red), 45000);
        LoopingClip second;
        second.setSource(fixtureUrl("green.mp4"));
        view.show(&second);
        QCOMPARE(first.videoOutput(), nullptr);
        QCOMPARE(second.videoOutput(), view.output);
        second.play();
        QTRY_VERIFY_WITH_TIMEOUT(view.shows(50, 50, ClipColours::green), 45000);
        // The view never starts or stops a clip itself.
        QVERIFY(!first.isPlaying());
        view.show(nullptr);
        QCOMPARE(second.videoOutput(), nullptr);
        QVERIFY(second.isPlaying());
    }

    // A clip that cannot play leaves the area empty and the view quiet.
    void anUnplayableClipLeavesItEmpty()
    {
        ClipView view;
        QVERIFY(view.ready());
        LoopingClip clip;
        clip.setLooping(true);
        clip.setSource(QUrl::fromLocalFile(castFixture("voice-hello.mp3")));
        view.show(&clip);
        clip.play();
        QTRY_VERIFY_WITH_TIMEOUT(clip.hasError(), 10000);
        QTest::qWait(500);
        QVERIFY(view.shows(50, 50, ClipColours::backdrop, 4));
    }
};

DZ_TEST(LoopingClipTest)
DZ_TEST(LoopingVideoViewTest)
#include "tst_LoopingClip.moc"
