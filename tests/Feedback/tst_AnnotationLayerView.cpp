/*
 * QML tests of the AppAnnotationLayer item in a small scene, driven by real mouse clicks and key
 * presses through QmlScene. LayerView builds on LayerRig: it exposes the rig's store, editor and
 * apply service to QML, loads layerScene at a chosen size and looks items up by objectName, either
 * anywhere below the root or only while visible. The tests check which clicks the layer catches or
 * lets through to the buttons beneath, where pins and the banner sit in scene pixels, and that
 * texts meet Contrast's required ratio; several also save screenshots.
 */
#include "LayerRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "Core/QmlEnvironment.h"
#include "Core/QmlScene.h"
#include "Feedback/FeedbackQmlTypes.h"

#include <QQuickItem>
#include <QTest>

using Status = SourceEditorService::RebuildStatus;

namespace {

// A stand-in for the studio's screens: a button under the middle of the
// window, one under the banner's place, and the layer in front of both.
constexpr char layerScene[] = R"(
Item {
    width: 1280; height: 800
    Button {
        objectName: "beneath"
        property int clicks: 0
        x: 540; y: 360; width: 200; height: 80
        text: "Beneath"
        onClicked: clicks++
    }
    Button {
        objectName: "underBanner"
        property int clicks: 0
        x: 700; y: 4; width: 560; height: 40
        text: "Under the banner"
        onClicked: clicks++
    }
    AppAnnotationLayer { objectName: "layer"; anchors.fill: parent }
}
)";

// controller() looks the controller up in the scene by object name rather than using the rig's own
// member, while the store, editor and apply service are the rig's.
struct LayerView : LayerRig
{
    std::unique_ptr<QmlScene> scene;

    explicit LayerView(QSize size = QSize(1280, 800))
    {
        QmlEnvironment::expose(store, "AppAnnotationStore");
        QmlEnvironment::expose(editor, "SourceEditorService");
        QmlEnvironment::expose(apply, "DazerorApplyService");
        // The scene text has its size written as exactly "width: 1280; height: 800"; that text is
        // replaced, so a 1440 by 900 view gets "width: 1440; height: 900".
        QByteArray source(layerScene);
        source.replace("width: 1280; height: 800", QStringLiteral("width: %1; height: %2")
                                                        .arg(size.width())
                                                        .arg(size.height())
                                                        .toUtf8());
        scene = std::make_unique<QmlScene>(source, size);
    }

    QQuickWindow &window() { return scene->window(); }
    // item finds a named item whether or not it is shown; shown returns only a visible one, so
    // tests use it for what the user sees.
    QQuickItem *item(const QString &name) { return QmlScene::itemBelow(window().contentItem(), name); }
    QQuickItem *shown(const QString &name) { return visibleItem(window().contentItem(), name); }
    AnnotationLayerController *controller() { return scene->find<AnnotationLayerController>("annotationLayerController"); }
    // The count each Button in layerScene raises in its onClicked.
    int clicks(const QString &button) { return item(button)->property("clicks").toInt(); }
    void click(int x, int y) { scene->click(QPoint(x, y)); }
    // Every pin item currently in the scene, in the order itemsNamed returns them.
    QList<QQuickItem *> pins() { return itemsNamed(window().contentItem(), "annotationPin"); }
};

} // namespace

class AnnotationLayerViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearFeedbackFiles(); }

    // Runs once before any slot, so AppAnnotationLayer resolves when layerScene loads.
    void initTestCase() { registerFeedbackQmlTypes(); }

    void clicksPassThroughWhileAnnotateModeIsOff()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        view.store.add(0.5, 0.5, "stored", "claude");
        QVERIFY(view.scene->waitForLayout());
        // A stored note has no pin while annotate mode is off.
        QVERIFY(view.pins().isEmpty());
        // (640, 400) lies on the "beneath" button (540 to 740 across, 360 to 440 down), and with
        // no catcher shown the click reaches it.
        view.click(640, 400);
        QTRY_COMPARE(view.clicks("beneath"), 1);
        QVERIFY(!view.shown("annotationCatcher"));
    }

    void annotateModeCatchesClicksBelowTheTopBand()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        view.store.setAnnotateMode(true);
        QTRY_VERIFY(view.shown("annotationCatcher"));
        // y 20 is inside the top band, where the catcher takes nothing; the fixed wait gives a
        // wrong staging time to show before checking.
        view.click(640, 20);
        QTest::qWait(100);
        QCOMPARE(view.controller()->presented(), AnnotationLayerController::None);

        // 400 / 800 gives y 0.5, and the button beneath gets no click although it spans this
        // point.
        view.click(640, 400);
        QTRY_VERIFY(view.shown("annotationEditor") || view.shown("draftArea"));
        QCOMPARE(view.clicks("beneath"), 0);
        QCOMPARE(view.controller()->presented(), AnnotationLayerController::Staged);
        QCOMPARE(view.controller()->presentedNote().y, 0.5);
        QTRY_VERIFY(view.shown("stagedRing"));

        // A click while staged moves the staged note; 50 / 800 = 0.0625.
        view.click(640, 50);
        QTRY_COMPARE(view.controller()->presentedNote().y, 0.0625);
    }

    void typingAndReturnSavesEscapeCancelsDeleteRemoves()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        // The window must be active for focus and key clicks to reach the draft area.
        view.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        view.store.setAnnotateMode(true);
        QTRY_VERIFY(view.shown("annotationCatcher"));

        view.click(320, 164);
        QQuickItem *area = nullptr;
        // A staged note gives the draft area focus without any click on it, so typing goes
        // straight there.
        QTRY_VERIFY((area = view.shown("draftArea")) && area->hasActiveFocus());
        typeText(view.window(), QStringLiteral("tighter spacing"));
        QTRY_VERIFY(view.shown("saveButton") && view.shown("saveButton")->isEnabled());
        // Return saves once the save button is enabled.
        QTest::keyClick(&view.window(), Qt::Key_Return);
        QTRY_COMPARE(view.store.annotations().size(), 1);
        QCOMPARE(view.store.annotations().first().body, QStringLiteral("tighter spacing"));
        QTRY_COMPARE(view.pins().size(), 1);
        QTRY_VERIFY(!view.shown("draftArea"));
        QVERIFY(readFile(view.store.filePath()).contains("tighter spacing"));
        // (9, 9) in the pin's own coordinates is taken as its centre, and it lands on the click
        // that made the note, (320, 164).
        const QPointF pinCentre = view.pins().first()->mapToScene(QPointF(9, 9));
        QCOMPARE(pinCentre, QPointF(320, 164));

        view.click(700, 500);
        QTRY_VERIFY((area = view.shown("draftArea")) && area->hasActiveFocus());
        typeText(view.window(), QStringLiteral("not this"));
        // Escape drops the draft; the store keeps its one note.
        QTest::keyClick(&view.window(), Qt::Key_Escape);
        QTRY_VERIFY(!view.shown("draftArea"));
        QCOMPARE(view.store.annotations().size(), 1);

        // Clicking on an existing pin opens that note for editing, with a delete button and the
        // "App feedback" title.
        view.click(320, 164);
        QTRY_VERIFY(view.shown("deleteNoteButton"));
        QCOMPARE(view.shown("editorTitle")->property("text").toString(), QStringLiteral("App feedback"));
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-editor.png")));
        view.scene->click(QmlScene::centreOf(view.shown("deleteNoteButton")));
        QTRY_VERIFY(view.store.annotations().isEmpty());
        // Deleting the last note leaves the store's file in place, holding an empty JSON array.
        QCOMPARE(QJsonDocument::fromJson(readFile(view.store.filePath())).array().size(), 0);
        QTRY_VERIFY(view.pins().isEmpty());
    }

    void theBannerStaysAndCoversOnlyItsOwnArea()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        view.editor.setStatus(Status::failure("build failed — rolled back. tail:\nerror: expected ';'"));
        QQuickItem *banner = nullptr;
        QTRY_VERIFY((banner = view.shown("statusBanner")));
        QVERIFY(view.scene->waitForLayout());
        // The banner's centre is (1080, 24) on a 1280-wide window, 200 pixels left of the right
        // edge, as the resize test also shows.
        QCOMPARE(banner->mapToScene(QPointF(banner->width() / 2, banner->height() / 2)), QPointF(1080, 24));
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-failure-banner.png")));

        // A click on the banner goes to the banner; the wait gives a wrongly passed click time to
        // arrive.
        view.click(1080, 24);
        QTest::qWait(200);
        QCOMPARE(view.clicks("underBanner"), 0);
        // x 720 is on the button (700 to 1260) but left of the banner, so the click reaches it:
        // the banner takes clicks only over itself.
        view.click(720, 24);
        QTRY_COMPARE(view.clicks("underBanner"), 1);
        // The failure banner does not block the rest of the window.
        view.click(640, 400);
        QTRY_COMPARE(view.clicks("beneath"), 1);

        QQuickItem *text = view.shown("bannerText");
        QVERIFY(text);
        const double worst = Contrast::worstBehind(view.window(), text);
        QVERIFY2(worst >= Contrast::required(text), qPrintable(QString::number(worst)));
    }

    void pinsAndBannerFollowAResize()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        view.store.setAnnotateMode(true);
        view.store.add(0.25, 0.75, "a", "o");
        // Out-of-range coordinates are kept: 1.2 × 1600 = 1920 and −0.1 × 900 = −90, so this pin
        // lies off the window instead of being clamped.
        view.store.add(1.2, -0.1, "outside", "claude");
        view.editor.setStatus(Status::success("applied 1 file change. app will relaunch in a moment."));
        view.window().resize(1600, 900);
        // Both the window and the root are resized, since the root's size is written in the scene
        // text.
        view.scene->root()->setSize(QSizeF(1600, 900));
        QVERIFY(view.scene->waitForLayout());
        QTRY_COMPARE(view.pins().size(), 2);
        // 0.25 × 1600 = 400 and 0.75 × 900 = 675.
        QTRY_COMPARE(view.pins().at(0)->mapToScene(QPointF(9, 9)), QPointF(400, 675));
        QCOMPARE(view.pins().at(1)->mapToScene(QPointF(9, 9)), QPointF(1920, -90));
        QQuickItem *banner = view.shown("statusBanner");
        // 1600 − 200 = 1400, the same 200-pixel margin as 1280 − 200 = 1080 before.
        QTRY_COMPARE(banner->mapToScene(QPointF(banner->width() / 2, 0)).x(), 1400.0);
    }

    // An answer of sixty files: the list scrolls, both buttons stay on the
    // window, a CMake file is marked, and a file opens to its new text.
    void aLongAnswerScrollsAndKeepsBothButtons()
    {
        LayerView view(QSize(1440, 900));
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        QByteArray answer;
        // Fifty-nine QML files here plus CMakeLists.txt below make the sixty in the title.
        for (int i = 0; i < 59; ++i)
            answer += "===" "FILE: ui/screen" + QByteArray::number(i) + ".qml===\nItem { objectName: \"s"
                      + QByteArray::number(i) + "\" }\n===" "END===\n";
        answer += "===" "FILE: CMakeLists.txt===\nadd_subdirectory(ui)\n===" "END===\n";
        AnswerWriter writer(view.inboxBase(), [answer](const QJsonObject &) { return answer; });
        view.store.setAnnotateMode(true);
        QTRY_VERIFY(view.shown("annotationCatcher"));
        view.click(700, 450);
        QTRY_VERIFY(view.shown("draftArea"));
        view.controller()->setDraftText("split the screens");
        view.scene->click(QmlScene::centreOf(view.shown("applyNowButton")));
        QQuickItem *list = nullptr;
        // A longer timeout than the default, for the run and sixty files to reach the
        // confirmation.
        QTRY_VERIFY_WITH_TIMEOUT((list = view.shown("confirmationFileList")), 20000);
        QCOMPARE(view.shown("confirmationTitle")->property("text").toString(),
                 QStringLiteral("Apply 60 changed files and rebuild?"));
        QVERIFY(view.scene->waitForLayout());
        // Content taller than the list itself means the list scrolls.
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
        const QRectF window(0, 0, 1440, 900);
        for (const char *name : {"confirmApplyButton", "declineApplyButton"}) {
            QQuickItem *button = view.shown(QLatin1String(name));
            QVERIFY2(button, name);
            // Each button's whole bounding rectangle must lie inside the window.
            QVERIFY2(window.contains(button->mapRectToScene(button->boundingRect())), name);
        }
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-confirmation-60-files.png")));
        // Collects every contrast failure first, so one report names each text that fell short.
        const QStringList failures = [&] {
            QStringList found;
            for (const char *name : {"confirmationTitle", "confirmationFilePath"}) {
                QQuickItem *text = view.shown(QLatin1String(name));
                const double worst = Contrast::worstBehind(view.window(), text);
                if (worst < Contrast::required(text))
                    found << QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(worst);
            }
            return found;
        }();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        // The CMake file, at the end of the list, is marked.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QQuickItem *mark = nullptr;
        QTRY_VERIFY((mark = view.shown("changesBuildMark")));
        QCOMPARE(mark->property("text").toString(), QStringLiteral("changes the build"));
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-confirmation-60-files-end.png")));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = view.shown("confirmationFile")));
        // Clicking the first file row opens its preview, ui/screen0.qml.
        view.scene->click(QmlScene::centreOf(first));
        QQuickItem *preview = nullptr;
        QTRY_VERIFY((preview = view.shown("previewText")));
        QCOMPARE(view.shown("previewPath")->property("text").toString(), QStringLiteral("ui/screen0.qml"));
        QCOMPARE(preview->property("text").toString(), QStringLiteral("Item { objectName: \"s0\" }\n"));
        QVERIFY(view.scene->waitForLayout());
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-change-preview.png")));
        view.scene->click(QmlScene::centreOf(view.shown("closePreviewButton")));
        QTRY_VERIFY(!view.shown("previewText"));
        QVERIFY(view.controller()->confirmationVisible());
        // Declining through the button closes the confirmation and marks the run as failed.
        view.scene->click(QmlScene::centreOf(view.shown("declineApplyButton")));
        QTRY_VERIFY(!view.controller()->confirmationVisible());
        QCOMPARE(view.editor.status().kind, Status::Failure);
    }

    void editorTextsAreReadable()
    {
        LayerView view;
        QVERIFY2(view.scene->ready(), qPrintable(view.scene->errors()));
        view.store.setAnnotateMode(true);
        view.store.add(0.2, 0.3, "make the header calmer", "o");
        view.store.add(0.7, 0.6, "more air around the composer", "claude");
        QTRY_VERIFY(view.shown("annotationCatcher"));
        // (400, 300) has no pin, so the click stages a new note and opens the editor with its
        // route help.
        view.click(400, 300);
        QTRY_VERIFY(view.shown("routeHelp"));
        QVERIFY(view.scene->waitForLayout());
        QStringList failures;
        for (const QString &name : QStringList{"editorTitle", "editorPosition", "routeHelp"}) {
            QQuickItem *text = view.shown(name);
            const double worst = Contrast::worstBehind(view.window(), text);
            if (worst < Contrast::required(text))
                failures << QStringLiteral("%1: %2:1").arg(name).arg(worst);
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(view.window().grabWindow().save(screenshotPath("AnnotationLayer-pins-and-editor.png")));
    }
};

DZ_TEST(AnnotationLayerViewTest)

#include "tst_AnnotationLayerView.moc"
