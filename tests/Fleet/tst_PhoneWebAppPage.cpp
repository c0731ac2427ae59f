/*
 * Drives the bundled phone web app in a QtWebEngine view the size of a phone screen. The page is
 * served by the real server from PhoneWebAppServer::make, and a FakeHttpServer stands in for the
 * routing daemon. Each test builds a Phone fixture that hides network interfaces, points the port
 * and router endpoints at its own values, deletes the stored token and the brains file, starts the
 * server and opens the QML window. Tests then act through page scripts sent by PageProbe: type
 * fills the field and submits the form, and waitFor waits on a JavaScript condition. The script
 * constants above judge layout, scrolling and text contrast. shoot saves screenshots under the
 * artifacts directory.
 */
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSaveFile>

using namespace std::chrono_literals;

namespace {

// A phone's screen, in CSS pixels.
constexpr int phoneWidth = 390;
// Halved to 422 to stand for an on-screen keyboard covering the lower half.
constexpr int phoneHeight = 844;

// The page's own dark rules made to apply, as a phone in dark mode has them.
const QString darkMode = QStringLiteral(R"(
(() => {
  for (const sheet of document.styleSheets)
    for (const rule of sheet.cssRules)
      if (rule.media && /prefers-color-scheme:\s*dark/.test(rule.media.mediaText))
        rule.media.mediaText = "all";
  return getComputedStyle(document.body).backgroundColor;
})())");

// True when the title bar, the field and Send are all on screen and uncovered,
// and the page itself does not scroll.
const QString controlsInView = QStringLiteral(R"(
(() => {
  const onScreen = (element) => {
    const box = element.getBoundingClientRect();
    if (box.height <= 0 || box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth)
      return false;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return hit === element || element.contains(hit);
  };
  return onScreen(document.querySelector("header")) && onScreen(document.getElementById("text"))
    && onScreen(document.getElementById("send"))
    && document.scrollingElement.scrollHeight <= innerHeight && document.scrollingElement.scrollTop === 0;
})())");

// The newest entry of the conversation shows inside the list.
const QString newestInView = QStringLiteral(R"(
(() => {
  const list = document.getElementById("messages").getBoundingClientRect();
  const items = document.querySelectorAll("#messages .message");
  if (items.length === 0)
    return false;
  const last = items[items.length - 1].getBoundingClientRect();
  return last.top < list.bottom && last.bottom > list.top;
})())");

// Every text on screen against what is drawn behind it (WCAG 2), each
// "text: ratio" below 4.5:1, joined; empty when all read.
const QString unreadableTexts = QStringLiteral(R"(
(() => {
  const parse = (text) => {
    const parts = text.match(/[\d.]+/g).map(Number);
    return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const channel = (c) => { c /= 255; return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4); };
  const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  const ratio = (a, b) => { const x = luminance(a), y = luminance(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const behind = (element) => {
    const chain = [];
    for (let e = element; e; e = e.parentElement)
      chain.unshift(e);
    let colour = { r: 255, g: 255, b: 255, a: 1 };
    for (const e of chain)
      colour = over(parse(getComputedStyle(e).backgroundColor), colour);
    return colour;
  };
  const failures = [];
  const check = (element, label, colourText) => {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0)
      return;
    const back = behind(element);
    const value = ratio(over(parse(colourText), back), back);
    if (value < 4.5)
      failures.push(label.slice(0, 40) + ": " + value.toFixed(2));
  };
  for (const element of document.querySelectorAll("body *")) {
    if (["SCRIPT", "STYLE", "OPTION"].includes(element.tagName))
      continue;
    const own = Array.from(element.childNodes).some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
    if (own || element.tagName === "SELECT")
      check(element, element.textContent.trim() || element.tagName, getComputedStyle(element).color);
    if (element.tagName === "INPUT") {
      if (element.value === "")
        check(element, "placeholder", getComputedStyle(element, "::placeholder").color);
      else
        check(element, "field", getComputedStyle(element).color);
    }
  }
  return failures.join(" | ");
})())");

// QSaveFile writes to a temporary file and replaces the brains file only on commit. A failed
// QVERIFY here returns from this function alone, and the calling test goes on.
void writeBrains(const QByteArray &json)
{
    QDir().mkpath(QFileInfo(TrainedBrainRegistry::filePath()).path());
    QSaveFile brains(TrainedBrainRegistry::filePath());
    QVERIFY(brains.open(QIODevice::WriteOnly));
    brains.write(json);
    QVERIFY(brains.commit());
}

} // namespace

// The bundled phone web app in the studio's own browser engine at a phone's
// size, against the real server and a fake routing daemon, all on loopback.
class PhoneWebAppPageTest : public QObject
{
    Q_OBJECT

