/*
 * Drives the running studio against a private sound server whose microphone plays a spoken
 * sentence. The first test records the room twice through the listen button. It checks that the
 * window keeps drawing, that the recording holds sound, that every new file under the home is
 * private, and that SIGTERM tears the app down along with its ffmpeg child. The second test makes
 * an output's monitor the default input and checks the warning the pane shows. A watchdog thread
 * turns a blocked GUI thread into a fatal error, and helpers read /proc and the home's tree for
 * these checks.
 */
#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/ListenTesting.h"
#include "support/PrivateSoundServer.h"
#include "support/QuickItems.h"
#include "support/SpeechTesting.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "App/RodozizUvezirApp.h"
#include "App/StartupSequence.h"
#include "Chat/ChatViewModel.h"
#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Platform/Endpoints.h"
#include "Platform/TerminationSignals.h"
#include "VoiceInput/AudioListenService.h"
#include "VoiceOutput/VoiceFakes.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <atomic>
#include <csignal>
#include <thread>

#include <unistd.h>

namespace {

// Ends the test program with a clear message when its GUI thread stops
// coming back to its event loop: a blocked thread would otherwise sit until
// CTest's time-out and say nothing.
class GuiThreadWatchdog
{
public:
    GuiThreadWatchdog()
    {
        // The timer belongs to the constructing thread and fires only while that thread serves its
        // event loop, so m_beats grows about 20 times a second while the GUI thread is free.
        QObject::connect(&m_beat, &QTimer::timeout, [this] { ++m_beats; });
        m_beat.start(50);
        // Polls once a second. An unchanged beat count adds one stalled second and any change
        // resets it to 0, so beats of 40, 60, 60 give 0, 0, 1, and fifteen unchanged polls in a
        // row end the process.
        m_thread = std::thread([this] {
            int last = -1, stalledSeconds = 0;
            while (!m_done) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const int now = m_beats;
                stalledSeconds = now == last ? stalledSeconds + 1 : 0;
                last = now;
                if (stalledSeconds >= 15)
                    qFatal("the GUI thread has not come back to its event loop for 15 s");
            }
        });
    }
    ~GuiThreadWatchdog()
    {
        // The thread may be mid-sleep when this is set, so destruction can wait up to a second in
        // join.
        m_done = true;
        m_thread.join();
    }

private:
    QTimer m_beat;
    // Atomic because the GUI thread writes it and the watchdog thread reads it.
    std::atomic<int> m_beats{0};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// This process's children of that command name.
int childrenNamed(const QByteArray &command)
{
    int found = 0;
    // Entries without a stat file, or whose process exits before the open, are skipped.
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(entry.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Each stat line reads "pid (comm) state ppid …". The last ')' is used because comm may
        // itself hold spaces or parentheses.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // After ") " the fields split so that rest[0] is the state and rest[1] the parent pid.
        // "4321 (ffmpeg) S 1234" gives ["S","1234"], so only direct children of this process
        // count, not grandchildren.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == command && rest.size() > 1 && rest.at(1).toInt() == ::getpid())
            ++found;
    }
    return found;
}

// Every folder and file below `root`, links not followed.
QStringList treeBelow(const QString &root)
{
    QStringList paths;
    // Hidden and System take in dot files and special entries such as sockets, so nothing under
    // the root escapes the mode check.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

QStringList recordingsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("o-listen-*")}, QDir::Files);
}

bool lastMessageIs(const ChatViewModel &chat, const QString &body)
{
    // The emptiness test comes first because constLast on an empty list is undefined.
    return !chat.messages().isEmpty() && chat.messages().constLast().body() == body;
}

} // namespace

// O listens to the room in the running studio, through the real recorder and
// a private sound server whose microphone plays a spoken sentence.
class ListenInStudioTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Shows the main window, waits for it to be exposed, then polls up to 20 s for the startup
    // sequence to finish. It returns false on any failure so that callers can QVERIFY it.
    bool startStudio(RodozizUvezirApp &app)
    {
        app.profileStore().markChatLandingSeen();
        if (!app.showMainWindow() || !QTest::qWaitForWindowExposed(app.mainWindow()))
            return false;
        return QTest::qWaitFor([&] { return app.startup()->hasFinished(); }, 20000);
    }

