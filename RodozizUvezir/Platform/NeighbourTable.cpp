/*
 * Turns the lines printed by `ip -4 neigh show` into entries of address and hardware address,
 * drops lines that cannot be used, and then removes repeated addresses. read runs the tool through
 * IpTool and parses what it prints.
 */
#include "NeighbourTable.h"

#include "IpTool.h"

#include <QRegularExpression>
#include <QSet>

namespace NeighbourTable {

namespace {

std::optional<Entry> entryOf(const QByteArray &line)
{
    const QList<QByteArray> words = line.simplified().split(' ');
    // indexOf gives -1 when there is no "lladdr", which makes hardware 0, and the line is refused;
    // "lladdr" as the last word gives an index past the end, which is refused as well.
    const qsizetype hardware = words.indexOf("lladdr") + 1;
    if (words.size() < 3 || words.at(1) != "dev" || hardware <= 0 || hardware >= words.size())
        return std::nullopt;
    // The pattern only checks for hex digits and colons, not how they are grouped.
    static const QRegularExpression hardwareAddress(QStringLiteral("^[0-9a-fA-F:]+$"));
    const QString ip = QString::fromLatin1(words.at(0));
    const QString mac = QString::fromLatin1(words.at(hardware)).toLower();
    if (!IpTool::isDottedIPv4(ip) || !hardwareAddress.match(mac).hasMatch())
        return std::nullopt;
    // The .255 test looks only at the text: any address ending in .255 is dropped, whatever the
    // size of its subnet.
    const bool broadcast = mac == QLatin1String("ff:ff:ff:ff:ff:ff") || ip.endsWith(QLatin1String(".255"));
    const bool multicast = ip.startsWith(QLatin1String("224.")) || ip.startsWith(QLatin1String("239."));
    if (broadcast || multicast)
        return std::nullopt;
    return Entry{ip, mac};
}

} // namespace

QList<Entry> parse(const QByteArray &output)
{
    QList<Entry> entries;
    for (const QByteArray &line : output.split('\n')) {
        if (auto entry = entryOf(line))
            entries.append(std::move(*entry));
    }
    return withoutRepeats(entries);
}

QList<Entry> withoutRepeats(const QList<Entry> &entries)
{
    QList<Entry> kept;
    QSet<QString> seen;
    for (const Entry &entry : entries) {
        // The first occurrence wins; a later line for the same address, on another interface, is
        // dropped even when its hardware address differs.
        if (!seen.contains(entry.ip)) {
            seen.insert(entry.ip);
            kept.append(entry);
        }
    }
    return kept;
}

QCoro::Task<QList<Entry>> read(std::chrono::milliseconds deadline)
{
    // Built before the await: GCC 12 fails on a braced list inside one.
    const QStringList arguments{QStringLiteral("-4"), QStringLiteral("neigh"), QStringLiteral("show")};
    const auto output = co_await IpTool::run(arguments, deadline);
    // When IpTool::run gives no output, the result is an empty list, the same as for a table with
    // no usable lines.
    co_return output ? parse(*output) : QList<Entry>();
}

} // namespace NeighbourTable
