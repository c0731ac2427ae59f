#include "OllamaPullProcess.h"

#include "Platform/Graphemes.h"
#include "Platform/Utf8.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {

// Far more bytes than 300 characters can take, even of long grapheme clusters.
constexpr qsizetype standardErrorBytesKept = 16 * 1024;

} // namespace

OllamaPullProcess::OllamaPullProcess(const QString &toolPath, const QString &modelID, QObject *parent)
    : QObject(parent), m_modelID(modelID)
{
    m_process.setProgram(toolPath);
    m_process.setArguments({QStringLiteral("pull"), modelID});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // The tool never needs input; an open pipe could only leave it waiting.
    m_process.setStandardInputFile(QProcess::nullDevice());
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &OllamaPullProcess::drainStandardOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &OllamaPullProcess::drainStandardError);
    connect(&m_process, &QProcess::finished, this, &OllamaPullProcess::onFinished);
}

OllamaPullProcess::~OllamaPullProcess()
{
    // Reaping a child while this object is half gone must not call back into it.
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QCoro::Task<std::optional<QString>> OllamaPullProcess::launch()
{
    QPointer self(this);
    m_process.start();
    // A failed start ends the Starting state as surely as a good one does.
    while (self && m_process.state() == QProcess::Starting)
        co_await qCoro(&m_process, &QProcess::stateChanged);
    if (!self)
        co_return QStringLiteral("the install was abandoned");
    if (m_process.error() == QProcess::FailedToStart)
        co_return m_process.errorString();
    co_return std::nullopt;
}

void OllamaPullProcess::terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_terminateRequested = true;
    m_process.terminate();
}

void OllamaPullProcess::drainStandardOutput()
{
    const QByteArray chunk = m_process.readAllStandardOutput();
    if (!chunk.isEmpty())
        emit outputChunk(chunk);
}

void OllamaPullProcess::drainStandardError()
{
    const QByteArray data = m_process.readAllStandardError();
    const qsizetype room = standardErrorBytesKept - m_standardError.size();
    if (room > 0)
        m_standardError.append(data.left(room));
}

void OllamaPullProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    drainStandardOutput();
    drainStandardError();
    emit ended(finalState(exitCode, exitStatus));
}

InstallState OllamaPullProcess::finalState(int exitCode, QProcess::ExitStatus exitStatus) const
{
    // A signal ended it (our terminate or anyone's kill).
    if (exitStatus == QProcess::CrashExit)
        return InstallState::cancelled();
    // A tool that catches the terminate signal exits with a status instead;
    // the user asked for the stop, so it is no failure.
    if (m_terminateRequested && exitCode != 0)
        return InstallState::cancelled();
    if (exitCode != 0) {
        const QString text = standardErrorText();
        return InstallState::failed(text.isEmpty() ? QStringLiteral("exit code %1").arg(exitCode)
                                                   : Graphemes::left(text, failureTextLength));
    }
    return InstallState::complete();
}

QString OllamaPullProcess::standardErrorText() const
{
    // A character cut off by the byte limit is left out, not a reason to drop the text.
    return Utf8::decoded(m_standardError).value_or(QString());
}
