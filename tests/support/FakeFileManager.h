/*
 * Registers this object on the session bus at the file manager's object path and service name, so
 * reveal calls land in ShowItems. ShowItems appends the URIs to shown. registered is false when
 * the bus is not connected or either registration fails. The short-circuit means the service name
 * is claimed only after the object is exported. The destructor releases both.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// The file manager's reveal call, on the test's session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    bool registered = false;
    FakeFileManager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        registered = bus.isConnected()
                     && bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                           QDBusConnection::ExportScriptableSlots)
                     && bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
};