private slots:
    // Programs that honour TMPDIR then put their temporary files in a folder removed along with
    // the test object.
    void initTestCase() { qputenv("TMPDIR", m_dir.path().toUtf8()); }
    // Runs after each test so a cloud key set in one test never reaches the next.
    void cleanup() { KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount); }

    // Listen, wait 2 s, listen again: the window goes on drawing, the file
    // holds the room, it was private all along, and SIGTERM still ends the
    // studio. Everything the studio made under the home, a spoken reply's
    // cache among it, is private.
    void listeningNeverHoldsTheWindow()
    {
        // Declared first so it is destroyed last and watches the whole test, teardown included.
        GuiThreadWatchdog watchdog;
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        // A null sink as the default output gives the spoken reply somewhere to play that makes no
        // sound.
        QVERIFY(server.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")));
        QVERIFY(server.setDefaultSink(QStringLiteral("speakers")));
        const QString room = m_dir.filePath(QStringLiteral("room.wav"));
        QVERIFY(SpeechTesting::speakToWav(room, {QStringLiteral("there is music playing in the room")}, 0.2, 0.2));
        // The pipe source feeds the room's wav file in as the microphone.
        QVERIFY(server.addPipeSource(QStringLiteral("room"), room));
        QVERIFY(server.setDefaultSource(QStringLiteral("room")));
        // The fake engine prints an analysis that becomes the chat line "🎵 heard it". It also
        // copies its second argument, the recording, to heard.m4a in the home, so the sound can
        // still be checked after the recording folder is emptied.
        ListenTesting::installEngine("===ANALYSIS===\nheard it\n===END===\n", 0,
                                     "cp \"$2\" \"$HOME/heard.m4a\"\n");
        // A spoken reply through the cloud voice, whose sentences are cached.
        FakeHttpServer router, elevenLabs;
        router.on("POST", "/route").respondJson({{"text", "Here is a reply worth hearing."}});
        // The designer's voice.
        elevenLabs.on("POST", QStringLiteral("/v1/text-to-speech/pFZP5JQG7iQjIQuC4Bku"))
            .respond(200, VoiceFiles::espeakMp3(QStringLiteral("a reply")), "audio/mpeg");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::elevenLabsApi, elevenLabs.baseUrl().toString());
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        const QString home = AppPaths::home();
        // Taken before the app exists, so the later mode scan covers only what the studio made.
        const QStringList before = treeBelow(home);

        TempHome::writeFinishedProfile();
        auto app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(startStudio(*app));
        QQuickWindow *window = app->mainWindow();
        app->chat().setTargetAgent(QStringLiteral("designer"));
        // The reply to "hi" is spoken through the cloud voice. The next two waits need its request
        // and a cached file before listening starts.
        QCoro::waitFor(app->chat().sendAndWait(QStringLiteral("hi")));
        QTRY_VERIFY_WITH_TIMEOUT(elevenLabs.requests().size() >= 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(VoiceOutputService::cacheDir()).isEmpty(QDir::Files), 20000);

        app->chat().setTargetAgent(QStringLiteral("o"));
        QTRY_VERIFY(clickableItem(window, QStringLiteral("listenButton")));
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        AudioListenService &listen = app->audioListen();
        QTRY_VERIFY_WITH_TIMEOUT(listen.isListening(), 15000);
        QCOMPARE(listen.phase(), QStringLiteral("Listening…"));
        const QString folder = AudioListenService::recordingFolder();
        QCOMPARE(recordingsIn(folder).size(), 1);
        const QString recording = recordingsIn(folder).constFirst();
        // Accepts "o-listen-", then 36 characters of hex digits and dashes, then ".m4a", for
        // example o-listen-0f1e2d3c-4b5a-6978-8a9b-0c1d2e3f4a5b.m4a.
        QVERIFY2(QRegularExpression(QStringLiteral("^o-listen-[0-9a-f-]{36}\\.m4a$")).match(recording).hasMatch(),
                 qPrintable(recording));
        // Checked while ffmpeg still writes, so the file was never readable by others.
        QCOMPARE(fileMode(folder + QLatin1Char('/') + recording), 0600); // while it is being written
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-listening.png")));
        // Two seconds of recording let the decoded file pass the 1.5 s length check below.
        QTest::qWait(2000);

        QElapsedTimer sinceTap;
        qint64 firstFrame = -1;
        // Records how long after the tap the first frame was swapped, which shows whether stopping
        // the recording held up the GUI thread.
        const auto frames = connect(window, &QQuickWindow::frameSwapped, this, [&] {
            if (firstFrame < 0)
                firstFrame = sinceTap.elapsed();
        });
        sinceTap.start();
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        // Requests a frame even if the tap changes nothing visible, so a frame comes as soon as
        // the GUI thread is free.
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(firstFrame >= 0, 5000);
        // Disconnected before the captured locals go out of scope.
        disconnect(frames);
        QVERIFY2(firstFrame <= 1000, qPrintable(QStringLiteral("the first frame came %1 ms after the tap").arg(firstFrame)));
        QTRY_VERIFY_WITH_TIMEOUT(lastMessageIs(app->chat(), QStringLiteral("🎵 heard it")), 20000);
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-listened.png")));

        // The room's sentence is in the file, not silence.
        const QString heard = ListenTesting::inHome(QStringLiteral("heard.m4a"));
        const QString decoded = m_dir.filePath(QStringLiteral("heard.wav"));
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"),
                                                              QStringLiteral("-y"), QStringLiteral("-i"), heard, decoded}),
                 0);
        QVERIFY(PrivateSoundServer::lengthSeconds(decoded) > 1.5);
        // An RMS above 0.01 tells the room's sentence apart from a silent file of the right
        // length.
        QVERIFY2(PrivateSoundServer::rmsAmplitude(decoded) > 0.01,
                 qPrintable(QString::number(PrivateSoundServer::rmsAmplitude(decoded))));
        QVERIFY(recordingsIn(folder).isEmpty());
        // Removed so the mode scan below does not judge a file copied by the fake engine rather
        // than made by the studio.
        QFile::remove(heard);

        QStringList loose;
        for (const QString &path : treeBelow(home)) {
            if (before.contains(path) || path.startsWith(ListenTesting::inHome(QStringLiteral(".claude"))))
                continue; // the harness's own files, and the fake listening engine
            if (QFileInfo(path).isSymLink())
                continue;
            // Directories must be 0700 and files 0600. A file at 0644 is reported as "644
            // /path-below-home", with the mode printed in octal.
            const int wanted = QFileInfo(path).isDir() ? 0700 : 0600;
            if (fileMode(path) != wanted)
                loose << QStringLiteral("%1 %2").arg(fileMode(path), 0, 8).arg(path.mid(home.size()));
        }
        QVERIFY2(loose.isEmpty(), qPrintable(loose.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(VoiceOutputService::cacheDir()).isDir());

        // A second recording runs when the session ends the studio.
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        QTRY_VERIFY2_WITH_TIMEOUT(listen.isListening(), qPrintable(listen.phase() + QStringLiteral(" | ") + listen.lastError()), 15000);
        // Exactly one ffmpeg child runs while listening, and the final check below expects none
        // once the app is gone.
        QCOMPARE(childrenNamed("ffmpeg"), 1);
        TerminationSignals termination;
        // The spy exists before the signal is raised, so the single emission is counted.
        QSignalSpy ending(&termination, &TerminationSignals::terminationRequested);
        ::kill(::getpid(), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(ending.size(), 1, 5000);
        QElapsedTimer teardown;
        teardown.start();
        // Destroying the app must take under 5 s, and its ffmpeg child must then be gone within
        // another 5 s.
        app.reset();
        QVERIFY2(teardown.elapsed() < 5000, qPrintable(QString::number(teardown.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(childrenNamed("ffmpeg"), 0, 5000);
    }

    // No usable microphone (only an output's monitor): the pane says why.
    void aFailedStartShowsItsReason()
    {
        PrivateSoundServer server;
        QVERIFY(server.isRunning());
        QVERIFY(server.addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")));
        QVERIFY(server.setDefaultSink(QStringLiteral("speakers")));
        // The monitor only repeats the speakers' output, which the warning names in its text.
        QVERIFY(server.setDefaultSource(QStringLiteral("speakers.monitor")));
        TempHome::writeFinishedProfile();
        RodozizUvezirApp app;
        QVERIFY(startStudio(app));
        QQuickWindow *window = app.mainWindow();
        app.chat().setTargetAgent(QStringLiteral("o"));
        QTRY_VERIFY(clickableItem(window, QStringLiteral("listenButton")));
        QVERIFY(clickOnce(window, QStringLiteral("listenButton")));
        QQuickItem *warning = nullptr;
        // Polls up to 15 s for the warning item both to exist and to be visible.
        QTRY_VERIFY_WITH_TIMEOUT((warning = QmlScene::itemBelow(window->contentItem(), QStringLiteral("voiceWarningText")))
                                     && warning->isVisible(),
                                 15000);
        QCOMPARE(warning->property("text").toString(),
                 QStringLiteral("Listening couldn't start: no microphone: the default input only repeats an "
                                "output (speakers.monitor)"));
        QVERIFY(!app.audioListen().isListening());
        // Waits for pending polish so the screenshot shows the final layout.
        QVERIFY(QQuickTest::qWaitForPolish(window, 5000));
        QVERIFY(window->grabWindow().save(artifactsDir() + QStringLiteral("/Studio-listen-failed.png")));
    }
};

DZ_TEST(ListenInStudioTest)
#include "tst_ListenInStudio.moc"