    struct Phone
    {
        // Chosen before the server starts, so the constructor can hand it to the server as its
        // endpoint and tests can build URLs from it.
        quint16 port = PhoneServerRig::freePort();
        FakeHttpServer router;
        std::unique_ptr<MobileAppServerService> server;
        QQmlEngine engine;
        // Declared after engine, so the engine exists when the probe is built with it.
        PageProbe probe{&engine};
        // Declared after engine and probe, so the window is destroyed before them.
        std::unique_ptr<QObject> window;
        // Stays null when the QML fails to build; every test checks it first.
        QObject *web = nullptr;

        // The order matters: the interface source, endpoints, token and brains file are all
        // settled before startStudio so the new server starts from them.
        Phone()
        {
            // Only loopback: the page is opened at 127.0.0.1.
            NetworkInterfaces::setSource([] { return QList<NetworkInterfaces::Interface>{}; });
            // The server's port endpoint is set to the chosen free port, and the router endpoint
            // to the fake server's base URL.
            TempHome::overrideEndpoint(Endpoints::phoneWebAppPort, QString::number(port));
            TempHome::overrideEndpoint(Endpoints::routerDaemon, router.baseUrl().toString());
            // Removes any stored token, so this server is not using one left by an earlier test.
            KeychainHelper::deleteItem(MobileAppServerService::tokenAccount);
            QFile::remove(TrainedBrainRegistry::filePath());
            startStudio();
            QQmlComponent component(&engine);
            // Exposes the WebEngineView as "view" and appends every console message, as "message
            // (source:line)", to consoleText for console(). The file URL serves only as the
            // component's base URL.
            component.setData("import QtQuick\nimport QtQuick.Window\nimport QtWebEngine\n"
                              "Window { width: " + QByteArray::number(phoneWidth) + "; height: "
                                  + QByteArray::number(phoneHeight) + "; visible: true\n"
                                  "  property alias view: web\n  property string consoleText\n"
                                  "  WebEngineView { id: web; anchors.fill: parent\n"
                                  "    onJavaScriptConsoleMessage: (level, message, line, source) =>\n"
                                  "      consoleText += message + ' (' + source + ':' + line + ')\\n' } }",
                              QUrl(QStringLiteral("file:///tests/Fleet/PhonePage.qml")));
            // On failure the component's errors are printed and web stays null.
            window.reset(component.create());
            if (!window)
                qWarning("%s", qPrintable(component.errorString()));
            else
                web = window->property("view").value<QObject *>();
        }
        // Replaces the empty-list interface source set in the constructor.
        ~Phone() { NetworkInterfaces::setSource({}); }

        // Replaces any running server with a new one. Used both at setup and for "restarts"; the
        // stored token carries over unless it was deleted in between.
        void startStudio()
        {
            server.reset(PhoneWebAppServer::make(nullptr));
            server->start();
        }

        // Returns false if the page is not fully loaded with a body within the probe's wait.
        bool open(const QString &link)
        {
            web->setProperty("url", QUrl(link));
            return probe.waitFor(web, "document.readyState === 'complete' && document.body !== null");
        }

        QVariant run(const QString &script) { return probe.run(web, script); }
        bool waitFor(const QString &condition) { return probe.waitFor(web, condition); }

        void type(const QString &text)
        {
            // The text is JSON-encoded as a one-element array and its brackets are cut off,
            // leaving a quoted, escaped JavaScript string: say "hi" becomes "say \"hi\"".
            // requestSubmit fires the form's submit event, so the page's own handler sends. The
            // trailing true gives the script a plain result.
            run("document.getElementById('text').value = " + QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1)
                + "; document.getElementById('composer').requestSubmit(); true");
        }

        QStringList console() const
        {
            // Empty when the page logged nothing; SkipEmptyParts drops the blank part after the
            // final newline.
            return window->property("consoleText").toString().split(u'\n', Qt::SkipEmptyParts);
        }

