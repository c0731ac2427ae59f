/*
 * Checks how the app object builds, owns and wires its services and its main window. The areas
 * covered are the ordered table of service slots and their QML registration, the window's title,
 * size and menu, the shortcuts and the notifications they post, and a window that is closed and
 * shown again. One app, with a fake service browser, is made in initTestCase and shared by every
 * slot. Later slots rely on state that earlier ones leave, such as the overlays the shortcut test
 * opens. PostLog records NotificationCenter posts for the span of one check.
 */
#include "support/ChatPartnerFakes.h"
#include "support/FakeServiceBrowser.h"
#include "support/TempHome.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "App/DesignReviewHandoff.h"
#include "Core/QmlEnvironment.h"
#include "App/RodozizUvezirApp.h"
#include "App/VoiceModeCommands.h"
#include "App/VoiceModeObservers.h"
#include "Chat/ChatViewModel.h"
#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatReplyActions.h"
#include "Core/NotificationNames.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/NotificationCenter.h"
#include "Orchestration/WorkflowStateStore.h"
#include "Skills/SkillWorkflowStore.h"
#include "VoiceInput/VoiceModeService.h"

#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// Every notification posted while it lives, in order.
class PostLog : public QObject
{
public:
    // Posted names in arrival order, duplicates kept, so a double post shows as two entries.
    QStringList names;
    PostLog()
    {
        // The log object is the connection's context, so the connection ends when the log is
        // destroyed and each check sees only its own posts.
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                [this](const QString &name) { names << name; });
    }
};

QObject *contentView(QQuickWindow *window)
{
    // Looked up by object name on every call, because a window shown again after a close is a new
    // object tree.
    return window->findChild<QObject *>(QStringLiteral("contentView"));
}

} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;

    QQuickWindow *shownWindow()
    {
        // Shows the window only when there is none or it is hidden, so repeated calls reuse the
        // same root view until it is closed.
        if (!m_app->mainWindow() || !m_app->mainWindow()->isVisible())
            m_app->showMainWindow();
        QQuickWindow *window = m_app->mainWindow();
        if (window)
            window->requestActivate();
        // Null unless the window actually became active, so that key clicks reach it. Callers
        // QVERIFY the result.
        return window && WindowFocus::activate(window) ? window : nullptr;
    }

    // QML type names start with a capital: "iPhoneComputeService" is "IPhoneComputeService" there.
    static QByteArray qmlTypeName(const QString &type)
    {
        // Expects a non-empty name, since the first byte is read and upper-cased in place.
        QByteArray name = type.toLatin1();
        name[0] = QChar::toUpper(name[0]);
        return name;
    }

    QObject *menuAction(QQuickWindow *window, const QString &name)
    {
        // Any object under the window with that name. Null when there is none, and invoking on
        // null then does nothing.
        return window->findChild<QObject *>(name);
    }

