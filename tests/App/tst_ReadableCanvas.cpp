/*
 * Builds the main canvas in a 1280×800 QmlScene for each colour scheme and measures the contrast
 * of named texts at four stages: empty, sending, answered, and the soul dashboard's Brain tab.
 * CanvasRig supplies a canned reply after a delay, and BrainDownloadManager is exposed to QML for
 * the dashboard. expectReadable scrolls each text into view, screenshots the pixels behind it and
 * compares the worst ratio with the required one. It gathers every failure before a single
 * QVERIFY2, so one run reports all unreadable texts. Screenshots go to a contrast-shots directory
 * that is cleared when the run starts.
 */
#include "CanvasRig.h"

#include "support/Contrast.h"
#include "support/TestMain.h"

#include "App/MainCanvasState.h"
#include "ChatView/ChatPaneState.h"
#include "Models/BrainDownloadManager.h"

#include <QDir>
#include <QQuickItem>

using namespace std::chrono_literals;

namespace {

// Every visible item of that name in the window, popups and sheets included.
QList<QQuickItem *> shownItems(QQuickItem *from, const QString &name)
{
    QList<QQuickItem *> found;
    // An invisible item ends the search there, so its whole subtree is skipped.
    if (!from || !from->isVisible())
        return found;
    // A match also needs a non-zero size and non-empty text, so collapsed or blank items are never
    // measured; the search still descends into a match's children.
    if (from->objectName() == name && from->width() > 0 && from->height() > 0
        && !from->property("text").toString().isEmpty())
        found << from;
    for (QQuickItem *child : from->childItems())
        found << shownItems(child, name);
    return found;
}

// Scrolls every flickable around `item` so that it shows, as a reader would
// (the conversation keeps its newest message in view, not its first).
void bringIntoView(QQuickItem *item)
{
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        // Other ancestors are passed over without stopping the walk, so every nested flickable,
        // from inner to outer, is scrolled.
        if (!up->inherits("QQuickFlickable"))
            continue;
        auto *content = up->property("contentItem").value<QQuickItem *>();
        const QRectF area = item->mapRectToItem(content, item->boundingRect());
        // The target centres the item: contentY = area.top − room/2, clamped between origin and
        // the last scroll position, most. For example, a 400-tall view, a 100-tall item at 900 and
        // content 1000 tall with no margins give room 300 and a target of 750. That is clamped to
        // 600, which shows the item at 300..400.
        const qreal room = up->height() - area.height();
        const qreal origin = up->property("originY").toReal() - up->property("topMargin").toReal();
        const qreal most = std::max<qreal>(origin, origin + up->property("contentHeight").toReal()
                                                       + up->property("topMargin").toReal()
                                                       + up->property("bottomMargin").toReal() - up->height());
        up->setProperty("contentY", std::clamp<qreal>(area.top() - room / 2, origin, most));
    }
}

} // namespace

// Each listed text of the main canvas, its conversation, header badges,
// progress row and the soul dashboard's Brain tab, against the pixels the
// window really draws behind it, in the canvas's light and dark schemes.
class ReadableCanvasTest : public QObject
{
    Q_OBJECT
    QString m_shots;

