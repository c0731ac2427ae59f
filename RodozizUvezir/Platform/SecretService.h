#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// A small client of the freedesktop Secret Service (gnome-keyring, KWallet's
// and KeePassXC's services) over the session bus. Items are found by their
// attributes. It never unlocks a collection, never shows a prompt, never
// starts a service that is not running, and never falls back to a file: a
// locked collection or a missing service is a failure, reported quickly.
// Every call is synchronous with an overall time limit and may be made from
// any thread.
namespace SecretService {

using Attributes = QMap<QString, QString>;

enum class Status {
    ok,
    notFound,    // no item matches
    locked,      // the item or collection is locked; nothing was asked of the user
    unavailable, // no Secret Service, no default collection, or it did not answer in time
    failed,      // the service refused the request
};

// Overall time limit of one operation.
inline constexpr int timeLimitMs = 1500;

// The raw bytes of the first unlocked item matching every attribute.
Status lookup(const Attributes &attributes, QByteArray *secret);

// Replaces the secret of every matching item, or adds one item with these
// attributes and label to the default collection. A matching item that is
// locked makes it fail, so no second item is ever made beside it.
Status store(const Attributes &attributes, const QString &label, const QByteArray &secret);

// Deletes every matching item; notFound when there was none.
Status remove(const Attributes &attributes);

// Whether any item, locked or not, matches. Reads no secret and unlocks nothing.
Status exists(const Attributes &attributes);

// How many items match (locked ones too); -1 when the service cannot be asked.
int count(const Attributes &attributes);

// Locks the default collection through the service's own Lock call.
bool lockDefaultCollection();

// True when a Secret Service owns its name on the session bus.
bool isRunning();

} // namespace SecretService
