#pragma once

#include <QObject>
#include <QString>

// Lets a view find an application service by its type name, or null when the
// studio (or a test) has none, without naming a singleton that may be absent.
class ServiceLookup : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE QObject *service(const QString &typeName) const;
};
