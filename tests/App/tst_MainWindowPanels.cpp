#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "ProjectStandIns.h"

#include "Core/QmlEnvironment.h"
#include "App/RodozizUvezirApp.h"
#include "App/VoiceModeCommands.h"
#include "Core/KeychainHelper.h"
#include "Core/NotificationNames.h"
#include "Core/ProfileStore.h"
#include "Core/QmlScene.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/ModelBrowserRows.h"
#include "Models/ModelCatalogService.h"
#include "Models/ModelInstallerService.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/NotificationCenter.h"
#include "Setup/KeyringQueue.h"
#include "Setup/SetupViewModel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// How many interrupts were posted while it lives.
class InterruptCount : public QObject
{
public:
    int count = 0;
    // Connects to the shared NotificationCenter with itself as context, so only posts made while
    // this object lives are counted, and only the voice-mode interrupt name.
    InterruptCount()
    {
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this, [this](const QString &name) {
            if (name == VoiceModeCommands::dazerorVoiceModeInterrupt)
                ++count;
        });
    }
};

} // namespace

// The setup drawer and the recent panel in the studio's own window, over the
// application's services and a returning user's profile; the project store
// is a stand-in until the design projects are part of the studio.
class MainWindowPanelsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<RodozizUvezirApp> m_app;
    StandInProjectStore m_store;
    StandInProjectViewModel m_project;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_layout = nullptr;

    // Searches by object name below the content item. Tests rely on it returning null for an
    // absent item, as in the recentCard50 check.
    QQuickItem *find(const QString &name) const { return QmlScene::itemBelow(m_window->contentItem(), name); }
    // Layout flags are QML properties read by name; a name the layout lacks yields an invalid
    // variant and so reads false.
    bool flag(const char *name) const { return m_layout->property(name).toBool(); }
    bool interruptEnabled() const
    {
        // The enabled state of the object named command1 tells whether the Escape interrupt
        // command is live, which the Escape test compares against holdsEscape.
        return m_window->findChild<QObject *>(QStringLiteral("command1"))->property("enabled").toBool();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, key, modifiers);
    }
    // Equal x means the slide animation has finished at its target. The polish wait then lets the
    // layout settle, so screenshots taken right after show the final frame.
    bool settledAt(const char *name, qreal x)
    {
        return QTest::qWaitFor([&] { return find(name) && find(name)->x() == x; }, 5000)
               && QQuickTest::qWaitForPolish(m_window, 5000);
    }

