#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// This machine's network interfaces as the system lists them (getifaddrs), and
// the choice of the address a phone on the same network should open. The whole
// list can be replaced, so tests decide what the machine looks like.
namespace NetworkInterfaces {

struct Interface
{
    QString name;
    bool up = false;
    bool loopback = false;
    bool pointToPoint = false;
    // Numeric IPv4 addresses, in the system's order.
    QStringList ipv4;
};

using Source = std::function<QList<Interface>()>;

// The interfaces in the system's order; empty when the list cannot be read.
QList<Interface> list();
// Replaces the system's list for the whole process; an empty source restores it.
void setSource(Source source);

// Every IPv4 and IPv6 address of this machine, as numeric text.
QStringList allAddresses();

// The first IPv4 address a phone can reach this machine on: of an interface
// that is up, not loopback, not point-to-point and not a container, VM or VPN
// link. With `names` given, the first IPv4 address of an interface with one
// of those names instead. Empty when none qualifies.
QString primaryIPv4(const QList<Interface> &interfaces, const QStringList &names = {});

} // namespace NetworkInterfaces
