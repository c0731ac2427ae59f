/*
 * Stands in for a desktop notification daemon in tests. The constructor opens a named session-bus
 * connection, exports the scriptable slots at the standard object path and claims the service
 * name, and `registered` is true only if all three succeed. Tests set `capabilities`, `failWith`
 * and `holdCapabilities` before the client calls, then read `capabilityCalls` and `notes`. While
 * holding is on, GetCapabilities replies wait until releaseCapabilities sends them. The destructor
 * drops the name, the object and the connection, so a later instance can register again.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification service on the test's private session bus, on a
// connection of its own: it records every GetCapabilities and Notify, and can
// be told to fail a Notify or to leave GetCapabilities unanswered.
class FakeNotificationServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note
    {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    QStringList capabilities{QStringLiteral("body")};
    int capabilityCalls = 0;
    QList<Note> notes;
    // A Notify error to answer with; empty answers normally.
    QString failWith;
    bool holdCapabilities = false;

    FakeNotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")))
    {
        // The chain short-circuits: a failed connect skips both registrations, and a failed object
        // export skips claiming the name.
        registered = m_bus.isConnected()
                     && m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                             QDBusConnection::ExportScriptableSlots)
                     && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        // Closing the connection by its name lets the next instance open a fresh one under the
        // same name.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool registered = false;

    // Answers the held GetCapabilities calls.
    void releaseCapabilities()
    {
        // Each reply carries the capability list as it is at release time, not as it was when the
        // call arrived.
        for (const QDBusMessage &call : std::as_const(m_held))
            m_bus.send(call.createReply(QVariant(capabilities)));
        m_held.clear();
    }

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities()
    {
        ++capabilityCalls;
        if (holdCapabilities) {
            // Qt D-Bus then drops the value returned below, and the caller waits until
            // releaseCapabilities answers the stored message.
            setDelayedReply(true);
            m_held << message();
        }
        return capabilities;
    }
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout)
    {
        notes.append({appName, replacesId, icon, summary, body, actions, hints, expireTimeout});
        // The call is recorded in notes before the error reply takes the place of the normal
        // return.
        if (!failWith.isEmpty())
            sendErrorReply(QDBusError::Failed, failWith);
        // The id is the note's 1-based position, so the first notice gets 1.
        return uint(notes.size());
    }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_held;
};
