#include "TestMain.h"

#include "TempHome.h"

#include "App/RodozizUvezirApp.h"
#include "Core/KeychainHelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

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
// which test it was. An empty folder goes at the end; one with something in
// it stays for the run to report.
class OwnTemporaryFolder
{
public:
    OwnTemporaryFolder(const char *program, const QString &testClass)
    {
        // Short, since local sockets live in it and their paths have a limit.
        const QString name = (testClass.isEmpty() ? QFileInfo(QString::fromLocal8Bit(program)).fileName() : testClass).left(40);
        QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
        if (!folder.isValid())
            return;
        folder.setAutoRemove(false);
        m_path = folder.path();
        qputenv("TMPDIR", m_path.toLocal8Bit());
    }

    ~OwnTemporaryFolder()
    {
        if (m_path.isEmpty())
            return;
        // Child processes may still be ending and removing their own files.
        const QDir folder(m_path);
        const auto everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        for (int attempt = 0; attempt < 50 && !folder.isEmpty(everything); ++attempt)
            QThread::msleep(100);
        if (!QDir().rmdir(m_path))
            qWarning("the test left files in %s", qPrintable(m_path));
    }

private:
    QString m_path;
};

} // namespace

int main(int argc, char *argv[])
{
    // The home must be in place before anything asks Qt for a standard path.
    // It stays beside the test's temporary folder, keeping the paths of the
    // sockets in it short.
    TempHome home;
    const OwnTemporaryFolder temporaryFolder(argv[0], classArgument(argc, argv));
    RodozizUvezirApp::prepareProcess();
    QApplication application(argc, argv);
    // The run's keyring is shared by the programs running beside this one:
    // the keys a test stores are seen by no other.
    KeychainHelper::useServiceForTests(KeychainHelper::service() + QStringLiteral(".test-")
                                       + QString::number(QCoreApplication::applicationPid()));

    QStringList arguments = application.arguments();
    QString only;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--class")); at >= 0 && at + 1 < arguments.size()) {
        only = arguments.at(at + 1);
        arguments.remove(at, 2);
    }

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
