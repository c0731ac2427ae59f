/*
 * Drives the colour tool end to end: a QML scene hosts a DesignPlane whose web host runs
 * JavaScript in the loaded page. The tests click page elements, wait for the shared colour dialog,
 * change its colour, and check both the page's inline styles and the toolbar's edit log.
 * evaluate() is the one bridge to the page: it calls the root item's evaluate function and waits
 * for its answers counter to rise, so every page query is a round trip with a timeout. init()
 * appends the chat message holding the HTML page before the scene is built, and sets the colour
 * tool only once the page script has loaded. cleanup() closes the shared dialog first, since it
 * outlives each test.
 */
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/ColorPanelBridge.h"
#include "DesignCanvas/ColorText.h"
#include "DesignCanvas/DesignPlaneState.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"

#include <QColorDialog>
#include <QSignalSpy>
#include <QTest>

namespace {

// The third paragraph's id holds a quote and script text, used to check that an element's id
// cannot escape the script that applies a colour.
const QString page = QStringLiteral(
    "```html\n<div id=\"a\" style=\"background-color: rgb(10, 20, 30); width: 200px; height: 60px\">A</div>\n"
    "<p id=\"b\" style=\"color: rgb(200, 0, 0)\">B</p>\n"
    "<p id=\"'); document.title='pwned'; ('\">C</p>\n```");

} // namespace

// The colour tool from a click in the page through the shared dialog and back
// into the page, in Qt WebEngine with the real chat engine and toolbar state.
class DesignColorToolTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    std::unique_ptr<QmlScene> m_scene;
    DesignPlaneState *m_plane = nullptr;

    // The answer count is read before the call so the wait ends once a new answer has arrived;
    // after 10 s it gives up and returns an invalid QVariant, which waitFor reads as false.
    QVariant evaluate(const QString &source)
    {
        const int before = m_scene->root()->property("answers").toInt();
        QMetaObject::invokeMethod(m_scene->root(), "evaluate", Q_ARG(QVariant, source));
        if (!QTest::qWaitFor([&] { return m_scene->root()->property("answers").toInt() > before; }, 10000))
            return {};
        return m_scene->root()->property("result");
    }
    bool waitFor(const QString &condition)
    {
        // Re-runs the condition in the page until it is true or 20 s pass; each try may itself
        // wait up to 10 s for its answer.
        return QTest::qWaitFor([&] { return evaluate(condition).toBool(); }, 20000);
    }
    void click(const QString &id)
    {
        // The id is pasted in as a JavaScript expression, so callers pass it already quoted, e.g.
        // "'a'"; the trailing true gives the script a result to answer with.
        evaluate(QStringLiteral("document.getElementById(%1).dispatchEvent(new MouseEvent('click', "
                                "{bubbles: true, cancelable: true, view: window})); true")
                     .arg(id));
    }
    QString inlineStyle(const QString &id, const QString &prop)
    {
        // Reads the element's inline style only, not its computed style, so it is empty when the
        // property is not set inline.
        return evaluate(QStringLiteral("document.getElementById(%1).style.getPropertyValue('%2')").arg(id, prop))
            .toString();
    }
    // Callers check this for null before use, as the dialog is only looked up through the shared
    // bridge.
    QColorDialog *dialog() { return ColorPanelBridge::shared().dialog(); }

