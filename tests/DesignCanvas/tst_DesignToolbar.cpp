/*
 * Checks that the design toolbar model gets its enabled states, labels and help texts from the
 * chat, toolbar state, cluster, project store and project view model it is wired to, and that its
 * actions write back into that shared state. The model test builds every collaborator fresh in
 * init() and hands each to the model through a setter, and cleanup() tears them down in reverse
 * order. The view test instead exposes the same kinds of objects to QML by name and loads the
 * DesignToolbar component. It then checks that the component finds those objects, draws the counts
 * and turns taps into state changes. RecordingVariants lets both tests see which brief a variants
 * request carried and switch the in-flight state by hand.
 */
#include "support/QuickItems.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "Core/QmlScene.h"

#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignToolbarModel.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"

#include <QTemporaryDir>
#include <QTest>

using VisualEdit = DesignToolbarState::VisualEdit;
using Kind = VisualEdit::Kind;

namespace {

// Builds a toolbar edit of the given kind with fixed element, selector and before/after text. Only
// the kind varies between calls, because the revise counts depend on it.
VisualEdit edit(Kind kind)
{
    return VisualEdit(kind, QStringLiteral("h1"), QStringLiteral("body > h1"), QStringLiteral("a"),
                      QStringLiteral("b"), QDateTime::currentDateTimeUtc());
}

} // namespace

// A variants generator as the toolbar sees one: a notifying "inFlight" and an
// invokable start(brief). It records each brief and runs until told.
class RecordingVariants : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY inFlightChanged)
public:
    bool inFlight() const { return m_inFlight; }
    // Emits inFlightChanged on every call, even when the value does not change, so a test can flip
    // the state and have the model and the bound QML follow.
    void setInFlight(bool on)
    {
        m_inFlight = on;
        emit inFlightChanged();
    }
    // Only records the brief. It never turns inFlight on by itself, so the test decides when a run
    // is in progress.
    Q_INVOKABLE void start(const QString &brief) { briefs << brief; }
    QStringList briefs;
signals:
    void inFlightChanged();

private:
    bool m_inFlight = false;
};

// The toolbar's derived values and actions over the real chat engine,
// toolbar state, cluster client, project store and project view model.
class DesignToolbarModelTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // These objects are owned by the test and rebuilt for every test function. The model only
    // receives raw pointers to them through its setters.
    std::unique_ptr<ProjectStore> m_store;
    std::unique_ptr<DesignProjectViewModel> m_project;
    std::unique_ptr<ClusterClient> m_cluster;
    std::unique_ptr<ChatViewModel> m_chat;
    std::unique_ptr<DesignToolbarState> m_toolbar;
    std::unique_ptr<RecordingVariants> m_variants;
    std::unique_ptr<DesignToolbarModel> m_model;

    // Appends a chat message from the given author. With no project open, a message by "You"
    // supplies the variants brief, and a designer's closed html fence is what revise needs.
    void say(const QString &author, const QString &body)
    {
        m_chat->appendMessage(m_chat->makeMessage(author, ChatColors::purple(), body));
    }
    // Adds one comment at the centre of the current project. It dereferences current(), so a
    // project must have been created first.
    void commentOnCurrent()
    {
        m_store->addComment(DesignComment{QUuid::createUuid(), m_project->current()->id, 0.5, 0.5,
                                          QStringLiteral("n"), QStringLiteral("Companion"),
                                          QDateTime::currentDateTimeUtc()});
    }

