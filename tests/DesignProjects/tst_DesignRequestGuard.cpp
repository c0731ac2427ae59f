#include "support/TestMain.h"

#include "DesignProjects/DesignRequestGuard.h"

#include <QTest>

// The rule alone, over a table of addresses: nothing is sent anywhere.
class DesignRequestGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesLocalAddressesAndFiles_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("mdns name") << "http://zode1.local/" << false;
        QTest::newRow("private v4") << "http://192.168.1.5/" << false;
        QTest::newRow("private 10") << "https://10.0.0.7:11434/api/generate" << false;
        QTest::newRow("private 172") << "http://172.20.1.1/" << false;
        QTest::newRow("loopback v6") << "http://[::1]/" << false;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8997/route" << false;
        QTest::newRow("loopback range") << "http://127.8.9.1/" << false;
        QTest::newRow("mapped loopback") << "http://[::ffff:127.0.0.1]/" << false;
        QTest::newRow("link local") << "http://169.254.169.254/latest" << false;
        QTest::newRow("unique local v6") << "http://[fd12::1]/" << false;
        QTest::newRow("unspecified") << "http://0.0.0.0:11434/" << false;
        QTest::newRow("localhost") << "http://localhost:11434/" << false;
        QTest::newRow("localhost upper, dot") << "http://LOCALHOST./" << false;
        QTest::newRow("sub localhost") << "http://a.localhost/" << false;
        QTest::newRow("single label") << "http://nas/" << false;
        QTest::newRow("websocket loopback") << "ws://127.0.0.1:8765/" << false;
        QTest::newRow("file") << "file:///etc/hosts" << false;
        QTest::newRow("qrc") << "qrc:/qt/qml/RodozizUvezir/App/Main.qml" << false;
        QTest::newRow("ftp") << "ftp://example.com/x" << false;
        QTest::newRow("remote font") << "https://example.com/font.woff2" << true;
        QTest::newRow("remote picture") << "http://images.example.org/a.png" << true;
        QTest::newRow("public address") << "https://93.184.216.34/" << true;
        QTest::newRow("canvas page") << "dazeror-canvas://page1/3" << true;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << true;
        QTest::newRow("blob") << "blob:dazeror-canvas://page1/abc" << true;
    }

    void refusesLocalAddressesAndFiles()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(DesignRequestGuard::allows(QUrl(url)), allowed);
    }
};

DZ_TEST(DesignRequestGuardTest)
#include "tst_DesignRequestGuard.moc"
