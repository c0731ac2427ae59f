/*
 * Drives VoiceOutputService against three fake HTTP servers that stand in for the ElevenLabs API,
 * the OpenAI speech API and the voice-clone daemon, while a VoiceRig supplies fake audio players
 * and a fake system synthesizer. init gives every test fresh servers and points the service's
 * endpoints at them. Each test then stores keychain keys, arms server routes, builds the service
 * with makeVoice and drives it. The tests cover which tier speak picks, the exact request headers
 * and bodies, sentence-ordered playback with at most four renders in flight, skipping of failed
 * sentences, the on-disk cache and stopping. cleanup fails a test whose servers logged unexpected
 * requests, then clears keys, profile and directories so no state carries over.
 */
#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include "Core/AppPaths.h"
#include "Core/KeychainHelper.h"
#include "Core/ProfileStore.h"
#include "Platform/Endpoints.h"
#include "Platform/Graphemes.h"
#include "Platform/Network.h"

#include <QDir>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Prefix of the ElevenLabs synthesis route; tests append one voice ID to arm a route for exactly
// the voice the service must ask for.
const QString elevenLabsPath = QStringLiteral("/v1/text-to-speech/");
const QString openAIPath = QStringLiteral("/v1/audio/speech");

// The numbering keeps every sentence distinct, so renders, requests and played bodies can be
// matched back to their sentence.
QString sentence(int n)
{
    return QStringLiteral("Sentence number %1 is long enough to stand alone.").arg(n);
}

// Counts from 1, so sentences(3) is sentence(1), sentence(2), sentence(3), the same list
// voicePerSentenceRender looks text up in.
QStringList sentences(int count)
{
    QStringList result;
    for (int n = 1; n <= count; ++n)
        result << sentence(n);
    return result;
}

} // namespace

