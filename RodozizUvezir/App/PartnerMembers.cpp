/*
 * Reads fields and calls methods of objects known only at run time, through Qt's meta-object
 * system. Every entry point first unwraps a QJSValue into a plain variant. field then dispatches
 * on the kind of value (gadget, QObject pointer, map), elements refuses text and non-lists, and
 * call walks an object's methods from last to first until one accepts the argument. Failures read
 * as an invalid variant, an empty list or nullopt, never as an error.
 */
#include "PartnerMembers.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QUuid>
#include <QVariantMap>

namespace {

// Values handed over by QML stand-ins arrive as script values.
QVariant plain(const QVariant &value)
{
    // A QJSValue becomes its variant form; any other value passes through unchanged.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

bool isVoid(QMetaType type)
{
    // An unknown type counts as void, as does void itself.
    return !type.isValid() || type.id() == QMetaType::Void;
}

QVariant gadgetField(const QMetaObject &meta, const QVariant &record, const char *name)
{
    // A property wins over a method of the same name.
    const int property = meta.indexOfProperty(name);
    if (property >= 0)
        return meta.property(property).readOnGadget(record.constData());
    // Without a property, a no-argument invokable such as `title()` is read; a void method, or no
    // method, gives invalid.
    const int index = meta.indexOfMethod(QByteArray(name) + "()");
    if (index < 0)
        return {};
    const QMetaMethod method = meta.method(index);
    if (isVoid(method.returnMetaType()))
        return {};
    // invokeOnGadget takes a writable pointer, so it runs on a copy and the caller's record stays
    // as it was.
    QVariant copy = record;
    QVariant result(method.returnMetaType());
    if (!method.invokeOnGadget(copy.data(), QGenericReturnArgument(method.typeName(), result.data())))
        return {};
    return result;
}

} // namespace

namespace PartnerMembers {

QVariant field(const QVariant &value, const char *name)
{
    const QVariant record = plain(value);
    const QMetaType type = record.metaType();
    // Checked in order: gadget, QObject pointer, then anything convertible to a map. For example,
    // the map {"id": 7} gives 7 for "id".
    if ((type.flags() & QMetaType::IsGadget) && type.metaObject())
        return gadgetField(*type.metaObject(), record, name);
    if (type.flags() & QMetaType::PointerToQObject) {
        const QObject *object = record.value<QObject *>();
        // A null object pointer reads as invalid.
        return object ? plain(object->property(name)) : QVariant();
    }
    if (record.canConvert<QVariantMap>())
        return plain(record.toMap().value(QString::fromLatin1(name)));
    return {};
}

QVariantList elements(const QVariant &value)
{
    const QVariant list = plain(value);
    // Text is turned away even when it converts, so a string is never read as a list; invalid
    // input gives an empty list.
    if (!list.isValid() || list.metaType() == QMetaType::fromType<QString>() || !list.canConvert<QVariantList>())
        return {};
    return list.value<QVariantList>();
}

QString idText(const QVariant &value)
{
    const QVariant id = plain(value);
    if (id.metaType() == QMetaType::fromType<QUuid>()) {
        const QUuid uuid = id.value<QUuid>();
        // A null UUID gives "".
        return uuid.isNull() ? QString() : uuid.toString(QUuid::WithoutBraces);
    }
    // Other values convert with toString, so 42 gives "42"; null or invalid values give "".
    return id.isValid() && !id.isNull() ? id.toString() : QString();
}

std::optional<QVariant> call(QObject *object, const QByteArray &name, const QVariant &argument)
{
    if (!object)
        return std::nullopt;
    const QMetaObject *meta = object->metaObject();
    // The most derived declaration first.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        // Only methods and slots of that name that take one parameter are candidates; signals are
        // skipped.
        if (method.name() != name || method.parameterCount() != 1
            || method.methodType() == QMetaMethod::Signal)
            continue;
        const QMetaType parameterType = method.parameterMetaType(0);
        const bool takesVariant = parameterType == QMetaType::fromType<QVariant>();
        QVariant converted = argument;
        // A candidate whose parameter type the argument cannot convert to is skipped, so the next
        // overload gets its turn. A QVariant parameter takes the argument as given.
        if (!takesVariant && !converted.convert(parameterType))
            continue;
        // QGenericArgument keeps only the pointer: the name must outlive the call.
        const QByteArray parameterTypeName = method.parameterTypeName(0);
        const QGenericArgument passed(parameterTypeName.constData(),
                                      takesVariant ? static_cast<const void *>(&argument) : converted.constData());
        const QMetaType returnType = method.returnMetaType();
        QVariant result;
        bool called = false;
        // A void method yields an optional that holds an invalid variant, which is not the same as
        // nullopt.
        if (isVoid(returnType)) {
            called = method.invoke(object, Qt::DirectConnection, passed);
        } else if (returnType == QMetaType::fromType<QVariant>()) {
            called = method.invoke(object, Qt::DirectConnection, QGenericReturnArgument("QVariant", &result), passed);
            // A returned QVariant is unwrapped the same way as input values.
            result = plain(result);
        } else {
            result = QVariant(returnType);
            called = method.invoke(object, Qt::DirectConnection,
                                   QGenericReturnArgument(method.typeName(), result.data()), passed);
        }
        // The first candidate that is invoked returns; a failed invoke moves on to the next
        // candidate.
        if (called)
            return result;
    }
    return std::nullopt;
}

} // namespace PartnerMembers
