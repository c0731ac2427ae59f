/*
 * Exercises the design plane's state object over a real chat view model, toolbar state and cluster
 * client, then the QML plane drawn over the same services. Messages appended through the chat view
 * model decide what the plane shows. The plane writes text edits and layer inspections into the
 * toolbar state, and asks the page for its edited markup through a signal whose answer comes back
 * through keepCanvasPage. Dropped pictures go to a vision endpoint that a loopback fake HTTP
 * server stands in for. The second class loads the QML plane and checks which items are visible as
 * the same state changes.
 */
#include "support/FakeHttpServer.h"
#include "support/SignalRecorder.h"
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "Core/Colours.h"
#include "DesignCanvas/CanvasWheelGate.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Endpoints.h"

#include <QBuffer>
#include <QJsonArray>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Wraps a body in an html code fence, the form in which a chat message carries a design, so the
// plane picks it out as an artifact.
QString fenced(const QString &body) { return QStringLiteral("```html\n") + body + QStringLiteral("\n```"); }

// A small picture as a file, and the same picture as the model must receive it.
QString writeImage(const QTemporaryDir &dir, const QString &name, const QColor &colour, QSize size = {40, 30})
{
    // A single-colour RGB32 image means any pixel read back later has exactly the fill colour; the
    // default 40×30 is the size the critique test expects the decoded upload to have.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Returns a new QMimeData that the caller owns; each test wraps it in a unique_ptr at once. Each
// format/bytes pair becomes one data entry, and urls are set only when given, so a call with only
// urls builds a drop that carries files alone.
QMimeData *mime(std::initializer_list<std::pair<QString, QByteArray>> formats, const QList<QUrl> &urls = {})
{
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : formats)
        data->setData(format, bytes);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

} // namespace

// The plane's state over the real chat engine, toolbar state and cluster
// client; the vision model is a fake Ollama on loopback.
class DesignPlaneTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClusterClient> m_cluster;
    // Declared after m_cluster because the chat view model is built over a reference to the
    // cluster client.
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    // The object under test; it only holds the chat, toolbar and cluster pointers handed to it in
    // init.
    std::unique_ptr<DesignPlaneState> m_plane;

    void append(const QString &body)
    {
        // Posts as the "designer" author with the purple accent, the same path a model reply
        // takes, so the plane reacts as it would to a real answer.
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(), body));
    }

