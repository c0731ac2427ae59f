/*
 * Checks the rule that decides which addresses a design page may load, and the policy tag written
 * into a kept home page. The first test runs a table of addresses through
 * DesignRequestGuard::judge with the Local only switch off and on. It also runs them through
 * allows, which reads the switch from the saved profile. The second test checks where keptHome
 * places the Content-Security-Policy meta tag. The last test flips a profile's switch between
 * calls, so the guard must read the setting at each request rather than keep a copy.
 */
#include "support/TestMain.h"

#include "Core/ProfileStore.h"
#include "DesignProjects/DesignRequestGuard.h"

#include <QRegularExpression>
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
        // Refused rows cover mDNS and single-label names; private, loopback, link-local,
        // unique-local and unspecified addresses of both families; localhost in upper case, with a
        // trailing dot or as a parent domain; and schemes other than the web's and the in-app
        // ones. Only public web hosts and the canvas, data and blob schemes pass.
        QTest::newRow("mdns name") << "http://zode1.local/" << false;
        QTest::newRow("private v4") << "http://192.168.1.5/" << false;
        QTest::newRow("private 10") << "https://10.0.0.7:11434/api/generate" << false;
        QTest::newRow("private 172") << "http://172.20.1.1/" << false;
        QTest::newRow("loopback v6") << "http://[::1]/" << false;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8997/route" << false;
        QTest::newRow("loopback range") << "http://127.8.9.1/" << false;
        // An IPv4 loopback written in the IPv6 mapped form must still be refused.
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
        // Canvas pages, data URLs and blob URLs stay allowed even under Local only, as the second
        // check in the test shows.
        QTest::newRow("canvas page") << "dazeror-canvas://page1/3" << true;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << true;
        QTest::newRow("blob") << "blob:dazeror-canvas://page1/abc" << true;
    }

    // With "Local only" off, the table's verdict; with it on, nothing of the
    // web loads, and what only Local only keeps back says so.
    void refusesLocalAddressesAndFiles()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        using Verdict = DesignRequestGuard::Verdict;
        QCOMPARE(DesignRequestGuard::judge(QUrl(url), false), allowed ? Verdict::allowed : Verdict::refused);
        // Only rows starting with http count as web. Worked: the remote font row is allowed with
        // the switch off and refusedLocalOnly with it on. The data row is allowed both ways. A
        // loopback row is refused both ways and is never refusedLocalOnly.
        const bool web = url.startsWith(QLatin1String("http"));
        QCOMPARE(DesignRequestGuard::judge(QUrl(url), true),
                 !allowed ? Verdict::refused : web ? Verdict::refusedLocalOnly : Verdict::allowed);
        // No profile: the switch is off.
        QCOMPARE(DesignRequestGuard::allows(QUrl(url)), allowed);
    }

    // The same rule for a page shown by a browser the studio does not run:
    // the policy comes first in the head, before anything that loads.
    void aKeptHomePageCarriesThePolicyFirst_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("before"); // the text the policy follows
        QTest::newRow("head") << "<!doctype html><html><head><link rel=\"stylesheet\" href=\"https://x.invalid/a.css\">"
                              << "<!doctype html><html><head>";
        QTest::newRow("head with attributes, upper case") << "<HTML><HEAD lang=\"en\"><title>t</title>"
                                                          << "<HTML><HEAD lang=\"en\">";
        QTest::newRow("a header is no head") << "<!DOCTYPE html>\n<header>x</header><img src=\"https://x.invalid/p\">"
                                             << "<!DOCTYPE html>";
        QTest::newRow("a fragment") << "<img src=\"https://x.invalid/p\">" << "";
    }
    void aKeptHomePageCarriesThePolicyFirst()
    {
        QFETCH(QString, page);
        QFETCH(QString, before);
        const QString kept = DesignRequestGuard::keptHome(page);
        const QString policy = QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none';");
        // The policy must sit directly after the opening head tag, with its attributes and case
        // kept. Without a head element it goes after the doctype, and a header tag does not count
        // as a head. In a bare fragment the policy opens the page.
        QVERIFY2(kept.startsWith(before + policy), qPrintable(kept));
        // Exactly one policy tag is present, so the page never gains a duplicate.
        QCOMPARE(kept.count(QStringLiteral("Content-Security-Policy")), 1);
        // Removing every meta http-equiv tag must give back the page unchanged, so keptHome only
        // inserts and never alters the existing markup.
        QCOMPARE(QString(kept).remove(QRegularExpression(QStringLiteral("<meta http-equiv=[^>]*>"))), page);
    }

    // The switch as the user saved it, read at each request.
    void followsTheSavedSwitch()
    {
        ProfileStore profiles;
        // The guard reads the switch from the current profile, so one is created first.
        profiles.createProfile(QStringLiteral("maya@example.org"), QString());
        const QUrl font(QStringLiteral("https://fonts.example.invalid/css?family=Maya+private+pricing+Acme"));
        QVERIFY(DesignRequestGuard::allows(font));
        profiles.setLocalOnly(true);
        // judge called without its second argument reads the saved switch.
        QCOMPARE(DesignRequestGuard::judge(font), DesignRequestGuard::Verdict::refusedLocalOnly);
        // Inline data stays allowed while the switch is on.
        QVERIFY(DesignRequestGuard::allows(QUrl(QStringLiteral("data:font/woff2;base64,AAAA"))));
        profiles.setLocalOnly(false);
        QVERIFY(DesignRequestGuard::allows(font));
        // Removes the profile so later tests start with none and the switch off.
        profiles.reset();
    }
};

DZ_TEST(DesignRequestGuardTest)
#include "tst_DesignRequestGuard.moc"