class CloudVoiceTest : public QObject
{
    Q_OBJECT
private slots:
    // Each new server has a new base URL, so the endpoints are overridden again for every test;
    // the store is reset so no profile from an earlier test leaks in.
    void init()
    {
        m_elevenLabs = std::make_unique<FakeHttpServer>();
        m_openAI = std::make_unique<FakeHttpServer>();
        m_daemon = std::make_unique<FakeHttpServer>();
        TempHome::overrideEndpoint(Endpoints::elevenLabsApi, m_elevenLabs->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::openAIApi, m_openAI->baseUrl().toString());
        TempHome::overrideEndpoint(Endpoints::voiceCloneDaemon, m_daemon->baseUrl().toString());
        m_store = std::make_unique<ProfileStore>();
        m_store->reset();
    }
    // The servers are checked before anything is torn down; the service is reset before the rig it
    // was made from.
    void cleanup()
    {
        QVERIFY(m_elevenLabs->unexpected().isEmpty());
        QVERIFY(m_openAI->unexpected().isEmpty());
        QVERIFY(m_daemon->unexpected().isEmpty());
        m_voice.reset();
        m_rig.reset();
        KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount);
        KeychainHelper::deleteItem(VoiceOutputService::openAIAccount);
        m_store->reset();
        QDir(QDir::homePath() + QStringLiteral("/.claude")).removeRecursively();
        QDir(AppPaths::appSupport() + QStringLiteral("/voice-cache")).removeRecursively();
        QDir(AppPaths::appSupport() + QStringLiteral("/local-tts-cache")).removeRecursively();
    }

    // Each row sets which keys, clone toolchain, Personal Voice, fast-path flag and local engine
    // exist, plus the label speak must show. For example, with both keys and Personal Voice the
    // system voice wins, yet with an ElevenLabs key and a clone sample ElevenLabs wins.
    void tierChoice_data()
    {
        QTest::addColumn<bool>("elevenLabs");
        QTest::addColumn<bool>("openAI");
        QTest::addColumn<bool>("clone");
        QTest::addColumn<bool>("personalVoice");
        QTest::addColumn<bool>("fastPath");
        QTest::addColumn<bool>("localEngine");
        QTest::addColumn<QString>("label");
        QTest::newRow("cloned voice") << false << false << true << false << true << false << "F5 streaming · 1 sentence";
        QTest::newRow("cloned voice before Personal Voice")
            << false << false << true << true << false << false << "F5 streaming · 1 sentence";
        QTest::newRow("ElevenLabs over a sample")
            << true << false << true << false << false << false << "ElevenLabs streaming · 1 sentence";
        QTest::newRow("Personal Voice over the cloud")
            << true << true << false << true << true << false << "Personal Voice · Ava";
        QTest::newRow("OpenAI on the fast path")
            << false << true << false << false << true << false << "OpenAI streaming · 1 sentence";
        // Nothing cloud, local or fast-path is on, so the agent's clone has no reference audio and
        // nothing is spoken.
        QTest::newRow("single shot without a sample")
            << false << false << false << false << false << false << "Cloned voice unavailable for lex (no ref audio)";
        QTest::newRow("text only on the fast path")
            << false << false << false << false << true << false << "Cloned voice unavailable — text only this turn";
        QTest::newRow("on-device engine on the fast path")
            << false << false << false << false << true << true << "On-device voice · flite";
        QTest::newRow("on-device engine after the single shot")
            << false << false << false << false << false << true << "On-device voice · flite";
    }
    // The label is compared right after speak returns, so the tier must be chosen synchronously
    // inside speak.
    void tierChoice()
    {
        QFETCH(bool, elevenLabs);
        QFETCH(bool, openAI);
        QFETCH(bool, clone);
        QFETCH(bool, personalVoice);
        QFETCH(bool, fastPath);
        QFETCH(bool, localEngine);
        QFETCH(QString, label);
        if (elevenLabs)
            QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        if (openAI)
            QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        if (clone)
            VoiceFiles::installToolchain({QStringLiteral("lex")});
        // All backends are armed whatever the row, so the request counts at the end, rather than
        // missing routes, show which tier ran.
        m_daemon->on("GET", "/tts").respond(200, "wav", "audio/wav");
        // The voice ID used for an agent missing from the service's table, as the "not in the
        // table" row of elevenLabsVoiceForTheAgent shows for "stranger".
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("XB0fDUnXU5powFXDhCwa")).respond(200, "mp3", "audio/mpeg");
        m_openAI->on("POST", openAIPath).respond(200, "mp3", "audio/mpeg");
        makeVoice();
        // Set after makeVoice because the rig and its synthesizer only exist once makeVoice has
        // built them.
        m_rig->synthesizer->available = localEngine;
        // Personal Voice needs a profile with the flag on and a finished probe before speak, since
        // the tier is chosen at the moment of speaking.
        if (personalVoice) {
            m_store->createProfile(QStringLiteral("a@example.org"), QString());
            m_store->update([](Profile &profile) { profile.personalVoiceEnabled = true; });
            QCoro::waitFor(m_voice->probePersonalVoice());
        }
        const QUuid message = QUuid::createUuid();
        m_voice->speak(QStringLiteral("Hello there."), message, QStringLiteral("lex"), fastPath);
        QCOMPARE(m_voice->activeTierLabel(), label);
        QCOMPARE(m_voice->currentMessageID(), std::optional(message));
        // Only the two "unavailable" labels mean silence; every other tier counts as speaking at
        // once, streaming ones included while still fetching.
        const bool spoken = !label.startsWith(QStringLiteral("Cloned voice unavailable"));
        QCOMPARE(m_voice->isSpeaking(), spoken);
        // The system synthesizer gets exactly one utterance for the Personal Voice and on-device
        // tiers and none for the rest.
        const bool system = label.startsWith(QStringLiteral("Personal")) || label.startsWith(QStringLiteral("On-device"));
        QCOMPARE(m_rig->synthesizer->spoken.size(), system ? 1 : 0);
        if (label.startsWith(QStringLiteral("Personal")))
            QCOMPARE(m_rig->synthesizer->spoken.constFirst().voice->name, QStringLiteral("Ava"));
        // One sentence of text means a streaming tier must eventually open exactly one player
        // body.
        if (label.contains(QStringLiteral("streaming")))
            QTRY_COMPARE(m_rig->players->openedBodies.size(), 1);
        // Only the label starting with F5 reaches the clone daemon, and then exactly once.
        QCOMPARE(m_daemon->requests().size(), label.startsWith(QStringLiteral("F5")) ? 1 : 0);
    }

    // Rows cover a known agent mapped through the service's table, an unknown agent falling back,
    // no agent using the profile's voice, and an empty agent with no profile voice.
    void elevenLabsVoiceForTheAgent_data()
    {
        QTest::addColumn<std::optional<QString>>("agent");
        QTest::addColumn<std::optional<QString>>("profileVoice");
        QTest::addColumn<QString>("voiceID");
        const std::optional<QString> none;
        QTest::newRow("reviewer") << std::optional<QString>("Reviewer") << none << "nPczCjzI2devNBz1zQrb";
        QTest::newRow("not in the table") << std::optional<QString>("stranger") << none << "XB0fDUnXU5powFXDhCwa";
        QTest::newRow("no agent, profile voice")
            << none << std::optional<QString>("21m00Tcm4TlvDq8ikWAM") << "21m00Tcm4TlvDq8ikWAM";
        QTest::newRow("empty agent, no profile voice") << std::optional<QString>("") << none << "JBFqnCBsd6RMkjVDRZzb";
    }
    void elevenLabsVoiceForTheAgent()
    {
        QFETCH(std::optional<QString>, agent);
        QFETCH(std::optional<QString>, profileVoice);
        QFETCH(QString, voiceID);
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        if (profileVoice) {
            m_store->createProfile(QStringLiteral("a@example.org"), QString());
            m_store->update([&](Profile &profile) { profile.elevenLabsVoiceId = profileVoice; });
        }
        // Only the route for the expected voice is armed; cleanup then fails the test if the
        // server logged an unexpected request.
        m_elevenLabs->on("POST", elevenLabsPath + voiceID).respond(200, "mp3", "audio/mpeg");
        makeVoice();
        m_voice->speak(QStringLiteral("Hello there."), std::nullopt, agent, false);
        QVERIFY(m_elevenLabs->waitForRequests(1));
        QTRY_VERIFY(!m_voice->isSpeaking());
    }

    void requestsCarryTheDocumentedFields()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        // The voice ID is percent-encoded into a single path segment: "/" becomes %2F and "?"
        // becomes %3F, so "voice/..?x" can neither leave the route nor start a query.
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("voice%2F..%3Fx")).respond(200, "mp3", "audio/mpeg");
        m_openAI->on("POST", openAIPath).respond(200, "mp3", "audio/mpeg");
        makeVoice();
        QVERIFY(QCoro::waitFor(m_voice->renderElevenLabsAudio(QStringLiteral("Say this."), QStringLiteral("voice/..?x"))));
        const FakeHttpServer::Request el = m_elevenLabs->requests().constFirst();
        QCOMPARE(el.headers.value("xi-api-key"), QByteArray("el-key"));
        QCOMPARE(el.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(el.headers.value("accept"), QByteArray("audio/mpeg"));
        // Comparing whole JSON objects means the body may carry no field beyond these.
        const QJsonObject settings{{"stability", 0.55}, {"similarity_boost", 0.75}, {"style", 0.1},
                                   {"use_speaker_boost", true}};
        QCOMPARE(el.json(), (QJsonObject{{"text", "Say this."}, {"model_id", "eleven_flash_v2_5"},
                                         {"voice_settings", settings}}));

        QVERIFY(QCoro::waitFor(m_voice->renderOpenAIAudio(QStringLiteral("Say that."), QStringLiteral("nova"))));
        const FakeHttpServer::Request oa = m_openAI->requests().constFirst();
        QCOMPARE(oa.headers.value("authorization"), QByteArray("Bearer oa-key"));
        QCOMPARE(oa.json(), (QJsonObject{{"model", "tts-1-hd"}, {"voice", "nova"}, {"input", "Say that."},
                                         {"response_format", "mp3"}, {"speed", 0.95}}));
    }

    void unsendableKeysAreNotSent()
    {
        // A key with CR/LF would break the header into two lines, and "clé" is not plain ASCII;
        // both must make the render fail before any request goes out.
        for (const QString &key : {QStringLiteral("line\r\nX-Injected: 1"), QStringLiteral("clé")}) {
            QVERIFY(KeychainHelper::set(key, VoiceOutputService::elevenLabsAccount));
            // A fresh service for each key, so the second attempt starts from a clean service as
            // well.
            makeVoice();
            QVERIFY(!QCoro::waitFor(m_voice->renderElevenLabsAudio(QStringLiteral("Hi."), QStringLiteral("v"))));
        }
        QVERIFY(m_elevenLabs->requests().isEmpty());
    }

    void playbackKeepsSentenceOrder()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        // Delays run in reverse (v1 400 ms, v2 200 ms, v3 none), so answers arrive three, two,
        // one; playback must still open one, two, three.
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v1")).respond(200, "one", "audio/mpeg").after(400ms);
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v2")).respond(200, "two", "audio/mpeg").after(200ms);
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v3")).respond(200, "three", "audio/mpeg");
        makeVoice();
        int failures = 0;
        m_voice->streamSpeakViaCloud(sentences(3).join(QLatin1Char(' ')), QStringLiteral("ElevenLabs"),
                                     voicePerSentenceRender(), [&] { ++failures; });
        // Joining three sentences must yield a label that counts three sentences.
        QCOMPARE(m_voice->activeTierLabel(), QStringLiteral("ElevenLabs streaming · 3 sentences"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_voice->isSpeaking(), 10000);
        QCOMPARE(m_rig->players->openedBodies, (QList<QByteArray>{"one", "two", "three"}));
        QCOMPARE(failures, 0);
    }

    void atMostFourRendersAtOnceInArrivalOrder()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        // Every one of the ten requests takes 150 ms, long enough for several to overlap.
        m_openAI->on("POST", openAIPath).respond(200, "mp3", "audio/mpeg").after(150ms);
        makeVoice();
        int inFlight = 0;
        int most = 0;
        QObject scope; // the count lives only as long as this test
        // requestReceived raises the count and the shared manager's finished signal lowers it, so
        // its peak is the most renders ever in flight.
        connect(m_openAI.get(), &FakeHttpServer::requestReceived, &scope, [&] { most = std::max(most, ++inFlight); });
        connect(&Net::sharedManager(), &QNetworkAccessManager::finished, &scope, [&] { --inFlight; });
        QStringList permitted;
        const VoiceOutputService::Render render = openAIRender(QStringLiteral("fable"));
        m_voice->streamSpeakViaCloud(
            sentences(10).join(QLatin1Char(' ')), QStringLiteral("OpenAI"),
            [&permitted, render](QString text, CancelToken cancel) {
                permitted << text;
                return render(text, cancel);
            },
            {});
        QTRY_VERIFY_WITH_TIMEOUT(!m_voice->isSpeaking(), 20000);
        // The peak must reach four exactly: a lower peak would mean less parallel work, a higher
        // one a broken limit.
        QCOMPARE(most, 4);
        // Renders start in sentence order even while four run at once.
        QCOMPARE(permitted, sentences(10));
        QCOMPARE(m_openAI->requests().size(), 10);
        QCOMPARE(m_rig->players->openedBodies.size(), 10);
    }

    void aFailedSentenceIsSkippedWithoutRetry_data()
    {
        // Server error, rejected key, rate limit and a 200 with an empty body must each fail just
        // that sentence.
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("401") << 401;
        QTest::newRow("429") << 429;
        QTest::newRow("empty 200") << 200;
    }
    void aFailedSentenceIsSkippedWithoutRetry()
    {
        QFETCH(int, status);
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        // Sentence 2 fails at once while sentence 1 is still 50 ms away, so the failure is known
        // before playback reaches it and must not block sentence 3.
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v1")).respond(200, "one", "audio/mpeg").after(50ms);
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v2")).respond(status, "", "audio/mpeg");
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v3")).respond(200, "three", "audio/mpeg").after(100ms);
        makeVoice();
        int failures = 0;
        m_voice->streamSpeakViaCloud(sentences(3).join(QLatin1Char(' ')), QStringLiteral("ElevenLabs"),
                                     voicePerSentenceRender(), [&] { ++failures; });
        QTRY_VERIFY(!m_voice->isSpeaking());
        QCOMPARE(m_rig->players->openedBodies, (QList<QByteArray>{"one", "three"}));
        // Three requests for three sentences shows the failed one was not retried.
        QCOMPARE(m_elevenLabs->requests().size(), 3);
        // A single failed sentence does not count as a failure of the whole stream.
        QCOMPARE(failures, 0);
    }

    void theCacheIsKeyedByServiceVoiceAndText()
    {
        // Private by its own doing, whatever the process's file mask lets through.
        const mode_t mask = ::umask(022);
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v1")).respond(200, "a", "audio/mpeg");
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("v2")).respond(200, "b", "audio/mpeg");
        m_openAI->on("POST", openAIPath).respond(200, "c", "audio/mpeg");
        makeVoice();
        const QString text = QStringLiteral("Same words.");
        // Same service, voice and text twice: the second call must be served from the cache.
        const auto first = QCoro::waitFor(m_voice->renderElevenLabsAudio(text, QStringLiteral("v1")));
        const auto again = QCoro::waitFor(m_voice->renderElevenLabsAudio(text, QStringLiteral("v1")));
        // Same text with another voice, and with the same voice name on the other service, must
        // each be a separate cache entry.
        const auto otherVoice = QCoro::waitFor(m_voice->renderElevenLabsAudio(text, QStringLiteral("v2")));
        const auto openAI = QCoro::waitFor(m_voice->renderOpenAIAudio(text, QStringLiteral("v1")));
        // Two ElevenLabs requests because "again" was answered from disk.
        QCOMPARE(m_elevenLabs->requests().size(), 2);
        QCOMPARE(m_openAI->requests().size(), 1);
        QCOMPARE(again, first);
        QCOMPARE(QSet<QString>({*first, *otherVoice, *openAI}).size(), 3);
        QCOMPARE(*first, VoiceOutputService::elevenLabsCacheFile(text, QStringLiteral("v1")));
        // With umask 022 plain creation would give 0755 and 0644, so 0700 and 0600 show the
        // service sets the modes itself.
        QCOMPARE(fileMode(VoiceOutputService::cacheDir()), 0700);
        QCOMPARE(fileMode(*first), 0600);
        ::umask(mask);

        // Without the key even the cached sentence is not used.
        KeychainHelper::deleteItem(VoiceOutputService::elevenLabsAccount);
        QVERIFY(!QCoro::waitFor(m_voice->renderElevenLabsAudio(text, QStringLiteral("v1"))));
    }

    void whiteSpaceFailsAtOnce()
    {
        makeVoice();
        int failures = 0;
        // The text is only spaces and a line break, so there is no sentence to render.
        m_voice->streamSpeakViaCloud(QStringLiteral("  \n "), QStringLiteral("OpenAI"), openAIRender("fable"),
                                     [&] { ++failures; });
        // The failure callback runs synchronously and exactly once, and no fetch task is left
        // behind.
        QCOMPARE(failures, 1);
        QVERIFY(!m_voice->isSpeaking());
        QVERIFY(!m_voice->hasFetchTask());
    }

    void fallthroughTriesOpenAIThenTheSingleShot()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        VoiceFiles::installToolchain({QStringLiteral("lex")});
        // Both cloud services answer 500, so speak must fall through to OpenAI and then to the
        // clone daemon.
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("XB0fDUnXU5powFXDhCwa")).respond(500, "down");
        m_openAI->on("POST", openAIPath).respond(500, "down");
        m_daemon->on("GET", "/tts").respond(200, "wav", "audio/wav");
        makeVoice();
        QString reply;
        // Each thumbs-up with a skin tone is one grapheme but four UTF-16 units, so the reply is
        // 2500 graphemes and 10000 units; a cut by code units would land mid-emoji.
        for (int i = 0; i < 2500; ++i)
            reply += QStringLiteral("👍🏽");
        m_voice->speak(reply, std::nullopt, QStringLiteral("lex"), false);
        // The longer wait covers two failed cloud attempts before the daemon is reached.
        QVERIFY(m_daemon->waitForRequests(1, 10s));
        QCOMPARE(m_openAI->requests().size(), 1);
        const QString input = m_openAI->requests().constFirst().json().value("input").toString();
        // OpenAI's input is capped at the first 2000 graphemes of the reply.
        QCOMPARE(Graphemes::count(input), 2000);
        QCOMPARE(input, Graphemes::left(reply, 2000));
        // The daemon gets the text as a "text" query item, decoded here fully before comparing.
        const QString spoken = QUrlQuery(QUrl(m_daemon->requests().constFirst().target).query())
                                   .queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        // The daemon gets the whole reply, not the capped text.
        QCOMPARE(spoken, reply);
        QTRY_VERIFY(!m_voice->isSpeaking());
    }

    void aFencedReplyLeavesThePlayingSpeechAlone()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        m_openAI->on("POST", openAIPath).respond(200, "mp3", "audio/mpeg");
        makeVoice();
        // Players no longer finish by themselves, so the first speech is still playing when the
        // second reply arrives.
        m_rig->players->autoFinish = false;
        const QUuid message = QUuid::createUuid();
        m_voice->speak(QStringLiteral("Speaking now."), message, std::nullopt, false);
        QTRY_COMPARE(m_rig->players->openedBodies.size(), 1);
        // A reply that is only a fenced code block must leave the current speech and its message
        // ID untouched.
        m_voice->speak(QStringLiteral("```html\n<p>x</p>\n```"), QUuid::createUuid(), std::nullopt, false);
        QVERIFY(m_voice->isSpeaking());
        QCOMPARE(m_voice->currentMessageID(), std::optional(message));
        QVERIFY(m_rig->players->last()->playing);
        // Stops the held player so it does not outlive the test.
        m_voice->stopAll();
    }

    void aStoppedStreamPlaysNothingLater()
    {
        QVERIFY(KeychainHelper::set(QStringLiteral("el-key"), VoiceOutputService::elevenLabsAccount));
        QVERIFY(KeychainHelper::set(QStringLiteral("oa-key"), VoiceOutputService::openAIAccount));
        // The answer comes 500 ms late, after stopAll has already run.
        m_elevenLabs->on("POST", elevenLabsPath + QStringLiteral("XB0fDUnXU5powFXDhCwa"))
            .respond(200, "late", "audio/mpeg").after(500ms);
        makeVoice();
        m_voice->speak(QStringLiteral("A slow sentence."), std::nullopt, QStringLiteral("lex"), false);
        QVERIFY(m_elevenLabs->waitForRequests(1));
        m_voice->stopAll();
        const QString label = m_voice->activeTierLabel();
        // Waits past the delayed answer so any late playback would show up.
        QTest::qWait(1000);
        QVERIFY(m_rig->players->openedPaths.isEmpty());
        QVERIFY(m_openAI->requests().isEmpty()); // the stopped stream's failure path spoke nothing
        QVERIFY(!m_voice->isSpeaking());
        // The late answer must not change the tier label either.
        QCOMPARE(m_voice->activeTierLabel(), label);
    }

