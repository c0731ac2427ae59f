/*
 * Reads, writes, deletes, counts and locks secrets held by the freedesktop Secret Service over the
 * session bus, with blocking calls. Each public function makes one Conversation, whose calls share
 * one deadline and which keeps the first failure as the status to report. A secret is written or
 * read through a plain session opened within the same conversation, and the destructor closes that
 * session. The service is never started, and any prompt it asks for is dismissed and reported as
 * locked.
 */
#include "SecretService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>

namespace {

// The wire form of one secret: session, parameters, value, content type.
struct WireSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

} // namespace

Q_DECLARE_METATYPE(WireSecret)

QDBusArgument &operator<<(QDBusArgument &argument, const WireSecret &secret)
{
    // The field order makes the wire signature (oayays) that the Secret Service expects for a
    // secret.
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, WireSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace SecretService {

namespace {

const QString busName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The object path "/" marks both "no prompt" and "no such object", as in an unset alias.
const QString noPrompt = QStringLiteral("/");

void registerTypes()
{
    // A function-local static runs the registration once per process, before any secret or
    // attribute map goes on the wire.
    static const bool registered = [] {
        qDBusRegisterMetaType<WireSecret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

Status statusOfError(const QDBusMessage &reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked"))
        return Status::locked;
    if (name == QLatin1String("org.freedesktop.Secret.Error.NoSuchObject"))
        return Status::notFound;
    // Bus-level errors mean the service can't be reached; any other error name, an empty one
    // included, counts as failed.
    if (name.startsWith(QLatin1String("org.freedesktop.DBus.Error.")))
        return Status::unavailable; // ServiceUnknown, NoReply, Timeout, Disconnected, ...
    return Status::failed;
}

// One operation's calls, sharing its time limit.
class Conversation
{
public:
    // The deadline starts here, so every call of one operation shares timeLimitMs in total.
    Conversation()
        : m_deadline(timeLimitMs)
        , m_bus(QDBusConnection::sessionBus())
    {
        registerTypes();
    }

    ~Conversation()
    {
        // Closing the session also runs through call, and its outcome is not looked at.
        if (!m_session.isEmpty())
            call(m_session, sessionInterface, QStringLiteral("Close"), {});
    }

    Status status() const { return m_status; }
    bool ok() const { return m_status == Status::ok; }

    // A reply, or an empty list with status() telling why.
    QVariantList call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
    {
        // After the deadline or without a bus, each further call fails as unavailable without a
        // message being sent.
        if (!m_bus.isConnected() || m_deadline.hasExpired()) {
            fail(Status::unavailable);
            return {};
        }
        QDBusMessage message = QDBusMessage::createMethodCall(busName, path, interface, method);
        message.setArguments(arguments);
        // A service that is not running stays so: starting one could put up a prompt.
        message.setAutoStartService(false);
        // Never less than 1 ms, so a deadline that is almost spent still gives the call a positive
        // timeout.
        const int remaining = int(qMax<qint64>(1, m_deadline.remainingTime()));
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, remaining);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fail(statusOfError(reply));
            return {};
        }
        return reply.arguments();
    }

    // Items matching the attributes: unlocked ones first, then locked ones.
    std::pair<QList<QDBusObjectPath>, QList<QDBusObjectPath>> search(const Attributes &attributes)
    {
        const QVariantList reply = call(servicePath, serviceInterface, QStringLiteral("SearchItems"),
                                        {QVariant::fromValue(attributes)});
        // SearchItems answers with two lists of paths, the unlocked items and then the locked
        // ones.
        if (reply.size() != 2) {
            fail();
            return {};
        }
        return {qdbus_cast<QList<QDBusObjectPath>>(reply.at(0)), qdbus_cast<QList<QDBusObjectPath>>(reply.at(1))};
    }

    QString openSession()
    {
        // Plain mode takes an empty input and sends secrets unencrypted over the bus; the reply's
        // second value is the session path.
        const QVariantList reply = call(servicePath, serviceInterface, QStringLiteral("OpenSession"),
                                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        if (reply.size() != 2) {
            fail();
            return {};
        }
        m_session = qdbus_cast<QDBusObjectPath>(reply.at(1)).path();
        return m_session;
    }

    QVariant wireSecret(const QByteArray &value)
    {
        // Needs openSession first, since the secret names the session it belongs to; plain mode
        // has no parameters.
        WireSecret secret{QDBusObjectPath(m_session), {}, value, QStringLiteral("text/plain; charset=utf8")};
        return QVariant::fromValue(secret);
    }

    QVariant property(const QString &path, const QString &interface, const QString &name)
    {
        const QVariantList reply = call(path, propertiesInterface, QStringLiteral("Get"), {interface, name});
        // Get wraps its value in a D-Bus variant, which is unwrapped here; a failed call gives an
        // invalid QVariant.
        return reply.isEmpty() ? QVariant() : qdbus_cast<QDBusVariant>(reply.at(0)).variant();
    }

    // A prompt means the service wants the user; we never show one.
    bool acceptNoPrompt(const QVariant &promptPath)
    {
        const QString prompt = qdbus_cast<QDBusObjectPath>(promptPath).path();
        if (prompt == noPrompt)
            return true;
        call(prompt, promptInterface, QStringLiteral("Dismiss"), {});
        fail(Status::locked);
        return false;
    }

    // The first failure of the conversation is the one reported.
    void fail(Status status = Status::failed)
    {
        // A search that fails as unavailable stays unavailable even if later calls fail some other
        // way.
        if (m_status == Status::ok)
            m_status = status;
    }

private:
    QDeadlineTimer m_deadline;
    QDBusConnection m_bus;
    QString m_session;
    Status m_status = Status::ok;
};

Status addToDefaultCollection(Conversation &bus, const Attributes &attributes, const QString &label,
                              const QByteArray &secret)
{
    const QVariantList alias = bus.call(servicePath, serviceInterface, QStringLiteral("ReadAlias"),
                                        {QStringLiteral("default")});
    if (!bus.ok())
        return bus.status();
    // An empty alias reply is treated like "/".
    const QString collection = alias.isEmpty() ? noPrompt : qdbus_cast<QDBusObjectPath>(alias.at(0)).path();
    // Making a collection needs a password prompt; without one there is nowhere to write.
    if (collection == noPrompt)
        return Status::unavailable;
    // Writing into a locked collection would bring up a prompt, so it is checked and refused
    // first.
    const QVariant locked = bus.property(collection, collectionInterface, QStringLiteral("Locked"));
    if (!bus.ok())
        return bus.status();
    if (locked.toBool())
        return Status::locked;

    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), label},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)},
    };
    const QVariantList reply = bus.call(collection, collectionInterface, QStringLiteral("CreateItem"),
                                        {properties, bus.wireSecret(secret), true});
    if (!bus.ok())
        return bus.status();
    if (reply.size() != 2)
        return Status::failed;
    // CreateItem answers with the new item and a prompt path; a prompt is dismissed and reported
    // as locked.
    return bus.acceptNoPrompt(reply.at(1)) ? Status::ok : bus.status();
}

} // namespace

