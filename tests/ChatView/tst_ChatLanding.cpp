/*
 * Tests the chat landing's model and its QML view against a real ProfileStore and the engine from
 * ChatPaneRig. The model tests drive ChatLandingModel directly, often through LandingRig, which
 * optionally creates a profile and then wires the model to the chat engine and the store. The view
 * tests load ChatLandingView alone, exposing the store through QmlEnvironment so the view's model
 * picks it up. init removes the profile path before every test, and savedProfile reads what was
 * written, so each test can check the on-disk didSeeChatLanding flag. Across the tests, a send
 * trims the brief but leaves the draft as typed, and marking the landing as seen never blocks the
 * send.
 */
#include "ChatPaneRig.h"

#include "support/TestMain.h"
#include "support/TestFiles.h"

#include "ChatView/ChatLandingModel.h"
#include "Core/ProfileStore.h"

#include <QDir>
#include <QQuickItem>

namespace {

// How strongly a button's fill is drawn; its label always stays whole.
double fillOpacity(QQuickItem *button)
{
    // Multiplies the background's opacity by the button's own. For example, a background at 0.5 on
    // a button at 1.0 gives the 0.5 that the disabled send button is expected to show.
    return button->property("background").value<QQuickItem *>()->opacity() * button->opacity();
}

void removeProfileFile()
{
    const QString path = ProfileStore::profilePath();
    // The path can be a directory, because unsavableProfileStillSends puts one there, so both
    // forms are removed to give the next test a clean start.
    if (QFileInfo(path).isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// "profile.json" as written on disk, or an empty object.
QJsonObject savedProfile()
{
    QFile file(ProfileStore::profilePath());
    // A missing or unreadable file gives an empty object, as does content that does not parse,
    // since a null QJsonDocument yields an empty object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void createProfile(ProfileStore &store, const QString &displayName = QStringLiteral("maya"))
{
    store.createProfile(QStringLiteral("maya@example.com"), QStringLiteral("email"), displayName);
    // Sets the display name again through update, so the store holds exactly the given name, the
    // empty name included.
    store.update([&](Profile &p) { p.displayName = displayName; });
}

// The landing over the real engine and profile store; the rig's arguments
// script the fake routing daemon.
struct LandingRig
{
    // Constructed first from the forwarded arguments. The constructor body runs after all three
    // members exist, so the model can be wired to both the engine and the store.
    ChatPaneRig rig;
    ProfileStore profiles;
    ChatLandingModel landing;

    template<typename... RigArguments>
    explicit LandingRig(bool withProfile, RigArguments &&...arguments)
        : rig(std::forward<RigArguments>(arguments)...)
    {
        if (withProfile)
            createProfile(profiles);
        landing.setChat(rig.chat.get());
        landing.setProfileStore(&profiles);
    }
};

} // namespace

// The landing's decisions against the real profile store and engine.
class ChatLandingModelTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and data row, so each starts with no profile on disk.
    void init() { removeProfileFile(); }

    void greeting_data()
    {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("greeting");
        // Without a profile, the greeting falls back to FRIEND. Otherwise it is "HI " plus the
        // uppercased name, so an empty name leaves a trailing space, É stays accented, and the
        // emoji and Arabic letters pass through while the Latin word is uppercased.
        QTest::newRow("no profile") << false << QString() << QStringLiteral("HI FRIEND");
        QTest::newRow("lower case") << true << QStringLiteral("maya") << QStringLiteral("HI MAYA");
        QTest::newRow("empty name") << true << QString() << QStringLiteral("HI ");
        QTest::newRow("accented") << true << QStringLiteral("Élodie") << QStringLiteral("HI ÉLODIE");
        QTest::newRow("emoji and right-to-left")
            << true << QStringLiteral("🎨 مريم anna") << QStringLiteral("HI 🎨 مريم ANNA");
    }
    void greeting()
    {
        QFETCH(bool, hasProfile);
        QFETCH(QString, displayName);
        QFETCH(QString, greeting);
        ProfileStore profiles;
        if (hasProfile)
            createProfile(profiles, displayName);
        ChatLandingModel landing;
        landing.setProfileStore(&profiles);
        QCOMPARE(landing.greeting(), greeting);
    }

    void greetingFollowsTheStore()
    {
        ProfileStore profiles;
        ChatLandingModel landing;
        landing.setProfileStore(&profiles);
        QCOMPARE(landing.greeting(), QStringLiteral("HI FRIEND"));
        // The signal fires when the profile is created, and after a reset the greeting falls back
        // again.
        QSignalSpy changed(&landing, &ChatLandingModel::greetingChanged);
        createProfile(profiles, QStringLiteral("maya"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(landing.greeting(), QStringLiteral("HI MAYA"));
        profiles.reset();
        QCOMPARE(landing.greeting(), QStringLiteral("HI FRIEND"));
    }

    void starterReplacesTheDraftAndSendsNothing()
    {
        ChatPaneRig rig;
        ChatLandingModel landing;
        landing.setChat(rig.chat.get());
        // Five starters in a fixed order. Picking index 2 replaces the typed draft entirely, and
        // the 50 ms wait shows that nothing was queued for sending.
        QCOMPARE(landing.chipSeeds(),
                 (QStringList{"Sketch a dashboard for a startup admin", "Design a landing page for a SaaS tool",
                              "Mobile onboarding for a fintech app", "Marketing site for an AI product",
                              "Settings screen for a Mac app"}));
        landing.setDraft(QStringLiteral("something typed"));
        landing.pickStarter(landing.chipSeeds().at(2));
        QCOMPARE(landing.draft(), QStringLiteral("Mobile onboarding for a fintech app"));
        QTest::qWait(50);
        QVERIFY(rig.chat->messages().isEmpty());
    }

    void canSend_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("canSend");
        // canSend is true only when the trimmed draft is non-empty. It starts false, so the signal
        // fires once only in the row where it flips to true.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and line breaks") << QStringLiteral("  \n\t \r\n ") << false;
        QTest::newRow("text inside blanks") << QStringLiteral("\n x \n") << true;
    }
    void canSend()
    {
        QFETCH(QString, draft);
        QFETCH(bool, canSend);
        ChatLandingModel landing;
        QSignalSpy changed(&landing, &ChatLandingModel::canSendChanged);
        landing.setDraft(draft);
        QCOMPARE(landing.canSend(), canSend);
        QCOMPARE(changed.size(), canSend ? 1 : 0);
    }

    void sendTrimsKeepsTheDraftAndMarksTheLandingSeen()
    {
        LandingRig t(true);
        auto &[rig, profiles, landing] = t;
        const QString draft = QStringLiteral("\n  Pricing page for a bakery  \n");
        landing.setDraft(draft);
        landing.sendAndOpenDesign();
        // The send starts once the click has been handled.
        QVERIFY(rig.chat->messages().isEmpty());
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("Pricing page for a bakery")});
        QCOMPARE(landing.draft(), draft);
        QVERIFY(profiles.profile()->didSeeChatLanding);
        QCOMPARE(savedProfile().value(QStringLiteral("didSeeChatLanding")).toBool(), true);
    }

    void blankDraftSendsAndMarksNothing()
    {
        LandingRig t(true);
        auto &[rig, profiles, landing] = t;
        // A whitespace-only draft neither sends nor marks the landing as seen.
        landing.setDraft(QStringLiteral(" \n "));
        landing.sendAndOpenDesign();
        QTest::qWait(50);
        QVERIFY(rig.chat->messages().isEmpty());
        QVERIFY(!profiles.profile()->didSeeChatLanding);
    }

    void withoutProfileTheSendStillGoesAndNothingIsWritten()
    {
        LandingRig t(false);
        auto &[rig, profiles, landing] = t;
        landing.setDraft(QStringLiteral("A settings screen"));
        landing.sendAndOpenDesign();
        // Without a profile the turn still runs. Nothing is written to disk and no error is
        // recorded.
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("A settings screen")});
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        QVERIFY(!profiles.lastError());
    }

    void openPlaneMarksAndSendsNothing()
    {
        LandingRig t(true);
        auto &[rig, profiles, landing] = t;
        landing.setDraft(QStringLiteral("kept, not sent"));
        // Opening the plane marks the landing as seen and keeps the draft, but sends nothing.
        landing.openPlane();
        QTest::qWait(50);
        QVERIFY(rig.chat->messages().isEmpty());
        QCOMPARE(savedProfile().value(QStringLiteral("didSeeChatLanding")).toBool(), true);
        QCOMPARE(landing.draft(), QStringLiteral("kept, not sent"));
    }

    void unsavableProfileStillSends()
    {
        LandingRig t(true);
        auto &[rig, profiles, landing] = t;
        // Replacing the file with a directory makes the save fail, with an error carrying
        // saveFailedPrefix, yet the turn still goes through.
        QVERIFY(QFile::remove(ProfileStore::profilePath()));
        QVERIFY(QDir().mkpath(ProfileStore::profilePath()));
        landing.setDraft(QStringLiteral("Pricing page"));
        landing.sendAndOpenDesign();
        QVERIFY(profiles.lastError().has_value());
        QVERIFY(profiles.lastError()->startsWith(ProfileStore::saveFailedPrefix));
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("Pricing page")});
    }

    // The engine's own rule drops a brief sent while a turn runs; marking
    // twice leaves one sound file.
    void secondClickDuringARunningTurnIsDroppedByTheEngine()
    {
        // The rig replies {"text": "ok"} after 800 ms, so the second send lands while the first
        // turn is still running. Only "first" is logged, and marking twice records no error.
        LandingRig t(true, R"({"text": "ok"})", std::chrono::milliseconds(800));
        auto &[rig, profiles, landing] = t;
        landing.setDraft(QStringLiteral("first"));
        landing.sendAndOpenDesign();
        QTRY_VERIFY(rig.chat->isSending());
        landing.setDraft(QStringLiteral("second"));
        landing.sendAndOpenDesign();
        QVERIFY(rig.waitForTurn());
        QTest::qWait(50);
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("first")});
        QVERIFY(!profiles.lastError());
        QCOMPARE(savedProfile().value(QStringLiteral("didSeeChatLanding")).toBool(), true);
    }

    void hugeBriefIsSentWhole()
    {
        ChatPaneRig rig;
        ChatLandingModel landing;
        landing.setChat(rig.chat.get());
        // A 100000-character brief reaches the log unchanged.
        const QString brief = QString(100000, QLatin1Char('b'));
        landing.setDraft(brief);
        landing.sendAndOpenDesign();
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{brief});
    }
};

