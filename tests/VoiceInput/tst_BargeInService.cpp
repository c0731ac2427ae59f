/*
 * Checks when the barge-in detector fires, using audio fed by hand. PushedInput plays the
 * microphone. Rig builds the service with a factory that remembers the input it made. Each test
 * starts the service and pushes buffers of chosen RMS through the input's tap, then pumps the
 * event loop so the queued measurements are judged on the main thread. The start callback counts
 * detections and notes whether listening had already ended. Other tests call the static computeRMS
 * directly, and cover stop, restart and a start that fails.
 */
#include "support/TestMain.h"

#include "VoiceInput/BargeInService.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// An input the test feeds by hand; it delivers on the calling thread, and the
// detector's measurements then travel to the main thread as queued calls.
class PushedInput : public AudioInput
{
public:
    // Reported by format() and stamped on each pushed buffer; Rig sets it so a row can vary the
    // rate the detector judges by.
    double rate = 44'100;
    // When set, start() returns it and leaves running false, as a device that refuses to open
    // would.
    std::optional<QString> failure;
    bool running = false;
    // Counts every start() call, failed or not, so a test can see that a second service start did
    // not reopen the input.
    int starts = 0;

    Format format() const override { return {rate, 1, QStringLiteral("float32")}; }
    std::optional<QString> start() override
    {
        ++starts;
        if (failure)
            return failure;
        running = true;
        return std::nullopt;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    // A 1024-frame buffer whose first channel has exactly this RMS (a square
    // wave of ±rms); a second channel, always loud, must be ignored.
    bool push(float rms, qsizetype frames = 1024)
    {
        AudioBuffer buffer;
        buffer.sampleRate = rate;
        buffer.frameLength = frames;
        // Every sample is +rms or -rms, so each square is rms² and the RMS is exactly rms for any
        // frame count.
        std::vector<float> samples(static_cast<size_t>(frames));
        for (qsizetype i = 0; i < frames; ++i)
            samples[size_t(i)] = i % 2 ? -rms : rms;
        // Channel two is 0.9 throughout; if it were measured, every buffer would be loud and the
        // quiet rows would fire.
        buffer.channels = {samples, std::vector<float>(static_cast<size_t>(frames), 0.9f)};
        return deliver(buffer);
    }
};

struct Rig
{
    // Not owned; set only when the service calls the factory, which hands ownership of the input
    // to the service.
    PushedInput *input = nullptr;
    std::unique_ptr<BargeInService> service;
    int detections = 0;
    // Starts true, so reading false afterwards proves the callback ran and saw both the service
    // and the input stopped.
    bool listeningAtCallback = true;

