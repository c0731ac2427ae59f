/*
 * Runs the onboarding shell as the window's root through ShellRig, over a real ProfileStore, and
 * checks how it builds, fades and layers the stage screens as profile flags change. Tests change
 * flags through the store, often with setStageFlags, then wait for settledOn to report the
 * expected stage. They then read the stage slots, the fader durations, the colour scheme and items
 * found by object name. BuildLog watches the stage layer and records each stage screen as it is
 * built, so that bursts of changes can be shown to build each screen once. Overrides replace
 * chosen screens and layers with fixture QML that counts clicks or reports its stage.
 */
#include "OnboardingFixture.h"

#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace Onboarding;

namespace {

// Each stage slot holds a child named fader, whose duration is the length of the fade into that
// slot.
QObject *faderOf(QQuickItem *slot)
{
    return slot->findChild<QObject *>(QStringLiteral("fader"));
}

// Reads the clicks count exposed by the fixture items; an item without that property gives 0.
int clicksOf(QQuickItem *item)
{
    return item->property("clicks").toInt();
}

// Every stage screen the shell builds while it lives, in order.
class BuildLog : public QObject
{
    Q_OBJECT
public:
    QStringList stages;
    // Slots already in the layer count as seen, so only slots created after construction are
    // logged.
    explicit BuildLog(QQuickItem *stageLayer)
        : m_seen(stageLayer->childItems())
    {
        // childrenChanged does not say which child was added, so every child is compared against
        // m_seen.
        connect(stageLayer, &QQuickItem::childrenChanged, this, [this, stageLayer] {
            for (QQuickItem *slot : stageLayer->childItems()) {
                if (m_seen.contains(slot))
                    continue;
                m_seen << slot;
                // A new place gets its stage right after it joins the layer.
                const QString stage = slot->property("stage").toString();
                // A slot whose stage is still empty is logged later, from its stageChanged signal;
                // a slot that already has a stage is logged at once. The string-based connect is
                // needed because stageChanged is declared on the QML item, not on QQuickItem.
                if (stage.isEmpty())
                    connect(slot, SIGNAL(stageChanged()), this, SLOT(recordStage()));
                else
                    stages << stage;
            }
        });
    }

private slots:
    // sender() is the slot whose stage has just been set.
    void recordStage() { stages << sender()->property("stage").toString(); }

private:
    QList<QQuickItem *> m_seen;
};

// The six stage flags after `count` of them are set, in road order.
void setStageFlags(ProfileStore &store, int count)
{
    // Sets the first count flags true and the rest false in one update. For example, count 4 sets
    // persona, brain, fleet scan and cast intro and clears setup and diagram, which the router
    // shows as setup.
    store.update([count](Profile &p) {
        bool *flags[] = {&p.didPickPersona, &p.didChooseBrain, &p.didSeeFleetScan,
                         &p.didSeeCastIntro, &p.didSeeSetup, &p.didSeeConnectionDiagram};
        for (int i = 0; i < 6; ++i)
            *flags[i] = i < count;
    });
}

} // namespace

