/*
 * Builds each fake tool as a bash script. The Tool methods append shell lines to m_steps, and
 * install() puts them between a header and a final exit, then writes the script into the temporary
 * bin folder. The header logs the call's working folder and HOME to "<name>.places" and its
 * arguments to "<name>.calls". The constructor puts that folder first on PATH and the destructor
 * restores PATH. records() reads the side files back for calls() and callPlaces(). Gates are empty
 * files: waitFor() polls for one and open() creates it.
 */
#include "FakeTools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// Bash reads single-quoted text literally, so each quote inside becomes '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

FakeTools::Tool &FakeTools::Tool::printLine(const QString &line, double secondsAfter)
{
    // The line is printf's argument, not its format, so a % or backslash in it prints as it is.
    m_steps << QStringLiteral("printf '%s\\n' %1").arg(shellQuote(line));
    // Zero or less adds no pause; 0.5 becomes "sleep 0.5".
    if (secondsAfter > 0)
        m_steps << QStringLiteral("sleep %1").arg(secondsAfter);
    return *this;
}

FakeTools::Tool &FakeTools::Tool::printLineWhen(const QStringList &arguments, const QString &line)
{
    // "$*" joins the call's arguments with spaces into one string, so an argument holding a space
    // matches the same as two arguments. A failed test only skips the printf; the script goes on.
    m_steps << QStringLiteral("[ \"$*\" = %1 ] && printf '%s\\n' %2")
                   .arg(shellQuote(arguments.join(QLatin1Char(' '))), shellQuote(line));
    return *this;
}

FakeTools::Tool &FakeTools::Tool::printError(const QString &line)
{
    m_steps << QStringLiteral("printf '%s\\n' %1 >&2").arg(shellQuote(line));
    return *this;
}

FakeTools::Tool &FakeTools::Tool::printErrorBytes(const QByteArray &bytes)
{
    QString escaped;
    for (const char byte : bytes)
        escaped += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
    m_steps << QStringLiteral("printf '%1' >&2").arg(escaped);
    return *this;
}

FakeTools::Tool &FakeTools::Tool::exitNow(int code)
{
    // Unlike exitWith(), which sets the status after every step, this exits where it stands in the
    // step list.
    m_steps << QStringLiteral("exit %1").arg(code);
    return *this;
}

FakeTools::Tool &FakeTools::Tool::whenFirstArgument(const QString &argument)
{
    // "${1-}" gives an empty string when there is no argument. The open "if" needs a later
    // endWhen() or the script does not parse.
    m_steps << QStringLiteral("if [ \"${1-}\" = %1 ]; then").arg(shellQuote(argument));
    return *this;
}

FakeTools::Tool &FakeTools::Tool::endWhen()
{
    // "true" keeps a block without steps valid.
    m_steps << QStringLiteral("true; fi");
    return *this;
}

FakeTools::Tool &FakeTools::Tool::exitWith(int code)
{
    m_exitCode = code;
    return *this;
}

FakeTools::Tool &FakeTools::Tool::sleepUntilTerminated()
{
    // The wait loop goes after all steps at install(), wherever this is called in the chain.
    m_waitForSignal = true;
    return *this;
}

FakeTools::Tool &FakeTools::Tool::sleepFor(double seconds)
{
    m_steps << QStringLiteral("sleep %1").arg(seconds);
    return *this;
}

FakeTools::Tool &FakeTools::Tool::runShell(const QString &command)
{
    m_steps << command;
    return *this;
}

FakeTools::Tool &FakeTools::Tool::waitFor(const QString &gate)
{
    // Same folder and ".gate" suffix as FakeTools::open(), so both build the same path.
    const QString gatePath = QFileInfo(m_path).dir().filePath(gate + QStringLiteral(".gate"));
    // Polls every 20 ms with no time limit.
    m_steps << QStringLiteral("while [ ! -e %1 ]; do sleep 0.02; done").arg(shellQuote(gatePath));
    return *this;
}

QString FakeTools::Tool::install()
{
    QString script = QStringLiteral("#!/bin/bash\n");
    // Arguments are stored NUL-separated, one record per call ended by \036;
    // the lock keeps records of calls running at once from interleaving. The
    // call is recorded last, so a test that has seen it has seen its place too.
    script += QStringLiteral("( flock 9; printf '%s\\0%s\\0\\036' \"$PWD\" \"${HOME-}\" ) 9>> %1 >&9\n")
                  .arg(shellQuote(m_placesPath));
    // Every argument ends with NUL, so an empty argument still leaves a field, which records()
    // depends on.
    script += QStringLiteral("( flock 9; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; printf '\\036' ) 9>> %1 >&9\n")
                  .arg(shellQuote(m_callsPath));
    script += m_steps.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (m_waitForSignal)
        script += QStringLiteral("trap 'exit 143' TERM\nwhile :; do sleep 0.05; done\n");
    // Not reached when a step exits first, nor after the endless wait loop.
    script += QStringLiteral("exit %1\n").arg(m_exitCode);

    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fake tool %s", qPrintable(m_path));
    file.write(script.toUtf8());
    file.close();
    // Only the owner may read, write and run it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return m_path;
}

FakeTools::FakeTools()
    : m_oldPath(qgetenv("PATH"))
{
    qputenv("PATH", m_dir.path().toUtf8() + ':' + m_oldPath);
}

FakeTools::~FakeTools()
{
    qputenv("PATH", m_oldPath);
    // A tool still running (its caller went on without waiting) can add a
    // file while the folder is being removed; a later try removes that too.
    QDeadlineTimer deadline(5000);
    // Retries every 20 ms for up to 5 seconds, then gives up silently.
    while (!m_dir.remove() && !deadline.hasExpired())
        QThread::msleep(20);
}

FakeTools::Tool &FakeTools::add(const QString &name)
{
    Tool &tool = m_tools[name];
    // Adding a name again resets it to a fresh Tool, dropping earlier steps; its older .calls and
    // .places files stay. The reference stays valid because std::map nodes never move.
    tool = Tool();
    tool.m_path = m_dir.filePath(name);
    tool.m_callsPath = m_dir.filePath(name + QStringLiteral(".calls"));
    tool.m_placesPath = m_dir.filePath(name + QStringLiteral(".places"));
    return tool;
}

void FakeTools::open(const QString &gate)
{
    QFile file(m_dir.filePath(gate + QStringLiteral(".gate")));
    // Only the file's existence matters; it stays empty and closes at scope end.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot open the gate %s", qPrintable(gate));
}

QList<FakeTools::CallPlace> FakeTools::callPlaces(const QString &name) const
{
    QList<CallPlace> places;
    for (const QStringList &fields : records(name + QStringLiteral(".places")))
        places.append({fields.value(0), fields.value(1)});
    return places;
}

QList<QStringList> FakeTools::calls(const QString &name) const
{
    return records(name + QStringLiteral(".calls"));
}

QList<QStringList> FakeTools::records(const QString &fileName) const
{
    QFile file(m_dir.filePath(fileName));
    // No file means the tool was never called.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Calls `t a b` then `t` write a\0b\0\036\036, which splits into "a\0b\0", "", "". The second
    // record becomes an empty argument list.
    QList<QByteArray> records = file.readAll().split('\036');
    records.removeLast(); // the text after the last separator is empty
    QList<QStringList> result;
    for (const QByteArray &record : records) {
        QList<QByteArray> parts = record.split('\0');
        parts.removeLast(); // every argument ends with NUL
        QStringList arguments;
        for (const QByteArray &argument : parts)
            arguments << QString::fromUtf8(argument);
        result.append(arguments);
    }
    return result;
}
