/*
 * Mounts the left rail QML component the way a host would and drives it with real mouse and key
 * events. RailWindow builds a RailRig, passes its service objects in as required initial
 * properties, places the rail in a 240 by 720 window and waits until the window is exposed. Each
 * test slot builds its own RailWindow, then checks the rail's model, the chat service and the
 * requests the fake daemon recorded. Screenshots are saved to an artifacts folder beside the test
 * binary. A contrast check walks named text items and compares them against the pixels behind
 * them.
 */
#include "RailRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/TestMain.h"

#include "Core/CoreQmlTypes.h"
#include "Souls/SoulsQmlTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The rail as a host places it, in its own window at the host's widths,
// with the real services behind it and the routing daemon as a fake.
class RailWindow
{
public:
    // Declared first so that it is destroyed last, after the engine and the rail that hold
    // pointers to its services.
    RailRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> rail;
    // Holds the first creation or display failure; it stays empty only when every setup step
    // succeeded.
    QString errors;

    bool ready() const { return rail && errors.isEmpty(); }

    // The keys must match the rail's required property names. Dropping one makes creation fail, as
    // the first test shows. The knowledge and appleAI services are held by smart pointers, so
    // their raw pointers are passed.
    static QVariantMap services(RailRig &rig)
    {
        return {{"cluster", QVariant::fromValue<QObject *>(&rig.cluster)},
                {"chat", QVariant::fromValue<QObject *>(&rig.chat)},
                {"knowledge", QVariant::fromValue<QObject *>(rig.knowledge.get())},
                {"adapterStatus", QVariant::fromValue<QObject *>(&rig.adapterStatus)},
                {"appleAI", QVariant::fromValue<QObject *>(rig.appleAI.get())},
                {"hardware", QVariant::fromValue<QObject *>(&rig.hardware)},
                {"budget", QVariant::fromValue<QObject *>(&rig.budget)},
                {"profileStore", QVariant::fromValue<QObject *>(&rig.profileStore)},
                {"ollamaCatalog", QVariant::fromValue<QObject *>(&rig.catalog)}};
    }

    // The adjust callback lets a test edit the property map before the component is created.
    explicit RailWindow(const std::function<void(QVariantMap &)> &adjust = {})
    {
        // The routes are registered before the rail exists because it fetches today's briefs on
        // its own. The designer's topic here is what the briefText under that agent's row later
        // shows.
        rig.daemon.on("GET", "/briefs-today").respond(200, R"({"agents": {"designer": {"topic": "grid systems"}}})");
        rig.daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        registerCoreQmlTypes(engine);
        // The studio registers the soul editor's controller at start.
        registerSoulsQmlTypes();
        QVariantMap properties = services(rig);
        if (adjust)
            adjust(properties);
        // The URL only names the inline document for error messages and import resolution; no file
        // is read.
        QQmlComponent component(&engine);
        component.setData("import RodozizUvezir\nLeftRail {}", QUrl("file:///tests/SideRail/Host.qml"));
        if (!component.isReady()) {
            errors = component.errorString();
            return;
        }
        // Required properties are set during creation. A missing one yields a null object, and the
        // component's error string then explains why.
        rail.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!rail) {
            errors = component.errorString();
            return;
        }
        // The window and the rail are sized to the host's expanded width of 240.
        window->resize(240, 720);
        rail->setParentItem(window->contentItem());
        rail->setSize(QSizeF(240, 720));
        window->show();
        // If the window is not exposed in time, the error is recorded so that ready() reports
        // false.
        if (!QTest::qWaitForWindowExposed(window.get()))
            errors = QStringLiteral("the rail's window was never shown");
    }

    // The window is hidden and the rail released explicitly, so the rail is gone before the window
    // and engine it depends on.
    ~RailWindow()
    {
        window->hide();
        rail.reset();
    }

    // Needs a created rail; it reads the model object the rail exposes as a property.
    LeftRailModel &model() const { return *rail->property("model").value<LeftRailModel *>(); }
    QQuickItem *find(const QString &name) const { return visibleItem(window->contentItem(), name); }
    // Scene coordinates equal window coordinates here because the rail fills the content item at
    // the origin.
    QPoint centre(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(window.get(), button, {}, centre(item));
    }
    // The artifacts folder is resolved relative to the binary and created if it does not exist.
    void shoot(const QString &name)
    {
        const QString folder = QCoreApplication::applicationDirPath() + "/../artifacts";
        QDir().mkpath(folder);
        window->grabWindow().save(folder + "/" + name + ".png");
    }
};