private:
    // Builds a fresh rig each time; the service comes from that rig and reads profiles from the
    // test's store.
    void makeVoice()
    {
        m_rig = std::make_unique<VoiceRig>();
        m_voice = m_rig->make();
        m_voice->setProfileStore(m_store.get());
    }
    // Sentence n goes to the voice "v<n>", so that each can have its own answer.
    VoiceOutputService::Render voicePerSentenceRender()
    {
        // The render holds a guarded pointer to the service rather than owning it.
        QPointer voice = m_voice.get();
        return [voice](QString text, CancelToken cancel) -> QCoro::Task<std::optional<QString>> {
            // indexOf gives 0 to 2, so the sentences map to v1 to v3; a text not among the three
            // gives -1 and so "v0".
            const QString voiceID = QStringLiteral("v%1").arg(sentences(3).indexOf(text) + 1);
            co_return co_await voice->renderElevenLabsAudio(text, voiceID, cancel);
        };
    }
    // Binds one OpenAI voice name to every sentence.
    VoiceOutputService::Render openAIRender(const QString &name)
    {
        QPointer voice = m_voice.get();
        return [voice, name](QString text, CancelToken cancel) -> QCoro::Task<std::optional<QString>> {
            co_return co_await voice->renderOpenAIAudio(text, name, cancel);
        };
    }

    std::unique_ptr<FakeHttpServer> m_elevenLabs;
    std::unique_ptr<FakeHttpServer> m_openAI;
    std::unique_ptr<FakeHttpServer> m_daemon;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<VoiceRig> m_rig;
    // Declared after m_rig, so at teardown the service is destroyed before the rig.
    std::unique_ptr<VoiceOutputService> m_voice;
};

DZ_TEST(CloudVoiceTest)
#include "tst_CloudVoices.moc"
