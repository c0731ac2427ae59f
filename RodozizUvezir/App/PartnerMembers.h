#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Reads and calls a partner's published members by name, for a view model
// whose partner is built by another part of the studio and may be absent.
// A record may be a gadget value, a map or an object; a list any sequential
// container. A member the partner lacks reads as invalid.
namespace PartnerMembers {

QVariant field(const QVariant &record, const char *name);
QVariantList elements(const QVariant &list);
// An id as text: a UUID without braces, anything else as it converts; "" for none.
QString idText(const QVariant &id);
// `object.name(argument)`, the argument converted to the parameter's type;
// nothing when the object has no such method or it cannot be called.
std::optional<QVariant> call(QObject *object, const QByteArray &name, const QVariant &argument);

} // namespace PartnerMembers
