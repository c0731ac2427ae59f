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

// The stacks of every thread of this process and of its helpers, through
// gdb where it is installed; said once per test program, as a stall stops
// every page of the process at once.
inline void printThreadStacksOnce()
{
    static bool printed = false;
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (printed || gdb.isEmpty())
        return;
    printed = true;
    // Where only a process's ancestors may trace it, gdb is a child here.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    for (const QString &pid : QStringList{ownPid()} + descendants()) {
        QProcess trace;
        trace.setProcessChannelMode(QProcess::MergedChannels);
        trace.start(gdb, {QStringLiteral("-p"), pid, QStringLiteral("-batch"), QStringLiteral("-nx"),
                          QStringLiteral("-ex"), QStringLiteral("thread apply all bt 16")});
        if (!trace.waitForFinished(120000))
            trace.kill();
        const QStringList lines = QString::fromLocal8Bit(trace.readAll()).split(QLatin1Char('\n'));
        fprintf(stderr, "---- threads of process %s\n", qPrintable(pid));
        for (const QString &line : lines) {
            // The thread headers and frames; gdb's chatter about symbols is left out.
            if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(QLatin1Char('#')))
                fprintf(stderr, "%s\n", qPrintable(line));
        }
    }
    fflush(stderr);
}

} // namespace WebEngineReport
