#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Some facts are fixed once per process (the folder table) or need a private
// session bus (a locked or missing keyring). Such checks live in a test class
// that only runs when this program starts itself again for it:
//     const ChildRun run = runClassInChild("AppPathsOtherHomeTest", {{"DZ_CHILD_HOME", "/home/me"}});
//     QVERIFY2(run.passed(), qPrintable(run.output));
// and the class skips itself unless isChildRunOf("AppPathsOtherHomeTest").
struct ChildRun
{
    int exitCode = -1;
    QString output;
    bool passed() const { return exitCode == 0; }
};

inline constexpr char childClassVariable[] = "DZ_CHILD_CLASS";

inline bool isChildRunOf(const char *className)
{
    return qEnvironmentVariable(childClassVariable) == QLatin1String(className);
}

// `wrapper` goes before the program, e.g. {"dbus-run-session", "--"}.
inline ChildRun runClassInChild(const QString &className, const QList<QPair<QString, QString>> &environment,
                                const QStringList &wrapper = {}, int timeoutMs = 120000)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childClassVariable), className);
    for (const auto &[name, value] : environment) {
        if (value.isNull()) // a null value removes the variable
            env.remove(name);
        else
            env.insert(name, value);
    }
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--class") << className;

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.takeFirst(), command);
    ChildRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.output = QStringLiteral("child did not finish in time\n");
    }
    run.output += QString::fromUtf8(process.readAll());
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // A class that skipped everything would pass without checking anything.
    if (run.passed() && !run.output.contains(QStringLiteral("0 skipped")))
        run.exitCode = -2, run.output.prepend(QStringLiteral("child skipped its checks\n"));
    return run;
}

#ifdef DZ_TEST_SOURCE_DIR
// The script that starts an unlocked keyring in the current D-Bus session
// and then runs its arguments: a child's own keyring, on a bus of its own.
inline QString withKeyringScript()
{
    return QStringLiteral(DZ_TEST_SOURCE_DIR "/../../scripts/with-keyring");
}
#endif