Status lookup(const Attributes &attributes, QByteArray *secret)
{
    Conversation bus;
    const auto [unlocked, locked] = bus.search(attributes);
    if (!bus.ok())
        return bus.status();
    // A match that exists only locked is reported as locked, not as missing.
    if (unlocked.isEmpty())
        return locked.isEmpty() ? Status::notFound : Status::locked;
    const QString session = bus.openSession();
    if (!bus.ok())
        return bus.status();
    // When several unlocked items match, only the first one's secret is read.
    const QVariantList reply = bus.call(unlocked.constFirst().path(), itemInterface, QStringLiteral("GetSecret"),
                                        {QVariant::fromValue(QDBusObjectPath(session))});
    if (!bus.ok())
        return bus.status();
    if (reply.isEmpty())
        return Status::failed;
    // A null pointer makes the call only check that the secret can be read.
    if (secret)
        *secret = qdbus_cast<WireSecret>(reply.at(0)).value;
    return Status::ok;
}

Status store(const Attributes &attributes, const QString &label, const QByteArray &secret)
{
    Conversation bus;
    const auto [unlocked, locked] = bus.search(attributes);
    if (!bus.ok())
        return bus.status();
    // Any locked match refuses the write, so the matching items are never left with different
    // values.
    if (!locked.isEmpty())
        return Status::locked;
    // The session has to exist before wireSecret builds the secret for either path below.
    bus.openSession();
    if (!bus.ok())
        return bus.status();
    if (unlocked.isEmpty())
        return addToDefaultCollection(bus, attributes, label, secret);
    // Each unlocked match gets the same secret; a failure partway leaves the earlier items already
    // updated.
    for (const QDBusObjectPath &item : unlocked) {
        bus.call(item.path(), itemInterface, QStringLiteral("SetSecret"), {bus.wireSecret(secret)});
        if (!bus.ok())
            return bus.status();
    }
    return Status::ok;
}

Status remove(const Attributes &attributes)
{
    Conversation bus;
    const auto [unlocked, locked] = bus.search(attributes);
    if (!bus.ok())
        return bus.status();
    // Refuses when any match is locked, so no match is left behind undeleted.
    if (!locked.isEmpty())
        return Status::locked;
    if (unlocked.isEmpty())
        return Status::notFound;
    for (const QDBusObjectPath &item : unlocked) {
        const QVariantList reply = bus.call(item.path(), itemInterface, QStringLiteral("Delete"), {});
        // Delete answers with a prompt path; the first item that fails stops the loop, and items
        // deleted before it stay deleted.
        if (!bus.ok() || reply.isEmpty() || !bus.acceptNoPrompt(reply.at(0)))
            return bus.ok() ? Status::failed : bus.status();
    }
    return Status::ok;
}

Status exists(const Attributes &attributes)
{
    Conversation bus;
    const auto [unlocked, locked] = bus.search(attributes);
    if (!bus.ok())
        return bus.status();
    // Locked matches count as existing, since a search finds them without unlocking.
    return unlocked.isEmpty() && locked.isEmpty() ? Status::notFound : Status::ok;
}

int count(const Attributes &attributes)
{
    Conversation bus;
    const auto [unlocked, locked] = bus.search(attributes);
    // -1 separates a failed search from a real count of zero.
    return bus.ok() ? int(unlocked.size() + locked.size()) : -1;
}

bool lockDefaultCollection()
{
    Conversation bus;
    const QVariantList alias = bus.call(servicePath, serviceInterface, QStringLiteral("ReadAlias"),
                                        {QStringLiteral("default")});
    if (!bus.ok() || alias.isEmpty())
        return false;
    const QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(alias.at(0));
    const QVariantList reply = bus.call(servicePath, serviceInterface, QStringLiteral("Lock"),
                                        {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    // Lock answers with the collections it locked and a prompt path; a prompt is dismissed and the
    // call counts as failed.
    return bus.ok() && reply.size() == 2 && bus.acceptNoPrompt(reply.at(1));
}

bool isRunning()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Asks only whether the name is registered, so the service is not started by the check.
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(busName).value();
}

} // namespace SecretService
