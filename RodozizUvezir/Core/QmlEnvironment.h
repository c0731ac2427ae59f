#pragma once

#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

// The services a view finds "in its environment": the application's
// instances, exposed as QML singletons under their type names. A service the
// studio does not make (yet) reads as absent.
namespace QmlEnvironment {

inline constexpr char moduleUri[] = "RodozizUvezir";

// Exposes `service` under `typeName` to every engine; the application keeps
// ownership. A later call for the same name wins, so it must follow any type
// registration of that name (the views' property types).
template<typename T>
void expose(T &service, const char *typeName)
{
    QJSEngine::setObjectOwnership(&service, QJSEngine::CppOwnership);
    QPointer<T> instance(&service);
    qmlRegisterSingletonType<T>(moduleUri, 1, 0, typeName,
                                [instance](QQmlEngine *, QJSEngine *) -> QObject * { return instance.data(); });
}

QObject *lookupObject(const QObject *viewObject, const char *typeName);

template<typename T>
T *lookup(const QObject *viewObject, const char *typeName)
{
    return qobject_cast<T *>(lookupObject(viewObject, typeName));
}

} // namespace QmlEnvironment
