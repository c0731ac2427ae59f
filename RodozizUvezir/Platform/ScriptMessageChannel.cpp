/*
 * Passes each body a page posts straight to the receiver given at construction.
 */
#include "ScriptMessageChannel.h"

ScriptMessageChannel::ScriptMessageChannel(Receiver receiver, QObject *parent)
    : QObject(parent), m_receiver(std::move(receiver))
{
}

void ScriptMessageChannel::postMessage(const QJsonValue &body)
{
    m_receiver(body);
}
