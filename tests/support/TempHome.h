#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>

// A throw-away home for one test program: HOME and the XDG folders point into
// a temporary folder, every outside address in the endpoint table points at
// a closed loopback port, the `ip` tool and the service manager at nothing,
// and the system bus is the test's private session bus, so nothing a test
// does can leave the machine or restart a real service.
class TempHome
{
public:
    TempHome();
    ~TempHome();

    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const { return m_dir.filePath(relative); }

    // Points one endpoint elsewhere (a fake server's address, a fake tool).
    static void overrideEndpoint(const QString &name, const QString &value);

    // The processes other than this one still running with this folder as
    // their home ("pid command line"), after waiting up to `patience` for
    // them to end. Such a process writes into the home after it is removed.
    QStringList processesStillUsingIt(std::chrono::milliseconds patience) const
    {
        return processesWithHome(m_dir.path(), patience);
    }
    static QStringList processesWithHome(const QString &home, std::chrono::milliseconds patience);

    // Writes "profile.json" of a user who has been through every first-run
    // stage, so a studio started afterwards shows its main window at once;
    // the chat landing too when `sawChatLanding`.
    static void writeFinishedProfile(bool sawChatLanding = false);

private:
    QTemporaryDir m_dir;
};