    // Fails with every listed text that is missing or under its ratio.
    void expectReadable(QmlScene &scene, const QString &stage, const QStringList &names)
    {
        QStringList failures;
        // Layout is awaited first so that rectangles and pixels are final.
        scene.waitForLayout();
        for (const QString &name : names) {
            const QList<QQuickItem *> texts = shownItems(scene.window().contentItem(), name);
            // A name with no shown item counts as a failure, but the loop goes on to the remaining
            // names.
            if (texts.isEmpty())
                failures << name + QStringLiteral(": not shown");
            for (int i = 0; i < texts.size(); ++i) {
                bringIntoView(texts.at(i));
                // Shot names combine the data tag (scheme), stage, name and index, so each
                // measured text has its own file.
                const QString shot = QDir(m_shots).filePath(
                    QStringLiteral("%1-%2-%3-%4.png").arg(QTest::currentDataTag(), stage, name).arg(i));
                const double worst = Contrast::worstBehind(scene.window(), texts.at(i), shot);
                // worstBehind gives the lowest ratio found behind the text, and that is compared
                // with the ratio Contrast::required sets for this particular item.
                if (worst < Contrast::required(texts.at(i)))
                    failures << QStringLiteral("%1 #%2 \"%3\": %4:1 (see %5)")
                                    .arg(name).arg(i).arg(texts.at(i)->property("text").toString().left(40))
                                    .arg(worst, 0, 'f', 2).arg(shot);
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    }

private slots:
    void initTestCase()
    {
        // The directory is emptied and recreated, so only this run's screenshots remain in it.
        m_shots = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../contrast-shots"));
        QDir(m_shots).removeRecursively();
        QVERIFY(QDir().mkpath(m_shots));
        qInfo().noquote() << "screenshots in" << QDir(m_shots).canonicalPath();
    }

    void everyTextReads_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void everyTextReads()
    {
        QFETCH(QString, scheme);
        // The routing daemon takes its time, so the progress row can be read.
        CanvasRig rig(R"({"text": "Here is a first sketch of the landing page."})", 15s);
        BrainDownloadManager brains;
        QmlEnvironment::expose(brains, "BrainDownloadManager");
        // The scheme string is spliced into the QML as colorScheme; the scene size matches the
        // root's size.
        QmlScene scene("MainCanvasV2 { width: 1280; height: 800; colorScheme: '" + scheme.toUtf8() + "' }",
                       {1280, 800});
        QVERIFY_SCENE(scene);
        auto *pane = scene.find<QQuickItem>("chatPane")->property("paneState").value<ChatPaneState *>();
        QVERIFY(pane);
        expectReadable(scene, "empty", {"chattingWith", "chatCaption", "modeLabelText", "agentPickerText",
                                        "composerPlaceholder", "voiceCaptureTagChipTitle", "todaysBriefsChipTitle",
                                        "todaysBriefsChipDetail"});

        pane->setComposer(QStringLiteral("Sketch a landing page"));
        pane->submit();
        // The progress row is read only once the chat reports that it is sending.
        QTRY_VERIFY_WITH_TIMEOUT(rig.chat->isSending(), 30000);
        expectReadable(scene, "sending", {"progressText", "bubbleAuthor", "bubbleText", "bubbleTime"});
        // The check is repeated after the reads, so a reply that came before they finished cannot
        // pass unnoticed.
        QVERIFY2(rig.chat->isSending(), "the turn ended before its progress row was read");

        QVERIFY(rig.waitForTurn(60000));
        QTRY_VERIFY_WITH_TIMEOUT(scene.find("qualityBadge")->isVisible(), 30000);
        QQuickItem *content = scene.window().contentItem();
        // Two bubble texts, the user's message and the reply, must both be shown before the
        // answered stage is read.
        QTRY_COMPARE_WITH_TIMEOUT(shownItems(content, QStringLiteral("bubbleText")).size(), 2, 30000);
        expectReadable(scene, "answered", {"bubbleAuthor", "bubbleText", "bubbleTime", "qualityBadgeText"});

        MainCanvasState *state = scene.root()->property("canvasState").value<MainCanvasState *>();
        // These two setters bring up the soul dashboard on its Brain tab for the designer agent;
        // the waits below hold until its footer and cloud card are shown.
        state->setSoulDashboardInitialTab(QStringLiteral("Brain"));
        state->setSoulDashboardAgent(QStringLiteral("designer"));
        QTRY_VERIFY_WITH_TIMEOUT(!shownItems(content, QStringLiteral("footer")).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownItems(content, QStringLiteral("cardLabel-cloud")).isEmpty(), 30000);
        expectReadable(scene, "brain", {"sheetTitle", "tabLabel", "title", "subtitle", "machineLine",
                                        "cardLabel-cloud", "cardLabel-full", "cardDescription-cloud",
                                        "cardDescription-full", "footer"});
    }
};

DZ_TEST(ReadableCanvasTest)

#include "tst_ReadableCanvas.moc"
