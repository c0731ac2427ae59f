/*
 * Finds a service by type name, looked up from this object's QML context.
 */
#include "ServiceLookup.h"

#include "Core/QmlEnvironment.h"

#include <QQmlEngine>

QObject *ServiceLookup::service(const QString &typeName) const
{
    return QmlEnvironment::lookupObject(this, typeName.toUtf8().constData());
}