private slots:
    // Runs before every test function, so each one starts with an empty chat, a default toolbar
    // and a plane that has seen no artifact.
    void init()
    {
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_toolbar = std::make_unique<DesignToolbarState>();
        m_plane = std::make_unique<DesignPlaneState>();
        // These setters wire the plane to its services; tests that build a second plane repeat the
        // chat and toolbar calls.
        m_plane->setChat(m_chat.get());
        m_plane->setToolbar(m_toolbar.get());
        m_plane->setCluster(m_cluster.get());
    }

    void cleanup()
    {
        // Torn down in reverse order of construction, plane first, so no object is destroyed while
        // another built over it still points at it.
        m_plane.reset();
        m_toolbar.reset();
        m_chat.reset();
        m_cluster.reset();
    }

    void showsTheNewestArtifact_data()
    {
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QString>("shown"); // empty: the placeholder
        const QString a = fenced(QStringLiteral("<p>a</p>"));
        // The newest message's fence never closes, so it holds no artifact and the plane keeps
        // showing the earlier <p>a</p>.
        QTest::newRow("unclosed newest") << QStringList{a, "```html\n<p>b"} << "<p>a</p>";
        // A closed fence holding only whitespace still counts as the newest artifact and empties
        // the plane, rather than falling back to the earlier one.
        QTest::newRow("blank newest") << QStringList{a, "```html\n   \n```"} << "";
        // Within one message, an html block wins over an svg block that comes before it.
        QTest::newRow("html beats earlier svg")
            << QStringList{"```svg\n<svg/>\n``` and ```html\n<h1>x</h1>\n```"} << "<h1>x</h1>";
        // Only the lower-case "html" tag is recognised; "Html" leaves the plane on its
        // placeholder.
        QTest::newRow("other case") << QStringList{"```Html\n<p/>\n```"} << "";
        // Text after "html" on the fence line is not part of the tag: the artifact begins right
        // after those four letters, so "5 <p>x</p>" is shown.
        QTest::newRow("letters after the fence") << QStringList{"```html5 <p>x</p>\n```"} << "5 <p>x</p>";
        QTest::newRow("none") << QStringList{"just words"} << "";
    }

    void showsTheNewestArtifact()
    {
        QFETCH(QStringList, bodies);
        QFETCH(QString, shown);
        for (const QString &body : bodies)
            append(body);
        // hasArtifact follows whether anything is shown; a shown artifact is compared in its
        // wrapHTML form, while no artifact gives an empty page.
        QCOMPARE(m_plane->hasArtifact(), !shown.isEmpty());
        QCOMPARE(m_plane->page(), shown.isEmpty() ? QString() : DesignPlanePage::wrapHTML(shown));
    }

    void anSvgDocumentGetsTheStylesInFront()
    {
        // The document opens with a DOCTYPE and has no head or body, so the base style block goes
        // in front of it.
        const QString svg = QStringLiteral("<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n<svg/>");
        append(QStringLiteral("```svg\n") + svg + QStringLiteral("\n```"));
        // Prefix and suffix together pin the layout: the id'd style block, a newline, then the svg
        // document exactly as it stood.
        QVERIFY(m_plane->page().startsWith(QStringLiteral("<style id=\"__dazeror_design_plane_base\">\n")));
        QVERIFY(m_plane->page().endsWith(QStringLiteral("\n</style>\n") + svg));
    }

    void viewportDecidesWidthAndBadge_data()
    {
        QTest::addColumn<QString>("viewport");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("badge");
        // Fluid gives no width limit (0) and no badge; each fixed viewport gives its pixel width
        // and a "Name · Npx" badge.
        QTest::newRow("fluid") << "fluid" << 0 << "";
        QTest::newRow("desktop") << "desktop" << 1280 << "Desktop · 1280px";
        QTest::newRow("tablet") << "tablet" << 768 << "Tablet · 768px";
        QTest::newRow("mobile") << "mobile" << 375 << "Mobile · 375px";
    }

    void viewportDecidesWidthAndBadge()
    {
        QFETCH(QString, viewport);
        QFETCH(int, width);
        QFETCH(QString, badge);
        // Set through the property system, as QML would, so the plane must pick up the toolbar's
        // change rather than be called directly.
        m_toolbar->setProperty("viewport", viewport);
        QCOMPARE(m_plane->canvasMaxWidth(), width);
        QCOMPARE(m_plane->viewportBadge(), badge);
    }

    void recordsChangedTextAndLayerInspects()
    {
        // Before equals after, so this edit is dropped and the log stays empty.
        m_plane->handleTextEdit(QStringLiteral("p#a"), QStringLiteral("body > p"), QStringLiteral("same"),
                                QStringLiteral("same"));
        QVERIFY(m_toolbar->editLog().isEmpty());
        m_plane->handleTextEdit(QStringLiteral("p#a"), QStringLiteral("body > p"), QStringLiteral("old"),
                                QStringLiteral("new"));
        m_plane->handleLayerInspect(QStringLiteral("div#b"), QStringLiteral("body > div"));
        QCOMPARE(m_toolbar->editLog().size(), 2);
        const DesignToolbarState::VisualEdit &text = m_toolbar->editLog().at(0);
        QCOMPARE(text.kind, DesignToolbarState::VisualEdit::Kind::text);
        QCOMPARE((QStringList{text.selector, text.breadcrumb, text.before, text.after}),
                 (QStringList{"p#a", "body > p", "old", "new"}));
        const DesignToolbarState::VisualEdit &inspect = m_toolbar->editLog().at(1);
        QCOMPARE(inspect.kind, DesignToolbarState::VisualEdit::Kind::layerInspect);
        // A layer inspect stores no before text and repeats the breadcrumb as its after value.
        QCOMPARE((QStringList{inspect.selector, inspect.breadcrumb, inspect.before, inspect.after}),
                 (QStringList{"div#b", "body > div", "", "body > div"}));
        // The inspect also shows its breadcrumb as the layer toast and marks the toolbar's latest
        // entry as an inspect.
        QCOMPARE(m_plane->layerToast(), QStringLiteral("body > div"));
        QVERIFY(m_toolbar->lastLayerInspect());
    }

    // An edit asks the page for itself; the answer is kept for the design
    // shown, and a plane built anew shows it, while the plane that made it
    // keeps its loaded page (no reload under the user's caret). A newer
    // design goes back to its own page.
    void theEditedPageOutlivesThePlane()
    {
        append(fenced(QStringLiteral("<h1>Hi</h1>")));
        const QString bare = m_plane->page();
        // canvasPageDue carries a script for the web view to run; its answer comes back through
        // keepCanvasPage.
        QSignalSpy due(m_plane.get(), &DesignPlaneState::canvasPageDue);
        m_plane->handleTextEdit(QStringLiteral("h1"), QStringLiteral("body > h1"), QStringLiteral("Hi"),
                                QStringLiteral("Hello"));
        // One text edit asks for the page once.
        QCOMPARE(due.size(), 1);
        QCOMPARE(due.at(0).at(0).toString(), DesignPlaneState::canvasPageScript());
        // A null result from the colour-apply call counts as success and asks for the page again;
        // a string result is an error message and asks for nothing, leaving the count at 2.
        m_plane->reportColorApply(QVariant());
        QCOMPARE(due.size(), 2);
        m_plane->reportColorApply(QStringLiteral("TypeError"));
        QCOMPARE(due.size(), 2);

        const QString edited = QStringLiteral("<!doctype html>\n<html><body><h1>Hello</h1></body></html>");
        // A null answer and a non-string answer are both ignored, so nothing is stored for the
        // design's source.
        m_plane->keepCanvasPage(QVariant());
        m_plane->keepCanvasPage(42);
        QVERIFY(!m_toolbar->canvasPageFor(QStringLiteral("<h1>Hi</h1>")));
        m_plane->keepCanvasPage(edited);
        // The page is kept under the artifact's raw source "<h1>Hi</h1>", not under its wrapped
        // page.
        QCOMPARE(m_toolbar->canvasPageFor(QStringLiteral("<h1>Hi</h1>")), edited);
        // The plane that made the edit keeps its original wrapped page.
        QCOMPARE(m_plane->page(), bare);

        // A fresh plane over the same chat and toolbar, with no cluster set, finds the kept page
        // for the current design and shows it instead of the wrapped source.
        DesignPlaneState rebuilt;
        rebuilt.setChat(m_chat.get());
        rebuilt.setToolbar(m_toolbar.get());
        QCOMPARE(rebuilt.page(), edited);

        // The kept page belongs only to "<h1>Hi</h1>"; for the newer design both planes show that
        // design's own wrapped page.
        append(fenced(QStringLiteral("<h1>Next</h1>")));
        QCOMPARE(rebuilt.page(), DesignPlanePage::wrapHTML(QStringLiteral("<h1>Next</h1>")));
        QCOMPARE(m_plane->page(), rebuilt.page());
    }

    // The wheel over the canvas stays with the page only while the page can
    // still scroll that way.
    void theWheelGoesToThePageWhileItCanScroll_data()
    {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("page");
        // An empty box means the page's size is unknown, so the wheel is left to the page.
        QTest::newRow("unknown box") << QRectF() << -120 << true;
        // A box 400 high is shorter than the 500 passed to pageScrolls, so neither direction
        // scrolls the page.
        QTest::newRow("fits, down") << QRectF(0, 0, 800, 400) << -120 << false;
        QTest::newRow("fits, up") << QRectF(0, 0, 800, 400) << 120 << false;
        // A negative delta is a downward wheel; at y 0 a 1500-high box has room below, so the page
        // takes it, but upward it is already at its top.
        QTest::newRow("tall at the top, down") << QRectF(0, 0, 800, 1500) << -120 << true;
        QTest::newRow("tall at the top, up") << QRectF(0, 0, 800, 1500) << 120 << false;
        QTest::newRow("tall midway, up") << QRectF(0, -300, 800, 1500) << 120 << true;
        // y -1000 plus height 1500 puts the bottom at 500, level with the 500 passed in, so
        // downward scrolling is over.
        QTest::newRow("tall at the end, down") << QRectF(0, -1000, 800, 1500) << -120 << false;
        // The bottom at 500.3 is less than a pixel from the end and still counts as the end.
        QTest::newRow("a fraction from the end") << QRectF(0, -999.7, 800, 1500) << -120 << false;
        // A zero vertical delta stays with the page even though this box fits.
        QTest::newRow("sideways") << QRectF(0, 0, 800, 400) << 0 << true;
    }
    void theWheelGoesToThePageWhileItCanScroll()
    {
        QFETCH(QRectF, box);
        QFETCH(int, delta);
        QFETCH(bool, page);
        QCOMPARE(CanvasWheelGate::pageScrolls(box, 500, delta), page);
    }

    void layerToastClearsAfterItsOwnTime()
    {
        using namespace std::chrono_literals;
        // A short toast time keeps the test quick; the plane's default time is not used.
        m_plane->setLayerToastDuration(600ms);
        QElapsedTimer clock;
        clock.start();
        m_plane->handleLayerInspect(QStringLiteral("a"), QStringLiteral("body > a"));
        QTest::qWait(300);
        // A different breadcrumb 300 ms in replaces the toast and restarts its 600 ms, so the
        // toast must last at least about 550 ms after this second call, leaving 50 ms of slack for
        // the timer.
        m_plane->handleLayerInspect(QStringLiteral("b"), QStringLiteral("body > b"));
        const qint64 second = clock.elapsed();
        QCOMPARE(m_plane->layerToast(), QStringLiteral("body > b"));
        QTRY_VERIFY_WITH_TIMEOUT(m_plane->layerToast().isEmpty(), 5000);
        QVERIFY2(clock.elapsed() - second >= 550, qPrintable(QString::number(clock.elapsed() - second)));

        // The same breadcrumb again does not extend the first one's time.
        clock.restart();
        m_plane->handleLayerInspect(QStringLiteral("a"), QStringLiteral("body > a"));
        QTest::qWait(300);
        // Repeating the same breadcrumb does not restart the time, so the toast clears about 600
        // ms after the first call, under the 850 ms limit.
        m_plane->handleLayerInspect(QStringLiteral("a"), QStringLiteral("body > a"));
        QTRY_VERIFY_WITH_TIMEOUT(m_plane->layerToast().isEmpty(), 5000);
        QVERIFY2(clock.elapsed() < 850, qPrintable(QString::number(clock.elapsed())));
    }

    void droppedTextGoesIntoTheDesign_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("inserted"); // empty: nothing happens
        QTest::newRow("html") << "text/html" << QByteArray("<section>hi</section>") << "<section>hi</section>";
        QTest::newRow("plain, not html") << "text/plain" << QByteArray("hello") << "hello";
        // Bytes that are not valid UTF-8 are refused: no message is added and the chat mode is
        // left as it was.
        QTest::newRow("not utf-8") << "text/plain" << QByteArray("\xff\xfe\x80 bad") << "";
    }

    void droppedTextGoesIntoTheDesign()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, inserted);
        // The chat starts in plan mode so the test can see a successful drop switch it to design
        // mode.
        m_chat->setMode(ChatMode::plan);
        std::unique_ptr<QMimeData> data(mime({{format, bytes}}));
        m_plane->handleDrop(*data);
        if (inserted.isEmpty()) {
            QVERIFY(m_chat->messages().isEmpty());
            QCOMPARE(m_chat->mode(), ChatMode::plan);
            return;
        }
        QCOMPARE(m_chat->messages().size(), 1);
        const ChatMessage &message = m_chat->messages().constLast();
        QCOMPARE(message.author(), QStringLiteral("Design Plane"));
        // An inserted block arrives as a "Design Plane" message whose body is a notice line
        // followed by the dropped text in an html fence, which is why the plane then has an
        // artifact.
        QVERIFY(message.body().startsWith(QStringLiteral("↑ Block inserted into design.\n\n```html\n")));
        QVERIFY(message.body().contains(inserted));
        QVERIFY(message.body().endsWith(QStringLiteral("\n```")));
        QCOMPARE(m_chat->mode(), ChatMode::design);
        QVERIFY(m_plane->hasArtifact());
    }

    void visionCritiqueReachesTheChat_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer"); // empty: connection refused
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("isError");
        // A "response" field becomes the body as it stands; a JSON object without one becomes
        // "(empty critique)"; a body that is not JSON and a connection closed without answer both
        // become error messages.
        QTest::newRow("critique") << 200 << QByteArray(R"({"response":"- tight spacing"})") << "- tight spacing" << false;
        QTest::newRow("empty") << 200 << QByteArray("{}") << "(empty critique)" << false;
        QTest::newRow("not json") << 200 << QByteArray("not json") << "vision call failed: " << true;
        QTest::newRow("refused") << 0 << QByteArray() << "vision call failed: " << true;
    }

    void visionCritiqueReachesTheChat()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, body);
        QFETCH(bool, isError);
        FakeHttpServer ollama;
        // The 400 ms delay keeps the request open long enough for visionInFlight to be seen true.
        if (status)
            ollama.on("POST", "/api/generate").respond(status, answer).after(std::chrono::milliseconds(400));
        else
            ollama.on("POST", "/api/generate").closeWithoutAnswer();
        if (status)
            TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        QTemporaryDir dir;
        const QString path = writeImage(dir, QStringLiteral("shot.png"), QColor(200, 40, 90));
        std::unique_ptr<QMimeData> data(mime({}, {QUrl::fromLocalFile(path)}));
        QSignalSpy posted(m_plane.get(), &DesignPlaneState::critiquePosted);
        m_plane->handleDrop(*data);
        // Either the in-flight flag or an already posted critique satisfies this first wait, so a
        // fast answer cannot make it time out.
        QTRY_VERIFY_WITH_TIMEOUT(m_plane->visionInFlight() || !posted.isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 20000);
        // Once the critique is posted, nothing is left in flight.
        QVERIFY(!m_plane->visionInFlight());

        QCOMPARE(m_chat->messages().size(), 1);
        const ChatMessage &message = m_chat->messages().constLast();
        // The author names the model and host; errors take the orange accent, critiques pink.
        QCOMPARE(message.author(), QStringLiteral("llava:7b · mac"));
        QCOMPARE(message.isError(), isError);
        QCOMPARE(message.accent(), isError ? ChatColors::orange() : ChatColors::pink());
        if (isError) {
            // An error body begins with the failure text and ends with a hint about the model
            // being available.
            QVERIFY2(message.body().startsWith(body), qPrintable(message.body()));
            QVERIFY(message.body().endsWith(
                QStringLiteral("\n\nIs Ollama running on this machine with llava:7b pulled?")));
        } else {
            QCOMPARE(message.body(), body);
        }
        if (!status)
            return;
        const QJsonObject request = ollama.requestsTo(QStringLiteral("/api/generate")).constFirst().json();
        QCOMPARE(request.value("model").toString(), QStringLiteral("llava:7b"));
        // toBool(true) makes a missing "stream" key fail the check, so the request must send false
        // explicitly.
        QCOMPARE(request.value("stream").toBool(true), false);
        QCOMPARE(request.value("prompt").toString(),
                 QStringLiteral("You are a design critic. Comment briefly on the visual hierarchy, contrast, "
                                "spacing, and Apple-feel of this UI screenshot. 3-5 bullets max."));
        const QJsonArray images = request.value("images").toArray();
        QCOMPARE(images.size(), 1);
        // The single image goes as base64 PNG; decoding it must give back the 40×30 picture and
        // the fill colour written above.
        const QImage sent = QImage::fromData(QByteArray::fromBase64(images.at(0).toString().toLatin1()), "PNG");
        QCOMPARE(sent.size(), QSize(40, 30));
        QCOMPARE(sent.pixelColor(5, 5), QColor(200, 40, 90));
        // Any request the fake server had no rule for would show up in unexpected().
        QVERIFY(ollama.unexpected().isEmpty());
    }

    void twoDropsRunTwoCritiquesSideBySide()
    {
        FakeHttpServer ollama;
        // The 1500 ms delay holds both answers back, so both requests must reach the server before
        // either critique is posted: the second drop does not wait for the first.
        ollama.on("POST", "/api/generate").respond(200, R"({"response":"ok"})").after(std::chrono::milliseconds(1500));
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        QTemporaryDir dir;
        const QString path = writeImage(dir, QStringLiteral("a.png"), Qt::blue);
        QSignalSpy posted(m_plane.get(), &DesignPlaneState::critiquePosted);
        for (int drop = 0; drop < 2; ++drop) {
            std::unique_ptr<QMimeData> data(mime({}, {QUrl::fromLocalFile(path)}));
            m_plane->handleDrop(*data);
        }
        QVERIFY(ollama.waitForRequests(2, std::chrono::seconds(10)));
        QVERIFY(posted.isEmpty());
        // The flag stays true while either call is open and goes false only after both are posted.
        QVERIFY(m_plane->visionInFlight());
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 2, 20000);
        QVERIFY(!m_plane->visionInFlight());
        QCOMPARE(m_chat->messages().size(), 2);
    }

    void onlyTheFirstUsableItemOfADropCounts()
    {
        FakeHttpServer ollama;
        ollama.on("POST", "/api/generate").respond(200, R"({"response":"ok"})");
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        QTemporaryDir dir;
        const QString first = writeImage(dir, QStringLiteral("first.png"), Qt::red);
        const QString second = writeImage(dir, QStringLiteral("second.png"), Qt::green);
        QFile text(dir.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("just notes");
        text.close();
        QSignalSpy posted(m_plane.get(), &DesignPlaneState::critiquePosted);

        // The https URL is passed over as not a local file; of the two local pictures only the
        // first, red one is sent.
        std::unique_ptr<QMimeData> several(mime({}, {QUrl(QStringLiteral("https://example.com/x.png")),
                                                      QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));
        m_plane->handleDrop(*several);
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 20000);
        const QJsonObject request = ollama.requests().constFirst().json();
        const QImage sent =
            QImage::fromData(QByteArray::fromBase64(request.value("images").toArray().at(0).toString().toLatin1()));
        QCOMPARE(sent.pixelColor(1, 1), QColor(Qt::red));

        // A text file, a corrupt picture: nothing is asked and nothing shown.
        QFile corrupt(dir.filePath(QStringLiteral("broken.png")));
        QVERIFY(corrupt.open(QIODevice::WriteOnly));
        corrupt.write("\x89PNG\r\n\x1a\n not really");
        corrupt.close();
        // When the first local file is a text file or a picture that does not decode, the drop
        // ends there: the valid second picture is not tried, so no request is made.
        for (const QString &file : {text.fileName(), corrupt.fileName()}) {
            std::unique_ptr<QMimeData> data(mime({}, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(second)}));
            m_plane->handleDrop(*data);
        }
        // A full second gives any stray request time to arrive before the counts are taken.
        QTest::qWait(1000);
        QCOMPARE(ollama.requests().size(), 1);
        QCOMPARE(m_chat->messages().size(), 1);
        QVERIFY(!m_plane->visionInFlight());
    }

    void aHugePictureAsksOnceWithoutBlockingTheWindow()
    {
        FakeHttpServer ollama;
        ollama.on("POST", "/api/generate").respond(200, R"({"response":"big"})");
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        // An 8000×8000 picture, far larger than the others, dropped as image data rather than as a
        // file.
        QImage huge(8000, 8000, QImage::Format_RGB32);
        huge.fill(Qt::white);
        auto *data = new QMimeData;
        data->setImageData(huge);
        // Releasing the test's own copy leaves the mime data as the only holder of the image.
        huge = QImage();
        QSignalSpy posted(m_plane.get(), &DesignPlaneState::critiquePosted);
        QElapsedTimer clock;
        clock.start();
        m_plane->handleDrop(*data);
        // Deleting the mime data right after the call means the plane must already have taken what
        // it needs from it.
        delete data;
        // handleDrop must return within one second; the critique arrives later from a single
        // request, with up to two minutes allowed.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 120000);
        QCOMPARE(ollama.requests().size(), 1);
        QCOMPARE(m_chat->messages().constLast().body(), QStringLiteral("big"));
    }
};

