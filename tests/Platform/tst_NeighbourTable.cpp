/*
 * Checks two text parsers for output of the ip tool. NeighbourTable::parse keeps one IPv4 address
 * and hardware address per usable line, and DefaultGateway::parse takes the gateway address from
 * the default route. Each row pairs raw output with what the parser must return.
 * aHugeTableIsReadLineByLine checks the result when one good line follows 100,000 bad ones.
 */
#include "support/TestMain.h"

#include "Platform/DefaultGateway.h"
#include "Platform/NeighbourTable.h"

#include <QTest>

using Entry = NeighbourTable::Entry;
using Entries = QList<Entry>;

// Reading `ip -4 neigh show` and `ip -4 route show default` as the tool
// prints them; text only, nothing leaves the machine.
class NeighbourTableTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<Entries>("entries");
        // The device and the state word such as REACHABLE are dropped; each entry keeps only the
        // IPv4 address and the hardware address.
        QTest::newRow("reachable") << QByteArray("192.0.2.9 dev veth0 lladdr 02:00:00:00:00:09 REACHABLE\n")
                                   << Entries{{"192.0.2.9", "02:00:00:00:00:09"}};
        // The hardware address is lower-cased but each part keeps its own width: "2:0:0:0:0:A"
        // becomes "2:0:0:0:0:a", not "02:...:0a".
        QTest::newRow("lower-cased, not padded")
            << QByteArray("192.0.2.10 dev veth0 lladdr 2:0:0:0:0:A STALE") << Entries{{"192.0.2.10", "2:0:0:0:0:a"}};
        // An extra word such as router between the address and the state does not spoil the line.
        QTest::newRow("a router flag")
            << QByteArray("192.0.2.1 dev eth0 lladdr 02:fc:00:00:00:05 router DELAY")
            << Entries{{"192.0.2.1", "02:fc:00:00:00:05"}};
        // Lines with no lladdr field, as in INCOMPLETE or FAILED entries, give no entry.
        QTest::newRow("incomplete and failed")
            << QByteArray("192.0.2.11 dev veth0  INCOMPLETE\n192.0.2.12 dev veth0  FAILED\n") << Entries{};
        // An all-ff hardware address is dropped even when the IPv4 address is usable.
        QTest::newRow("broadcast hardware address")
            << QByteArray("192.0.2.13 dev veth0 lladdr ff:ff:ff:ff:ff:ff PERMANENT") << Entries{};
        // Here the IPv4 address ending in .255 is dropped although its hardware address is
        // ordinary.
        QTest::newRow("broadcast address")
            << QByteArray("192.0.2.255 dev veth0 lladdr 02:00:00:00:00:ff PERMANENT") << Entries{};
        QTest::newRow("multicast groups")
            << QByteArray("224.0.0.251 dev veth0 lladdr 01:00:5e:00:00:fb NOARP\n"
                          "239.255.255.250 dev veth0 lladdr 01:00:5e:7f:ff:fa NOARP\n"
                          "225.1.1.1 dev veth0 lladdr 01:00:5e:01:01:01 NOARP")
            << Entries{{"225.1.1.1", "01:00:5e:01:01:01"}};
        // When an address shows up twice, the first line wins, whatever its state, and entries
        // keep the order of the input.
        QTest::newRow("the same address on two interfaces")
            << QByteArray("192.0.2.9 dev veth0 lladdr 02:00:00:00:00:09 STALE\n"
                          "192.0.2.9 dev wlan0 lladdr 02:00:00:00:00:99 REACHABLE\n"
                          "192.0.2.8 dev wlan0 lladdr 02:00:00:00:00:08 REACHABLE")
            << Entries{{"192.0.2.9", "02:00:00:00:00:09"}, {"192.0.2.8", "02:00:00:00:00:08"}};
        // Only the last line survives. IPv6 addresses, an octet above 255, a three-part address, a
        // malformed or missing hardware address and raw bytes are each skipped alone. Non-UTF-8
        // bytes in the device name and a trailing carriage return do not reject a line.
        QTest::newRow("garbage, IPv6 and bad bytes around one entry")
            << QByteArray("garbage\n\n   \nlladdr\n"
                          "fe80::1 dev eth0 lladdr 02:00:00:00:00:01 router STALE\n"
                          "2001:db8::9 dev eth0 lladdr 02:00:00:00:00:02 STALE\n"
                          "192.0.2.300 dev eth0 lladdr 02:00:00:00:00:03 STALE\n"
                          "192.0.2 dev eth0 lladdr 02:00:00:00:00:04 STALE\n"
                          "192.0.2.5 dev eth0 lladdr zz:00 STALE\n"
                          "192.0.2.6 dev eth0 lladdr\n"
                          "\xff\xfe\x80 dev \xc3 lladdr \xff STALE\n"
                          "192.0.2.7 dev eth\xff\xfe lladdr 02:00:00:00:00:07 STALE\r\n")
            << Entries{{"192.0.2.7", "02:00:00:00:00:07"}};
        QTest::newRow("nothing") << QByteArray() << Entries{};
    }
    void parse()
    {
        QFETCH(QByteArray, output);
        QTEST(NeighbourTable::parse(output), "entries");
    }

    void aHugeTableIsReadLineByLine()
    {
        QByteArray output;
        for (int i = 0; i < 100000; ++i)
            output += "garbage line " + QByteArray::number(i) + " dev eth0\n";
        output += "192.0.2.9 dev eth0 lladdr 02:00:00:00:00:09 STALE\n";
        // The result must match exactly, so none of the garbage lines, each with "dev" but no
        // lladdr, may produce an entry.
        QCOMPARE(NeighbourTable::parse(output), (Entries{{"192.0.2.9", "02:00:00:00:00:09"}}));
    }

    void gateway_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<QString>>("gateway");
        QTest::newRow("static") << QByteArray("default via 192.0.2.1 dev veth0 proto static\n")
                                << std::optional<QString>("192.0.2.1");
        // When there are several default routes, the first line is taken and its metric is
        // ignored.
        QTest::newRow("the first of two") << QByteArray("default via 192.0.2.1 dev eth0 metric 100\n"
                                                        "default via 192.0.2.254 dev wlan0 metric 600\n")
                                          << std::optional<QString>("192.0.2.1");
        QTest::newRow("no default line") << QByteArray("192.0.2.0/24 dev veth0 proto kernel scope link\n")
                                         << std::optional<QString>();
        // A default route with no "via" part has no gateway.
        QTest::newRow("a default without a gateway") << QByteArray("default dev wg0 scope link\n")
                                                     << std::optional<QString>();
        // The gateway must be a literal address; a host name after "via" gives nothing.
        QTest::newRow("not an address") << QByteArray("default via gateway.lan dev eth0\n")
                                        << std::optional<QString>();
        QTest::newRow("nothing") << QByteArray() << std::optional<QString>();
    }
    void gateway()
    {
        QFETCH(QByteArray, output);
        QTEST(DefaultGateway::parse(output), "gateway");
    }
};

DZ_TEST(NeighbourTableTest)
#include "tst_NeighbourTable.moc"