private slots:
    void init()
    {
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_toolbar = std::make_unique<DesignToolbarState>();
        QmlEnvironment::expose(*m_chat, "ChatViewModel");
        QmlEnvironment::expose(*m_cluster, "ClusterClient");
        QmlEnvironment::expose(*m_toolbar, "DesignToolbarState");
        // The message carries the test page as a fenced html block and is appended before the
        // scene is built.
        m_chat->appendMessage(m_chat->makeMessage(QStringLiteral("designer"), ChatColors::purple(), page));
        m_scene = std::make_unique<QmlScene>(
            "Item { id: root; width: 900; height: 600; property var result; property int answers: 0\n"
            "  function evaluate(source) { plane.webHost.runScript(source, function (r) { root.result = r;"
            " root.answers += 1 }) }\n"
            "  DesignPlane { id: plane; objectName: 'plane'; anchors.fill: parent } }",
            QSize(900, 600));
        QVERIFY_SCENE(*m_scene);
        // The plane's state object is reached through the QML item's planeState property.
        m_plane = m_scene->find<QQuickItem>("plane")->property("planeState").value<DesignPlaneState *>();
        QVERIFY(m_plane);
        // A page that loads works as "select" until the tool is next set.
        QVERIFY(waitFor(QStringLiteral("typeof window.__dazerorSetTool === 'function' && "
                                       "document.getElementById('a') !== null")));
        // Setting the tool after the page has loaded makes the page mark its body with data-tool
        // 'color', which the next wait checks.
        m_toolbar->setActiveTool(DesignToolbarState::Tool::color);
        QVERIFY(waitFor(QStringLiteral("document.getElementById('a') !== null && "
                                       "document.body.getAttribute('data-tool') === 'color'")));
    }

    void cleanup()
    {
        // The bridge is shared across tests, so closing it keeps one test's dialog and callback
        // from reaching the next.
        ColorPanelBridge::shared().close();
        // Objects are destroyed in reverse of creation; the chat view model was built on the
        // cluster client, so the cluster goes last.
        m_scene.reset();
        m_toolbar.reset();
        m_chat.reset();
        m_cluster.reset();
    }

    void changesOnTheDialogRecolourTheClickedElement()
    {
        click(QStringLiteral("'a'"));
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        // The dialog opens on the element's current background colour, rgb(10, 20, 30).
        QCOMPARE(dialog()->currentColor().toRgb(), QColor(10, 20, 30));

        const QColor red = QColor::fromRgbF(1, 0, 0, 1);
        // Blue at half alpha: green 0.5 becomes 127 or 128 in 8 bits, which is why the edit check
        // below matches only the prefix "rgba(0, 12".
        const QColor blue = QColor::fromRgbF(0, 0.5f, 1, 0.5f);
        dialog()->setCurrentColor(red);
        dialog()->setCurrentColor(blue);
        // The dialog may report one pick in more than one step; each is an edit.
        QTRY_VERIFY(m_toolbar->editLog().size() >= 2
                    && m_toolbar->editLog().constLast().after.startsWith(QStringLiteral("background-color: rgba(0, 12")));
        // Strips the property name, keeping just the rgba value of the last edit for comparison
        // with what the page shows.
        const QString second = m_toolbar->editLog().constLast().after.mid(QStringLiteral("background-color: ").size());
        // The page keeps alpha in 8 bits and writes it back shortest.
        const auto sameAsSent = [&](const QString &shown) {
            const auto a = ColorText::fromRGBA(shown);
            const auto b = ColorText::fromRGBA(second);
            // The 0.01 tolerance covers alpha stored as 127 or 128 out of 255, both within 0.01 of
            // 0.5.
            return a && b && a->rgb() == b->rgb() && std::abs(a->alphaF() - b->alphaF()) < 0.01f;
        };
        QTRY_VERIFY(sameAsSent(inlineStyle("'a'", "background-color")));
        // The first edit is the red pick, with alpha written to three decimals.
        QCOMPARE(m_toolbar->editLog().constFirst().after, QStringLiteral("background-color: rgba(255, 0, 0, 1.000)"));
        const qsizetype firstCount = m_toolbar->editLog().size();
        // Every edit in this pass targets div#a, and each keeps as its before the colour from
        // before the dialog opened, not the previous pick.
        for (const DesignToolbarState::VisualEdit &edit : m_toolbar->editLog()) {
            QCOMPARE(edit.kind, DesignToolbarState::VisualEdit::Kind::color);
            QCOMPARE(edit.selector, QStringLiteral("div#a"));
            QCOMPARE(edit.before, QStringLiteral("background-color: rgb(10, 20, 30)"));
        }

        // A second element's request takes the dialog over.
        click(QStringLiteral("'b'"));
        // Clicking b retargets the open dialog, which now shows b's text colour.
        QTRY_COMPARE(dialog()->currentColor().toRgb(), QColor(200, 0, 0));
        dialog()->setCurrentColor(Qt::green);
        QTRY_COMPARE(ColorText::fromRGBA(inlineStyle("'b'", "color")), std::optional<QColor>(QColor(Qt::green)));
        // The earlier element keeps its last colour, so b's pick did not leak into it.
        QVERIFY(sameAsSent(inlineStyle("'a'", "background-color")));
        QVERIFY(m_toolbar->editLog().size() > firstCount);
        QCOMPARE(m_toolbar->editLog().constLast().before, QStringLiteral("color: rgb(200, 0, 0)"));
        QVERIFY(QQuickTest::qWaitForPolish(&m_scene->window()));
        QVERIFY(m_scene->window().grabWindow().save(artifactsDir() + QStringLiteral("/DesignColorTool-recoloured.png")));
    }

    void anUnreadableColourOpensOnTheSystemBlue()
    {
        // Posts a colour request straight to the page's message handler, with a colour value the
        // colour reader cannot parse.
        evaluate(QStringLiteral("window.webkit.messageHandlers.dazeror.postMessage({type: 'color-request', "
                                "selector: '#a', breadcrumb: 'div', prop: 'color', currentRGBA: 'oklch(0.7 0.1 280)'}); true"));
        QTRY_VERIFY(dialog() && dialog()->isVisible());
        // An unparsable current colour falls back to ChatColors::blue.
        QCOMPARE(dialog()->currentColor().toRgb(), ChatColors::blue().toRgb());
    }

    void pageTextCannotBreakOutOfTheColourScript()
    {
        const QString title = evaluate(QStringLiteral("document.title")).toString();
        // Each failed apply must match one logged error line and one recorded edit.
        QSignalSpy failed(m_plane, &DesignPlaneState::colorApplyFailed);
        click(QStringLiteral("\"'); document.title='pwned'; ('\""));
        // hasCallback shows the dialog is bound to this element's request before a colour is
        // picked.
        QTRY_VERIFY(dialog() && dialog()->isVisible() && ColorPanelBridge::shared().hasCallback());
        // Capture starts only now so that just the output of this apply is counted.
        StdoutCapture capture;
        dialog()->setCurrentColor(Qt::magenta);
        QTRY_VERIFY(!failed.isEmpty());
        // A short extra wait lets late failures and log lines arrive before they are counted.
        QTest::qWait(300);
        const QString out = capture.text();
        QCOMPARE(out.count(QStringLiteral("[DesignPlane] color apply JS error: ")), failed.size());
        QCOMPARE(failed.size(), m_toolbar->editLog().size());
        // An unchanged title shows that the id's text was not run as script.
        QCOMPARE(evaluate(QStringLiteral("document.title")).toString(), title);
        // The edit is recorded all the same.
        QVERIFY(!m_toolbar->editLog().isEmpty());

        // Only the two colour properties are taken.
        ColorPanelBridge::shared().close();
        // A request for a property other than the two colour ones is ignored: no callback is set
        // and the dialog stays hidden.
        m_plane->handleColorRequest(QStringLiteral("#a"), QStringLiteral("div"), QStringLiteral("outline"),
                                    QStringLiteral("rgb(1, 2, 3)"));
        QVERIFY(!ColorPanelBridge::shared().hasCallback());
        QVERIFY(!dialog()->isVisible());
    }
};

DZ_TEST(DesignColorToolTest)
#include "tst_DesignColorTool.moc"