    explicit Rig(double rate = 44'100)
    {
        // The factory captures this, so the Rig must stay at one address for as long as the
        // service lives.
        service = std::make_unique<BargeInService>([this, rate] {
            auto made = std::make_unique<PushedInput>();
            made->rate = rate;
            input = made.get();
            return made;
        });
    }
    void start()
    {
        service->start([this] {
            ++detections;
            listeningAtCallback = service->isListening() || input->running;
        });
    }
    // Feeds the buffers and lets every measurement reach the main thread.
    void feed(const QList<float> &levels)
    {
        for (float level : levels)
            input->push(level);
        QCoreApplication::processEvents();
        // A second pass also handles events posted while the first pass ran.
        QCoreApplication::processEvents();
    }
};

QList<float> repeated(int count, float level)
{
    return QList<float>(count, level);
}

} // namespace

class BargeInServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void sustainedLoudnessFiresOnce_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<int>("detections");
        // 12×1024/44100 ≈ 0.279 s of loudness against 0.302 s for 13, and at 48 kHz 14×1024/48000
        // ≈ 0.299 s against 0.320 s for 15: the rows agree with a run of about 0.3 s.
        QTest::newRow("12 loud buffers at 44.1 kHz are not enough") << 44'100.0 << repeated(12, 0.5f) << 0;
        QTest::newRow("13 loud buffers at 44.1 kHz") << 44'100.0 << repeated(13, 0.5f) << 1;
        QTest::newRow("more after a detection change nothing") << 44'100.0 << repeated(30, 0.5f) << 1;
        // Twelve loud buffers, one at 0.05, then twelve more; neither run reaches 13.
        QTest::newRow("a quiet buffer restarts the count")
            << 44'100.0 << (repeated(12, 0.5f) << 0.05f << repeated(12, 0.5f)) << 0;
        QTest::newRow("exactly at the threshold counts as loud") << 44'100.0 << repeated(13, 0.1f) << 1;
        QTest::newRow("a rate of 0 is judged as 44.1 kHz") << 0.0 << repeated(13, 0.5f) << 1;
        QTest::newRow("48 kHz needs 15 buffers, 14 are not enough") << 48'000.0 << repeated(14, 0.5f) << 0;
        QTest::newRow("48 kHz, 15 buffers") << 48'000.0 << repeated(15, 0.5f) << 1;
    }
    void sustainedLoudnessFiresOnce()
    {
        QFETCH(double, rate);
        QFETCH(QList<float>, levels);
        QFETCH(int, detections);
        Rig rig(rate);
        rig.start();
        QVERIFY(rig.service->isListening());
        rig.feed(levels);
        QCOMPARE(rig.detections, detections);
        if (detections) {
            // The teardown happened before the callback ran.
            QVERIFY(!rig.listeningAtCallback);
            QVERIFY(!rig.service->isListening());
        }
        // aecActive stays false in every row, whether or not the detector fired.
        QCOMPARE(rig.service->aecActive(), false);
    }

    void measuresOnlyTheFirstChannel()
    {
        AudioBuffer buffer;
        buffer.frameLength = 4;
        buffer.channels = {{0.5f, -0.5f, 0.5f, -0.5f}, {1, 1, 1, 1}};
        // Channel one at 1.0 would give 1 if it were measured.
        QCOMPARE(BargeInService::computeRMS(buffer), 0.5f);
        QCOMPARE(BargeInService::computeRMS(AudioBuffer{44'100, 1024, {}}), 0.0f);
        QCOMPARE(BargeInService::computeRMS(AudioBuffer{44'100, 0, {{0.5f}}}), 0.0f);
    }

    void brokenSamplesDoNotCrash()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        AudioBuffer huge{44'100, 2, {{3e38f, -3e38f}}};
        QVERIFY(std::isfinite(BargeInService::computeRMS(huge)));
        // The square of 3e38 is beyond the float range, so a finite result above 1e38 means the
        // squares are not summed in float.
        QVERIFY(BargeInService::computeRMS(huge) > 1e38f);

        Rig rig;
        rig.start();
        // NaN counts as quiet: it breaks a run of loud buffers.
        rig.feed(repeated(12, 0.5f) << nan << repeated(12, 0.5f));
        QCOMPARE(rig.detections, 0);
        QVERIFY(rig.service->isListening());
    }

    void startWhileListeningKeepsTheFirstCallback()
    {
        Rig rig;
        int second = 0;
        rig.start();
        // Neither reopens the input nor replaces the first callback.
        rig.service->start([&] { ++second; });
        QCOMPARE(rig.input->starts, 1);
        rig.feed(repeated(13, 0.5f));
        QCOMPARE(rig.detections, 1);
        QCOMPARE(second, 0);
    }

    void stopIsQuietAndLateMeasurementsAreIgnored()
    {
        Rig rig;
        rig.service->stop(); // before any start
        QVERIFY(!rig.service->isListening());

        rig.start();
        rig.feed({0.3f});
        QCOMPARE(rig.service->lastRMS(), 0.3f);
        // Measured but not yet judged when the stop comes.
        for (int i = 0; i < 13; ++i)
            rig.input->push(0.7f);
        // Thirteen loud measurements are still queued for the main thread when the stop arrives.
        rig.service->stop();
        QVERIFY(!rig.input->running);
        // An empty feed only pumps events; the late measurements must change neither lastRMS nor
        // the count.
        rig.feed({});
        QCOMPARE(rig.service->lastRMS(), 0.3f);
        QCOMPARE(rig.detections, 0);

        // A new start does not judge what the old one measured.
        rig.start();
        // The thirteen buffers from before the stop do not carry over: twelve fresh ones are not
        // enough.
        rig.feed(repeated(12, 0.5f));
        QCOMPARE(rig.detections, 0);
        rig.feed({0.5f});
        QCOMPARE(rig.detections, 1);
        rig.service->stop(); // after a detection
        QCOMPARE(rig.detections, 1);

        // The callback may start the detector again at once.
        rig.service->start([&] {
            ++rig.detections;
            // The restart installs Rig's own callback from inside the service's callback, and the
            // service must end up listening.
            rig.start();
        });
        rig.feed(repeated(13, 0.5f));
        QCOMPARE(rig.detections, 2);
        QVERIFY(rig.service->isListening());
    }

    void aFailedStartStaysIdle()
    {
        Rig rig;
        rig.service->start([] {});
        // The first start makes the factory create the input, so failure can be set on it. The
        // error below appears only if the next start uses that same input.
        rig.service->stop();
        rig.input->failure = QStringLiteral("device busy");
        QSignalSpy errors(rig.service.get(), &BargeInService::lastErrorChanged);
        rig.start();
        QCOMPARE(rig.service->lastError(), QStringLiteral("barge-in mic failed to start: device busy"));
        // Exactly one lastErrorChanged for the failed start.
        QCOMPARE(errors.count(), 1);
        QVERIFY(!rig.service->isListening());
        QVERIFY(!rig.input->push(0.5f)); // the tap went with the teardown
        QCOMPARE(rig.detections, 0);

        // A later start that works clears the error.
        rig.input->failure.reset();
        rig.start();
        QVERIFY(rig.service->isListening());
        // lastError is back to empty after the working start.
        QVERIFY(!rig.service->lastError());
    }
};

DZ_TEST(BargeInServiceTest)
#include "tst_BargeInService.moc"