class LeftRailViewTest : public QObject
{
    Q_OBJECT
private slots:
    void aHostMissingAServiceFailsAtCreation()
    {
        RailWindow host([](QVariantMap &properties) { properties.remove("cluster"); });
        QVERIFY(!host.rail);
        QVERIFY2(host.errors.contains("Required property cluster was not initialized"), qPrintable(host.errors));
    }

    void theExpandedRailTargetsHoversAndOpensSheets()
    {
        RailWindow host;
        QVERIFY2(host.ready(), qPrintable(host.errors));
        // Starting on "o" in plan mode makes the later click on designer observable as a change of
        // both the target and the mode.
        host.rig.chat.setTargetAgent("o");
        host.rig.chat.setMode(ChatMode::plan);

        QQuickItem *designer = nullptr;
        QTRY_VERIFY((designer = host.find("agentRow_designer")));
        QTRY_VERIFY(host.find("routerChipLabel"));
        QCOMPARE(host.find("routerChipLabel")->property("text").toString(), QStringLiteral("DAZEROR · auto"));
        // Today's brief arrives under the title.
        QTRY_VERIFY(visibleItem(designer, "briefText"));
        QCOMPARE(visibleItem(designer, "briefText")->property("text").toString(), QStringLiteral("grid systems"));

        host.click(designer);
        QTRY_COMPARE(host.rig.chat.targetAgent(), QStringLiteral("designer"));
        QCOMPARE(host.rig.chat.mode(), ChatMode::design);
        QTRY_VERIFY(visibleItem(designer, "targetCheckmark"));
        QTRY_VERIFY(visibleItem(designer, "editSoulButton"));

        QQuickItem *o = host.find("agentRow_o");
        QTest::mouseMove(host.window.get(), host.centre(o));
        QTRY_COMPARE(host.model().hoveredAgentID(), QStringLiteral("o"));
        QTRY_VERIFY(visibleItem(o, "editSoulButton"));

        // A cameo ignores a tap but keeps its menu.
        QQuickItem *lex = host.find("agentRow_lex");
        // A cameo row is drawn at 0.32 opacity.
        QCOMPARE(lex->opacity(), 0.32);
        host.click(lex);
        // A fixed wait is used because the check is that nothing changes, which a retrying check
        // cannot prove.
        QTest::qWait(200);
        QCOMPARE(host.rig.chat.targetAgent(), QStringLiteral("designer"));
        host.click(lex, Qt::RightButton);
        QQuickItem *meditate = nullptr;
        QTRY_VERIFY((meditate = host.find("meditateMenuItem")));
        host.shoot("side-rail-expanded");
        host.click(meditate);
        QTRY_VERIFY(host.find("meditationTitle"));
        QCOMPARE(host.find("meditationTitle")->property("text").toString(), QStringLiteral("Leave Lex meditating"));
        QCOMPARE(host.find("meditationSubtitle")->property("text").toString(),
                 QStringLiteral("Slow-burn research bakes into Lex's mind. They'll brief you on it."));
        QCOMPARE(host.find("meditationTopicField")->property("placeholderText").toString(),
                 QStringLiteral("Topic to meditate on…"));
        QVERIFY(!host.find("beginMeditationButton")->isEnabled());
        // Typing one key per character exercises the field the way a user would. The surrounding
        // spaces are typed too, yet the request below carries "grid systems" without them.
        for (const QChar c : QStringLiteral("  grid systems "))
            QTest::keyClick(host.window.get(), c.toLatin1());
        QTRY_VERIFY(host.find("beginMeditationButton")->isEnabled());
        host.shoot("side-rail-meditation-card");
        host.click(host.find("beginMeditationButton"));
        // An empty meditateAgent means the card closed after the start was sent.
        QTRY_VERIFY(host.model().meditateAgent().isEmpty());
        QCOMPARE(host.rig.chat.targetAgent(), QStringLiteral("lex"));
        // The two requests are the initial briefs fetch and the meditate post.
        QVERIFY(host.rig.daemon.waitForRequests(2, std::chrono::seconds(20)));
        QTRY_COMPARE(host.rig.daemon.requestsTo("/meditate").size(), 1);
        QCOMPARE(host.rig.daemon.requestsTo("/meditate").first().json().value("topic").toString(),
                 QStringLiteral("grid systems"));

        host.click(host.find("agentRow_designer"), Qt::RightButton);
        QQuickItem *editSoul = nullptr;
        QTRY_VERIFY((editSoul = host.find("editSoulMenuItem")));
        host.click(editSoul);
        QTRY_COMPARE(host.model().soulEditingAgent().value("id").toString(), QStringLiteral("designer"));
    }

