/*
 * Drives a CanvasSheetHost through one open and close for each way a sheet can be closed, two
 * rounds per way, and counts which dismissal signal fired. The host sits in a Loader inside a QML
 * scene. Each dismissal handler bumps byAction or byWindow and clears shown, so the next round
 * starts from a closed sheet. The window must be active before Escape can reach the sheet, and any
 * warning logged during the test fails it.
 */
#include "Core/QmlScene.h"

#include "App/AppQmlTypes.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

namespace {

// A host in a Loader, so a test can take it away while its sheet is open,
// and a sheet that has a close button as the real ones do.
const QByteArray hostScene = R"(
Item {
    id: scene
    width: 800; height: 600
    property bool shown: false
    property bool hostLoaded: true
    property int byAction: 0
    property int byWindow: 0
    Loader {
        objectName: "hostLoader"
        active: scene.hostLoaded
        sourceComponent: CanvasSheetHost {
            objectName: "host"
            shown: scene.shown
            sheet: Component {
                Popup {
                    objectName: "sheet"
                    width: 300; height: 200
                    anchors.centerIn: Overlay.overlay
                    modal: true
                    focus: true
                    Button { objectName: "closeButton"; text: "Done"; onClicked: close() }
                }
            }
            onDismissedByAction: { scene.byAction += 1; scene.shown = false }
            onDismissedByWindow: { scene.byWindow += 1; scene.shown = false }
        }
    }
}
)";

// Each value picks one closing path: notShown clears shown from outside, hostGone unloads the
// Loader under an open sheet, and sceneGone destroys the whole QmlScene.
enum class Close { notShown, escape, outside, closeButton, hostGone, sceneGone };

// Escape goes to the active window's focus; a loaded machine may hand the
// focus over late.
bool activate(QQuickWindow &window)
{
    // Retries for up to 25 s. Each try asks for activation again only if the window has lost it,
    // then waits up to 500 ms, so focus that arrives late is outlasted instead of failing the
    // first wait.
    return QTest::qWaitFor([&] {
        if (!window.isActive())
            window.requestActivate();
        return QTest::qWaitForWindowActive(&window, 500);
    }, 25000);
}

} // namespace

// Registers Close with the meta-type system so QFETCH can carry it through the data table.
Q_DECLARE_METATYPE(Close)

// One sheet opened and closed every way there is, with any warning failing
// the test: a sheet's close must leave nothing in the log.
class CanvasSheetHostTest : public QObject
{
    Q_OBJECT

    static QObject *sheetOf(QmlScene &scene)
    {
        // Returns the host's current sheet, or null once the host itself is gone, so callers can
        // poll for both the open and the torn-down state.
        QObject *host = scene.find<QObject>("host");
        return host ? host->property("current").value<QObject *>() : nullptr;
    }

private slots:
    void initTestCase() { registerAppQmlTypes(); }
    // The pattern "." matches any text, so a single warning line during open or close fails the
    // current row.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("."))); }

    void opensAndClosesWithoutAWord_data()
    {
        QTest::addColumn<Close>("close");
        QTest::addColumn<int>("byAction");
        QTest::addColumn<int>("byWindow");
        // The two numbers are the increments of byAction and byWindow per round. The checks scale
        // them by the round, so Escape expects byWindow 1 after the first round and 2 after the
        // second.
        QTest::newRow("turned off") << Close::notShown << 0 << 0;
        QTest::newRow("Escape") << Close::escape << 0 << 1;
        QTest::newRow("a click outside") << Close::outside << 0 << 1;
        QTest::newRow("its close button") << Close::closeButton << 1 << 0;
        QTest::newRow("its host taken away") << Close::hostGone << 0 << 0;
        QTest::newRow("the whole scene gone") << Close::sceneGone << 0 << 0;
    }

    void opensAndClosesWithoutAWord()
    {
        QFETCH(Close, close);
        QFETCH(int, byAction);
        QFETCH(int, byWindow);
        // The scene is held by a unique_ptr so the sceneGone row can destroy it partway through.
        auto scene = std::make_unique<QmlScene>(hostScene, QSize(800, 600));
        QVERIFY2(scene->ready(), qPrintable(scene->errors()));
        QQuickItem *root = scene->root();
        QVERIFY(activate(scene->window()));

        // Two rounds show that a sheet opens again after each kind of close, and that each close
        // adds exactly one to its count.
        for (int round = 0; round < 2; ++round) {
            root->setProperty("shown", true);
            QObject *sheet = nullptr;
            // Waits until the host has built a sheet and the popup reports opened, keeping the
            // pointer for the close-button row.
            QTRY_VERIFY((sheet = sheetOf(*scene)) && sheet->property("opened").toBool());
            switch (close) {
            case Close::notShown:
                root->setProperty("shown", false);
                break;
            case Close::escape:
                QTest::keyClick(&scene->window(), Qt::Key_Escape);
                break;
            case Close::outside:
                // The point (10, 590) lies inside the 800×600 window but outside the 300×200 sheet
                // centred on the overlay, so the modal popup sees a press outside itself.
                scene->click({10, 590});
                break;
            case Close::closeButton:
                scene->click(QmlScene::centreOf(sheet->findChild<QQuickItem *>(QStringLiteral("closeButton"))));
                break;
            case Close::hostGone:
                // The host is unloaded while its sheet is open, and the pause lets deferred
                // teardown run so a late warning is still caught. shown is cleared before
                // reloading so the fresh host starts closed.
                root->setProperty("hostLoaded", false);
                QTRY_VERIFY(!scene->find<QObject>("host"));
                QTest::qWait(200);
                root->setProperty("shown", false);
                root->setProperty("hostLoaded", true);
                break;
            case Close::sceneGone:
                // Destroying the scene ends the row here, because the checks below read the scene.
                // The pause lets deferred deletion log anything it would.
                scene.reset();
                QTest::qWait(200);
                return;
            }
            // Every closing path must leave the host with no current sheet. The extra pause lets
            // stray signals land before the counts are compared.
            QTRY_VERIFY(!sheetOf(*scene));
            QTest::qWait(100);
            QCOMPARE(root->property("byAction").toInt(), byAction * (round + 1));
            QCOMPARE(root->property("byWindow").toInt(), byWindow * (round + 1));
        }
    }
};

DZ_TEST(CanvasSheetHostTest)

#include "tst_CanvasSheetHost.moc"
