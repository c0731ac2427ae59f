#include "support/Contrast.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WebEngineReport.h"
#include "support/WindowFocus.h"

#include "App/RodozizUvezirApp.h"
#include "App/VoiceModeCommands.h"
#include "Chat/ChatViewModel.h"
#include "Core/QmlScene.h"
#include "Knowledge/SourceRegistry.h"
#include "Platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// The lineage overlay, the knowledge brain and the chat pane's Lineage mode
// in the studio's own window, over three connected folders.
class LineageInStudioTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_layout = nullptr;
    QTemporaryDir m_sources;
    QByteArray m_lastSeen;

    QQuickItem *find(const QString &name) const { return QmlScene::itemBelow(m_window->contentItem(), name); }
    bool flag(const char *name) const { return m_layout->property(name).toBool(); }

    int interrupts(const QSignalSpy &posts) const
    {
        int count = 0;
        for (const QList<QVariant> &post : posts)
            count += post.at(0).toString() == VoiceModeCommands::dazerorVoiceModeInterrupt;
        return count;
    }

    // The pill's word against what the window draws behind it.
    double pillContrast(const QString &pill)
    {
        QQuickItem *label = QmlScene::itemBelow(find(pill), QStringLiteral("pillLabel"));
        return label ? Contrast::worstBehind(*m_window, label) : 0.0;
    }

    // Another test program's window can take the keyboard focus at any
    // moment, and a window shortcut only reaches the focused window.
    bool pressShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (!WindowFocus::activate(m_window))
            return false;
        QTest::keyClick(m_window, key, modifiers);
        return true;
    }

    // Opens an overlay by its shortcut and waits for its page to load; on
    // failure `m_lastSeen` says how far it got.
    bool openAndLoad(Qt::Key key, const char *flagName, const QString &layerName, const QString &pageName)
    {
        if (!pressShortcut(key, Qt::ControlModifier | Qt::ShiftModifier)) {
            m_lastSeen = "the window never became active";
            return false;
        }
        const bool loaded = QTest::qWaitFor(
            [&] {
                QQuickItem *layer = find(layerName);
                QQuickItem *page = find(pageName);
                return layer && layer->opacity() == 1.0 && page && !page->property("loading").toBool()
                    && page->property("loadProgress").toInt() == 100;
            },
            60000);
        QQuickItem *layer = find(layerName);
        QQuickItem *page = find(pageName);
        // The page's title and address tell a page that never loaded from
        // one whose load signals stopped short.
        m_lastSeen = QStringLiteral("active %1, %2 %3, layer opacity %4, page %5, loading %6, progress %7, "
                                    "title \"%8\", url %9, helper processes: %10")
                         .arg(int(m_window->isActive()))
                         .arg(QLatin1String(flagName))
                         .arg(int(flag(flagName)))
                         .arg(layer ? layer->opacity() : -1)
                         .arg(int(page != nullptr))
                         .arg(int(page && page->property("loading").toBool()))
                         .arg(page ? page->property("loadProgress").toInt() : -1)
                         .arg(page ? page->property("title").toString() : QString(),
                              page ? page->property("url").toString() : QString(), WebEngineReport::processes())
                         .toUtf8();
        if (!loaded)
            WebEngineReport::printThreadStacksOnce();
        return loaded;
    }

