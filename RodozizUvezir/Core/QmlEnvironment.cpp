/*
 * Finds a service registered through expose, via the QML engine that owns the given view object;
 * otherwise it returns null.
 */
#include "QmlEnvironment.h"

namespace QmlEnvironment {

QObject *lookupObject(const QObject *viewObject, const char *typeName)
{
    QQmlEngine *engine = qmlEngine(viewObject);
    if (!engine)
        return nullptr;
    const int typeId = qmlTypeId(moduleUri, 1, 0, typeName);
    if (typeId < 0)
        return nullptr;
    return engine->singletonInstance<QObject *>(typeId);
}

} // namespace QmlEnvironment
