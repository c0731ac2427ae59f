#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

// The devices this machine has lately talked to on its local networks, from
// `ip -4 neigh show`: one line "<ipv4> dev <if> lladdr <hw> <state>" each.
namespace NeighbourTable {

struct Entry
{
    QString ip;  // dotted IPv4
    QString mac; // as the tool prints it, lower-cased
    friend bool operator==(const Entry &, const Entry &) = default;
};

// The usable lines in order: lines without a hardware address (incomplete
// or failed entries) are skipped, and so are broadcast entries (hardware
// address ff:ff:ff:ff:ff:ff or an address ending in .255), the multicast
// groups 224.* and 239.*, and anything else that is not an entry. An address
// listed again (on another interface) keeps its first line.
QList<Entry> parse(const QByteArray &output);

// The first entry of each address, in order.
QList<Entry> withoutRepeats(const QList<Entry> &entries);

// Runs the tool; no tool, or no output, gives no entries.
QCoro::Task<QList<Entry>> read(std::chrono::milliseconds deadline = std::chrono::seconds(5));

} // namespace NeighbourTable