private slots:
    void initTestCase()
    {
        for (const char *name : {"app", "notes", "models"}) {
            const QString root = m_sources.filePath(QLatin1String(name));
            writeFile(root + "/README.md", "one\ntwo\nthree\n");
            writeFile(root + "/src/main.py", "print(1)\n");
            writeFile(root + "/src/util.ts", "x\n");
            writeFile(root + "/data/table.csv", "a,b\n1,2\n");
            writeFile(root + "/media/cover.png", "png");
            writeFile(root + "/docs/guide.txt", "a\nb\nc\nd\n");
            writeFile(root + "/weights/model.gguf", "w");
            SourceRegistry::shared().add(root);
        }
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        TempHome::writeFinishedProfile(true);
        m_app = std::make_unique<RodozizUvezirApp>();
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        m_window->resize(1280, 800);
        m_window->requestActivate();
        QVERIFY(WindowFocus::activate(m_window));
        m_layout = find(QStringLiteral("contentView"));
        QVERIFY(m_layout);
    }

    void cleanupTestCase() { m_app.reset(); }

    // An overlay left open by a failed test would cover the next one's clicks.
    void cleanup()
    {
        m_layout->setProperty("lineageOpen", false);
        m_layout->setProperty("knowledgeBrainOpen", false);
        QTRY_VERIFY(!find("lineageView") && !find("brainGrowingView"));
    }

    // Both overlays open from their shortcuts and close by Escape or their
    // back pill without interrupting voice mode; with both closed, Escape
    // reaches the window's command again.
    void overlaysOpenAndClose()
    {
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);
        QVERIFY2(openAndLoad(Qt::Key_L, "lineageOpen", "lineageLayer", "lineagePage"), m_lastSeen.constData());
        QTRY_VERIFY(find("lineagePage")->hasActiveFocus());
        QTest::qWait(1000);
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/Lineage-overlay.png"));
        QVERIFY(pillContrast("lineageBack") >= 4.5);
        QVERIFY(pillContrast("connectSource") >= 4.5);
        QVERIFY(pressShortcut(Qt::Key_Escape));
        QTRY_VERIFY(!flag("lineageOpen"));
        QTRY_VERIFY(!find("lineageView"));

        QVERIFY2(openAndLoad(Qt::Key_K, "knowledgeBrainOpen", "knowledgeBrainLayer", "brainGrowingPage"),
                 m_lastSeen.constData());
        // The rail's brain orb, covered by the overlay, rests meanwhile.
        QTRY_VERIFY(find("appleBrainWebPage"));
        QVERIFY(!find("appleBrainWebPage")->isVisible());
        QTest::qWait(2500);
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/Knowledge-brain.png"));
        QVERIFY(pillContrast("brainGrowingBack") >= 4.5);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(find("brainGrowingBack")));
        QTRY_VERIFY(!flag("knowledgeBrainOpen"));
        QTRY_VERIFY(find("appleBrainWebPage")->isVisible());

        QVERIFY2(openAndLoad(Qt::Key_L, "lineageOpen", "lineageLayer", "lineagePage"), m_lastSeen.constData());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(find("lineageBack")));
        QTRY_VERIFY(!flag("lineageOpen"));
        QTRY_VERIFY(!find("lineageView") && !find("brainGrowingView"));
        QCOMPARE(interrupts(posts), 0);

        QVERIFY(pressShortcut(Qt::Key_Escape));
        QTRY_COMPARE(interrupts(posts), 1);
    }

    // Lineage mode in the canvas's chat pane: the tree scoped to the chat's
    // agent, and one scope-only call when the chat turns to the reviewer.
    void chatPaneLineageMode()
    {
        m_app->chat().setTargetAgent(QStringLiteral("designer"));
        QQuickItem *label = find("modeMenuLabel");
        QVERIFY(label);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(label));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = find("modeRow-lineage")) && row->isVisible() && row->height() > 0);
        QTest::qWait(300);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(row));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = find("lineagePage")) && page->property("loadProgress").toInt() == 100
                                     && page->property("bridge").value<QObject *>()->property("loaded").toBool(),
                                 60000);
        QObject *bridge = page->property("bridge").value<QObject *>();
        QCOMPARE(bridge->property("agent").toString(), QStringLiteral("designer"));
        QSignalSpy scripts(bridge, SIGNAL(script(QString)));
        m_app->chat().setTargetAgent(QStringLiteral("reviewer"));
        QTRY_COMPARE(scripts.size(), 1);
        QCOMPARE(scripts.first().first().toString(),
                 QStringLiteral("window.DAZEROR_setLineage && window.DAZEROR_setLineage(null, "
                                "{\"agent\":\"reviewer\",\"cats\":[\"code\",\"doc\"]});"));
        QTest::qWait(1000);
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/Lineage-chat-pane.png"));
    }
};

DZ_TEST(LineageInStudioTest)
#include "tst_LineageInStudio.moc"