// The shell as the window's root view, over the real store, with test views
// in the places of the screens and layers a test looks at.
class OnboardingShellTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void firstScreenShowsAtOnceAndTheNextCrossFades()
    {
        const auto overrides = standInsForPartners();
        writeProfile(profileWith({"didPickPersona", "didChooseBrain"}));
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.settledOn("fleetScan"));
        // The first slot shows at once (duration 0); the slot built for the next change fades in
        // over 250 ms.
        QCOMPARE(faderOf(rig.stageSlots().first())->property("duration").toInt(), 0);
        QCOMPARE(rig.screen()->objectName(), QStringLiteral("onboardingStandIn"));

        // The QPointer lets the test wait until the shell deletes the old slot after the fade.
        QPointer<QQuickItem> old = rig.stageSlots().first();
        rig.store.skipFleetScan();
        QTRY_VERIFY(rig.settledOn("castIntro"));
        QCOMPARE(faderOf(rig.stageSlots().first())->property("duration").toInt(), 250);
        QTRY_VERIFY(!old);

        // Into the main window: the longer fade; the window adopts its scheme.
        QCOMPARE(rig.shell()->property("colorScheme").toString(), QStringLiteral("dark"));
        // Five flags lead to connectionDiagram; marking it seen then moves to the main window with
        // the 450 ms fade.
        setStageFlags(rig.store, 5);
        QTRY_VERIFY(rig.settledOn("connectionDiagram"));
        rig.store.markConnectionDiagramSeen();
        QTRY_VERIFY(rig.settledOn("mainWindow"));
        QCOMPARE(faderOf(rig.stageSlots().first())->property("duration").toInt(), 450);
        QCOMPARE(rig.screen()->objectName(), QStringLiteral("contentView"));
        // The shell's colorScheme follows the screen: dark over first-run screens, light over the
        // main window.
        QCOMPARE(rig.shell()->property("colorScheme").toString(), QStringLiteral("light"));
        QVERIFY(!rig.shell()->property("holdsEscape").toBool());
        // The shell's holdsEscape follows the current screen's property of the same name.
        rig.screen()->setProperty("holdsEscape", true);
        QVERIFY(rig.shell()->property("holdsEscape").toBool());
    }

    void chatLandingAloneRebuildsNothing()
    {
        const auto overrides = standInsForPartners();
        writeProfile(profileWith(stageFlags()));
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.settledOn("mainWindow"));
        QQuickItem *screen = rig.screen();
        // Only the chat landing flag changes, so after a wait longer than a fade there must still
        // be one slot holding the same screen.
        rig.store.markChatLandingSeen();
        QTest::qWait(300);
        QCOMPARE(rig.stageSlots().size(), 1);
        QCOMPARE(rig.screen(), screen);
    }

    void aBurstOfChangesBuildsEachScreenOnceAndSettles()
    {
        const auto overrides = standInsForPartners();
        writeProfile(profileWith({"didPickPersona"}));
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        BuildLog log(rig.stageLayer());
        // The 100 changes cycle between 1 and 6 flags within one pass; the last, i = 99, sets 1 +
        // 99 % 6 = 4 flags, which is setup.
        for (int i = 0; i < 100; ++i)
            setStageFlags(rig.store, 1 + i % 6);
        // The burst ends with four flags set: the setup stage.
        QTRY_VERIFY(rig.settledOn("setup"));
        // Waiting past a fade after settling shows nothing comes back, and the log shows that only
        // setup was built, none of the stages passed through.
        QTest::qWait(600);
        QVERIFY(rig.settledOn("setup"));
        QCOMPARE(log.stages.join(QLatin1Char(',')), QStringLiteral("setup"));

        // Bursts spread over a fade end on the last stage too, with nothing half-faded.
        for (int i = 0; i < 6; ++i) {
            // At 60 ms apart, the changes land while fades are running; the end on six flags must
            // still build mainWindow exactly once.
            setStageFlags(rig.store, 1 + i);
            QTest::qWait(60);
        }
        QTRY_VERIFY(rig.settledOn("mainWindow"));
        QTest::qWait(600);
        QVERIFY(rig.settledOn("mainWindow"));
        QCOMPARE(log.stages.count("mainWindow"), 1);
    }

    void layersPassClicksThroughAndTheAnnotationLayerStaysInFront()
    {
        // Every screen is ButtonScreen.qml, which counts clicks, and the chip and annotation
        // layers use probes, so the test can tell which layer a click reached.
        const ScreenOverrides overrides{{"SignUpView", fixtureUrl("ButtonScreen.qml")},
                                        {"PersonaPickerView", fixtureUrl("ButtonScreen.qml")},
                                        {"ChooseBrainView", fixtureUrl("ButtonScreen.qml")},
                                        {"FleetScanConsentView", fixtureUrl("ButtonScreen.qml")},
                                        {"CastPage", fixtureUrl("ButtonScreen.qml")},
                                        {"SetupView", fixtureUrl("ButtonScreen.qml")},
                                        {"ConnectionDiagramView", fixtureUrl("ButtonScreen.qml")},
                                        {"ContentView", fixtureUrl("ButtonScreen.qml")},
                                        {"CompanionPresenceView", fixtureUrl("ChipProbe.qml")},
                                        {"AppAnnotationLayer", fixtureUrl("AnnotationProbe.qml")}};
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        const QStringList road{"signUp", "personaPicker", "chooseBrain", "fleetScan",
                               "castIntro", "setup", "connectionDiagram", "mainWindow"};
        for (int step = 0; step < road.size(); ++step) {
            // Step 0 is signUp with no profile, and step 1 creates one to reach the persona
            // picker. From step 2 on, step - 1 flags are set; step 7 sets all six and reaches
            // mainWindow.
            if (step == 1)
                rig.store.createProfile(QStringLiteral("ann@example.org"), QStringLiteral("email"));
            else if (step > 1)
                setStageFlags(rig.store, step - 1);
            QTRY_VERIFY2(rig.settledOn(road.at(step)), qPrintable(road.at(step)));
            QQuickItem *stage = rig.screen();
            QQuickItem *annotation = rig.inWindow("annotationProbe");
            QVERIFY(annotation);
            const int annotationClicks = clicksOf(annotation);
            // The click on the annotation button must reach the annotation probe and not the
            // screen, showing the annotation layer is in front.
            rig.scene->click(QmlScene::centreOf(rig.inWindow("annotationButton")));
            QTRY_COMPARE(clicksOf(annotation), annotationClicks + 1);
            QCOMPARE(clicksOf(stage), 0);

            QQuickItem *chip = rig.inWindow("chipProbe");
            QVERIFY(chip);
            // The chip probe shows the stage it was given, which must match the router's
            // companionStage.
            QCOMPARE(chip->property("stage").toString(), rig.shell()->property("router").value<QObject *>()
                                                             ->property("companionStage").toString());
            // Over a first-run screen the chip has a band of its own below the
            // screen; over the main window it floats over the screen. Either
            // way the chip's layer takes no click beside the chip.
            const QRectF screenArea = stage->mapRectToScene(stage->boundingRect());
            const QRectF chipArea = chip->mapRectToScene(chip->boundingRect());
            const bool ownBand = road.at(step) != QLatin1String("mainWindow");
            QCOMPARE(screenArea.bottom() <= chipArea.top(), ownBand);
            // This click lands 20 px left of the chip: in its own band, at a point 10 px above the
            // screen's bottom edge; otherwise, halfway down the chip. The screen must receive it,
            // so the chip's layer lets it through.
            rig.scene->click(ownBand ? QPoint(int(chipArea.left()) - 20, int(screenArea.bottom()) - 10)
                                     : QmlScene::at(chip, -20, chip->height() / 2));
            QTRY_COMPARE(clicksOf(stage), 1);
            rig.scene->click(QmlScene::centreOf(chip));
            // The chip's count grows across steps, to 1 + step, so the chip item survives stage
            // changes; the screen's count restarts at 0 with each new screen.
            QTRY_COMPARE(clicksOf(chip), 1 + step);
            QCOMPARE(clicksOf(stage), 1);
        }
        // At "design" the chip's place is empty; the annotation layer still answers.
        rig.store.markChatLandingSeen();
        // Once the chat landing is seen the chip goes away. The annotation count reaches
        // road.size() + 1, one click per step plus this one, so the annotation probe lived across
        // every stage.
        QTRY_VERIFY(!rig.inWindow("chipProbe"));
        rig.scene->click(QmlScene::centreOf(rig.inWindow("annotationButton")));
        QTRY_COMPARE(clicksOf(rig.inWindow("annotationProbe")), road.size() + 1);
    }

    void chipPlaceStaysCentredAboveTheBottomEdge()
    {
        const ScreenOverrides overrides{{"CompanionPresenceView", fixtureUrl("ChipProbe.qml")}};
        // The window starts at 1600x1000 and is then resized to 1280x800. At each size the 120x40
        // chip is centred horizontally with its bottom 36 px above the window's bottom edge; at
        // 1280x800 that is (580, 724, 120, 40).
        ShellRig rig({1600, 1000});
        QVERIFY_SCENE(*rig.scene);
        for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
            rig.scene->window().resize(size);
            QTRY_COMPARE(rig.shell()->size(), QSizeF(size));
            QQuickItem *chip = rig.inWindow("chipProbe");
            QVERIFY(chip);
            QTRY_COMPARE(chip->mapRectToScene(chip->boundingRect()),
                         QRectF((size.width() - 120) / 2.0, size.height() - 36 - 40, 120, 40));
        }
    }

    void standInsContinueWithTheStagesOwnMark()
    {
        const auto overrides = standInsForPartners();
        writeProfile(profileWith({"didPickPersona"}));
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        const QList<std::pair<QString, QString>> road{{"chooseBrain", "didChooseBrain"},
                                                      {"fleetScan", "didSeeFleetScan"},
                                                      {"castIntro", "didSeeCastIntro"},
                                                      {"setup", "didSeeSetup"},
                                                      {"connectionDiagram", "didSeeConnectionDiagram"}};
        // Each continue must save its own stage's flag: false on arrival, true after the click.
        for (const auto &[stage, flag] : road) {
            QTRY_VERIFY2(rig.settledOn(stage), qPrintable(stage));
            QCOMPARE(savedProfile().value(flag), QJsonValue(false));
            QQuickItem *title = rig.inWindow("standInTitle");
            QVERIFY(!title->property("text").toString().isEmpty());
            rig.scene->click(QmlScene::centreOf(rig.inWindow("standInContinue")));
            QTRY_COMPARE(savedProfile().value(flag), QJsonValue(true));
        }
        QTRY_VERIFY(rig.settledOn("mainWindow"));
    }

    void signUpAndPersonaPickerLeadOnInTheShell()
    {
        const auto overrides = standInsForPartners();
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.settledOn("signUp"));
        QQuickWindow &window = rig.scene->window();
        // Keys reach only an active window, so the window is activated, and the test waits up to
        // 20 seconds for that before typing.
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window, 20000));
        QTRY_VERIFY(rig.inWindow("emailField")->hasActiveFocus());
        // The address is typed with spaces around it and must be saved trimmed.
        typeInto(&window, QStringLiteral("  ann@example.org "));
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY(rig.settledOn("personaPicker"));
        QCOMPARE(savedProfile().value("email").toString(), QStringLiteral("ann@example.org"));

        // Skipping the persona picker must save the persona as power and set didPickPersona.
        rig.scene->click(QmlScene::centreOf(rig.inWindow("skipLink")));
        QTRY_VERIFY(rig.settledOn("chooseBrain"));
        QCOMPARE(savedProfile().value("persona").toString(), QStringLiteral("power"));
        QCOMPARE(savedProfile().value("didPickPersona"), QJsonValue(true));
    }

    void aScreenThatFailsToLoadIsLoggedAndStoodInFor()
    {
        const auto partners = standInsForPartners();
        // The persona picker points at a QML file that does not load; the shell must log that with
        // the file's name and show the onboardingStandIn screen in its place.
        OnboardingRouter::setScreenOverride(QStringLiteral("PersonaPickerView"), fixtureUrl("BrokenScreen.qml"));
        OnboardingRouter::setScreenOverride(QStringLiteral("AppAnnotationLayer"), fixtureUrl("AnnotationProbe.qml"));
        // An empty flag list writes a profile with every flag false, which opens on personaPicker.
        writeProfile(profileWith({}));
        StdoutCapture output;
        ShellRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.settledOn("personaPicker"));
        QCOMPARE(rig.screen()->objectName(), QStringLiteral("onboardingStandIn"));
        const QString log = output.text();
        QVERIFY2(log.contains("[Onboarding] PersonaPickerView does not load"), qPrintable(log));
        QVERIFY(log.contains("BrokenScreen.qml"));
        // The annotation layer still takes clicks when a screen has failed to load.
        rig.scene->click(QmlScene::centreOf(rig.inWindow("annotationButton")));
        QTRY_COMPARE(clicksOf(rig.inWindow("annotationProbe")), 1);
    }
};

DZ_TEST(OnboardingShellTest)
#include "tst_OnboardingShell.moc"
