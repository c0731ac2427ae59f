/*
 * Tests the camera service against a fake backend that reads a script shared with the test, so a
 * test changes the backend's behaviour by editing m_script. init gives each test a fresh script, a
 * fresh fake and a fresh service, and keeps a raw pointer to the fake while the service owns it;
 * cleanup destroys the service. Coroutine calls are run to completion through runToEnd before
 * anything is checked. Log checks read the camera debug log from disk and compare its messages
 * without their time stamps.
 */
#include "support/FakeCameraBackend.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Capture/CameraService.h"
#include "Core/AppPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

namespace {

// init deletes this file, so each test's log checks see only that test's messages.
QString cameraLogPath()
{
    return AppPaths::appSupport() + QStringLiteral("/camera-debug.log");
}

// The messages of the log, without their time stamps.
QStringList cameraLogMessages()
{
    QFile file(cameraLogPath());
    // A missing log reads as an empty list rather than failing the test.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    // section(' ', 1) drops everything up to the first space, the time stamp, and keeps the rest
    // including later spaces; blank lines are skipped.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        messages << line.section(QLatin1Char(' '), 1);
    return messages;
}

void runToEnd(QCoro::Task<> task)
{
    // Blocks until the task has finished, so every check after it sees the whole start or toggle.
    QCoro::waitFor(std::move(task));
}

QImage solidFrame(int width, int height, QColor colour)
{
    // A filled RGB32 image is neither null nor zero-sized, so the service accepts it; the burst
    // test tells frames apart by width.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class CameraServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QFile::remove(cameraLogPath());
        // Reset before the fake is built because the fake keeps a pointer to this script and reads
        // it as calls come in.
        m_script = {};
        auto backend = std::make_unique<FakeCameraBackend>(&m_script);
        // Stays valid only while m_camera owns the backend; it dangles once m_camera is reset.
        m_backend = backend.get();
        m_camera = std::make_unique<CameraService>(std::move(backend));
    }
    void cleanup() { m_camera.reset(); }

    void startsOnceAndStopsAndToggles()
    {
        runToEnd(m_camera->start());
        // A second start on a running camera neither reopens nor restarts the device, yet still
        // logs the running line again.
        runToEnd(m_camera->start());
        QVERIFY(m_camera->isRunning());
        QCOMPARE(m_backend->opens, 1);
        QCOMPARE(m_backend->starts, 1);
        QCOMPARE(cameraLogMessages(), (QStringList{"camera configured device=Fake Camera", "camera session starting",
                                                   "camera session running=true", "camera session running=true"}));

        runToEnd(m_camera->toggle());
        QVERIFY(!m_camera->isRunning());
        QCOMPARE(cameraLogMessages().constLast(), QStringLiteral("camera session stopped"));

        // Access is checked on each start, including the redundant one, so three checks after
        // start, start and this toggle; the device stays open across the stop, so only the session
        // starts again.
        runToEnd(m_camera->toggle());
        QVERIFY(m_camera->isRunning());
        QCOMPARE(m_backend->accessChecks, 3);
        QCOMPARE(m_backend->opens, 1);
        QCOMPARE(m_backend->starts, 2);

        // Stop on a stopped camera changes no state but still writes a log line each time.
        m_camera->stop();
        m_camera->stop();
        QVERIFY(!m_camera->isRunning());
        QCOMPARE(cameraLogMessages().mid(cameraLogMessages().size() - 2),
                 (QStringList{"camera session stopped", "camera session stopped"}));
    }

