/*
 * Hands each message the page posts straight to the receiver given at construction.
 */
#include "DesignPageChannel.h"

DesignPageChannel::DesignPageChannel(Receiver receiver, QObject *parent)
    : QObject(parent), m_receiver(std::move(receiver))
{
}

void DesignPageChannel::postMessage(const QJsonValue &body)
{
    m_receiver(body);
}