private slots:
    void initTestCase()
    {
        TempHome::writeFinishedProfile();
        RodozizUvezirApp::Options options;
        // Every service browser the app asks for during the run is the fake one.
        options.makeServiceBrowser = [] { return std::make_unique<FakeServiceBrowser>(); };
        m_app = std::make_unique<RodozizUvezirApp>(options);
    }
    // Destroys the shared app, and the services it owns, after the last slot.
    void cleanupTestCase() { m_app.reset(); }

    void ownsThePresentServicesInTheTablesOrder()
    {
        QStringList rows;
        for (const RodozizUvezirApp::ServiceSlot &slot : m_app->serviceSlots()) {
            QVERIFY2(slot.service, qPrintable(slot.property));
            // Each slot's declared type must be the class the object really has, so the table
            // cannot drift from what is built.
            QCOMPARE(QString::fromLatin1(slot.service->metaObject()->className()), slot.type);
            // Each row reads "number property injected-or-dash", for example "20 permissionPrimer
            // -".
            rows << QStringLiteral("%1 %2 %3").arg(slot.row).arg(slot.property, slot.injected ? "injected" : "-");
        }
        // The exact list fixes both the order and which slots are injected. A service added to the
        // app needs its row here too.
        QCOMPARE(rows, (QStringList{
                           "1 cluster injected", "2 store injected", "3 project injected",
                           "4 chat injected", "5 toolbar injected", "6 conversations injected",
                           "7 ollamaCatalog injected", "8 adapterPruner injected", "9 brainDownloads injected", "10 agentGreeting injected",
                           "11 meeting injected",
                           "12 webSearch injected", "13 computeStatus injected", "14 peerDiscovery injected", "15 iphoneCompute injected",
                           "16 glassesAudio injected", "17 homePod injected",
                           "18 driftBridge injected", "19 voiceTags injected", "20 permissionPrimer -", "21 memGuard injected", "22 lmStudioCatalog injected",
                           "23 profileStore injected", "24 bundledLLM injected", "25 captureService injected",
                           "26 localKnowledge injected", "27 voiceWatchdog -", "28 fleetScan injected",
                           "29 audioListen injected", "30 camera injected", "31 cameraContext injected",
                           "32 glassesContext injected",
                           "33 variantsService injected", "34 designCritic injected",
                           "35 liveDesign injected",
                           "36 voiceOutput injected",
                           "37 sessionRecorder injected", "38 adapterStatus injected", "39 knowledge injected", "40 orchestration injected",
                           "41 knowledgeSync injected", "42 adapterInstaller injected", "43 adapterUpdates injected", "44 blockRecommender injected", "45 toolDetector injected", "46 skillInduction injected",
                           "47 modelCatalog injected", "48 modelInstaller injected",
                           "49 appleAI injected", "50 speech injected", "51 voiceMode injected", "52 bargeIn -", "53 hardware injected", "54 memoryBudget injected",
                           "55 substrates injected", "56 hostRole injected",
                           "57 toolDispatcher injected", "58 designLoop injected",
                           "59 skillInvoker injected", "60 annotationStore injected", "61 dazerorApply injected",
                           "62 sourceEditor injected", "63 flowTelemetry injected",
                           "64 workflowStore injected", "65 skillWorkflowStore injected",
                           "66 briefing injected"}));
        // The chat engine uses the app's own cluster client, and both the app and its project view
        // model use the process-wide project store.
        QCOMPARE(&m_app->chat().cluster(), &m_app->cluster());
        QCOMPARE(&m_app->store(), &ProjectStore::shared());
        QCOMPARE(&m_app->project().store(), &ProjectStore::shared());
    }

    void everyInjectedServiceIsReachableFromQmlByItsTypeName()
    {
        // The window is shown first, so the probe is created on the engine that already loaded the
        // main view.
        QVERIFY(shownWindow());
        QQmlComponent component(m_app->engine());
        QList<RodozizUvezirApp::ServiceSlot> injected = m_app->serviceSlots();
        // Only injected slots are exposed to QML, so only they are probed.
        injected.removeIf([](const RodozizUvezirApp::ServiceSlot &slot) { return !slot.injected; });
        QByteArray source = "import QtQml\nimport RodozizUvezir\nQtObject {\n";
        for (const RodozizUvezirApp::ServiceSlot &slot : injected)
            source += "    property QtObject " + slot.property.toLatin1() + ": " + qmlTypeName(slot.type) + "\n";
        // The source is given directly. The URL only names the component in errors and is the base
        // for any relative import.
        component.setData(source + "}\n", QUrl(QStringLiteral("file:///tests/App/Services.qml")));
        std::unique_ptr<QObject> probe(component.create());
        // A type name QML does not know makes creation fail, and the errors are printed as the
        // failure message.
        QVERIFY2(probe, qPrintable(component.errorString()));
        // Each property must hold the very object the app owns, not a second instance.
        for (const RodozizUvezirApp::ServiceSlot &slot : injected)
            QCOMPARE(probe->property(qPrintable(slot.property)).value<QObject *>(), slot.service);
        // The permission primer and the voice daemon's watchdog work in the background only.
        QCOMPARE(qmlTypeId(QmlEnvironment::moduleUri, 1, 0, "MacPermissionPrimer"), -1);
        QCOMPARE(qmlTypeId(QmlEnvironment::moduleUri, 1, 0, "VoiceDaemonWatchdog"), -1);
        // The layout's hand-off reads the studio's chat engine.
        auto *handoff = m_app->mainWindow()->findChild<DesignReviewHandoff *>("designReviewHandoff");
        QVERIFY(handoff);
        QCOMPARE(handoff->chat(), &m_app->chat());
        // The chat pane's iterate chip hands the loop the current project's brief.
        auto *paneItem = m_app->mainWindow()->findChild<QQuickItem *>(QStringLiteral("chatPane"));
        QVERIFY(paneItem);
        // Null if the pane has no such property or it holds another type.
        auto *pane = paneItem->property("paneState").value<ChatPaneState *>();
        QVERIFY(pane);
        QCOMPARE(pane->replyActions()->designProject(), &m_app->project());
        // Its microphone and listen button work over the studio's voice input.
        QCOMPARE(pane->speech(), &m_app->speech());
        QVERIFY(pane->voiceAvailable());
        QCOMPARE(pane->audioListen(), &m_app->audioListen());
    }

    // The store waits for the workflow builder; the skill registry comes up
    // with the first view that reads it.
    void skillServicesWaitForTheirViews()
    {
        QVERIFY(shownWindow());
        // Before any view reads them, neither store has loaded or written its state file.
        QVERIFY(!m_app->skillWorkflowStore().isLoaded());
        QVERIFY(!QFileInfo::exists(SkillWorkflowStore::stateFilePath()));
        QVERIFY(!m_app->workflowStore().isLoaded());
        QVERIFY(m_app->workflowStore().current().workflows.isEmpty());
        QVERIFY(!QFileInfo::exists(WorkflowStateStore::primaryStatePath()));
        QQmlComponent component(m_app->engine());
        // Reading SkillRegistry.agentOrder must bring the registry up, while reading
        // SkillWorkflowStore.isLoaded must not load the store.
        component.setData("import QtQml\nimport RodozizUvezir\nQtObject {\n"
                          "    property var order: SkillRegistry.agentOrder\n"
                          "    property bool loaded: SkillWorkflowStore.isLoaded\n}\n",
                          QUrl(QStringLiteral("file:///tests/App/Skills.qml")));
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        // The registry is populated by the first read, with a designer agent in its order.
        QVERIFY(probe->property("order").toStringList().contains(QStringLiteral("designer")));
        QVERIFY(!probe->property("loaded").toBool());
    }

    void oneTitledWindowThatKeepsItsMinimumSize()
    {
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Dazeror Design"));
        // The minimum is fixed at 1280×800, and the shown window is at least that size in both
        // directions.
        QCOMPARE(window->minimumSize(), QSize(1280, 800));
        QVERIFY(window->width() >= 1280 && window->height() >= 800);
        QVERIFY(contentView(window));
        // The engine holds exactly one root object, the main window.
        QCOMPARE(m_app->engine()->rootObjects().size(), 1);
        // Shown again while visible: the same window, raised.
        QVERIFY(m_app->showMainWindow());
        QCOMPARE(m_app->mainWindow(), window);
    }

    void menuHoldsTheCommandsRightAfterAbout()
    {
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        QObject *menu = window->findChild<QObject *>(QStringLiteral("applicationMenu"));
        QVERIFY(menu);
        QStringList items;
        // Walks the menu by index through its count property and invokable itemAt. Entries without
        // an action, the separator, become "-".
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem *item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
            QObject *action = item ? item->property("action").value<QObject *>() : nullptr;
            // Each entry is "text | shortcut". About has no shortcut, hence its trailing "| ".
            items << (action ? action->property("text").toString() + " | "
                                   + action->property("shortcut").toString()
                             : QStringLiteral("-"));
        }
        QCOMPARE(items, (QStringList{"About Dazeror Design | ", "Toggle Voice Mode | Ctrl+Shift+V",
                                     "Interrupt Voice Mode | Esc", "Open Local Brain | Ctrl+Shift+O",
                                     "Open Lineage | Ctrl+Shift+L", "Open Knowledge Brain | Ctrl+Shift+K",
                                     "Open Voice (Full-Duplex) | Ctrl+Shift+M", "-", "Quit | Ctrl+Q"}));
    }

    void eachCommandPostsItsNameOnce()
    {
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        // Menu actions are named "command0", "command1" and so on, in the order of
        // VoiceModeCommands::all().
        for (int i = 0; i < VoiceModeCommands::all().size(); ++i) {
            // A fresh log for each command, so each trigger must post exactly one name, the
            // command's own notification.
            PostLog log;
            QMetaObject::invokeMethod(menuAction(window, QStringLiteral("command%1").arg(i)), "trigger");
            QCOMPARE(log.names, QStringList{VoiceModeCommands::all().at(i).notification});
        }
    }

    // Each row is a Ctrl+Shift key, the notification it posts, and the content view flag that must
    // be set afterwards. The voice toggle opens nothing, so its flag is empty.
    void shortcutsPostOnceAndOnlyEverOpen_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");
        QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << VoiceModeCommands::dazerorVoiceModeToggle << "";
        QTest::newRow("Ctrl+Shift+O") << int(Qt::Key_O) << NotificationNames::dazerorOpenOBrain << "oBrainOpen";
        QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << VoiceModeCommands::dazerorOpenLineage << "lineageOpen";
        QTest::newRow("Ctrl+Shift+K") << int(Qt::Key_K) << VoiceModeCommands::dazerorOpenKnowledgeBrain
                                      << "knowledgeBrainOpen";
        QTest::newRow("Ctrl+Shift+M") << int(Qt::Key_M) << VoiceModeCommands::dazerorOpenMoshiVoice << "moshiVoiceOpen";
    }

    void shortcutsPostOnceAndOnlyEverOpen()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QFETCH(QString, flag);
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        PostLog log;
        // Pressed twice: each press posts once more. The flag is still true after the second
        // press, so these shortcuts only open and never toggle closed.
        QTest::keyClick(window, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(log.names, QStringList{name});
        QTest::keyClick(window, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(log.names, (QStringList{name, name}));
        // An empty flag skips the check, as for the voice toggle row.
        if (!flag.isEmpty())
            QVERIFY(contentView(window)->property(qPrintable(flag)).toBool());
    }

    void escapeGoesToAnOpenDialogFirst()
    {
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        // The menu test above left its overlays open, and they keep Escape.
        for (const char *flag : {"moshiVoiceOpen", "oBrainOpen", "lineageOpen", "knowledgeBrainOpen"})
            contentView(window)->setProperty(flag, false);
        // Escape reaches the voice command only once the content view no longer holds it.
        QTRY_VERIFY(!contentView(window)->property("holdsEscape").toBool());
        PostLog log;
        QTest::keyClick(window, Qt::Key_Escape);
        // With no overlay or dialog open, Escape posts only the voice interrupt.
        QCOMPARE(log.names, QStringList{VoiceModeCommands::dazerorVoiceModeInterrupt});

        QObject *about = window->findChild<QObject *>(QStringLiteral("aboutDialog"));
        // The About dialog is opened through its action. The Escape that follows must close it
        // without posting a second interrupt.
        QMetaObject::invokeMethod(menuAction(window, QStringLiteral("aboutAction")), "trigger");
        QTRY_VERIFY(about->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!about->property("visible").toBool());
        QCOMPARE(log.names, QStringList{VoiceModeCommands::dazerorVoiceModeInterrupt});
    }

    void voiceObserversReachTheStudiosLoop()
    {
        QQuickWindow *window = shownWindow();
        QVERIFY(window);
        auto *observers = window->findChild<VoiceModeObservers *>(QStringLiteral("voiceModeObservers"));
        QVERIFY(observers);
        // The observers in the window drive the app's own voice service.
        QCOMPARE(observers->voiceMode(), &m_app->voiceMode());
        // Posts go through the live route to the real service. No result is checked after them.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorVoiceModeToggle);
        NotificationCenter::shared().post(VoiceModeCommands::dazerorVoiceModeInterrupt);
    }

    void eachVoicePostStartsOneCall()
    {
        // A fake service counts calls, so a standalone observers object can be checked without any
        // window.
        FakeVoiceModeService voiceMode;
        VoiceModeObservers observers;
        observers.setVoiceMode(&voiceMode);
        for (int i = 0; i < 3; ++i)
            NotificationCenter::shared().post(VoiceModeCommands::dazerorVoiceModeToggle);
        NotificationCenter::shared().post(VoiceModeCommands::dazerorVoiceModeInterrupt);
        // Open Lineage is not a voice command, so it must not show in either count.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);
        // QTRY waits in case the observers react after the post returns. Once the three toggles
        // are in, the interrupt count must be exactly one.
        QTRY_COMPARE(voiceMode.toggles, 3);
        QCOMPARE(voiceMode.interrupts, 1);
    }

    // Closing leaves the services; the window shown again is a new root view
    // over them, with every panel closed.
    void closedWindowComesBackOverTheSameServices()
    {
        QQuickWindow *first = shownWindow();
        QVERIFY(first);
        // The chat engine belongs to the app, so this message must outlive the window.
        m_app->chat().appendMessage(m_app->chat().makeMessage("designer", Qt::white, "kept across windows"));
        const qsizetype messages = m_app->chat().messages().size();
        // Opens lineage in the first window, setting a panel flag that the next window must not
        // inherit.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);
        // A QPointer goes null when the window object is deleted, which is how the close is
        // awaited.
        QPointer<QQuickWindow> closed = first;
        first->close();
        QTRY_VERIFY(!closed);
        // After the close the app has no main window, so the next shownWindow builds a new one.
        QCOMPARE(m_app->mainWindow(), nullptr);
        // Posted while no window exists. The new window must still start with lineage closed.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);

        QQuickWindow *second = shownWindow();
        QVERIFY(second);
        QCOMPARE(contentView(second)->property("lineageOpen").toBool(), false);
        auto *handoff = second->findChild<DesignReviewHandoff *>("designReviewHandoff");
        QCOMPARE(handoff->chat(), &m_app->chat());
        QCOMPARE(m_app->chat().messages().size(), messages);
        QCOMPARE(m_app->chat().messages().constLast().body(), QStringLiteral("kept across windows"));
        // The new window replaced the old root object rather than adding to it.
        QCOMPARE(m_app->engine()->rootObjects().size(), 1);
    }
};

DZ_TEST(ApplicationTest)
#include "tst_Application.moc"
