/*
 * Runs the primer inside the whole studio, with the backend supplied through the Options hook. The
 * first test wraps this machine's real backend to count its steps. It checks that the sign-up
 * screen shows without waiting, the primer finishes in the background and writes the flag, and a
 * second launch skips it. The second test uses a backend that never answers and checks that
 * start-up still finishes while the primer stays on its first step.
 */
#include "PrimerFiles.h"
#include "StudioRig.h"

#include "support/FakePermissionBackend.h"
#include "support/TestMain.h"

#include "App/StartupSequence.h"
#include "Onboarding/MacPermissionPrimer.h"
#include "Platform/PermissionBackend.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>

using namespace Onboarding;

namespace {

// This machine's backend, counting the steps asked of it.
class CountingBackend : public PermissionBackend
{
public:
    QStringList calls;

    QCoro::Task<QString> requestMicrophone() override { return pass("microphone", &PermissionBackend::requestMicrophone); }
    QCoro::Task<QString> requestSpeech() override { return pass("speech", &PermissionBackend::requestSpeech); }
    QCoro::Task<QString> pokeLocalNetwork() override { return pass("local-network", &PermissionBackend::pokeLocalNetwork); }
    QCoro::Task<QString> requestPhotos() override { return pass("photos", &PermissionBackend::requestPhotos); }
    QCoro::Task<QString> requestCamera() override { return pass("camera", &PermissionBackend::requestCamera); }

private:
    QCoro::Task<QString> pass(const char *step, QCoro::Task<QString> (PermissionBackend::*call)())
    {
        calls << QString::fromLatin1(step);
        // call points to a virtual member, so invoking it on m_platform runs the platform
        // backend's override rather than this wrapper's, and there is no recursion.
        return (m_platform.get()->*call)();
    }
    std::shared_ptr<PermissionBackend> m_platform = PermissionBackend::platformDefault();
};

QVariant flagOnDisk()
{
    return flagInDefaultsFile(UserDefaults::standard().filePath());
}

} // namespace

// The primer as a new user's studio runs it: in the background of the first
// start, once.
class PermissionPrimerInStudioTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void runsOnceInTheBackgroundOfTheFirstStart()
    {
        UserDefaults::standard().remove(MacPermissionPrimer::primedDefaultsKey);
        auto backend = std::make_shared<CountingBackend>();
        RodozizUvezirApp::Options options;
        options.makePermissionBackend = [backend] { return backend; };
        {
            Studio studio(options);
            QElapsedTimer clock;
            clock.start();
            QVERIFY(studio.show());
            QVERIFY(studio.settledOn("signUp")); // shown at once, nothing waits for the primer
            // Up to 12.5 seconds are allowed, since the real backend has to answer all five steps.
            QTRY_COMPARE_WITH_TIMEOUT(flagOnDisk(), QVariant(QStringLiteral("true")), 12500);
            qInfo("primed %lld ms after the window was asked for", clock.elapsed());
            QCOMPARE(backend->calls, (QStringList{"microphone", "speech", "local-network", "photos", "camera"}));
            const MacPermissionPrimer &primer = studio.app.permissionPrimer();
            QCOMPARE(primer.phase(), MacPermissionPrimer::Phase::done());
            // On this machine photos reports unavailable and local-network reports a failure. Both
            // still count towards a finished run.
            QCOMPARE(primer.lastReport().value("photos"), QStringLiteral("unavailable on this platform"));
            QVERIFY(primer.lastReport().value("local-network").startsWith(QStringLiteral("failed: ")));
            QVERIFY(studio.app.startup()->trace().contains(60));
            studio.window->close();
        }

        backend->calls.clear();
        Studio again(options);
        QVERIFY(again.show());
        QTRY_VERIFY_WITH_TIMEOUT(again.app.startup()->hasFinished(), 20000);
        const QList<int> &trace = again.app.startup()->trace();
        QVERIFY(trace.contains(60));
        // On the second launch, trace entry 61 follows 60 directly.
        QCOMPARE(trace.indexOf(60) + 1, trace.indexOf(61));
        // The flag from the first launch makes the primer ask nothing, so it stays idle with an
        // empty report.
        QVERIFY(backend->calls.isEmpty());
        QCOMPARE(again.app.permissionPrimer().phase(), MacPermissionPrimer::Phase::idle());
        QVERIFY(again.app.permissionPrimer().lastReport().isEmpty());
        again.window->close();
    }

    // A step that never answers holds nothing up: the start-up work ends.
    void nothingWaitsForThePrimer()
    {
        UserDefaults::standard().remove(MacPermissionPrimer::primedDefaultsKey);
        TempHome::writeFinishedProfile();
        auto backend = std::make_shared<FakePermissionBackend>();
        RodozizUvezirApp::Options options;
        options.makePermissionBackend = [backend] { return backend; };
        Studio studio(options);
        QVERIFY(studio.show());
        QTRY_VERIFY_WITH_TIMEOUT(studio.app.startup()->hasFinished(), 20000);
        // The fake never answers. Start-up finishes anyway, with one microphone request pending,
        // the primer running on it and no flag on disk.
        QCOMPARE(backend->waiting("microphone"), 1);
        QCOMPARE(studio.app.permissionPrimer().phase(), MacPermissionPrimer::Phase::running("microphone"));
        QVERIFY(!flagOnDisk().isValid());
        studio.window->close();
    }
};

DZ_TEST(PermissionPrimerInStudioTest)
#include "tst_PermissionPrimerInStudio.moc"