private slots:
    // Order matters here. The directory must exist before the store that lives in it, the store
    // before the project view model that takes it, and the cluster before the chat built on it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<ProjectStore>(m_dir->path());
        m_project = std::make_unique<DesignProjectViewModel>(*m_store);
        m_cluster = std::make_unique<ClusterClient>();
        m_chat = std::make_unique<ChatViewModel>(*m_cluster);
        m_toolbar = std::make_unique<DesignToolbarState>();
        m_variants = std::make_unique<RecordingVariants>();
        m_model = std::make_unique<DesignToolbarModel>();
        m_model->setToolbar(m_toolbar.get());
        m_model->setChat(m_chat.get());
        m_model->setCluster(m_cluster.get());
        m_model->setStore(m_store.get());
        m_model->setProject(m_project.get());
        m_model->setVariantsService(m_variants.get());
        // One frontier-lane model and one local-lane model, so the live-mode rules have both kinds
        // to tell apart.
        m_cluster->setLlms({LLM(QStringLiteral("claude"), QStringLiteral("Claude"), LLMLane::frontier,
                                LLMHost::anthropic, QStringLiteral("anthropic")),
                            LLM(QStringLiteral("mac:qwen3"), QStringLiteral("qwen3"), LLMLane::local, LLMHost::mac,
                                QStringLiteral("ollama_local"))});
    }

    // Destroys objects in reverse of construction. The model goes first, while the objects it was
    // handed still exist, and the temporary directory is removed last.
    void cleanup()
    {
        m_model.reset();
        m_variants.reset();
        m_toolbar.reset();
        m_chat.reset();
        m_cluster.reset();
        m_project.reset();
        m_store.reset();
        m_dir.reset();
    }

    // With no project, the brief is the user's message, not the designer's reply. Once a project
    // exists, its brief is used as it stands, untrimmed, even when it is empty.
    void variantsBriefFollowsTheProjectOrTheUser()
    {
        // Nothing has been said yet, so there is no brief and variants cannot start.
        QVERIFY(!m_model->variantsEnabled());
        say(QStringLiteral("You"), QStringLiteral("shop page"));
        say(QStringLiteral("designer"), QStringLiteral("Here is a shop"));
        QCOMPARE(m_model->variantsBrief(), QStringLiteral("shop page"));
        QVERIFY(m_model->variantsEnabled());
        m_model->generateVariants();
        QCOMPARE(m_variants->briefs, QStringList{QStringLiteral("shop page")});

        // While a run is in flight, the button is off whatever the brief is.
        m_variants->setInFlight(true);
        QVERIFY(m_model->variantsInFlight());
        QVERIFY(!m_model->variantsEnabled());
        m_variants->setInFlight(false);

        // A project's brief wins even when empty.
        m_project->createNewProject();
        QCOMPARE(m_model->variantsBrief(), QString());
        // An empty project brief disables variants even though the chat still holds "shop page".
        QVERIFY(!m_model->variantsEnabled());
        m_project->setBrief(QStringLiteral("  a landing page  "));
        // QTRY waits for the model to see the new brief before generating.
        QTRY_VERIFY(m_model->variantsEnabled());
        m_model->generateVariants();
        // The brief reaches the generator with its surrounding spaces intact.
        QCOMPARE(m_variants->briefs.constLast(), QStringLiteral("  a landing page  "));
    }

    // Each row pairs the chat's selected LLM ids with whether live mode may be turned on. An empty
    // selection, or an id the cluster does not know, counts as allowed; a frontier-lane pick
    // forbids it.
    void liveIsRefusedForAFrontierPick_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("unknown id") << QStringList{"nobody"} << true;
        QTest::newRow("local") << QStringList{"mac:qwen3"} << true;
        QTest::newRow("frontier") << QStringList{"claude"} << false;
        // The first in sorted order decides, however they were picked.
        QTest::newRow("frontier sorts first") << QStringList{"mac:qwen3", "claude"} << false;
    }

    // Checks that the help text matches the verdict, and that toggleLive, starting from off, turns
    // live on only when it is allowed.
    void liveIsRefusedForAFrontierPick()
    {
        QFETCH(QStringList, selected);
        QFETCH(bool, allowed);
        m_chat->setSelectedLLMIDs(selected);
        QCOMPARE(m_model->liveAllowed(), allowed);
        QCOMPARE(m_model->liveHelp(), allowed ? QStringLiteral("Live preview as you type the brief (debounced 800ms)")
                                              : QStringLiteral("Live mode requires a Free or Local lane — Frontier "
                                                               "LLMs are too expensive for live mode."));
        m_model->toggleLive();
        QCOMPARE(m_toolbar->liveMode(), allowed);
    }

    // Live mode switched on while allowed is not dropped when a frontier model is chosen
    // afterwards. toggleLive is then ignored, so live cannot be switched off either while that
    // pick stands.
    void liveStaysOnWhenAFrontierModelIsPickedLater()
    {
        m_model->toggleLive();
        QVERIFY(m_toolbar->liveMode());
        m_chat->setSelectedLLMIDs({QStringLiteral("claude")});
        QVERIFY(!m_model->liveAllowed());
        QVERIFY(m_model->liveMode());
        m_model->toggleLive();
        QVERIFY(m_toolbar->liveMode());
    }

    // The total counts tool edits other than layer inspections plus the current project's
    // comments. Here that is 2 text edits + 1 comment = 3, with the layer inspect ignored. The
    // button also needs a designer html block with a closing fence in the chat.
    void reviseCountsEditsAndComments()
    {
        // With nothing to revise, the label carries no count.
        QCOMPARE(m_model->reviseLabel(), QStringLiteral("Revise"));
        m_project->createNewProject();
        m_toolbar->appendEdit(edit(Kind::text));
        m_toolbar->appendEdit(edit(Kind::text));
        m_toolbar->appendEdit(edit(Kind::layerInspect));
        commentOnCurrent();
        QCOMPARE(m_model->reviseTotal(), 3);
        QCOMPARE(m_model->reviseLabel(), QStringLiteral("Revise (3)"));
        // No closed fence yet.
        say(QStringLiteral("designer"), QStringLiteral("```html\n<p>"));
        QVERIFY(!m_model->reviseEnabled());
        QCOMPARE(m_model->reviseHelp(), QStringLiteral("Edit the design (Type/Color/Comment) first, then Revise"));
        // A blank closed block counts for the button.
        say(QStringLiteral("designer"), QStringLiteral("```html\n\n```"));
        QVERIFY(m_model->reviseEnabled());
        // The help names the chat's target agent and splits the total back into edits and
        // comments.
        m_chat->setTargetAgent(QStringLiteral("o"));
        QCOMPARE(m_model->reviseHelp(),
                 QStringLiteral("Send 2 tool edit(s) + 1 comment(s) + current design to o for a revision"));
    }

    // A closed html block is present, yet a layer inspection alone gives a total of 0. So the
    // label shows no count and the button stays off.
    void onlyLayerInspectsLeaveReviseDisabled()
    {
        say(QStringLiteral("designer"), QStringLiteral("```html\n<p>x</p>\n```"));
        m_toolbar->appendEdit(edit(Kind::layerInspect));
        QCOMPARE(m_model->reviseTotal(), 0);
        QCOMPARE(m_model->reviseLabel(), QStringLiteral("Revise"));
        QVERIFY(!m_model->reviseEnabled());
        QCOMPARE(m_model->reviseHelp(), QStringLiteral("Edit the design (Type/Color/Comment) first, then Revise"));
    }

    // Each toolbar action is checked through the object it writes to: the mode goes to the chat,
    // and the tool and viewport go to the toolbar state.
    void controlsWriteTheSharedState()
    {
        // Whatever the starting mode, the model reports design only when the chat is in design
        // mode.
        QVERIFY(!m_model->isDesignMode() || m_chat->mode() == ChatMode::design);
        const bool wasDesign = m_model->isDesignMode();
        m_model->toggleMode();
        QCOMPARE(m_model->isDesignMode(), !wasDesign);
        m_chat->setMode(ChatMode::design);
        QCOMPARE(m_model->modeHelp(), QStringLiteral("Design mode — agent HTML emissions render here. Tap to switch "
                                                     "to Plan mode (conversation only)."));
        m_model->toggleMode();
        QCOMPARE(m_chat->mode(), ChatMode::plan);
        // The canvas keeps showing the last design in plan mode; the help says so.
        QCOMPARE(m_model->modeHelp(), QStringLiteral("Plan mode — conversation only: agents are not asked for "
                                                     "designs, and the canvas keeps the last one. Tap to switch to "
                                                     "Design mode."));

        // One hint per entry of tools(), in the same order.
        const QStringList hints{"tool · select", "click on the design to drop a comment",
                                "click any element to edit its text", "click any element to pick a colour",
                                "click any element to see its DOM path", "tool · notes"};
        const QVariantList tools = DesignToolbarModel::tools();
        QCOMPARE(tools.size(), 6);
        for (int i = 0; i < tools.size(); ++i) {
            m_model->selectTool(tools.at(i).toMap().value("id").toString());
            QCOMPARE(m_model->statusHint(), hints.at(i));
        }
        // "Select" is not one of the tool ids, and selecting it leaves the last tool, notes,
        // active.
        m_model->selectTool(QStringLiteral("Select"));
        QCOMPARE(m_toolbar->activeTool(), DesignToolbarState::Tool::notes);

        QStringList helps;
        // Each viewport entry carries an id and a help text. Selecting it is mirrored in the
        // model's viewport string.
        for (const QVariant &viewport : DesignToolbarModel::viewports()) {
            helps << viewport.toMap().value("help").toString();
            m_model->selectViewport(viewport.toMap().value("id").toString());
            QCOMPARE(m_model->viewport(), viewport.toMap().value("id").toString());
        }
        QCOMPARE(helps, (QStringList{"Desktop · 1280px", "Tablet · 768px", "Mobile · 375px", "Fluid"}));
        // Fluid is the last entry, so the toolbar state ends on it.
        QCOMPARE(m_toolbar->viewport(), DesignToolbarState::Viewport::fluid);
    }
};