        // A frame drawn after the last change, for a person to look at.
        void shoot(const QString &name)
        {
            // The pause lets the page finish drawing before the window is grabbed.
            QTest::qWait(400);
            qobject_cast<QQuickWindow *>(window.get())->grabWindow().save(artifactsDir() + "/PhoneWebApp-" + name + ".png");
        }
    };

private slots:
    void thePageListsBrainsSendsAndShowsRepliesAsText()
    {
        Phone phone;
        QVERIFY(phone.web);
        // Written after the server started and before the page opens. One label holds markup, so
        // the check below shows whether it is inserted as text.
        writeBrains(R"({"brains": [{"id": "c1", "agent": "companion"}, {"id": "o1", "agent": "o", "label": "<b>O</b>"}]})");
        // The reply is HTML that would run script if it were parsed; the checks below require it
        // as literal text and no img element.
        phone.router.on("POST", "/route").respond(200, R"({"reply":"<img src=x onerror=alert(1)>","agent":"o"})");
        QVERIFY(phone.server->isRunning());
        QCOMPARE(phone.server->localURL(), "http://127.0.0.1:" + QString::number(phone.port) + "/");
        QVERIFY(phone.open(phone.server->pairingLink()));

        QVERIFY(phone.waitFor("document.querySelectorAll('#agent option').length === 2"));
        QCOMPARE(phone.run("Array.from(document.querySelectorAll('#agent option')).map(o => o.textContent).join('|')")
                     .toString(),
                 QStringLiteral("<b>O</b>|c1"));
        // No b element anywhere, so the label was shown as text.
        QCOMPARE(phone.run("document.querySelectorAll('b').length").toInt(), 0);

        phone.type("hello");
        QVERIFY(phone.router.waitForRequests(1, std::chrono::milliseconds(PageProbe::pageTimeoutMs)));
        // Only the first request is read, since exactly one reached the router.
        const QJsonObject sent = phone.router.requests().first().json();
        QCOMPARE(sent.value("text").toString(), QStringLiteral("hello"));
        QCOMPARE(sent.value("agent").toString(), QStringLiteral("o"));
        QCOMPARE(sent.value("current").toString(), QStringLiteral("o"));
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.reply:not(.waiting) p').length === 1"));
        QCOMPARE(phone.run("document.querySelector('.message.reply:not(.waiting) p').textContent").toString(),
                 QStringLiteral("<img src=x onerror=alert(1)>"));
        QCOMPARE(phone.run("document.querySelectorAll('img').length").toInt(), 0);

        // Another token after a restart: the open page is told to scan again,
        // and the message it could not send says so.
        phone.server.reset();
        KeychainHelper::deleteItem(MobileAppServerService::tokenAccount);
        phone.startStudio();
        QVERIFY(phone.server->isRunning());
        phone.type("again");
        QVERIFY(phone.waitFor("!document.getElementById('notice').hidden"));
        QCOMPARE(phone.run("document.getElementById('notice').textContent").toString(),
                 QStringLiteral("This link no longer works. Scan the code in the studio again."));
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.user.failed .retry').length === 1"));
        // Still one, so the message sent with the old token never got past the server to the
        // router.
        QCOMPARE(phone.router.requests().size(), 1);
    }

