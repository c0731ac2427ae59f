#pragma once

#include <QJsonValue>
#include <QObject>

#include <functional>

// The object a page reaches as "dazeror" over the web channel, under the
// window.webkit.messageHandlers form ScriptMessageShim gives it. The channel
// publishes every property, signal and invokable of its objects to the page,
// so this one has nothing but the message entry.
class ScriptMessageChannel : public QObject
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const QJsonValue &)>;

    explicit ScriptMessageChannel(Receiver receiver, QObject *parent = nullptr);

    Q_INVOKABLE void postMessage(const QJsonValue &body);

private:
    Receiver m_receiver;
};