    void reportsRefusalsAndMissingDevices()
    {
        runToEnd(m_camera->start());
        // A refused start on a running session sets the error and logs the refusal but leaves the
        // session running.
        m_script.accessGranted = false;
        runToEnd(m_camera->start());
        QCOMPARE(m_camera->lastError(), std::optional<QString>("camera permission not granted"));
        QVERIFY(m_camera->isRunning());
        QCOMPARE(cameraLogMessages().constLast(), QStringLiteral("camera permission denied"));

        // A fresh camera on a machine without a device tries again on every start.
        m_script = {};
        // With no device name the fake reports no device.
        m_script.deviceName.reset();
        // A raw pointer is kept so the test can make the backend fail after the service has taken
        // ownership of it.
        FakeCameraBackend *bare = new FakeCameraBackend(&m_script);
        CameraService camera{std::unique_ptr<CameraBackend>(bare)};
        runToEnd(camera.start());
        QCOMPARE(camera.lastError(), std::optional<QString>("No camera device found"));
        QCOMPARE(CameraBackend::noDeviceError().code, 1);
        QCOMPARE(CameraBackend::noDeviceError().domain, QStringLiteral("CameraService"));
        QCOMPARE(cameraLogMessages().constLast(), QStringLiteral("camera start failed: No camera device found"));
        QVERIFY(!camera.isConfigured());

        // The spy is attached after the failed start, so the single signal it sees is the old
        // error being cleared.
        QSignalSpy errors(&camera, &CameraService::lastErrorChanged);
        m_script.deviceName = QStringLiteral("Late Camera");
        runToEnd(camera.start());
        QCOMPARE(errors.count(), 1); // cleared as the start began
        QCOMPARE(camera.lastError(), std::nullopt);
        QVERIFY(camera.isConfigured());
        QVERIFY(camera.isRunning());

        // A failure the backend raises while running reaches lastError and is logged with the same
        // prefix as a failed start.
        bare->fail(QStringLiteral("Camera is in use by another program"));
        QCOMPARE(camera.lastError(), std::optional<QString>("Camera is in use by another program"));
        QCOMPARE(cameraLogMessages().constLast(),
                 QStringLiteral("camera start failed: Camera is in use by another program"));
    }

    void encodesTheNewestFrame()
    {
        // With no frame yet, both encoders return nullopt.
        QCOMPARE(m_camera->capturePNGData(), std::nullopt);
        QCOMPARE(m_camera->captureBase64PNG(), std::nullopt);
        runToEnd(m_camera->start());
        m_backend->sendFrame(QImage());
        m_backend->sendFrame(QImage(0, 0, QImage::Format_RGB32));
        // Gives any queued hand-over time to run, so the check shows that the null and zero-sized
        // images were dropped.
        QTest::qWait(50);
        QVERIFY(!m_camera->hasFrame());

        m_backend->sendFrame(solidFrame(64, 48, Qt::darkCyan));
        QTRY_VERIFY(m_camera->hasFrame());
        const auto png = m_camera->capturePNGData();
        QVERIFY(png);
        // Every PNG stream begins with the byte 0x89 followed by the letters PNG.
        QVERIFY(png->startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(*png, "PNG").size(), QSize(64, 48));
        const auto base64 = m_camera->captureBase64PNG();
        QVERIFY(base64);
        // The Base64 text is one unbroken line and decodes to exactly the PNG bytes.
        QVERIFY(!base64->contains(QLatin1Char('\n')));
        QCOMPARE(QByteArray::fromBase64(base64->toLatin1()), *png);

        m_camera->stop();
        // Stopping keeps the last frame.
        QCOMPARE(m_camera->lastFrame().size(), QSize(64, 48));
    }

    void aBurstWhileTheWindowIsBusyLeavesOnlyTheNewest()
    {
        runToEnd(m_camera->start());
        QSignalSpy frames(m_camera.get(), &CameraService::lastFrameChanged);
        // The window's thread is busy in this slot while another thread sends.
        QThread *sender = QThread::create([this] {
            for (int i = 1; i <= 100; ++i)
                m_backend->sendFrame(solidFrame(i, 10, Qt::gray));
        });
        sender->start();
        QVERIFY(sender->wait(20000));
        delete sender;
        // After the event loop resumes, exactly one change signal fires, and width 100 shows it
        // carried the last frame sent.
        QTRY_COMPARE(frames.count(), 1);
        // The extra wait shows that no delayed signals follow for the dropped frames.
        QTest::qWait(100);
        QCOMPARE(frames.count(), 1);
        QCOMPARE(m_camera->lastFrame().width(), 100);
    }