    void collapsingShowsTheSliverAndExpandingLoadsBriefsAgain()
    {
        RailWindow host;
        QVERIFY2(host.ready(), qPrintable(host.errors));
        host.rig.chat.setTargetAgent("designer");
        // Expanding at start triggers exactly one briefs fetch.
        QTRY_COMPARE(host.rig.daemon.requestsTo("/briefs-today").size(), 1);
        QQuickItem *collapse = nullptr;
        QTRY_VERIFY((collapse = host.find("collapseRailButton")));
        host.click(collapse);
        QTRY_VERIFY(!host.rail->property("isExpanded").toBool());
        // Collapsing only flips isExpanded, so the test shrinks the rail and window to the 56
        // width a host would give the sliver.
        host.rail->setWidth(56);
        host.window->resize(56, 720);
        QTRY_VERIFY(!host.find("railExpandedBody"));
        QTRY_VERIFY(host.find("sliverActiveDot"));
        // These counts come from the rig's services: 7 agents and 0 local models.
        QCOMPARE(host.find("sliverAgentsCount")->property("text").toString(), QStringLiteral("7"));
        QCOMPARE(host.find("sliverLLMsCount")->property("text").toString(), QStringLiteral("0"));
        QTest::qWait(300);
        host.shoot("side-rail-sliver");

        // The host width is restored before the sliver is clicked so the expanded body has room to
        // lay out.
        host.rail->setWidth(240);
        host.window->resize(240, 720);
        host.click(host.find("railSliver"));
        QTRY_VERIFY(host.rail->property("isExpanded").toBool());
        // Each expansion fetches the briefs again, taking the count from 1 to 2.
        QTRY_COMPARE(host.rig.daemon.requestsTo("/briefs-today").size(), 2);
    }

    void everyTextReadsOnTheRail()
    {
        RailWindow host;
        QVERIFY2(host.ready(), qPrintable(host.errors));
        host.rig.chat.setTargetAgent("designer");
        QTRY_VERIFY(host.find("agentRow_designer"));
        QTRY_VERIFY(visibleItem(host.find("agentRow_designer"), "briefText"));
        // The wait lets animations settle before pixels are sampled.
        QTest::qWait(300);
        QStringList checked;
        const QStringList names{"routerChipLabel", "routerChipCounts", "activeAgentsHeader", "agentTitle", "briefText"};
        for (const QString &name : names) {
            // A name can match several items, for example an agentTitle in each row, so every
            // match is checked.
            for (QQuickItem *text : itemsNamed(host.rail.get(), name)) {
                // Cameos are drawn faint on purpose and take no taps.
                if (!text->isVisible() || Contrast::effectiveOpacity(text) < 0.5)
                    continue;
                // worstBehind gives the lowest contrast ratio between the text and what is drawn
                // behind it, and required gives the minimum that item must meet.
                const double worst = Contrast::worstBehind(*host.window, text);
                QVERIFY2(worst >= Contrast::required(text),
                         qPrintable(QStringLiteral("%1 '%2': %3:1")
                                        .arg(name, text->property("text").toString())
                                        .arg(worst, 0, 'f', 2)));
                checked << name;
            }
        }
        // At least 9 checked items shows the search reached the rows and was not passing on an
        // empty rail.
        QVERIFY(checked.size() >= 9);
    }
};

DZ_TEST(LeftRailViewTest)

#include "tst_LeftRailView.moc"