// The plane as drawn, over the same real services.
class DesignPlaneViewTest : public QObject
{
    Q_OBJECT

private slots:
    void drawsPlaceholderDesignToastAndDropOutline()
    {
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DesignToolbarState toolbar;
        // QML finds the chat, cluster and toolbar under these names; the plane item builds its own
        // state over them, as the chat() check shows.
        QmlEnvironment::expose(chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
        QmlScene scene("DesignPlane { objectName: 'plane'; width: 900; height: 600 }", {900, 600});
        QVERIFY_SCENE(scene);
        // The state object is reached through the item's planeState property.
        auto *state = scene.find<QQuickItem>("plane")->property("planeState").value<DesignPlaneState *>();
        QVERIFY(state);
        QCOMPARE(state->chat(), &chat);
        QVERIFY(scene.find<QQuickItem>("designPlaceholder")->isVisible());
        QVERIFY(!scene.find<QQuickItem>("designView")->isVisible());
        // The empty plane starts no web renderer: the page waits for a design.
        QObject *webHost = scene.find<QQuickItem>("designWebHost");
        // Before any design, the web host has no view object.
        QVERIFY(!webHost->property("view").value<QObject *>());

        chat.appendMessage(chat.makeMessage(QStringLiteral("designer"), ChatColors::purple(),
                                            QStringLiteral("```html\n<h1>x</h1>\n```")));
        QTRY_VERIFY(scene.find<QQuickItem>("designView")->isVisible());
        QVERIFY(!scene.find<QQuickItem>("designPlaceholder")->isVisible());
        QVERIFY(webHost->property("view").value<QObject *>());
        auto *bridge = scene.find<QQuickItem>("designWebHost")->property("bridge").value<QObject *>();
        // The bridge hands the web view exactly the plane's page.
        QCOMPARE(bridge->property("html").toString(), state->page());

        toolbar.setViewport(DesignToolbarState::Viewport::mobile);
        // The mobile viewport narrows the canvas to 375 pixels and shows the badge.
        QTRY_COMPARE(scene.find<QQuickItem>("designCanvas")->width(), 375.0);
        QVERIFY(scene.find<QQuickItem>("viewportBadge")->isVisible());

        state->setLayerToastDuration(std::chrono::milliseconds(500));
        state->handleLayerInspect(QStringLiteral("h1"), QStringLiteral("html > body > h1"));
        QTRY_VERIFY(scene.find<QQuickItem>("layerToast")->isVisible());
        QCOMPARE(scene.find<QQuickItem>("layerToastText")->property("text").toString(), QStringLiteral("html > body > h1"));
        QTRY_VERIFY_WITH_TIMEOUT(!scene.find<QQuickItem>("layerToast")->isVisible(), 5000);

        auto *outline = scene.find<QQuickItem>("dropOutline");
        // With no drop hovering, the outline's border is fully transparent; hovering turns it the
        // dark theme's pink at 0.6 alpha.
        QCOMPARE(outline->property("border").value<QObject *>()->property("color").value<QColor>().alpha(), 0);
        state->setHoveringDrop(true);
        const QColor hover = outline->property("border").value<QObject *>()->property("color").value<QColor>();
        QCOMPARE(hover.red(), Colours::shared().dark()->pink.red());
        QVERIFY(qAbs(hover.alphaF() - 0.6) < 0.01);
    }
};

DZ_TEST(DesignPlaneTest)
DZ_TEST(DesignPlaneViewTest)
#include "tst_DesignPlane.moc"
