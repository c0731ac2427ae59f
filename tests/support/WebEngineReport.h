#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <sys/prctl.h>

// What a test says when a web page does not come: the web engine's helper
// processes below this one, and the stacks of their threads and of this
// process's. A page that never loads while every process sleeps shows there
// what each thread waits on.
namespace WebEngineReport {

inline QString ownPid()
{
    return QString::number(QCoreApplication::applicationPid());
}

// Every process below this one, nearest first.
inline QStringList descendants()
{
    QStringList found;
    QStringList pending{ownPid()};
    while (!pending.isEmpty()) {
        const QString pid = pending.takeFirst();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (children.open(QIODevice::ReadOnly))
                pending += QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        if (pid != ownPid())
            found << pid;
    }
    return found;
}

// The helpers by their --type and scheduler state: "renderer R, zygote S, …".
inline QString processes()
{
    QStringList found;
    for (const QString &pid : descendants()) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch type = QRegularExpression(QStringLiteral("--type=([a-z-]+)"))
                                                 .match(QString::fromLatin1(commandLine.readAll().replace('\0', ' ')));
        // The state follows the command name, which is in parentheses.
        const QByteArray stat = status.readAll();
        const QByteArray state = stat.mid(stat.lastIndexOf(')') + 2, 1);
        found << (type.hasMatch() ? type.captured(1) : QStringLiteral("other")) + QLatin1Char(' ')
                     + QString::fromLatin1(state);
    }
    return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
}

// Each thread of a process by name, scheduler state, nice value and the
// processor time it has had (user + system, in clock ticks): a thread that is
// runnable ("R") but gets no time while the machine is busy stands out, as
// does one at a lower priority than the rest.
inline QString threadStates(const QString &pid)
{
    QStringList found;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/stat")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = status.readAll();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        // After the name: state is field 3, utime 14, stime 15, nice 19.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || fields.size() < 17)
            continue;
        found << QStringLiteral("%1 %2 nice %3 cpu %4")
                     .arg(QString::fromLatin1(stat.mid(open + 1, close - open - 1)), QString::fromLatin1(fields.at(0)),
                          QString::fromLatin1(fields.at(16)))
                     .arg(fields.at(11).toLongLong() + fields.at(12).toLongLong());
    }
    return found.join(QStringLiteral("; "));
}

// The stacks of every thread of this process and of its helpers, through
// eu-stack where it is installed (it takes a moment where gdb can take
// minutes on a busy machine); said once per test program, as a stall stops
// every page of the process at once.
inline void printThreadStacksOnce()
{
    static bool printed = false;
    const QString stackTool = QStandardPaths::findExecutable(QStringLiteral("eu-stack"));
    if (printed || stackTool.isEmpty())
        return;
    printed = true;
    // Where only a process's ancestors may trace it, the tool is a child here.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    for (const QString &pid : QStringList{ownPid()} + descendants()) {
        // Before the tool stops the threads to read their stacks.
        const QString states = threadStates(pid);
        QProcess trace;
        trace.setProcessChannelMode(QProcess::MergedChannels);
        trace.start(stackTool, {QStringLiteral("-p"), pid});
        if (!trace.waitForFinished(20000))
            trace.kill();
        fprintf(stderr, "---- threads of process %s: %s\n%s\n", qPrintable(pid), qPrintable(states),
                trace.readAll().constData());
    }
    fflush(stderr);
}

} // namespace WebEngineReport
