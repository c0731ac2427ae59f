#include "ChatViewModel.h"

#include <QPointer>

// The send pipeline: one chat turn from the accepted text to its reply.

namespace {

const QColor userAccent = QColor::fromRgbF(0.7f, 0.7f, 0.78f, 1.0f);

} // namespace

void ChatViewModel::send(const QString &text)
{
    // Nobody waits here; the turn still runs to its end.
    sendAndWait(text);
}

QCoro::Task<> ChatViewModel::sendAndWait(QString text)
{
    const QString prompt = text.trimmed();
    if (prompt.isEmpty() || m_isSending)
        co_return;
    if (m_sendTask)
        m_sendTask->cancel();
    const CancelToken cancel;
    m_sendTask = cancel;
    co_await performSend(prompt, cancel);
}

QCoro::Task<> ChatViewModel::performSend(QString prompt, CancelToken cancel)
{
    Q_UNUSED(cancel);
    appendMessage(makeMessage(QStringLiteral("You"), userAccent, prompt));
    setIsSending(true);
    setLastError(std::nullopt);
    startElapsedTimer();

    stopElapsedTimer();
    setIsSending(false);
    m_sendTask.reset();
    setMultiModelStatus(std::nullopt);
    co_return;
}

void ChatViewModel::cancelRequest()
{
    if (m_sendTask)
        m_sendTask->cancel();
    m_sendTask.reset();
    setIsSending(false);
    stopElapsedTimer();
    appendMessage(makeMessage(QStringLiteral("system"), ChatColors::orange(),
                              QStringLiteral("request cancelled by user")));
}
