#include "ServiceLookup.h"

#include "QmlEnvironment.h"

#include <QQmlEngine>

QObject *ServiceLookup::service(const QString &typeName) const
{
    return QmlEnvironment::lookupObject(this, typeName.toUtf8().constData());
}