// The toolbar as drawn, in the chat column's place.
class DesignToolbarViewTest : public QObject
{
    Q_OBJECT

private slots:
    // Builds the collaborators on the stack and exposes them to QML by name before the scene
    // loads, so the DesignToolbar component finds them by itself. The test then reads the
    // component's model back to confirm it got this variants object.
    void showsCountsAndTakesTaps()
    {
        QTemporaryDir dir;
        ProjectStore store(dir.path());
        DesignProjectViewModel project(store);
        ClusterClient cluster;
        ChatViewModel chat(cluster);
        DesignToolbarState toolbar;
        RecordingVariants variants;
        QmlEnvironment::expose(chat, "ChatViewModel");
        QmlEnvironment::expose(cluster, "ClusterClient");
        QmlEnvironment::expose(toolbar, "DesignToolbarState");
        QmlEnvironment::expose(store, "ProjectStore");
        QmlEnvironment::expose(project, "DesignProjectViewModel");
        QmlEnvironment::expose(variants, "VariantsService");
        // Sets up state before the scene: design mode, a user brief, a closed html block, one
        // project comment and two text edits. That gives a revise total of 3.
        chat.setMode(ChatMode::design);
        chat.appendMessage(chat.makeMessage(QStringLiteral("You"), ChatColors::purple(), QStringLiteral("shop page")));
        chat.appendMessage(chat.makeMessage(QStringLiteral("designer"), ChatColors::purple(),
                                            QStringLiteral("```html\n<h1>Shop</h1>\n```")));
        project.createNewProject();
        store.addComment(DesignComment{QUuid::createUuid(), project.current()->id, 0.5, 0.5, QStringLiteral("n"),
                                       QStringLiteral("Companion"), QDateTime::currentDateTimeUtc()});
        toolbar.appendEdit(edit(Kind::text));
        toolbar.appendEdit(edit(Kind::text));
        toolbar.setNoteCount(3);

        QmlScene scene("Rectangle { color: Surface.colours.surface; Surface.tone: Surface.Dark; width: 1400; height: 44\n"
                       "  DesignToolbar { objectName: 'bar'; anchors.fill: parent } }",
                       {1400, 44});
        QVERIFY_SCENE(scene);
        auto *model = scene.find<QQuickItem>("bar")->property("model").value<DesignToolbarModel *>();
        QVERIFY(model);
        QCOMPARE(model->variantsService(), &variants);
        QQuickItem *revise = scene.find<QQuickItem>("reviseButton");
        QTRY_COMPARE(scene.find<QQuickItem>("reviseButtonLabel")->property("text").toString(),
                     QStringLiteral("Revise (3)"));
        QVERIFY(revise->isEnabled());
        QCOMPARE(scene.find<QQuickItem>("modeBadgeLabel")->property("text").toString(), QStringLiteral("Design mode"));
        // Several items may carry the badge name. Only the visible one counts, and it must sit
        // inside the notes tool button.
        QList<QQuickItem *> badges = itemsNamed(scene.root(), QStringLiteral("noteCountBadge"));
        badges.removeIf([](QQuickItem *badge) { return !badge->isVisible(); });
        QCOMPARE(badges.size(), 1);
        // The project's one open comment, whatever was set before the toolbar came.
        QCOMPARE(badges.at(0)->childItems().at(0)->property("text").toString(), QStringLiteral("1"));
        QVERIFY(itemsNamed(scene.find<QQuickItem>("tool_notes"), QStringLiteral("noteCountBadge")).contains(badges.at(0)));
        QVERIFY(!scene.find<QQuickItem>("variantsButton")->isEnabled()); // the project's brief is empty
        // Waits for pending polish so that the saved screenshot shows the laid-out bar.
        QVERIFY(QQuickTest::qWaitForPolish(&scene.window()));
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/DesignToolbar-design-mode.png")));

        // Each tap goes through the window at the item's centre, and QTRY waits for the state to
        // follow.
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QmlScene::centreOf(scene.find<QQuickItem>("tool_type")));
        QTRY_COMPARE(toolbar.activeTool(), DesignToolbarState::Tool::type);
        QCOMPARE(scene.find<QQuickItem>("statusHint")->property("text").toString(),
                 QStringLiteral("click any element to edit its text"));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                          QmlScene::centreOf(scene.find<QQuickItem>("viewport_tablet")));
        QTRY_COMPARE(toolbar.viewport(), DesignToolbarState::Viewport::tablet);
        QCOMPARE(scene.find<QQuickItem>("viewport_tablet")->property("help").toString(), QStringLiteral("Tablet · 768px"));
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, QmlScene::centreOf(scene.find<QQuickItem>("modeBadge")));
        QTRY_COMPARE(chat.mode(), ChatMode::plan);
        QCOMPARE(scene.find<QQuickItem>("modeBadgeLabel")->property("text").toString(), QStringLiteral("Plan mode"));

        // Giving the project a brief enables the variants button, and tapping the button passes
        // that brief to the generator.
        project.setBrief(QStringLiteral("a shop"));
        QTRY_VERIFY(scene.find<QQuickItem>("variantsButton")->isEnabled());
        QTest::mouseClick(&scene.window(), Qt::LeftButton, {},
                          QmlScene::centreOf(scene.find<QQuickItem>("variantsButton")));
        QTRY_COMPARE(variants.briefs, QStringList{QStringLiteral("a shop")});
        // Marking the run in flight relabels the button and disables it.
        variants.setInFlight(true);
        QTRY_COMPARE(scene.find<QQuickItem>("variantsButtonLabel")->property("text").toString(),
                     QStringLiteral("generating…"));
        QVERIFY(!scene.find<QQuickItem>("variantsButton")->isEnabled());
    }
};

DZ_TEST(DesignToolbarModelTest)
DZ_TEST(DesignToolbarViewTest)
#include "tst_DesignToolbar.moc"