private slots:
    void initTestCase()
    {
        TempHome::writeFinishedProfile();
        m_app = std::make_unique<RodozizUvezirApp>();
        m_app->profileStore().markChatLandingSeen();
        m_project.store = &m_store;
        QmlEnvironment::expose(m_store, "ProjectStore");
        QmlEnvironment::expose(m_project, "DesignProjectViewModel");
        QVERIFY(m_app->showMainWindow());
        m_window = m_app->mainWindow();
        m_window->requestActivate();
        QVERIFY(WindowFocus::activate(m_window));
        m_layout = find(QStringLiteral("contentView"));
        QVERIFY(m_layout);
    }

    void cleanupTestCase() { m_app.reset(); }

    void cleanup()
    {
        for (const char *name : {"setupDrawerOpen", "recentOpen", "oBrainOpen", "lineageOpen"})
            m_layout->setProperty(name, false);
    }

    void railSetupShortcutOpensTheDrawer()
    {
        QQuickItem *shortcut = nullptr;
        // The assignment sits inside the retry so each attempt looks the item up again until the
        // rail has built it.
        QTRY_VERIFY((shortcut = find(QStringLiteral("setupShortcut"))) && shortcut->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(shortcut));
        QVERIFY(flag("setupDrawerOpen"));
        QVERIFY(settledAt("setupDrawerPanel", 0));
        QVERIFY(find(QStringLiteral("setupView")));
        QVERIFY(find(QStringLiteral("setupDrawerDim"))->isVisible());
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/SetupDrawer-in-window.png"));
    }

    // The drawer's knowledge, souls and advanced cards find the studio's own
    // services: each shows its rows, not only its header.
    void drawerCardsReachTheStudiosServices()
    {
        // Opening by notification checks that the same drawer responds to the reopen-setup post,
        // not only to the rail.
        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        QVERIFY(settledAt("setupDrawerPanel", 0));
        QTRY_VERIFY(find(QStringLiteral("knowledgeCountRow")) && find(QStringLiteral("knowledgeCountRow"))->isVisible());
        QVERIFY(find(QStringLiteral("soulRow_designer"))->isVisible());
        QCOMPARE(find(QStringLiteral("localBrainNameField"))->property("text").toString(),
                 m_app->profileStore().profile()->localBrainName);
        // The advanced cards stay hidden until the drawer's own view model has showAdvanced set.
        auto *page = find(QStringLiteral("setupView"))->property("viewModel").value<SetupViewModel *>();
        page->setShowAdvanced(true);
        QTRY_VERIFY(find(QStringLiteral("hardwareContent")) && find(QStringLiteral("hardwareContent"))->isVisible());
        QVERIFY(find(QStringLiteral("adapterUpdatesContent"))->isVisible());
        QVERIFY(find(QStringLiteral("tokenFlowCard"))->isVisible());
        QVERIFY(find(QStringLiteral("hardwareDiagramCanvas")));
        // Scrolls the hardware card to the middle of the drawer so the screenshot shows it.
        QmlScene::centreIn(find(QStringLiteral("setupScroll")), find(QStringLiteral("hardwareCard")));
        QVERIFY(QQuickTest::qWaitForPolish(m_window, 5000));
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/SetupDrawer-advanced-in-window.png"));
    }

    // A new user pastes an OpenAI key into the drawer's frontier card: the
    // keyring has it, and the model browser's OpenAI rows become usable at
    // once; clearing the field greys them again.
    void pastedKeyMakesTheOpenAIRowsUsable()
    {
        // Starting without a stored key makes the first check prove the rows begin unusable.
        KeychainHelper::deleteItem(SetupViewModel::openAIAccount);
        // Wired to the app's own catalog and installer services, so these rows see the same
        // keyring state the drawer writes.
        ModelBrowserRows rows;
        rows.setCatalogService(&m_app->modelCatalog());
        rows.setInstaller(&m_app->modelInstaller());
        rows.setOllamaCatalog(&m_app->ollamaCatalog());
        rows.setLMStudioCatalog(&m_app->lmStudioCatalog());
        rows.rebuild();
        // Rebuilds on every call so retries see the current key. It returns true only when at
        // least one OpenAI row exists and every one of them is enabled, so zero rows counts as
        // unusable.
        const auto openAIRowsUsable = [&rows] {
            rows.rebuild();
            bool any = false;
            for (int i = 0; i < rows.rowCount(); ++i) {
                const QModelIndex index = rows.index(i);
                if (rows.data(index, ModelBrowserRows::ProviderRole).toString().contains("OpenAI", Qt::CaseInsensitive)) {
                    if (!rows.data(index, ModelBrowserRows::EnabledRole).toBool())
                        return false;
                    any = true;
                }
            }
            return any;
        };
        QVERIFY(!openAIRowsUsable());

        QQuickItem *shortcut = nullptr;
        QTRY_VERIFY((shortcut = find(QStringLiteral("setupShortcut"))) && shortcut->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(shortcut));
        QVERIFY(settledAt("setupDrawerPanel", 0));
        QQuickItem *field = QmlScene::itemBelow(find(QStringLiteral("openAIKeyField")), "keyFieldInput");
        QVERIFY(field);
        // The field may sit below the drawer's visible area, so it is scrolled into view before
        // its centre is clicked.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::scrolledToCentreOf(field));
        QTRY_VERIFY(field->hasActiveFocus());
        // Pasting through the clipboard and Ctrl+V covers the paste path a user takes, not a
        // direct text assignment.
        QGuiApplication::clipboard()->setText(QStringLiteral("sk-proj-pasted"));
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(field->property("text").toString(), QStringLiteral("sk-proj-pasted"));
        // Keyring writes go through a queue, so the test waits for it to drain before reading the
        // keychain.
        QVERIFY(KeyringQueue::shared().waitForIdle(10000));
        QCOMPARE(KeychainHelper::get(SetupViewModel::openAIAccount), std::optional<QString>("sk-proj-pasted"));
        QTRY_VERIFY(openAIRowsUsable());

        // Select-all then Backspace empties the field, which should remove the stored key.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTRY_COMPARE(field->property("text").toString(), QString());
        QVERIFY(KeyringQueue::shared().waitForIdle(10000));
        QVERIFY(!KeychainHelper::get(SetupViewModel::openAIAccount));
        QTRY_VERIFY(!openAIRowsUsable());
    }

    // Escape belongs to the open drawer or panel; with everything closed,
    // and with an overlay flag whose layer has no view, it interrupts.
    void escapeGoesToWhatIsOpenBeforeTheInterrupt()
    {
        InterruptCount interrupts;
        // With nothing open the layout doesn't hold Escape and the interrupt command is live, so
        // one press posts exactly one interrupt.
        QVERIFY(!flag("holdsEscape"));
        QVERIFY(interruptEnabled());
        press(Qt::Key_Escape);
        QTRY_COMPARE(interrupts.count, 1);

        NotificationCenter::shared().post(NotificationNames::dazerorReopenSetup);
        // Opening the drawer updates holdsEscape and disables the interrupt without a retry; the
        // following Escape closes the drawer instead of interrupting.
        QVERIFY(flag("holdsEscape"));
        QVERIFY(!interruptEnabled());
        press(Qt::Key_Escape);
        QVERIFY(!flag("setupDrawerOpen"));

        press(Qt::Key_R, Qt::ControlModifier);
        QVERIFY(flag("recentOpen"));
        QVERIFY(!interruptEnabled());
        press(Qt::Key_Escape);
        QVERIFY(!flag("recentOpen"));
        // The short wait lets any late post arrive before the count is checked as still 1.
        QTest::qWait(100);
        QCOMPARE(interrupts.count, 1);

        // O's brain holds Escape while it shows; closing it posts nothing.
        NotificationCenter::shared().post(NotificationNames::dazerorOpenOBrain);
        QVERIFY(flag("oBrainOpen"));
        // For this overlay holdsEscape can follow the open flag after a delay, hence the retry.
        QTRY_VERIFY(flag("holdsEscape"));
        QVERIFY(!interruptEnabled());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!flag("oBrainOpen"));
        QTest::qWait(100);
        QCOMPARE(interrupts.count, 1);
        QTRY_VERIFY(!flag("holdsEscape"));

        // The lineage overlay holds Escape the same way while it shows.
        NotificationCenter::shared().post(VoiceModeCommands::dazerorOpenLineage);
        QVERIFY(flag("lineageOpen"));
        QTRY_VERIFY(flag("holdsEscape"));
        QVERIFY(!interruptEnabled());
        press(Qt::Key_Escape);
        QTRY_VERIFY(!flag("lineageOpen"));
        QTest::qWait(100);
        QCOMPARE(interrupts.count, 1);
        QTRY_VERIFY(!flag("holdsEscape"));
        // Until its fade ends the overlay still takes the pointer.
        QTRY_VERIFY(!find(QStringLiteral("lineageLayer"))->isVisible());

        // With nothing open, Escape interrupts the turn again.
        QTRY_VERIFY(interruptEnabled());
        press(Qt::Key_Escape);
        // After the second interrupt the short wait confirms one press posts only one interrupt.
        QTRY_COMPARE(interrupts.count, 2);
        QTest::qWait(100);
        QCOMPARE(interrupts.count, 2);
    }

    void recentPanelListsTheStoresProjects()
    {
        m_store.fill(120);
        m_project.setCurrent(QVariant::fromValue(m_store.list.at(1)));
        QQuickItem *tab = nullptr;
        // The handle tab can exist while fully transparent, so the test waits until it is visible
        // before clicking.
        QTRY_VERIFY((tab = find(QStringLiteral("recentHandleTab"))) && tab->opacity() > 0);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QmlScene::centreOf(tab));
        QVERIFY(flag("recentOpen"));
        // The panel body settles 300 px in from the layout's right edge.
        QVERIFY(settledAt("recentPanelBody", m_layout->width() - 300));
        QCOMPARE(find(QStringLiteral("recentCount"))->property("text").toString(), QStringLiteral("120"));
        // The count reads 120, but cards exist only up to recentCard49 and recentCard50 is absent,
        // so the panel builds fewer cards than it counts.
        QVERIFY(find(QStringLiteral("recentCard49")));
        QVERIFY(!find(QStringLiteral("recentCard50")));
        QVERIFY(find(QStringLiteral("recentCard1"))->property("active").toBool());
        QVERIFY(m_window->grabWindow().save(artifactsDir() + "/RecentPanel-in-window.png"));
    }
};

DZ_TEST(MainWindowPanelsTest)
#include "tst_MainWindowPanels.moc"
