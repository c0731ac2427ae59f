#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>

// Fake command-line tools: executable scripts in a temporary bin folder that
// is put first on PATH for the life of this object. Each fake records the
// arguments of every call and plays a scripted behaviour.
class FakeTools
{
public:
    class Tool
    {
    public:
        Tool &printLine(const QString &line, double secondsAfter = 0);
        // Prints the line only on a call whose arguments, joined by spaces, are these.
        Tool &printLineWhen(const QStringList &arguments, const QString &line);
        Tool &printError(const QString &line);
        // Writes these bytes to standard error as they are, with no line end.
        Tool &printErrorBytes(const QByteArray &bytes);
        Tool &exitWith(int code);
        // Ends the call at this step with that status.
        Tool &exitNow(int code);
        // The steps up to endWhen() play only on calls whose first argument is
        // this ("list" of `ollama list`); other calls pass over them.
        Tool &whenFirstArgument(const QString &argument);
        Tool &endWhen();
        // Keeps running until it receives a terminate or kill signal.
        Tool &sleepUntilTerminated();
        Tool &sleepFor(double seconds);
        // A step of the tool's own, as a bash command line: the call's
        // arguments are "$1", "$2"… (writing a file a tool makes, flooding
        // its output, logging times).
        Tool &runShell(const QString &command);
        // Waits until the test opens the gate of that name (FakeTools::open).
        Tool &waitFor(const QString &gate);
        // Writes the script; called by FakeTools::add's caller when done.
        QString install();

        QString path() const { return m_path; }

    private:
        friend class FakeTools;
        QString m_path;
        QString m_callsPath;
        QString m_placesPath;
        QStringList m_steps;
        int m_exitCode = 0;
        bool m_waitForSignal = false;
    };

    FakeTools();
    ~FakeTools();

    QString binDir() const { return m_dir.path(); }
    // Starts describing a tool named `name`; call install() on the result.
    Tool &add(const QString &name);
    // Lets every tool waiting for `gate` go on.
    void open(const QString &gate);
    // The argument lists of every call of `name`, oldest first.
    QList<QStringList> calls(const QString &name) const;

    // Where a call ran: its working folder and its HOME.
    struct CallPlace
    {
        QString workingDirectory;
        QString home;
    };
    // One per call of `name`, in the order of calls().
    QList<CallPlace> callPlaces(const QString &name) const;

private:
    // The NUL-separated fields of each record of a file of the bin folder.
    QList<QStringList> records(const QString &fileName) const;

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    std::map<QString, Tool> m_tools;
};
