/*
 * Checks how VoiceOutputService plays files and speaks through fakes from a VoiceRig: when
 * playAndAwait callers resume, how a newer call replaces an older one, and when isSpeaking, the
 * message ID and the player are cleared. Each test gets a fresh temporary directory holding a.wav,
 * a rig whose fake players never finish on their own, and a service built from that rig. The test
 * then ends playback itself with end(), failDecoding() or a stop call. Caller counts resumptions,
 * so a later 20 ms wait can prove a caller came back exactly once.
 */
#include "support/TestMain.h"

#include "VoiceFakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Counts how often a playAndAwait caller came back.
struct Caller
{
    int resumes = 0;

    // The path is taken by value, so the coroutine frame holds its own copy across the suspension.
    QCoro::Task<> play(VoiceOutputService &service, QString path)
    {
        co_await service.playAndAwait(path);
        // Reached only after playAndAwait resumes, so resumes equals the number of times the
        // caller was let go.
        ++resumes;
    }
};

} // namespace

class PlaybackTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_wav = m_dir->filePath(QStringLiteral("a.wav"));
        // Placeholder bytes are enough here: playback goes to fake players, which the tests end or
        // fail by hand.
        VoiceFiles::writeFile(m_wav, QByteArrayLiteral("RIFF-not-really"));
        m_rig = std::make_unique<VoiceRig>();
        // Without this, a played file could finish at once and the callers would resume before the
        // test checks the state in between.
        m_rig->players->autoFinish = false;
        m_service = m_rig->make();
    }
    void cleanup()
    {
        // The service goes before the rig it was made from, and both go before the directory
        // holding the file.
        m_service.reset();
        m_rig.reset();
        m_dir.reset();
    }

    void missingFileReturnsAtOnce()
    {
        Caller caller;
        auto task = caller.play(*m_service, m_dir->filePath(QStringLiteral("none.wav")));
        QTRY_COMPARE(caller.resumes, 1);
        QVERIFY(!m_service->isSpeaking());
        // A missing path opens no player at all.
        QVERIFY(m_rig->players->openedPaths.isEmpty());
        QTest::qWait(20);
        QCOMPARE(caller.resumes, 1);
    }

    void newerCallReplacesTheOlder()
    {
        Caller first, second;
        auto a = first.play(*m_service, m_wav);
        // A QPointer becomes null when its object is deleted, which lets the test prove the
        // replaced player is destroyed.
        QPointer<FakeAudioPlayer> old = m_rig->players->last();
        auto b = second.play(*m_service, m_wav);
        // The first caller is released by the second call, not by the end of the file, which has
        // not come yet.
        QTRY_COMPARE(first.resumes, 1);
        QCOMPARE(second.resumes, 0);
        QTRY_VERIFY(!old); // the old player is gone
        QVERIFY(m_rig->players->last()->playing);
        QCOMPARE(m_rig->players->last()->volume, 0.95f);
        m_rig->players->last()->end();
        QTRY_COMPARE(second.resumes, 1);
        QTest::qWait(20);
        QCOMPARE(first.resumes, 1);
    }

    void stopAllReleasesTheCaller()
    {
        Caller caller;
        auto task = caller.play(*m_service, m_wav);
        QVERIFY(m_service->isSpeaking());
        m_service->stopAll();
        QVERIFY(!m_service->isSpeaking());
        QVERIFY(!m_service->currentMessageID());
        QVERIFY(!m_service->hasAudioPlayer());
        QTRY_COMPARE(caller.resumes, 1);
        QTest::qWait(20);
        QCOMPARE(caller.resumes, 1);
    }

    void endOfFileWithACallerKeepsSpeaking()
    {
        Caller caller;
        auto task = caller.play(*m_service, m_wav);
        m_rig->players->last()->end();
        QTRY_COMPARE(caller.resumes, 1);
        // With a caller waiting, the end of the file releases the caller and drops the player but
        // leaves isSpeaking set; the next test, with nobody waiting, expects speaking to clear.
        QVERIFY(m_service->isSpeaking()); // the engine decides when speaking ends
        QVERIFY(!m_service->hasAudioPlayer());
    }

    void endOfFileWithNobodyWaitingClears()
    {
        QVERIFY(m_service->playCachedAudio(m_wav));
        m_rig->players->last()->end();
        QTRY_VERIFY(!m_service->isSpeaking());
        QVERIFY(!m_service->currentMessageID());
    }

    void decodeErrorDropsThePlayerAndReleases()
    {
        Caller caller;
        auto task = caller.play(*m_service, m_wav);
        m_rig->players->last()->failDecoding();
        QTRY_COMPARE(caller.resumes, 1);
        QVERIFY(!m_service->isSpeaking());
        QVERIFY(!m_service->hasAudioPlayer());
    }

    void failedStartLetsTheCallerGoOn()
    {
        // The fake player's start now fails; the caller must still resume.
        m_rig->players->startSucceeds = false;
        Caller caller;
        auto task = caller.play(*m_service, m_wav);
        QTRY_COMPARE(caller.resumes, 1);
    }

    void stopWhileNothingPlaysKeepsTheLabel()
    {
        const QString label = m_service->activeTierLabel();
        QVERIFY(!label.isEmpty());
        m_service->speakWithVoice(QStringLiteral("x"), SystemVoice{});
        m_service->stop();
        QVERIFY(!m_service->isSpeaking());
        QVERIFY(!m_service->currentMessageID());
        // Stopping resets speaking and the message ID but leaves the tier label as it was.
        QCOMPARE(m_service->activeTierLabel(), label);
    }

    void systemVoiceSpeaksUntilTheSynthesizerEnds()
    {
        const SystemVoice voice{QStringLiteral("v"), QStringLiteral("Ava"), QStringLiteral("en-US"),
                                SystemVoice::Quality::Premium, true};
        m_service->speakWithVoice(QStringLiteral("All of it. In one go."), voice);
        QVERIFY(m_service->isSpeaking());
        const SpeechSynthesizer::Utterance &utterance = m_rig->synthesizer->spoken.constLast();
        QCOMPARE(utterance.text, QStringLiteral("All of it. In one go."));
        QCOMPARE(utterance.voice->name, QStringLiteral("Ava"));
        // The synthesizer is expected to get a 0.96 rate factor, 1.0 pitch and 0.95 volume.
        QCOMPARE(utterance.rateFactor, 0.96);
        QCOMPARE(utterance.pitchFactor, 1.0);
        QCOMPARE(utterance.volume, 0.95);
        // Speaking still holds after a pause, so it ends on the synthesizer's finish and not on a
        // timer.
        QTest::qWait(20);
        QVERIFY(m_service->isSpeaking());
        m_rig->synthesizer->finish();
        QTRY_VERIFY(!m_service->isSpeaking());

        m_service->speakWithVoice(QStringLiteral("Again."), voice);
        m_service->stopAll();
        // stopAll during synthesizer speech stops the synthesizer exactly once.
        QCOMPARE(m_rig->synthesizer->stops, 1);
        QVERIFY(!m_service->isSpeaking());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_wav;
    std::unique_ptr<VoiceRig> m_rig;
    std::unique_ptr<VoiceOutputService> m_service;
};

DZ_TEST(PlaybackTest)
#include "tst_Playback.moc"
