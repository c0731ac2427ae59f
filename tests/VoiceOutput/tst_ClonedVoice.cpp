/*
 * Tests the cloned-voice speech path of VoiceOutputService against two fake HTTP servers, one
 * standing for the clone daemon and one for the local voice service. init makes fresh fakes and
 * points both endpoints at them. It also installs a toolchain for "designer" and "lex", then
 * creates the service from a VoiceRig whose players record what they opened and whose clock
 * records the waits asked of it. Each test scripts answers, drives a stream, single-shot or
 * prewarm call, and checks the requests, labels, cache files and played bodies. cleanup first
 * asserts that neither fake saw an unscripted request, then tears everything down.
 */
#include "support/FakeHttpServer.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Core/AppPaths.h"
#include "Platform/Endpoints.h"
#include "Platform/Network.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Parses the request target's query and returns the fully decoded "text" item, so a check compares
// against the original string, e.g. "Salt & pepper" rather than its percent-encoded form.
QString textOf(const FakeHttpServer::Request &request)
{
    return QUrlQuery(QUrl(request.target).query()).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
}

// Lists the files in the system temp folder that match the service's temporary-clip pattern;
// comparing the list before and after a call shows whether the call left a clip behind.
QStringList temporaryVoiceFiles()
{
    return QDir::temp().entryList({QStringLiteral("rodozizuvezir-voice-*")}, QDir::Files);
}

} // namespace

class ClonedVoiceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_wavA = VoiceFiles::espeakWav(QStringLiteral("first"));
        m_wavB = VoiceFiles::espeakWav(QStringLiteral("second"));
        // Checking the RIFF header makes sure real WAV audio was produced, so later comparisons of
        // played bodies are not comparing empty arrays.
        QVERIFY(m_wavA.startsWith("RIFF"));
    }
    void init()
    {
        m_daemon = std::make_unique<FakeHttpServer>();
        m_service = std::make_unique<FakeHttpServer>();
        // Both endpoints point at this test's servers before the toolchain is installed and the
        // service is made last.
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, m_daemon->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::localVoiceService, m_service->baseUrl().toString());
        VoiceFiles::installToolchain({QStringLiteral("designer"), QStringLiteral("lex")});
        m_rig = std::make_unique<VoiceRig>();
        m_voice = m_rig->make();
    }
    void cleanup()
    {
        // Checked before the servers are destroyed, since their records go with them.
        QVERIFY(m_daemon->unexpected().isEmpty());
        QVERIFY(m_service->unexpected().isEmpty());
        // The service goes before the rig and the servers it was built on.
        m_voice.reset();
        m_rig.reset();
        m_daemon.reset();
        m_service.reset();
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
        // A recursive removal handles the cache as a folder; the QFile::remove after it handles
        // anUnwritableCacheStillPlays, which leaves a plain file at that path.
        QDir(AppPaths::appSupport() + QStringLiteral("/local-tts-cache")).removeRecursively();
        QFile::remove(AppPaths::appSupport() + QStringLiteral("/local-tts-cache"));
    }

    // One sentence goes to the daemon, is played and is cached under the sentence and cast. With
    // the daemon unreachable, a second sentence goes to the voice service and lands in the same
    // cache.
    void eachSentenceGoesToTheDaemonThenTheVoiceService()
    {
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav");
        const QString sentence = QStringLiteral("This first sentence is long enough to stand alone.");
        m_voice->streamSpeakViaF5(sentence, QStringLiteral("designer"));
        // Still speaking right after the call, because the fetch runs asynchronously.
        QVERIFY(m_voice->isSpeaking());
        QCOMPARE(m_voice->activeTierLabel(), QStringLiteral("F5 streaming · 1 sentence"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(m_daemon->requests().size(), 1);
        const FakeHttpServer::Request request = m_daemon->requests().constFirst();
        QVERIFY(request.target.startsWith(QStringLiteral("/tts?cast=designer&text=")));
        QCOMPARE(textOf(request), sentence);
        QCOMPARE(m_rig->players->openedBodies, QList<QByteArray>{m_wavA});
        QFile cached(VoiceOutputService::localTTSCacheFile(sentence, QStringLiteral("designer")));
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), m_wavA);

        // The daemon down: the local voice service answers into the same cache.
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, QStringLiteral("http://127.0.0.1:9"));
        m_service->on("GET", "/api/superpower/voice-local/designer").respond(200, m_wavB, "audio/wav");
        const QString other = QStringLiteral("Salt & pepper + more = fine. #1 at 100% of course.");
        m_voice->streamSpeakViaF5(other, QStringLiteral("designer"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(m_service->requests().size(), 1);
        const FakeHttpServer::Request fallback = m_service->requests().constFirst();
        // The fallback request carries user_initiated=1 as its last query item.
        QVERIFY(fallback.target.endsWith(QStringLiteral("&user_initiated=1")));
        QCOMPARE(textOf(fallback), other);
        QFile second(VoiceOutputService::localTTSCacheFile(other, QStringLiteral("designer")));
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), m_wavB);
    }

    // Text with &, +, =, a newline, an emoji, a literal %20, # and ? must reach the daemon decoded
    // exactly as sentencesFor splits it.
    void reservedCharactersReachTheDaemonIntact()
    {
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav");
        const QString text = QStringLiteral("Salt & pepper + more = fine.\nLine two 🙂 %20 #tag?");
        m_voice->streamSpeakViaF5(text, QStringLiteral("designer"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QStringList heard;
        for (const auto &request : m_daemon->requests())
            heard << textOf(request);
        QCOMPARE(heard, VoiceOutputService::sentencesFor(text));
        // Exactly two query items (cast and text): an unescaped & or = inside the text would have
        // produced a third.
        QCOMPARE(QUrlQuery(QUrl(m_daemon->requests().constFirst().target).query()).queryItems().size(), 2);
    }

    // A cached sentence plays even with both endpoints unreachable. An empty 200 body from the
    // daemon counts as a failure, falls through to the service, which answers 500, so the call
    // returns false after exactly one service request.
    void cacheAndEmptyBodies()
    {
        const QString cachedText = QStringLiteral("A sentence that was rendered earlier on.");
        VoiceFiles::writeFile(VoiceOutputService::localTTSCacheFile(cachedText, QStringLiteral("designer")), m_wavA);
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, QStringLiteral("http://127.0.0.1:9"));
        TempHome::overrideEndpoint(Endpoints::localVoiceService, QStringLiteral("http://127.0.0.1:9"));
        QVERIFY(QCoro::waitFor(m_voice->speakViaLocalF5TTS(cachedText, QStringLiteral("designer"))));
        QCOMPARE(m_rig->players->openedBodies, QList<QByteArray>{m_wavA});

        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, m_daemon->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::localVoiceService, m_service->baseUrl().toString());
        m_daemon->on("GET", "/tts").respond(200, QByteArray(), "audio/wav");
        m_service->on("GET", "/api/superpower/voice-local/designer").respond(500, "no");
        QVERIFY(!QCoro::waitFor(m_voice->speakViaLocalF5TTS(QStringLiteral("Nothing"), QStringLiteral("designer"))));
        QCOMPARE(m_service->requests().size(), 1);
    }

    // Agent names with a path separator, a traversal, a query character, or an empty name are
    // refused before any request is made.
    void unsafeAgentsMakeNoRequest()
    {
        for (const QString &agent : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a?b=c"), QString()})
            QVERIFY(!QCoro::waitFor(m_voice->speakViaLocalF5TTS(QStringLiteral("Hello."), agent)));
        QVERIFY(m_daemon->requests().isEmpty());
        QVERIFY(m_service->requests().isEmpty());
    }

    // Answers are served in order: sentence one takes the first 200, sentence two takes all three
    // 500s, and sentence three takes wavB. So three tries of sentence two fail, with two 400 ms
    // pauses between them. The sentence is then skipped, and the stream still plays the third
    // sentence and leaves no fetch task behind.
    void aFailingSentenceIsRetriedThenSkipped()
    {
        const QStringList sentences = {QStringLiteral("The first sentence renders without trouble."),
                                       QStringLiteral("The second sentence never renders at all."),
                                       QStringLiteral("The third sentence renders fine once more.")};
        // The daemon fails only the second sentence's three tries; so does the service.
        m_daemon->on("GET", "/tts")
            .respond(200, m_wavA, "audio/wav")
            .respond(500, "x")
            .respond(500, "x")
            .respond(500, "x")
            .respond(200, m_wavB, "audio/wav");
        // The service fails too, so it cannot rescue sentence two.
        m_service->on("GET", "/api/superpower/voice-local/designer").respond(500, "down");
        QStringList labels;
        connect(m_voice.get(), &VoiceOutputService::activeTierLabelChanged, this,
                [&] { labels << m_voice->activeTierLabel(); });

        m_voice->streamSpeakViaF5(sentences.join(QLatin1Char(' ')), QStringLiteral("designer"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(labels, (QStringList{QStringLiteral("F5 streaming · 3 sentences"),
                                      QStringLiteral("F5 streaming · sentence 2 retry 1/3…"),
                                      QStringLiteral("F5 streaming · sentence 2 retry 2/3…"),
                                      QStringLiteral("F5 streaming · sentence 2 unrenderable after 3 tries")}));
        QCOMPARE(m_rig->clock.waited, (QList<std::chrono::milliseconds>{400ms, 400ms}));
        QCOMPARE(m_rig->players->openedBodies, (QList<QByteArray>{m_wavA, m_wavB}));
        QCOMPARE(textOf(m_daemon->requests().constLast()), sentences[2]);
        QVERIFY(!m_voice->hasFetchTask());
    }

    // With both sources busy, daemon attempts land on the rig's clock at 0, 1500, 4500 and 10500
    // ms. These are gaps of 1500, 3000 and 6000 ms, each double the last. After the fourth attempt
    // the label reports the voice unreachable and speaking stops.
    void singleShotBacksOffThenGivesUp()
    {
        m_daemon->on("GET", "/tts").respond(503, "busy");
        m_service->on("GET", "/api/superpower/voice-local/designer").respond(503, "busy");
        QList<std::chrono::milliseconds> attempts;
        connect(m_daemon.get(), &FakeHttpServer::requestReceived, this,
                [&] { attempts << m_rig->clock.now; });
        m_voice->speakViaF5TTSOrApple(QStringLiteral("Whole reply."), QStringLiteral("designer"));
        QVERIFY(m_voice->isSpeaking());
        QTRY_COMPARE(m_voice->activeTierLabel(), QStringLiteral("Cloned voice unreachable — text only this turn"));
        QCOMPARE(attempts, (QList<std::chrono::milliseconds>{0ms, 1500ms, 4500ms, 10500ms}));
        QVERIFY(!m_voice->isSpeaking());
    }

    // A cached whole reply plays once, and the clock records no wait at all.
    void singleShotCachedPlaysAtOnce()
    {
        const QString text = QStringLiteral("Whole reply, cached.");
        VoiceFiles::writeFile(VoiceOutputService::localTTSCacheFile(text, QStringLiteral("designer")), m_wavA);
        m_voice->speakViaF5TTSOrApple(text, QStringLiteral("designer"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(m_rig->players->openedBodies.size(), 1);
        QVERIFY(m_rig->clock.waited.isEmpty());
    }

    // "o" has no installed sample, since init installed only "designer" and "lex". The label says
    // so synchronously, and no request appears even after 50 ms.
    void singleShotWithoutASample()
    {
        m_voice->speakViaF5TTSOrApple(QStringLiteral("Hello."), QStringLiteral("o"));
        QCOMPARE(m_voice->activeTierLabel(), QStringLiteral("Cloned voice unavailable for o (no ref audio)"));
        QVERIFY(!m_voice->isSpeaking());
        QTest::qWait(50);
        QVERIFY(m_daemon->requests().isEmpty());
    }

    // The greeting holds more than one sentence, yet it goes out as one daemon request carrying
    // the whole text and the cast.
    void theGreetingIsOneRequest()
    {
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav");
        const QString greeting = QStringLiteral("Hi, I'm Designer. Ready when you are — tell me what we're building.");
        m_voice->streamSpeakViaF5(greeting, QStringLiteral("designer"));
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(m_daemon->requests().size(), 1);
        QCOMPARE(textOf(m_daemon->requests().constFirst()), greeting);
        QVERIFY(m_daemon->requests().constFirst().target.contains(QStringLiteral("cast=designer")));
    }

    // Three casts: "overlord" has no toolchain and gets nothing, and "designer" gets all 88
    // phrases. "lex" gets 87, because its "Done." is already cached, giving 175 requests. inFlight
    // rises on each daemon request and falls on each finished reply, so a peak of 1 proves the
    // requests never overlapped.
    void prewarmFillsTheCacheOneRequestAtATime()
    {
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav");
        VoiceFiles::writeFile(VoiceOutputService::localTTSCacheFile(QStringLiteral("Done."), QStringLiteral("lex")), m_wavA);
        int inFlight = 0;
        int most = 0;
        connect(m_daemon.get(), &FakeHttpServer::requestReceived, this, [&] { most = std::max(most, ++inFlight); });
        // Owning the finished connection, so the lambda that captures locals by reference is
        // disconnected when the test returns.
        QObject scope; // the count lives only as long as this test
        connect(&Net::sharedManager(), &QNetworkAccessManager::finished, &scope, [&] { --inFlight; });
        QSignalSpy finished(m_voice.get(), &VoiceOutputService::prewarmFinished);
        m_voice->prewarmCache({QStringLiteral("overlord"), QStringLiteral("designer"), QStringLiteral("lex")});
        QVERIFY(finished.wait(60000));
        QCOMPARE(most, 1);
        const QList<FakeHttpServer::Request> requests = m_daemon->requests();
        QCOMPARE(requests.size(), 88 + 87);
        QCOMPARE(textOf(requests.constFirst()), QStringLiteral("Hi."));
        QVERIFY(requests.constFirst().target.contains(QStringLiteral("cast=designer")));
        QCOMPARE(textOf(requests[87]), QStringLiteral("Filed under your downloads."));
        // Index 88 is the first request after designer's 88, and it begins lex.
        QVERIFY(requests[88].target.contains(QStringLiteral("cast=lex")));
        // Prewarming only fills the cache; nothing is played.
        QVERIFY(m_rig->players->openedPaths.isEmpty());
        QCOMPARE(VoiceOutputService::prewarmPhrases().size(), 88);
    }

    // With the toolchain folder gone, a fresh service reports no local clone voices. Its prewarm
    // never starts and sends no request.
    void prewarmWithoutTheToolchainDoesNothing()
    {
        QDir(QDir::homePath() + QStringLiteral("/.claude/bin")).removeRecursively();
        auto bare = m_rig->make();
        QVERIFY(!bare->hasLocalCloneVoices());
        bare->prewarmCache({QStringLiteral("designer")});
        QVERIFY(!bare->isPrewarming());
        QTest::qWait(50);
        QVERIFY(m_daemon->requests().isEmpty());
    }

    // The old stream's request is answered late with wavA. After stopAll, the new stream must play
    // only wavB, keep speaking, and keep its fetch task and label when the stale answer arrives.
    void aStoppedStreamLeavesTheNextAlone()
    {
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav").after(600ms).respond(200, m_wavB, "audio/wav");
        m_voice->streamSpeakViaF5(QStringLiteral("The old reply that is slow to render."), QStringLiteral("designer"));
        QVERIFY(m_daemon->waitForRequests(1));
        m_voice->stopAll();
        // Players stop finishing on their own, so the new stream stays alive until end() is
        // called.
        m_rig->players->autoFinish = false;
        m_voice->streamSpeakViaF5(QStringLiteral("The new reply that renders quickly."), QStringLiteral("designer"));
        QTRY_COMPARE(m_rig->players->openedBodies.size(), 1);
        const QString label = m_voice->activeTierLabel();
        QTest::qWait(1200); // the old request has answered meanwhile
        QCOMPARE(m_rig->players->openedBodies, QList<QByteArray>{m_wavB});
        QVERIFY(m_voice->isSpeaking());
        QVERIFY(m_voice->hasFetchTask());
        QCOMPARE(m_voice->activeTierLabel(), label);
        m_rig->players->last()->end();
        QTRY_VERIFY(!m_voice->isSpeaking());
    }

    // The cache path is made a plain file, so the clip cannot be cached there. It must still play
    // from a path outside app support and leave no temporary voice file behind.
    void anUnwritableCacheStillPlays()
    {
        VoiceFiles::writeFile(AppPaths::appSupport() + QStringLiteral("/local-tts-cache"), "not a folder");
        m_daemon->on("GET", "/tts").respond(200, m_wavA, "audio/wav");
        const QStringList before = temporaryVoiceFiles();
        QVERIFY(QCoro::waitFor(m_voice->speakViaLocalF5TTS(QStringLiteral("Heard anyway."), QStringLiteral("designer"))));
        QCOMPARE(m_rig->players->openedBodies, QList<QByteArray>{m_wavA});
        QVERIFY(!m_rig->players->openedPaths.constFirst().startsWith(AppPaths::appSupport()));
        QCOMPARE(temporaryVoiceFiles(), before);
    }

private:
    // The two clips made once per test run; the servers, rig and service below are recreated for
    // each test.
    QByteArray m_wavA;
    QByteArray m_wavB;
    std::unique_ptr<FakeHttpServer> m_daemon;
    std::unique_ptr<FakeHttpServer> m_service;
    std::unique_ptr<VoiceRig> m_rig;
    std::unique_ptr<VoiceOutputService> m_voice;
};

DZ_TEST(ClonedVoiceTest)
#include "tst_ClonedVoice.moc"
