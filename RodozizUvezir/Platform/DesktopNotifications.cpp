/*
 * Sends freedesktop notifications over a D-Bus connection without blocking. requestAuthorization
 * asks the service for its capabilities and keeps them, and post checks them to decide whether the
 * body needs escaping before it calls Notify.
 */
#include "DesktopNotifications.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

// The notification interface has the same name as the service.
const QString interfaceName = DesktopNotifications::serviceName;

// Prefers the error's message, then its name, then "?".
QString failureText(const QDBusError &error)
{
    return error.message().isEmpty() ? (error.name().isEmpty() ? QStringLiteral("?") : error.name())
                                     : error.message();
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
}

void DesktopNotifications::requestAuthorization(Answer answer)
{
    // Without a bus the answer is false at once, before this method returns.
    if (!m_bus.isConnected()) {
        if (answer)
            answer(false);
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("GetCapabilities"));
    // The watcher is parented to this object and the connection uses it as context, so the lambda
    // never runs after the object is gone.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, answer](QDBusPendingCallWatcher *self) {
        self->deleteLater();
        const QDBusPendingReply<QStringList> reply = *self;
        if (!reply.isError())
            m_capabilities = reply.value();
        if (answer)
            answer(!reply.isError());
    });
}

void DesktopNotifications::post(const QString &title, const QString &body, Outcome outcome)
{
    if (!m_bus.isConnected()) {
        if (outcome)
            outcome(QStringLiteral("no session bus"));
        return;
    }
    const bool markup = m_capabilities.contains(QStringLiteral("body-markup"));
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // Notify's arguments in order: the app name, 0 so no earlier notice is replaced, no icon, the
    // summary, the body, no actions, the hints, and -1 for the server's default expiry.
    call << QGuiApplication::applicationDisplayName() << uint(0) << QString() << title
         << (markup ? body.toHtmlEscaped() : body) << QStringList()
         << QVariantMap{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}} << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [outcome](QDBusPendingCallWatcher *self) {
        self->deleteLater();
        if (!outcome)
            return;
        const QDBusPendingReply<uint> reply = *self;
        outcome(reply.isError() ? std::optional(failureText(reply.error())) : std::nullopt);
    });
}
