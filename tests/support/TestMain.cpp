#include "TestMain.h"

#include "TempHome.h"

#include "App/RodozizUvezirApp.h"
#include "Core/KeychainHelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace TestRegistry {

static std::map<std::string, Factory> &classes()
{
    static std::map<std::string, Factory> registry;
    return registry;
}

bool add(const char *name, Factory factory)
{
    classes().emplace(name, std::move(factory));
    return true;
}

} // namespace TestRegistry

namespace {

QString classArgument(int argc, char *argv[])
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--class") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return {};
}

// Each test program, and every process it starts, writes its temporary files
// into a folder of its own inside the run's, named after the test class (or
// the program when it runs them all): whatever a test leaves behind then says
// which test it was. An empty folder goes when the program ends; one with
// something in it stays for the run to report.
std::string &ownTemporaryFolder()
{
    static std::string path;
    return path;
}

// The temporary home once it is removed: whatever appears there afterwards
// was written by something that outlived the tests.
std::string &removedHome()
{
    static std::string path;
    return path;
}

// At exit, after the tests' own static objects and folders have gone: the
// home must not have come back.
void failIfTheHomeCameBack()
{
    const std::filesystem::path home(removedHome());
    std::error_code error;
    if (removedHome().empty() || !std::filesystem::exists(home, error))
        return;
    std::fprintf(stderr, "the test wrote into its home after the home was removed:\n");
    for (auto it = std::filesystem::recursive_directory_iterator(home, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        std::fprintf(stderr, "  %s\n", it->path().c_str());
    std::filesystem::remove_all(home, error);
    std::fflush(stderr);
    std::_Exit(1);
}

// At exit, after the tests' own static folders have gone.
void removeOwnTemporaryFolderIfEmpty()
{
    failIfTheHomeCameBack();
    const std::filesystem::path folder(ownTemporaryFolder());
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return;
    // Child processes may still be ending and removing their own files.
    for (int attempt = 0; attempt < 50 && !std::filesystem::is_empty(folder, error) && !error; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::remove(folder, error))
        std::fprintf(stderr, "the test left files in %s\n", folder.c_str());
}

void useOwnTemporaryFolder(const char *program, const QString &testClass)
{
    // Short, since local sockets live in it and their paths have a limit.
    const QString name = (testClass.isEmpty() ? QFileInfo(QString::fromLocal8Bit(program)).fileName() : testClass).left(40);
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
    if (!folder.isValid())
        return;
    folder.setAutoRemove(false);
    ownTemporaryFolder() = QFile::encodeName(folder.path()).toStdString();
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    // Registered before the tests run, so it runs after the static folders
    // they make along the way are destroyed.
    std::atexit(removeOwnTemporaryFolderIfEmpty);
}

int runTests(int argc, char *argv[], const QString &only)
{
    QApplication application(argc, argv);
    // The run's keyring is shared by the programs running beside this one:
    // the keys a test stores are seen by no other.
    KeychainHelper::useServiceForTests(KeychainHelper::service() + QStringLiteral(".test-")
                                       + QString::number(QCoreApplication::applicationPid()));

    QStringList arguments = application.arguments();
    if (!only.isEmpty())
        arguments.remove(arguments.indexOf(QStringLiteral("--class")), 2);

    int failures = 0;
    bool ranAny = false;
    for (const auto &[name, factory] : TestRegistry::classes()) {
        if (!only.isEmpty() && only != QLatin1String(name.c_str()))
            continue;
        ranAny = true;
        const std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), arguments);
    }
    if (!ranAny) {
        qCritical("no test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    int status = 1;
    {
        // The home must be in place before anything asks Qt for a standard
        // path. It stays beside the test's temporary folder, keeping the
        // paths of the sockets in it short.
        TempHome home;
        const QString only = classArgument(argc, argv);
        useOwnTemporaryFolder(argv[0], only);
        RodozizUvezirApp::prepareProcess();
        status = runTests(argc, argv, only);
        // The application and whatever the tests made with it are gone, and
        // with them the processes they waited for. One still running on this
        // home was left behind by a test: it would write into the home after
        // the home is removed, where the run finds it but no longer knows
        // whose it was. Helpers on their way out are given a moment.
        const QStringList ending = home.processesStillUsingIt(std::chrono::seconds(2));
        if (!ending.isEmpty())
            std::fprintf(stderr, "waiting for the tests' processes still running on the home: %s\n",
                         qPrintable(ending.join(QStringLiteral("; "))));
        const QStringList left = ending.isEmpty() ? ending : home.processesStillUsingIt(std::chrono::seconds(20));
        for (const QString &process : left) {
            std::fprintf(stderr, "the test left this process running on its home: %s\n", qPrintable(process));
            ::kill(process.section(QLatin1Char(' '), 0, 0).toInt(), SIGKILL);
        }
        if (!left.isEmpty())
            status = 1;
        removedHome() = QFile::encodeName(home.path()).toStdString();
    }
    return status;
}
