/*
 * Tests OnboardingRouter over a real ProfileStore for which stage and companion stage it picks,
 * how long the transition for each change lasts, and which stages it emits while flags are set.
 * Each test removes the profile files, writes a profile built by profileWith from a list of true
 * flags, then creates the store and router and joins them with setProfileStore. Changes then go
 * through the store or the router, and results are read from the router or from the saved file.
 * The data-driven tests list flag sets in road order, each with the result expected.
 */
#include "OnboardingFixture.h"

#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace Onboarding;

namespace {

// Every stage the router moves to while it lives, by name.
class StageLog : public QObject
{
public:
    // Appended in the order stageChanged fires; reading stageName inside the handler records the
    // stage the router has just moved to.
    QStringList stages;
    explicit StageLog(OnboardingRouter &router)
    {
        // The lambda holds router by reference, so the log must not outlive the router; in every
        // test it is declared after the router and so is destroyed first.
        connect(&router, &OnboardingRouter::stageChanged, this,
                [this, &router] { stages << router.stageName(); });
    }
};

} // namespace

// The router over the real store, with profile files written as the road
// leaves them.
class OnboardingRouterTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void stageAndChipPlace_data()
    {
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QStringList>("trueFlags");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("companion");
        QTest::addColumn<bool>("showsCompanion");
        // The rows slice flagKeys by position: mid(0, 5) is the flags through didSeeSetup, mid(0,
        // 6) adds the diagram flag, and the whole list adds didSeeChatLanding.
        const QStringList all = flagKeys;
        // No file leads to signUp for both the stage and the chip; a file with every flag false
        // leads to personaPicker, whose companion name is persona.
        QTest::newRow("no file") << false << QStringList{} << "signUp" << "signUp" << true;
        QTest::newRow("every flag false") << true << QStringList{} << "personaPicker" << "persona" << true;
        // A didSeeSetup set early does not skip the brain stage, because the first unset flag in
        // road order picks the stage.
        QTest::newRow("persona done, brain not, setup true")
            << true << QStringList{"didPickPersona", "didSeeSetup"} << "chooseBrain" << "chooseBrain" << true;
        QTest::newRow("brain done, fleet scan not")
            << true << QStringList{"didPickPersona", "didChooseBrain"} << "fleetScan" << "fleetScan" << true;
        QTest::newRow("fleet scan done, cast not")
            << true << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan"} << "castIntro"
            << "castIntro" << true;
        QTest::newRow("cast done, setup not")
            << true << QStringList{"didPickPersona", "didChooseBrain", "didSeeFleetScan", "didSeeCastIntro"}
            << "setup" << "setup" << true;
        QTest::newRow("setup done, diagram not, landing not")
            << true << all.mid(0, 5) << "connectionDiagram" << "connectionDiagram" << true;
        // Having seen the chat landing does not skip the diagram; the stage still follows the six
        // stage flags.
        QTest::newRow("diagram not, landing done")
            << true << (all.mid(0, 5) << "didSeeChatLanding") << "connectionDiagram" << "connectionDiagram" << true;
        // Once all six stage flags are set the stage is mainWindow. The companion then follows
        // didSeeChatLanding: it is chatLanding while that flag is false, and design, with the
        // companion hidden, once it is true.
        QTest::newRow("six stage flags, landing not") << true << all.mid(0, 6) << "mainWindow" << "chatLanding" << true;
        QTest::newRow("all true") << true << all << "mainWindow" << "design" << false;
    }
    void stageAndChipPlace()
    {
        QFETCH(bool, hasFile);
        QFETCH(QStringList, trueFlags);
        if (hasFile)
            writeProfile(profileWith(trueFlags));
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        QTEST(router.stageName(), "stage");
        QTEST(router.companionStageName(), "companion");
        QTEST(router.showsCompanion(), "showsCompanion");
        // A first look animates nothing.
        QVERIFY(!router.transitionMs());
    }

    // Seven first-run screens before the main window, counted in order.
    void stepsCountTheScreens()
    {
        using Stage = OnboardingRouter::Stage;
        // stepLabel numbers the seven screens before the main window from 1, in the form STEP n OF
        // 7.
        QCOMPARE(OnboardingRouter::stepCount, 7);
        QStringList labels;
        for (Stage stage : {Stage::signUp, Stage::personaPicker, Stage::chooseBrain, Stage::fleetScan,
                            Stage::castIntro, Stage::setup, Stage::connectionDiagram})
            labels << OnboardingRouter::stepLabel(stage);
        QCOMPARE(labels, (QStringList{"STEP 1 OF 7", "STEP 2 OF 7", "STEP 3 OF 7", "STEP 4 OF 7", "STEP 5 OF 7",
                                      "STEP 6 OF 7", "STEP 7 OF 7"}));
    }

    void choosingABrainPassesOverTheSeenSetup()
    {
        // Setup is already marked seen, so after the cast intro the router goes straight to
        // connectionDiagram.
        writeProfile(profileWith({"didPickPersona", "didSeeSetup"}));
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        StageLog log(router);
        // The first mark goes through the router and the next two through the store; the log shows
        // the router follows changes made from either side.
        router.markBrainChosen();
        store.skipFleetScan();
        store.markCastIntroSeen();
        QCOMPARE(log.stages, (QStringList{"fleetScan", "castIntro", "connectionDiagram"}));
        const QJsonObject saved = savedProfile();
        QCOMPARE(saved.value("didChooseBrain"), QJsonValue(true));
        // Marking the brain chosen this way must not write a chosen tier or model ID.
        QVERIFY(!saved.contains("chosenBrainTier") && !saved.contains("chosenBrainModelID"));
    }

    void transitions_data()
    {
        QTest::addColumn<bool>("hadProfile");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<int>("ms");             // -1: none
        QTest::addColumn<bool>("stageChanges");
        // For i from 0 to 4, a row starts with the flags before index i set and sets flag i,
        // expecting a 250 ms transition and one stage change.
        const QStringList six = stageFlags();
        QTest::newRow("creating the profile") << false << QStringList{} << QStringList{} << 250 << true;
        for (int i = 0; i < 5; ++i)
            QTest::addRow("%s", qPrintable(six.at(i))) << true << six.mid(0, i) << QStringList{six.at(i)} << 250 << true;
        // Setting the diagram flag last leads into the main window with the longer 450 ms fade.
        QTest::newRow("the diagram, into the main window")
            << true << six.mid(0, 5) << QStringList{"didSeeConnectionDiagram"} << 450 << true;
        // Setup and diagram set in one update also reach the main window, but with the 250 ms
        // transition rather than 450.
        QTest::newRow("setup and diagram in one save")
            << true << six.mid(0, 4) << QStringList{"didSeeSetup", "didSeeConnectionDiagram"} << 250 << true;
        // A change to the chat landing alone leaves the stage as it is: no stageChanged signal,
        // and an empty transitionMs, which is read as -1.
        QTest::newRow("chat landing alone") << true << six << QStringList{"didSeeChatLanding"} << -1 << false;
    }
    void transitions()
    {
        QFETCH(bool, hadProfile);
        QFETCH(QStringList, before);
        QFETCH(QStringList, set);
        QFETCH(int, ms);
        QFETCH(bool, stageChanges);
        if (hadProfile)
            writeProfile(profileWith(before));
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        // The spy is attached after setProfileStore, so the stage picked on connecting is not
        // counted, only the one caused by the change below.
        QSignalSpy stageChanged(&router, &OnboardingRouter::stageChanged);
        // Without a profile, creating one is the change; otherwise every key in set is written in
        // a single store.update call.
        if (!hadProfile)
            store.createProfile(QStringLiteral("ann@example.org"), QStringLiteral("email"));
        else
            store.update([&](Profile &p) {
                // Each key is looked up by name as a property of the Profile gadget and written
                // true, so the keys must match Profile's property names exactly.
                for (const QString &key : set)
                    Profile::staticMetaObject.property(Profile::staticMetaObject.indexOfProperty(qPrintable(key)))
                        .writeOnGadget(&p, true);
            });
        // transitionMs is optional; value_or(-1) lets the -1 rows check that it is empty.
        QCOMPARE(router.transitionMs().value_or(-1), ms);
        QCOMPARE(stageChanged.size(), stageChanges ? 1 : 0);
    }

    // A relaunch is a new store and router over the file the last run left.
    void relaunchResumesAtTheFirstUnfinishedStage()
    {
        writeProfile(profileWith({"didPickPersona", "didChooseBrain"}));
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        QCOMPARE(router.stageName(), QStringLiteral("fleetScan"));
        // A router that has only read the file reports no transition, so a relaunch shows its
        // first screen without animation.
        QVERIFY(!router.transitionMs());
    }

    void missingKeysReadAsTheStoreSaysAndTheDiagramStillEndsTheRoad()
    {
        // didPickPersona, didSeeCastIntro and didSeeConnectionDiagram are absent. The expected
        // path shows the store reads the first and the last as false and didSeeCastIntro as true:
        // the road starts at personaPicker and never passes castIntro.
        writeProfile(QJsonObject{{"email", "ann@example.org"},
                                 {"didChooseBrain", false},
                                 {"didSeeFleetScan", false},
                                 {"didSeeSetup", false},
                                 {"didSeeChatLanding", false}});
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        QCOMPARE(router.stageName(), QStringLiteral("personaPicker"));
        StageLog log(router);
        store.setPersona(Persona::explorer);
        router.markBrainChosen();
        store.skipFleetScan();
        store.markSetupDone();
        store.markConnectionDiagramSeen();
        QCOMPARE(log.stages, (QStringList{"chooseBrain", "fleetScan", "setup", "connectionDiagram", "mainWindow"}));
    }

    void pickingAPersonaBringsTheDiagramBack()
    {
        // Picking a persona on a finished profile sends the router back to connectionDiagram with
        // the 450 ms transition, until the diagram is marked seen.
        writeProfile(profileWith(stageFlags()));
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        QCOMPARE(router.stageName(), QStringLiteral("mainWindow"));
        store.setPersona(Persona::student);
        QCOMPARE(router.stageName(), QStringLiteral("connectionDiagram"));
        QCOMPARE(router.transitionMs(), std::optional<int>(450));
        store.markConnectionDiagramSeen();
        QCOMPARE(router.stageName(), QStringLiteral("mainWindow"));
    }

    void unreadableFilesLeadToTheSignUp_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: a folder in the file's place
        QTest::newRow("garbage") << QByteArray("{\"email\": \"ann@exa");
        // An empty row makes the test create a folder at the profile path instead of a file.
        QTest::newRow("a folder") << QByteArray();
        // A flag holding a string instead of a bool must make the whole file unreadable, not just
        // that flag.
        QTest::newRow("a flag of the wrong type") << QByteArray(R"({"email": "a@b.c", "didPickPersona": "yes"})");
    }
    void unreadableFilesLeadToTheSignUp()
    {
        QFETCH(QByteArray, bytes);
        // The app support folder is made first so the file or folder can be created at the profile
        // path.
        AppPaths::ensureAppSupport();
        if (bytes.isEmpty())
            QVERIFY(QDir().mkpath(ProfileStore::profilePath()));
        else
            writeFile(ProfileStore::profilePath(), bytes);
        ProfileStore store;
        OnboardingRouter router;
        router.setProfileStore(&store);
        // Every unreadable case must leave the store with no profile, so both the stage and the
        // companion read signUp.
        QVERIFY(!store.hasProfile());
        QCOMPARE(router.stageName(), QStringLiteral("signUp"));
        QCOMPARE(router.companionStageName(), QStringLiteral("signUp"));
    }
};

DZ_TEST(OnboardingRouterTest)
#include "tst_OnboardingRouter.moc"