DZ_TEST(ChatLandingModelTest)

// The landing loaded alone, its services found in the QML environment.
class ChatLandingViewTest : public QObject
{
    Q_OBJECT

    static QByteArray landingScene() { return "ChatLandingView { objectName: 'landing'; width: 900; height: 680 }"; }

    static ChatLandingModel *modelOf(const QmlScene &scene)
    {
        // The view's model is read through its landingModel property.
        return scene.find("landing")->property("landingModel").value<ChatLandingModel *>();
    }
    static QString textOf(QQuickItem *item) { return item->property("text").toString(); }

private slots:
    void init() { removeProfileFile(); }

    void showsGreetingStartersAndBrief()
    {
        ChatPaneRig rig;
        ProfileStore profiles;
        createProfile(profiles, QStringLiteral("maya"));
        // The exposed store, like the rig's engine, is found by the view's model; both pointers
        // are checked below.
        QmlEnvironment::expose(profiles, "ProfileStore");
        QmlScene scene(landingScene(), {900, 680});
        QVERIFY_SCENE(scene);
        ChatLandingModel *landing = modelOf(scene);
        QCOMPARE(landing->chat(), rig.chat.get());
        QCOMPARE(landing->profileStore(), &profiles);
        QCOMPARE(textOf(scene.find("landingGreeting")), QStringLiteral("HI MAYA"));
        QCOMPARE(textOf(scene.find("landingTitle")), QStringLiteral("What are we designing today?"));
        for (int i = 0; i < 5; ++i) {
            auto *chip = scene.find<QQuickItem>(QStringLiteral("starterChip%1").arg(i));
            QVERIFY(chip);
            QCOMPARE(chip->property("contentItem").value<QQuickItem *>()->property("text").toString(),
                     landing->chipSeeds().at(i));
        }
        // At most 720 wide less the insets, centred.
        QQuickItem *content = scene.find("landingContent");
        // 720 less 56 of insets gives 664 px, centred at x = (900 − 664) / 2 = 118.
        QCOMPARE(content->width(), 720.0 - 56);
        QCOMPARE(content->x(), (900.0 - content->width()) / 2);
        // More starters than one line holds: they wrap, and each shows whole.
        QmlScene::waitForLayoutOf(content);
        // Each chip must fit inside the content's scene rectangle at its implicit width, that is,
        // unsqueezed. The row counts as wrapped once any chip's top lies below the first chip's
        // top.
        const QRectF area = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
        qreal firstRow = -1;
        bool wrapped = false;
        for (int i = 0; i < 5; ++i) {
            auto *chip = scene.find<QQuickItem>(QStringLiteral("starterChip%1").arg(i));
            const QRectF placed = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            QVERIFY2(area.contains(placed), qPrintable(QDebug::toString(placed) + QDebug::toString(area)));
            QCOMPARE(chip->width(), chip->implicitWidth());
            if (firstRow < 0)
                firstRow = placed.top();
            wrapped = wrapped || placed.top() > firstRow;
        }
        QVERIFY(wrapped);
    }

