#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// Notices on the desktop through the freedesktop notification service of the
// session bus. Nothing here waits on the bus: answers come back later on the
// main thread, and only while this object lives. There is no consent step:
// "authorized" means a notification service is there and answers.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

    using Answer = std::function<void(bool authorized)>;
    // Nothing on success, else the failure's description ("?" when the bus gives none).
    using Outcome = std::function<void(std::optional<QString> failure)>;

    explicit DesktopNotifications(QObject *parent = nullptr);
    DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // True when the service answers GetCapabilities.
    void requestAuthorization(Answer answer);
    // Shown at once with the default sound and expiry. The body is plain
    // text, escaped for a server that reads markup in it.
    void post(const QString &title, const QString &body, Outcome outcome = {});

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
};