    // Twenty exchanges, then a reply of a megabyte: the title bar, the field
    // and Send stay on the phone's screen, only the conversation scrolls, to
    // its newest entry, and every text reads at 4.5:1 or better.
    void theFieldStaysInReachAndEveryTextReads_data()
    {
        // Each row runs the whole test once, with the page's dark rules forced on in the "dark"
        // row.
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void theFieldStaysInReachAndEveryTextReads()
    {
        QFETCH(bool, dark);
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Phone phone;
        QVERIFY(phone.web);
        phone.router.on("POST", "/route").respond(200, R"({"reply":"Noted, here is a short answer.","agent":"designer"})");
        QVERIFY(phone.open(phone.server->pairingLink()));
        // Waited for before anything else, so the page has finished loading its agents.
        QVERIFY(phone.waitFor("document.querySelectorAll('#agent option').length === 1"));
        if (dark)
            QCOMPARE(phone.run(darkMode).toString(), QStringLiteral("rgb(18, 18, 22)"));
        // unreadableTexts lays each element's background chain over white, lays the text colour
        // over that, and reports every WCAG ratio under 4.5. For example, #777777 on white gives
        // (1.0 + 0.05) / (0.1845 + 0.05) ≈ 4.48 and is listed; the empty string means every text
        // passed.
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("empty-" + scheme);

        // Each round waits for reply i to finish before typing the next, so the twenty exchanges
        // run in order; a failure reports which round stopped.
        for (int i = 1; i <= 20; ++i) {
            phone.type(QStringLiteral("Message %1 about the pricing page").arg(i));
            QVERIFY2(phone.waitFor(QStringLiteral("document.querySelectorAll('.message.reply:not(.waiting)').length === %1")
                                       .arg(i)),
                     qPrintable(QString::number(i)));
        }
        // controlsInView requires the header, field and Send each inside the viewport and topmost
        // at its centre, with the page itself unscrolled. newestInView requires the last message
        // to overlap the list's box.
        QVERIFY(phone.waitFor(controlsInView));
        QVERIFY(phone.waitFor(newestInView));
        // The list itself scrolled, since the page may not.
        QCOMPARE(phone.run("document.getElementById('messages').scrollTop > 0").toBool(), true);
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("twenty-exchanges-" + scheme);

        // The on-screen keyboard takes the lower half: the field rides above
        // it and the newest entry stays in view.
        phone.window->setProperty("height", phoneHeight / 2);
        QVERIFY(phone.waitFor("innerHeight === " + QString::number(phoneHeight / 2)));
        QVERIFY(phone.waitFor(controlsInView));
        QVERIFY(phone.waitFor(newestInView));
        phone.shoot("keyboard-up-" + scheme);
        phone.window->setProperty("height", phoneHeight);
        QVERIFY(phone.waitFor("innerHeight === " + QString::number(phoneHeight)));

        // The 55-character sentence is repeated until the reply reaches a million bytes: 18,182
        // times, 1,000,010 bytes.
        QByteArray huge;
        while (huge.size() < 1'000'000)
            huge += "A long answer about the pricing page, line after line. ";
        // clear() drops the earlier reply rule, so this route answers only with the huge reply.
        phone.router.on("POST", "/route").clear().respondJson({{"reply", QString::fromLatin1(huge)}, {"agent", "designer"}});
        phone.type("Tell me everything");
        // 21 finished replies: the twenty earlier ones plus this one.
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.reply:not(.waiting)').length === 21"));
        QVERIFY(phone.waitFor(controlsInView));
        // Folded after a screenful, its start in view and "Show more" under it.
        QCOMPARE(phone.run("document.querySelectorAll('.message.folded').length").toInt(), 1);
        // The folded reply's top must lie inside the list, allowing 1 px, and its height must stay
        // under two viewports.
        QVERIFY(phone.waitFor(R"((() => {
            const list = document.getElementById("messages").getBoundingClientRect();
            const item = document.querySelector(".message.folded");
            const top = item.getBoundingClientRect().top;
            return top >= list.top - 1 && top < list.bottom && item.offsetHeight < 2 * innerHeight;
        })())"));
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("folded-reply-" + scheme);

        // The trailing true gives the script a plain result.
        phone.run("document.querySelector('.message.folded .more').click(); true");
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.folded, .more').length === 0"));
        // Index 20 is the 21st reply; its full length shows that "Show more" put back every
        // character.
        QCOMPARE(phone.run("document.querySelectorAll('.message.reply p')[20].textContent.length").toInt(),
                 huge.size());
        QVERIFY(phone.waitFor(controlsInView));
        // Any message the page logged, with its source and line, becomes the failure text.
        QVERIFY2(phone.console().isEmpty(), qPrintable(phone.console().join(u'\n')));
    }

    // While a reply is awaited the agent is shown replying; a message sent
    // meanwhile waits for it, and each answer sits under its own message.
    void aReplyIsAwaitedVisiblyAndMessagesGoOneAtATime()
    {
        Phone phone;
        QVERIFY(phone.web);
        // The first answer is held back 3 s, long enough to type a second message while it is
        // awaited.
        phone.router.on("POST", "/route").respond(200, R"({"reply":"First answer","agent":"companion"})").after(3s);
        phone.router.on("POST", "/route").respond(200, R"({"reply":"Second answer","agent":"companion"})");
        QVERIFY(phone.open(phone.server->pairingLink()));
        QVERIFY(phone.waitFor("document.querySelectorAll('#agent option').length === 1"));

        phone.type("one");
        QVERIFY(phone.waitFor("document.querySelector('.message.waiting') !== null"));
        QCOMPARE(phone.run("document.querySelector('.message.waiting').textContent").toString(),
                 QStringLiteral("companion is replying…"));
        // Sent while the first reply is still held back.
        phone.type("two");
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.user').length === 2"));
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("waiting-light");
        // Still one request, so the second message waits in the page.
        QCOMPARE(phone.router.requests().size(), 1);

        QVERIFY(phone.waitFor("document.querySelectorAll('.message.reply:not(.waiting)').length === 2"));
        QVERIFY(phone.waitFor("document.querySelector('.message.waiting') === null"));
        // At no moment were two requests open at the router.
        QCOMPARE(phone.router.peakOpenRequests(), 1);
        QCOMPARE(phone.router.requests().at(1).json().value("text").toString(), QStringLiteral("two"));
        // Each answer follows its own message in the list.
        QCOMPARE(phone.run("Array.from(document.querySelectorAll('#messages .message p')).map(p => p.textContent).join('|')")
                     .toString(),
                 QStringLiteral("one|First answer|two|Second answer"));
        QVERIFY2(phone.console().isEmpty(), qPrintable(phone.console().join(u'\n')));
    }

