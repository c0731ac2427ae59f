#include "support/TestMain.h"

#include "QmlScene.h"

#include "Core/WebViewHost.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlContext>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// Three delegates, each hosting an item that reads what the host gives it.
const QByteArray hostsInDelegates =
    "Item { width: 200; height: 200; property int rows: 3\n"
    "  Column { Repeater { objectName: 'rows'; model: parent.parent.rows\n"
    "    delegate: WebViewHost { required property int index; width: 50; height: 20\n"
    "      view: Component { Item { objectName: 'hosted'; property int row: -1 } }\n"
    "      properties: ({ row: index }) } } } }";

// A Repeater's delegates are in the item tree only.
void collectHosted(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (auto *host = qobject_cast<WebViewHost *>(item)) {
        found << host->item();
        return;
    }
    for (QQuickItem *child : item->childItems())
        collectHosted(child, found);
}

QList<QQuickItem *> hostedItems(const QmlScene &scene)
{
    QList<QQuickItem *> found;
    collectHosted(scene.root(), found);
    return found;
}

} // namespace

class WebViewHostTest : public QObject
{
    Q_OBJECT

private slots:
    // The hosted item is made as the host completes, with the given
    // properties, and follows the host's size.
    void makesTheItemWithItsProperties()
    {
        QmlScene scene(hostsInDelegates);
        QVERIFY_SCENE(scene);
        const QList<QQuickItem *> items = hostedItems(scene);
        QCOMPARE(items.size(), 3);
        QList<int> rows;
        for (QQuickItem *item : items) {
            QVERIFY(item);
            rows << item->property("row").toInt();
            QCOMPARE(item->size(), QSizeF(50, 20));
            item->parentItem()->setWidth(80);
            QCOMPARE(item->width(), 80.0);
        }
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows, QList<int>({0, 1, 2}));
    }

    // A released delegate loses its own context at once and is deleted a turn
    // later; the hosted item keeps a live context and engine up to its deletion
    // (a web page's callback in that turn needs them), then goes with the host.
    void theItemKeepsItsContextUntilTheHostGoes()
    {
        QmlScene scene(hostsInDelegates);
        QVERIFY_SCENE(scene);
        QList<QPointer<QQuickItem>> items;
        for (QQuickItem *item : hostedItems(scene))
            items << item;
        QCOMPARE(items.size(), 3);

        scene.root()->setProperty("rows", 0);
        for (const QPointer<QQuickItem> &item : items) {
            QVERIFY(item);
            QVERIFY(qmlContext(item) && qmlContext(item)->isValid());
            QCOMPARE(qmlEngine(item), &scene.engine());
        }
        QTRY_VERIFY(std::all_of(items.cbegin(), items.cend(), [](const auto &item) { return item.isNull(); }));
    }

    // A host told to wait makes nothing while it or an ancestor is hidden,
    // makes its item the first time it is shown and keeps it when hidden
    // again; one shown from the start makes it at once.
    void aHostMadeWhenShownWaitsForItsFirstShowing()
    {
        QmlScene scene("Item { width: 100; height: 100\n"
                       "  Item { objectName: 'hiddenAncestor'; visible: false; anchors.fill: parent\n"
                       "    WebViewHost { objectName: 'waiting'; anchors.fill: parent; madeWhenShown: true\n"
                       "      view: Component { Item { objectName: 'hosted' } } } }\n"
                       "  WebViewHost { objectName: 'shown'; anchors.fill: parent; madeWhenShown: true\n"
                       "    view: Component { Item {} } } }");
        QVERIFY_SCENE(scene);
        QVERIFY(scene.find("shown")->property("item").value<QQuickItem *>());
        QObject *waiting = scene.find("waiting");
        QVERIFY(!waiting->property("item").value<QQuickItem *>());

        QQuickItem *ancestor = scene.find("hiddenAncestor");
        ancestor->setVisible(true);
        const QPointer<QQuickItem> item = waiting->property("item").value<QQuickItem *>();
        QVERIFY(item);
        QCOMPARE(item->size(), QSizeF(100, 100));
        ancestor->setVisible(false);
        QCOMPARE(waiting->property("item").value<QQuickItem *>(), item.data());
    }

    // A host told to wait for its window makes nothing as it joins a window
    // already on screen, and makes its item the set moment after the next
    // frame the window shows; after that, the window's hosts wait no more.
    void aHostMadeAfterTheWindowShowsWaitsForAFrame()
    {
        QmlScene scene("Item { width: 100; height: 100\n"
                       "  Loader { objectName: 'later'; anchors.fill: parent; active: false\n"
                       "    sourceComponent: WebViewHost { madeAfterWindowShows: true\n"
                       "      view: Component { Item {} } } }\n"
                       "  Loader { objectName: 'afterwards'; anchors.fill: parent; active: false\n"
                       "    sourceComponent: WebViewHost { madeAfterWindowShows: true\n"
                       "      view: Component { Item {} } } } }");
        QVERIFY_SCENE(scene);
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> firstFrameMs{-1};
        QObject::connect(&scene.window(), &QQuickWindow::frameSwapped, &scene.window(), [&] {
            qint64 none = -1;
            firstFrameMs.compare_exchange_strong(none, clock.elapsed());
        }, Qt::DirectConnection);

        scene.find("later")->setProperty("active", true);
        auto *host = qobject_cast<WebViewHost *>(scene.find("later")->property("item").value<QQuickItem *>());
        QVERIFY(host);
        QVERIFY(!host->item());
        qint64 madeMs = -1;
        QObject::connect(host, &WebViewHost::itemChanged, host, [&] { madeMs = clock.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(host->item(), 20000);
        QVERIFY(firstFrameMs >= 0);
        QVERIFY2(madeMs - firstFrameMs >= WebViewHost::afterWindowShowsDelayMs,
                 qPrintable(QStringLiteral("frame at %1 ms, item at %2 ms").arg(firstFrameMs).arg(madeMs)));
        QCOMPARE(host->item()->size(), QSizeF(100, 100));

        // That moment has passed in this window: a later host is made at once.
        scene.find("afterwards")->setProperty("active", true);
        auto *next = qobject_cast<WebViewHost *>(scene.find("afterwards")->property("item").value<QQuickItem *>());
        QVERIFY(next && next->item());
    }

    // A host given a file reads it only when its view is due: here the file
    // is written after the host is set up, while it waits to be shown. The
    // view then comes with its properties; a file that is not there leaves
    // the host empty and says so.
    void aHostReadsItsSourceWhenTheViewIsDue()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath("Later.qml");
        QmlScene scene("Item { width: 100; height: 100; property url viewFile\n"
                       "  WebViewHost { objectName: 'host'; anchors.fill: parent; madeWhenShown: true\n"
                       "    visible: false; source: parent.viewFile; properties: ({ row: 4 }) } }");
        QVERIFY_SCENE(scene);
        scene.root()->setProperty("viewFile", QUrl::fromLocalFile(path));
        auto *host = qobject_cast<WebViewHost *>(scene.find("host"));
        QVERIFY(!host->item());

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { objectName: 'fromFile'; property int row: -1 }\n");
        file.close();
        host->setVisible(true);
        QTRY_VERIFY_WITH_TIMEOUT(host->item(), 20000);
        QCOMPARE(host->item()->objectName(), QStringLiteral("fromFile"));
        QCOMPARE(host->item()->property("row").toInt(), 4);
        QCOMPARE(host->item()->size(), QSizeF(100, 100));

        // The file is read in the background: its warning comes later.
        static QStringList warnings;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { warnings << message; });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        host->setSource(QUrl::fromLocalFile(folder.filePath("Missing.qml")));
        QVERIFY(!host->item());
        QTRY_VERIFY_WITH_TIMEOUT(warnings.join('\n').contains("Missing.qml"), 20000);
    }

    // A view that makes no item, or not an item, leaves the host empty and says why.
    void aViewThatMakesNoItemLeavesTheHostEmpty_data()
    {
        QTest::addColumn<QByteArray>("view");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not an item") << QByteArray("QtObject {}") << QStringLiteral("the view must be an Item");
        QTest::newRow("a required property left unset")
            << QByteArray("Item { required property int row }") << QStringLiteral("row");
    }
    void aViewThatMakesNoItemLeavesTheHostEmpty()
    {
        QFETCH(QByteArray, view);
        QFETCH(QString, warning);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
        QmlScene scene("WebViewHost { objectName: 'host'; view: Component { " + view + " } }");
        QVERIFY_SCENE(scene);
        QVERIFY(!scene.find("host")->property("item").value<QQuickItem *>());
    }
};

DZ_TEST(WebViewHostTest)
#include "tst_WebViewHost.moc"
