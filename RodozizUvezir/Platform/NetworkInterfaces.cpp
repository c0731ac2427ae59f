/*
 * Reads this machine's interfaces from getifaddrs, or from a source a caller installed with
 * setSource, and picks addresses out of them. list is the way in to the table: allAddresses adds
 * Qt's IPv6 addresses to its IPv4 ones, and primaryIPv4 filters whatever table it is given. The
 * installed source lives in a function-local static behind a mutex, so it can be swapped from any
 * thread.
 */
#include "NetworkInterfaces.h"

#include <QHash>
#include <QMutex>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace NetworkInterfaces {

namespace {

QMutex &interfacesSourceMutex()
{
    static QMutex mutex;
    return mutex;
}

Source &interfacesSource()
{
    static Source source;
    return source;
}

// getifaddrs gives one entry per address, so an interface with three addresses appears three
// times. Entries are merged by name into one Interface, in the order each name first appears, and
// its flags come from that first entry. An interface with no IPv4 entry is still listed, with an
// empty ipv4. The result is empty when getifaddrs fails.
QList<Interface> readSystemInterfaces()
{
    ifaddrs *first = nullptr;
    if (::getifaddrs(&first) != 0)
        return {};
    QList<Interface> interfaces;
    QHash<QString, qsizetype> indexOf;
    for (const ifaddrs *entry = first; entry; entry = entry->ifa_next) {
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        if (!indexOf.contains(name)) {
            indexOf.insert(name, interfaces.size());
            Interface added;
            added.name = name;
            added.up = entry->ifa_flags & IFF_UP;
            added.loopback = entry->ifa_flags & IFF_LOOPBACK;
            added.pointToPoint = entry->ifa_flags & IFF_POINTOPOINT;
            interfaces.append(added);
        }
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *ipv4 = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
            interfaces[indexOf.value(name)].ipv4.append(QString::fromLatin1(text));
    }
    ::freeifaddrs(first);
    return interfaces;
}

// Links to containers, virtual machines and VPNs, which a phone on the LAN
// cannot reach.
bool isUnreachableLink(const QString &name)
{
    static const QStringList prefixes{"docker", "virbr", "veth", "br-", "tun", "tap", "wg"};
    for (const QString &prefix : prefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

} // namespace

QList<Interface> list()
{
    // The source is copied under the lock and called after the lock is released, so a slow source
    // never holds the mutex and one that calls setSource does not deadlock on it.
    Source source;
    {
        QMutexLocker lock(&interfacesSourceMutex());
        source = interfacesSource();
    }
    return source ? source() : readSystemInterfaces();
}

void setSource(Source source)
{
    QMutexLocker lock(&interfacesSourceMutex());
    interfacesSource() = std::move(source);
}

QStringList allAddresses()
{
    QStringList addresses;
    for (const Interface &interface : list())
        addresses += interface.ipv4;
    // IPv6 addresses come from Qt's own list; the injectable table is IPv4 only.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            // The scope is dropped, so a link-local address given with a zone suffix is returned
            // as the bare address.
            QHostAddress bare = address;
            bare.setScopeId({});
            addresses.append(bare.toString());
        }
    }
    return addresses;
}

QString primaryIPv4(const QList<Interface> &interfaces, const QStringList &names)
{
    for (const Interface &interface : interfaces) {
        // With names given, the up, loopback and link filters do not apply, and the table's order
        // wins over the order of names: names {"wlan0", "eth0"} over a table listing eth0 first
        // yield eth0's address.
        const bool qualifies = names.isEmpty()
            ? interface.up && !interface.loopback && !interface.pointToPoint && !isUnreachableLink(interface.name)
            : names.contains(interface.name);
        if (qualifies && !interface.ipv4.isEmpty())
            return interface.ipv4.first();
    }
    return {};
}

} // namespace NetworkInterfaces
