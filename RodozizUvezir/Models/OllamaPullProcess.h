#pragma once

#include "InstallState.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <optional>

// One running `ollama pull <model>`: the child process, its output as it
// arrives, and the state it leaves the install in when it ends. Standard error
// is drained while the child runs, so a tool that writes a lot there never
// stalls on a full pipe; only its beginning is kept for the failure text.
class OllamaPullProcess : public QObject
{
    Q_OBJECT
public:
    // Characters of standard error that make the failure text.
    static constexpr qsizetype failureTextLength = 300;

    OllamaPullProcess(const QString &toolPath, const QString &modelID, QObject *parent = nullptr);
    ~OllamaPullProcess() override;

    QString modelID() const { return m_modelID; }

    // Starts the child with the arguments "pull" and the model id (no shell).
    // Resolves once it runs: nothing, or the system's description of why it
    // could not start.
    QCoro::Task<std::optional<QString>> launch();
    // Sends the terminate signal; `ended` follows once the child has exited.
    void terminate();

signals:
    // One chunk of standard output, exactly as read from the pipe.
    void outputChunk(const QByteArray &chunk);
    // The child has exited; `finalState` is cancelled, failed or complete.
    void ended(const InstallState &finalState);

private:
    void drainStandardOutput();
    void drainStandardError();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    InstallState finalState(int exitCode, QProcess::ExitStatus exitStatus) const;
    QString standardErrorText() const;

    QString m_modelID;
    QProcess m_process;
    QByteArray m_standardError; // the beginning only, enough for the failure text
    bool m_terminateRequested = false;
};
