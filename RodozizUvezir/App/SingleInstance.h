#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// One studio per user and data folder. A launch first asks a running studio
// to show its window (and then has nothing more to do); otherwise it becomes
// the running one and listens for later launches. Nothing a later launch was
// given (arguments, URLs) travels: only the fixed request to come forward.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The socket for the current user's data folder, inside a folder only
    // this user can enter: $XDG_RUNTIME_DIR when it is a private folder of
    // ours, else "run" in the studio's data folder, made private. Empty when
    // neither can be had.
    static QString defaultSocketPath();

    explicit SingleInstance(const QString &socketPath = defaultSocketPath(), QObject *parent = nullptr);

    // True when this process is now the studio; false when a running studio
    // took the request to show itself. A stale socket left by a crashed
    // studio is replaced.
    bool claim();

    bool isListening() const { return m_server.isListening(); }

signals:
    void activationRequested();

private:
    bool askRunningToActivate() const;
    bool listen();
    void onNewConnection();

    QString m_socketPath;
    QLocalServer m_server;
};
