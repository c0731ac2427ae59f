/*
 * Checks NetworkInterfaces: primaryIPv4 picks the address a phone should use from a list of
 * interfaces, either by its own rule or by the names the caller gives. list reads the system
 * interfaces unless a source set with setSource replaces them, and an empty source restores the
 * system.
 */
#include "support/TestMain.h"

#include "Platform/NetworkInterfaces.h"

#include <QTest>

using NetworkInterfaces::Interface;

Q_DECLARE_METATYPE(QList<NetworkInterfaces::Interface>)

class NetworkInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void thePhoneAddressSkipsLinksAPhoneCannotReach_data()
    {
        QTest::addColumn<QList<Interface>>("interfaces");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("address");

        // The fields go by position: the name, a flag that is false only on the link the rows call
        // down, the loopback flag, a flag set only on ppp0, then the IPv4 addresses.
        const Interface loopback{"lo", true, true, false, {"127.0.0.1"}};
        const Interface wired{"enp3s0", true, false, false, {"192.168.1.20", "192.168.1.21"}};
        const Interface wireless{"wlp2s0", true, false, false, {"10.0.0.5"}};
        const Interface down{"eno1", false, false, false, {"192.168.9.9"}};
        const Interface vpn{"ppp0", true, false, true, {"10.8.0.2"}};
        QList<Interface> virtualLinks;
        // Each of these links is up and has an address, yet every name listed here is expected to
        // be skipped.
        for (const char *name : {"docker0", "virbr0", "veth12", "br-5a", "tun0", "tap1", "wg0"})
            virtualLinks.append({name, true, false, false, {"172.17.0.1"}});

        // Loopback is passed over; wired comes first and qualifies, so its first of two addresses
        // is chosen and wireless is never reached.
        QTest::newRow("first qualifying, first address") << QList<Interface>{loopback, wired, wireless} << QStringList()
                                                         << "192.168.1.20";
        QTest::newRow("down, point-to-point and virtual links are skipped")
            << (QList<Interface>{loopback, down, vpn} + virtualLinks + QList<Interface>{wireless}) << QStringList()
            << "10.0.0.5";
        QTest::newRow("nothing qualifies") << (QList<Interface>{loopback, down} + virtualLinks) << QStringList()
                                           << QString();
        // en0 is named first but is down, so en1 wins; wired is not named and is ignored though it
        // would pass the rule.
        QTest::newRow("named interfaces replace the rule")
            << QList<Interface>{wired, Interface{"en1", true, false, false, {"192.0.2.8"}},
                                Interface{"en0", false, false, false, {"192.0.2.7"}}}
            << QStringList{"en0", "en1"} << "192.0.2.8";
        // When names are given and none of them qualifies, the result is empty and the rule is not
        // used as a fallback.
        QTest::newRow("named but absent") << QList<Interface>{wired} << QStringList{"en0", "en1"} << QString();
    }

    void thePhoneAddressSkipsLinksAPhoneCannotReach()
    {
        QFETCH(QList<Interface>, interfaces);
        QFETCH(QStringList, names);
        QFETCH(QString, address);
        QCOMPARE(NetworkInterfaces::primaryIPv4(interfaces, names), address);
    }

    void theSystemListHasLoopbackAndTheSourceCanBeReplaced()
    {
        const QList<Interface> system = NetworkInterfaces::list();
        QVERIFY(std::any_of(system.begin(), system.end(), [](const Interface &interface) {
            return interface.loopback && interface.ipv4.contains("127.0.0.1");
        }));
        // While the source is replaced, both list and allAddresses read from it.
        NetworkInterfaces::setSource([] { return QList<Interface>{{"en0", true, false, false, {"192.0.2.7"}}}; });
        QCOMPARE(NetworkInterfaces::list().size(), 1);
        QVERIFY(NetworkInterfaces::allAddresses().contains("192.0.2.7"));
        NetworkInterfaces::setSource({});
        // An empty source brings back the system listing, with the same number of interfaces as
        // before.
        QCOMPARE(NetworkInterfaces::list().size(), system.size());
    }
};

DZ_TEST(NetworkInterfacesTest)

#include "tst_NetworkInterfaces.moc"
