#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>

// What the setup cards' view models share: how they take a service handed to
// them by the page (any QObject, null where the studio has none) and the
// "now" their relative times are worked out against.
namespace CardSources {

// Points `slot` at `candidate` when it is a T (else at nothing), dropping
// the old source's connections to `card` and letting `link` connect the new
// one. False when nothing changed.
template<typename T, typename Link>
bool repoint(QPointer<T> &slot, QObject *candidate, QObject *card, Link link)
{
    T *source = qobject_cast<T *>(candidate);
    if (slot == source)
        return false;
    if (slot)
        QObject::disconnect(slot, nullptr, card, nullptr);
    slot = source;
    if (slot)
        link(slot.data());
    return true;
}

using Clock = std::function<QDateTime()>;
// The current time unless a test has set another.
Clock &clock();

} // namespace CardSources