    void survivesFramesArrivingWhileItGoes()
    {
        runToEnd(m_camera->start());
        // A hand-over already queued when the service goes.
        m_backend->sendFrame(solidFrame(8, 8, Qt::red));
        // A device thread still delivering while the service goes.
        const CameraBackend::FrameSink sink = m_backend->sink();
        // Atomic because the sender thread reads the flag while the main thread clears it.
        std::atomic<bool> sending{true};
        QThread *sender = QThread::create([&] {
            while (sending)
                sink(solidFrame(8, 8, Qt::blue));
        });
        sender->start();
        QTest::qWait(20);
        // The service is destroyed with one hand-over still queued and the sender still pushing;
        // the test passes if nothing crashes.
        m_camera.reset();
        QTest::qWait(20);
        sending = false;
        QVERIFY(sender->wait(20000));
        delete sender;
        // Lets any events still queued for the destroyed service run before the test ends.
        QTest::qWait(50);
    }

    // Qt Multimedia itself, on a machine with no video device.
    void theRealCameraReportsNoDevice()
    {
        // Only meaningful where Qt Multimedia lists no video inputs.
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("this machine has a camera");
        CameraService camera;
        runToEnd(camera.start());
        QCOMPARE(camera.lastError(), std::optional<QString>("No camera device found"));
        QVERIFY(!camera.isRunning());
        QVERIFY(!camera.isConfigured());
        QCOMPARE(cameraLogMessages().constLast(), QStringLiteral("camera start failed: No camera device found"));
    }

    void writesAPrivateLogThatRollsOver()
    {
        // The whole support folder is removed so the log has to create its folder and file from
        // nothing.
        QDir(AppPaths::appSupport()).removeRecursively();
        // A fixed log clock makes the stamps exact; the empty function set afterwards restores the
        // normal clock.
        CameraService::setDebugLogClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC); });
        CameraService::debugLog(QStringLiteral("first"));
        CameraService::debugLog(QStringLiteral("second"));
        CameraService::setDebugLogClock({});
        QFile log(cameraLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("2025-03-01T09:30:00Z first\n2025-03-01T09:30:00Z second\n"));
        log.close();
        // Mask of all nine permission bits, so the comparison shows that only owner read and write
        // remain.
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(cameraLogPath()).permissions() & everyone, QFile::ReadOwner | QFile::WriteOwner);

        // After a one-megabyte line, the next write moves the log to .1 and starts a new file, so
        // .1 holds three lines: first, second and the long one.
        CameraService::debugLog(QString(1024 * 1024, QLatin1Char('x')));
        CameraService::debugLog(QStringLiteral("after the roll"));
        const QStringList fresh = cameraLogMessages();
        QCOMPARE(fresh, QStringList{"after the roll"});
        QFile older(cameraLogPath() + QStringLiteral(".1"));
        QVERIFY(older.open(QIODevice::ReadOnly));
        const QStringList olderLines = QString::fromUtf8(older.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(olderLines.size(), 3);
        // Each kept line is a UTC stamp of whole seconds, one space and some text.
        static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ .+$"));
        for (const QString &line : olderLines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line.left(80)));

        // A folder where the log should be: the line is lost, nothing breaks.
        QFile::remove(cameraLogPath());
        // With a directory where the log file should be, debugLog must return without replacing
        // the directory.
        QVERIFY(QDir().mkpath(cameraLogPath()));
        CameraService::debugLog(QStringLiteral("nowhere to go"));
        QVERIFY(QFileInfo(cameraLogPath()).isDir());
    }

private:
    FakeCameraBackend::Script m_script;
    FakeCameraBackend *m_backend = nullptr;
    std::unique_ptr<CameraService> m_camera;
};
DZ_TEST(CameraServiceTest)

#include "tst_CameraService.moc"