    // The studio quits: the message is marked as not sent and the notice
    // says the studio is not answering; back, a tap sends it and clears both.
    void aFailedSendIsMarkedAndItsRetrySendsIt()
    {
        Phone phone;
        QVERIFY(phone.web);
        phone.router.on("POST", "/route").respond(200, R"({"reply":"Got it","agent":"companion"})");
        QVERIFY(phone.open(phone.server->pairingLink()));
        QVERIFY(phone.waitFor("document.querySelectorAll('#agent option').length === 1"));

        // Destroying the server leaves the page with nothing answering at its address.
        phone.server.reset();
        phone.type("Are you there?");
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.user.failed').length === 1"));
        QCOMPARE(phone.run("document.querySelector('.message.user.failed .retry').textContent").toString(),
                 QStringLiteral("Not sent — tap to retry"));
        QCOMPARE(phone.run("document.getElementById('notice').hidden").toBool(), false);
        QCOMPARE(phone.run("document.getElementById('notice').textContent").toString(),
                 QStringLiteral("The studio isn't answering — is it running?"));
        // No waiting bubble is left behind after a failed send.
        QCOMPARE(phone.run("document.querySelector('.message.waiting') === null").toBool(), true);
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("not-sent-light");
        // Forced dark here, so the later checks run on the dark page.
        QCOMPARE(phone.run(darkMode).toString(), QStringLiteral("rgb(18, 18, 22)"));
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot("not-sent-dark");

        // The keyring kept the token, so the same link works again.
        phone.startStudio();
        QVERIFY(phone.server->isRunning());
        phone.run("document.querySelector('.retry').click(); true");
        QVERIFY(phone.waitFor("document.querySelectorAll('.message.reply:not(.waiting)').length === 1"));
        // One request, since the first attempt never reached the studio, so this is the retry.
        QCOMPARE(phone.router.requests().size(), 1);
        QCOMPARE(phone.router.requests().first().json().value("text").toString(), QStringLiteral("Are you there?"));
        QVERIFY(phone.waitFor("document.getElementById('notice').hidden"));
        QCOMPARE(phone.run("document.querySelectorAll('.failed, .retry').length").toInt(), 0);
        QCOMPARE(phone.run("Array.from(document.querySelectorAll('#messages .message p')).map(p => p.textContent).join('|')")
                     .toString(),
                 QStringLiteral("Are you there?|Got it"));
        QVERIFY2(phone.console().isEmpty(), qPrintable(phone.console().join(u'\n')));
    }

    // An old link opened in the phone's browser gets a page made for it.
    void anOldLinkGetsAReadablePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The link is typed in directly, not taken from pairingLink, so the page shown is the server's
    // answer to this path.
    void anOldLinkGetsAReadablePage()
    {
        QFETCH(bool, dark);
        Phone phone;
        QVERIFY(phone.web);
        QVERIFY(phone.open("http://127.0.0.1:" + QString::number(phone.port) + "/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/"));
        QVERIFY(phone.waitFor("document.body !== null && document.body.innerText.trim() !== ''"));
        QCOMPARE(phone.run("document.body.innerText.trim()").toString(),
                 QStringLiteral("This link no longer works. Scan the code in the studio again."));
        if (dark)
            QCOMPARE(phone.run(darkMode).toString(), QStringLiteral("rgb(18, 18, 22)"));
        // Text at 16 px or more, and the paragraph fits the phone's width.
        QVERIFY(phone.run("parseFloat(getComputedStyle(document.querySelector('p')).fontSize)").toDouble() >= 16);
        QCOMPARE(phone.run("document.querySelector('p').getBoundingClientRect().right <= innerWidth").toBool(), true);
        QCOMPARE(phone.run(unreadableTexts).toString(), QString());
        phone.shoot(QStringLiteral("old-link-") + (dark ? "dark" : "light"));
        // The router was never asked, so this page comes from the server alone.
        QVERIFY(phone.router.requests().isEmpty());
        QVERIFY2(phone.console().isEmpty(), qPrintable(phone.console().join(u'\n')));
    }
};

DZ_TEST(PhoneWebAppPageTest)

#include "tst_PhoneWebAppPage.moc"
