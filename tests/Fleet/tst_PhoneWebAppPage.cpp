#include "PhoneServerRig.h"

#include "support/FakeHttpServer.h"
#include "support/PageProbe.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Adapters/TrainedBrainRegistry.h"
#include "App/PhoneWebAppServer.h"
#include "Core/KeychainHelper.h"
#include "Fleet/MobileAppServerService.h"
#include "Platform/NetworkInterfaces.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSaveFile>

// The bundled phone web app in a real browser engine, against the real server
// and a fake routing daemon, all on loopback.
class PhoneWebAppPageTest : public QObject
{
    Q_OBJECT

private slots:
    void thePageListsBrainsSendsAndShowsRepliesAsText()
    {
        // Only loopback: the page is opened at 127.0.0.1.
        NetworkInterfaces::setSource([] { return QList<NetworkInterfaces::Interface>{}; });
        const quint16 port = PhoneServerRig::freePort();
        TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
        FakeHttpServer router;
        router.on("POST", "/route").respond(200, R"({"reply":"<img src=x onerror=alert(1)>","agent":"o"})");
        TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
        KeychainHelper::deleteItem(MobileAppServerService::tokenAccount);
        QDir().mkpath(QFileInfo(TrainedBrainRegistry::filePath()).path());
        QSaveFile brains(TrainedBrainRegistry::filePath());
        QVERIFY(brains.open(QIODevice::WriteOnly));
        brains.write(R"({"brains": [{"id": "c1", "agent": "companion"}, {"id": "o1", "agent": "o", "label": "<b>O</b>"}]})");
        QVERIFY(brains.commit());

        std::unique_ptr<MobileAppServerService> server(PhoneWebAppServer::make(nullptr));
        server->start();
        QVERIFY(server->isRunning());
        QCOMPARE(server->localURL(), "http://127.0.0.1:" + QString::number(port) + "/");

        QQmlEngine engine;
        PageProbe probe(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Window\nimport QtWebEngine\n"
                          "Window { width: 420; height: 640; visible: true\n"
                          "  property alias view: web\n  WebEngineView { id: web; anchors.fill: parent } }",
                          QUrl(QStringLiteral("file:///tests/Fleet/PhonePage.qml")));
        std::unique_ptr<QObject> browser(component.create());
        QVERIFY2(browser, qPrintable(component.errorString()));
        QObject *web = browser->property("view").value<QObject *>();
        web->setProperty("url", QUrl(server->pairingLink()));

        QVERIFY(probe.waitFor(web, "document.querySelectorAll('#agent option').length === 2"));
        QCOMPARE(probe.run(web, "Array.from(document.querySelectorAll('#agent option')).map(o => o.textContent).join('|')")
                     .toString(),
                 QStringLiteral("<b>O</b>|c1"));
        QCOMPARE(probe.run(web, "document.querySelectorAll('b').length").toInt(), 0);

        probe.run(web, "document.getElementById('text').value = 'hello'; "
                       "document.getElementById('composer').requestSubmit(); true");
        QVERIFY(router.waitForRequests(1, std::chrono::milliseconds(PageProbe::pageTimeoutMs)));
        const QJsonObject sent = router.requests().first().json();
        QCOMPARE(sent.value("text").toString(), QStringLiteral("hello"));
        QCOMPARE(sent.value("agent").toString(), QStringLiteral("o"));
        QCOMPARE(sent.value("current").toString(), QStringLiteral("o"));
        QVERIFY(probe.waitFor(web, "document.querySelectorAll('.message.reply p').length === 1"));
        QCOMPARE(probe.run(web, "document.querySelector('.message.reply p').textContent").toString(),
                 QStringLiteral("<img src=x onerror=alert(1)>"));
        QCOMPARE(probe.run(web, "document.querySelectorAll('img').length").toInt(), 0);
        QVERIFY(qobject_cast<QQuickWindow *>(browser.get())->grabWindow().save(artifactsDir()
                                                                               + "/PhoneWebApp-page.png"));

        // Another token after a restart: the open page is told to scan again.
        server.reset();
        KeychainHelper::deleteItem(MobileAppServerService::tokenAccount);
        server.reset(PhoneWebAppServer::make(nullptr));
        server->start();
        QVERIFY(server->isRunning());
        probe.run(web, "document.getElementById('text').value = 'again'; "
                       "document.getElementById('composer').requestSubmit(); true");
        QVERIFY(probe.waitFor(web, "!document.getElementById('notice').hidden"));
        QVERIFY(probe.run(web, "document.getElementById('notice').textContent").toString().contains("Scan the code"));
        QCOMPARE(router.requests().size(), 1);
        NetworkInterfaces::setSource({});
    }
};

DZ_TEST(PhoneWebAppPageTest)

#include "tst_PhoneWebAppPage.moc"