    void typedBriefEnablesSendAndGoesToTheEngine()
    {
        ChatPaneRig rig;
        ProfileStore profiles;
        createProfile(profiles, QStringLiteral("maya"));
        QmlEnvironment::expose(profiles, "ProfileStore");
        // The extra argument gives the scene a black backdrop, presumably for the saved
        // screenshot.
        QmlScene scene(landingScene(), {900, 680}, QColor(Qt::black));
        QVERIFY_SCENE(scene);
        ChatLandingModel *landing = modelOf(scene);
        QQuickItem *send = scene.find("sendAndOpenButton");
        QQuickItem *editor = scene.find("briefEditor");
        QVERIFY(!send->isEnabled());
        QCOMPARE(fillOpacity(send), 0.5);

        scene.click(QmlScene::centreOf(editor));
        QTRY_VERIFY(editor->hasActiveFocus());
        // Return inserts a line break instead of sending, so the draft is "  \n" and still blank,
        // and the button stays disabled at half fill.
        QTest::keyClick(&scene.window(), Qt::Key_Space);
        QTest::keyClick(&scene.window(), Qt::Key_Space);
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        QCOMPARE(landing->draft(), QStringLiteral("  \n"));
        QVERIFY(!send->isEnabled());
        QCOMPARE(fillOpacity(send), 0.5);

        // A starter replaces the typing; Return only breaks the line.
        scene.click(QmlScene::centreOf(scene.find("starterChip1")));
        QCOMPARE(textOf(editor), QStringLiteral("Design a landing page for a SaaS tool"));
        QVERIFY(send->isEnabled());
        QCOMPARE(fillOpacity(send), 1.0);
        // A draft set on the model shows in the editor unchanged.
        landing->setDraft(QStringLiteral("\n  Pricing page for a bakery  \n"));
        QCOMPARE(textOf(editor), landing->draft());
        QVERIFY(scene.window().grabWindow().save(artifactsDir() + QStringLiteral("/ChatLanding.png")));
        QVERIFY(rig.chat->messages().isEmpty());

        // Clicking Send logs the trimmed brief but leaves the editor's text untouched.
        scene.click(QmlScene::centreOf(send));
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{QStringLiteral("Pricing page for a bakery")});
        QCOMPARE(textOf(editor), QStringLiteral("\n  Pricing page for a bakery  \n"));
        QCOMPARE(savedProfile().value(QStringLiteral("didSeeChatLanding")).toBool(), true);
    }

    void openPlaneLinkOnlyMarks()
    {
        ChatPaneRig rig;
        ProfileStore profiles;
        createProfile(profiles);
        QmlEnvironment::expose(profiles, "ProfileStore");
        QmlScene scene(landingScene(), {900, 680});
        QVERIFY_SCENE(scene);
        modelOf(scene)->setDraft(QStringLiteral("not this"));
        // The link marks the landing as seen synchronously, and the draft "not this" is never
        // sent.
        scene.click(QmlScene::centreOf(scene.find("openPlaneButton")));
        QCOMPARE(savedProfile().value(QStringLiteral("didSeeChatLanding")).toBool(), true);
        QTest::qWait(50);
        QVERIFY(rig.chat->messages().isEmpty());
    }

    void hugeBriefScrollsInsideTheField()
    {
        ChatPaneRig rig;
        ProfileStore profiles;
        QmlEnvironment::expose(profiles, "ProfileStore");
        QmlScene scene(landingScene(), {900, 680});
        QVERIFY_SCENE(scene);
        QCOMPARE(textOf(scene.find("landingGreeting")), QStringLiteral("HI FRIEND"));
        QQuickItem *field = scene.find("briefField");
        // The field starts at 100 px and grows to 160 px as the draft grows.
        QCOMPARE(field->height(), 100.0);
        QString brief;
        // Each line has 31 characters, so 2000 lines give 62000, and left(100000) keeps them all.
        // Trimming then drops only the final line break.
        for (int i = 0; i < 2000; ++i)
            brief += QStringLiteral("line %1 of a very long brief\n").arg(i, 4, 10, QLatin1Char('0'));
        brief = brief.left(100000);
        modelOf(scene)->setDraft(brief);
        QTRY_COMPARE(field->height(), 160.0);
        scene.click(QmlScene::centreOf(scene.find("sendAndOpenButton")));
        QVERIFY(rig.waitForTurn());
        QCOMPARE(rig.loggedBodies(QStringLiteral("You")), QStringList{brief.trimmed()});
        // No profile was created, so even after a send nothing is written.
        QVERIFY(!QFile::exists(ProfileStore::profilePath()));
    }
};

DZ_TEST(ChatLandingViewTest)

#include "tst_ChatLanding.moc"
