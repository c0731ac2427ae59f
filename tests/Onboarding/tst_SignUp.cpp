/*
 * Tests sign-up twice: the controller alone with a scripted Apple sign-in service, and the QML
 * screen over the real profile store with a recording URL opener. Each test starts with no profile
 * files. The controller tests check which profile each Apple answer creates, including the
 * private-relay address built from the identifier when no e-mail arrives, and how saving treats an
 * earlier or unreadable profile. The view tests type and press in the screen, then check the
 * message line, the Continue button and what is written to disk.
 */
#include "OnboardingFixture.h"

#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Core/Colours.h"
#include "Onboarding/SignUpController.h"
#include "Platform/Endpoints.h"

#include <QSignalSpy>
#include <QTest>

using namespace Onboarding;

namespace {

// Answers every request with what the test put in `answer`.
class ScriptedAppleSignIn : public AppleSignIn
{
public:
    // Until a test sets it, every request fails with "not scripted".
    Answer answer = Answer::failure(QStringLiteral("not scripted"));
    // The scopes of every authorize call, in order.
    QList<QStringList> requests;

    QCoro::Task<Answer> authorize(QStringList scopes) override
    {
        requests << scopes;
        co_return answer;
    }
};

std::optional<QString> optionalText(const QVariant &value)
{
    // A null QVariant becomes no value, but an empty string stays an empty string, which the
    // empty-given-name row relies on.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

QString lastErrorText(const ProfileStore &store)
{
    return store.lastError().value_or(QString());
}

// The sign-up screen alone in a window, over the real store.
struct SignUpRig
{
    ProfileStore store;
    std::unique_ptr<QmlScene> scene;
    QList<QUrl> opened;

    SignUpRig()
    {
        // The store is exposed before the scene loads, so the view finds it as ProfileStore.
        QmlEnvironment::expose(store, "ProfileStore");
        scene = std::make_unique<QmlScene>("SignUpView { width: 1280; height: 800 }", QSize(1280, 800));
        if (SignUpController *controller = scene->root()->findChild<SignUpController *>())
            controller->setUrlOpener([this](const QUrl &url) { opened << url; });
    }
    QQuickItem *item(const QString &name) const { return scene->find(name); }
    QQuickItem *field() const { return item("emailField"); }
    bool lineShows() const { return item("messageLine")->isVisible(); }
    QString line() const { return item("messageLine")->property("text").toString(); }
    bool focusField()
    {
        scene->window().requestActivate();
        // Focus needs an active window. Each wait gives up after its timeout and the method
        // returns false.
        return QTest::qWaitForWindowActive(&scene->window(), 20000)
               && QTest::qWaitFor([this] { return field()->hasActiveFocus(); }, 10000);
    }
    // Sets the text property directly, with no key events.
    void type(const QString &text) { field()->setProperty("text", text); }
    void pressReturn() { QTest::keyClick(&scene->window(), Qt::Key_Return); }
    void pressContinue() { scene->click(QmlScene::centreOf(item("continueButton"))); }
};

} // namespace

// The controller's rules, with a scripted sign-in service and a recording
// URL opener.
class SignUpControllerTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void appleWay_data()
    {
        QTest::addColumn<bool>("appleID");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("family");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("storedEmail"); // empty: nothing created
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("line");
        const QVariant none;
        QTest::newRow("e-mail and full name") << true << "000.x" << QVariant("a@b.c") << QVariant("Ann")
                                              << QVariant("Lee") << "" << "a@b.c" << "Ann Lee" << "";
        // The identifier keeps its first twelve characters, "000123.a1b2c", and then drops the
        // dot, giving "000123a1b2c" before the relay domain. In the same way "ab.c" becomes "abc",
        // and an empty identifier leaves just the domain.
        QTest::newRow("no e-mail: relay address without the dot")
            << true << "000123.a1b2c3d4e5f6.0917" << none << none << none << ""
            << "000123a1b2c@privaterelay.dazeror.local" << "" << "";
        QTest::newRow("given name only") << true << "ab.c" << none << QVariant("Ann") << none << ""
                                         << "abc@privaterelay.dazeror.local" << "Ann" << "";
        // Given "" and family "Lee" join to " Lee", so the separating space stays.
        QTest::newRow("empty given name keeps its place") << true << "u" << QVariant("lee@b.c") << QVariant("")
                                                          << QVariant("Lee") << "" << "lee@b.c" << " Lee" << "";
        QTest::newRow("empty identifier, no e-mail") << true << "" << none << none << none << ""
                                                     << "@privaterelay.dazeror.local" << "" << "";
        // A credential of another kind creates no profile and sets no error line.
        QTest::newRow("another kind of credential") << false << "u" << QVariant("a@b.c") << none << none << ""
                                                    << "" << "" << "";
        // A failure sets the store's error to the message prefixed with "Apple sign-in: " and
        // creates nothing.
        QTest::newRow("cancelled") << true << "" << none << none << none << "The operation was cancelled."
                                   << "" << "" << "Apple sign-in: The operation was cancelled.";
    }
    void appleWay()
    {
        QFETCH(bool, appleID);
        QFETCH(QString, user);
        QFETCH(QVariant, email);
        QFETCH(QVariant, given);
        QFETCH(QVariant, family);
        QFETCH(QString, error);
        QFETCH(QString, storedEmail);
        QFETCH(QString, displayName);
        QFETCH(QString, line);
        auto signIn = std::make_shared<ScriptedAppleSignIn>();
        if (error.isEmpty()) {
            signIn->answer = AppleSignIn::Answer::success(
                {appleID ? AppleSignIn::CredentialKind::appleID : AppleSignIn::CredentialKind::other, user,
                 optionalText(email), optionalText(given), optionalText(family)});
        } else {
            signIn->answer = AppleSignIn::Answer::failure(error);
        }
        ProfileStore store;
        SignUpController controller;
        controller.setProfileStore(&store);
        controller.setAppleSignIn(signIn);
        controller.signInWithApple();
        // The sign-in runs as a coroutine, and 50 ms lets it finish before the checks.
        QTest::qWait(50);
        // There is exactly one authorize call, asking for email and fullName.
        QCOMPARE(signIn->requests, QList<QStringList>{(QStringList{"email", "fullName"})});
        QCOMPARE(lastErrorText(store), line);
        if (storedEmail.isEmpty()) {
            QVERIFY(!store.hasProfile());
            QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));
            return;
        }
        QCOMPARE(savedProfile().value("email").toString(), storedEmail);
        QCOMPARE(savedProfile().value("ssoProvider").toString(), QStringLiteral("apple"));
        QCOMPARE(SignUpController::appleDisplayName(optionalText(given), optionalText(family)), displayName);
        // When Apple sends no name, the display name is derived from the stored address by
        // Profile::displayNameFromEmail.
        QCOMPARE(store.profile()->displayName,
                 displayName.isEmpty() ? Profile::displayNameFromEmail(storedEmail) : displayName);
    }

    void relayAddressCountsUserPerceivedCharacters()
    {
        // A family emoji is one character; twelve of them are kept whole.
        const QString family = QStringLiteral("👩‍👩‍👧");
        // Truncation counts user-perceived characters: thirteen family emoji, each several joined
        // code points, are cut to twelve whole ones.
        QCOMPARE(SignUpController::relayAddress(family.repeated(13)),
                 family.repeated(12) + QStringLiteral("@privaterelay.dazeror.local"));
        // Twelve dots then x: the first twelve characters are all dots and are dropped, leaving
        // only the domain. Truncation therefore happens before dots are removed.
        QCOMPARE(SignUpController::relayAddress(QStringLiteral("............x")),
                 QStringLiteral("@privaterelay.dazeror.local"));
    }

    void thePlatformDefaultSaysItIsUnavailable()
    {
        ProfileStore store;
        SignUpController controller;
        controller.setProfileStore(&store);
        // With no service set, the controller uses the platform default, which fails here as
        // unavailable.
        controller.signInWithApple();
        QTRY_COMPARE(lastErrorText(store),
                     QStringLiteral("Apple sign-in: Sign in with Apple is unavailable on this platform"));
        QVERIFY(!store.hasProfile());
    }

    void aSecondContinueReplacesTheFirstProfileAndWritesNothingElse()
    {
        ProfileStore store;
        SignUpController controller;
        controller.setProfileStore(&store);
        controller.submitEmail(QStringLiteral("one@example.org"));
        controller.submitEmail(QStringLiteral("two@example.org"));
        QCOMPARE(savedProfile().value("email").toString(), QStringLiteral("two@example.org"));
        // The second save replaces profile.json and leaves no other file matching profile*.
        QCOMPARE(QDir(AppPaths::appSupport()).entryList({QStringLiteral("profile*")}, QDir::Files),
                 QStringList{"profile.json"});
    }

    void aGarbageFileSurvivesBesideTheNewProfile()
    {
        writeFile(ProfileStore::profilePath(), "not json at all");
        ProfileStore store;
        SignUpController controller;
        controller.setProfileStore(&store);
        controller.submitEmail(QStringLiteral("ann@example.org"));
        QCOMPARE(savedProfile().value("email").toString(), QStringLiteral("ann@example.org"));
        const QStringList aside =
            QDir(AppPaths::appSupport()).entryList({QStringLiteral("profile.json.unreadable-*")}, QDir::Files);
        // The unreadable file is moved aside exactly once, under profile.json.unreadable-*, with
        // its bytes unchanged.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QDir(AppPaths::appSupport()).filePath(aside.first())), QByteArray("not json at all"));
    }
};

DZ_TEST(SignUpControllerTest)

// The screen over the real store: what it shows, and what each way writes.
class SignUpViewTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeProfileFiles(); }
    void cleanupTestCase() { removeProfileFiles(); }

    void emailWay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pressReturn");
        QTest::addColumn<QString>("line"); // empty: no line
        QTest::addColumn<QString>("storedEmail"); // empty: no file
        // Empty, blank and @-less text show the invalid line and write nothing. Surrounding spaces
        // are trimmed before saving, and "name@" is accepted as it is.
        const QString invalid = QStringLiteral("Please enter a valid email");
        QTest::newRow("empty, Return") << "" << true << invalid << "";
        QTest::newRow("spaces, Continue") << "   " << false << invalid << "";
        QTest::newRow("no @, Continue") << "annexample.org" << false << invalid << "";
        QTest::newRow("spaces around, Continue") << "  ann@example.org " << false << "" << "ann@example.org";
        QTest::newRow("name@, Return") << "name@" << true << "" << "name@";
    }
    void emailWay()
    {
        QFETCH(QString, text);
        QFETCH(bool, pressReturn);
        QFETCH(QString, line);
        QFETCH(QString, storedEmail);
        SignUpRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.focusField());
        rig.type(text);
        if (pressReturn)
            rig.pressReturn();
        else
            rig.pressContinue();
        if (storedEmail.isEmpty()) {
            QTRY_VERIFY(rig.lineShows());
            QCOMPARE(rig.line(), line);
            QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));
            return;
        }
        QTRY_VERIFY(QFileInfo::exists(ProfileStore::profilePath()));
        QVERIFY(!rig.lineShows());
        const QJsonObject saved = savedProfile();
        QCOMPARE(saved.value("email").toString(), storedEmail);
        QCOMPARE(saved.value("ssoProvider").toString(), QStringLiteral("email"));
        // Every stage flag of a new e-mail profile is false.
        for (const QString &flag : flagKeys)
            QVERIFY2(saved.value(flag) == QJsonValue(false), qPrintable(flag));
    }

    void continueIsDimmedOnlyForAnEmptyField()
    {
        SignUpRig rig;
        QVERIFY_SCENE(*rig.scene);
        QQuickItem *button = rig.item("continueButton");
        // The fill fades; the label keeps its full colour so it stays readable.
        QQuickItem *fill = button->property("background").value<QQuickItem *>();
        QVERIFY(!button->isEnabled());
        // While disabled, the fill and button opacities multiply to 0.5. With any text, even
        // blanks, they multiply to 1.0.
        QCOMPARE(fill->opacity() * button->opacity(), 0.5);
        rig.type(QStringLiteral("   "));
        // Only an empty field disables Continue. Three spaces enable it, and the e-mail check
        // waits for the press.
        QVERIFY(button->isEnabled());
        QCOMPARE(fill->opacity() * button->opacity(), 1.0);
    }

    void googleOpensThePageAndAsksForThePastedAddress()
    {
        // The Google page endpoint is set to its default value, so the URL the button opens is the
        // known one.
        TempHome::overrideEndpoint(Endpoints::googleSignInPage, Endpoints::defaults().value(Endpoints::googleSignInPage));
        SignUpRig rig;
        QVERIFY_SCENE(*rig.scene);
        QVERIFY(rig.focusField());
        rig.scene->click(QmlScene::centreOf(rig.item("googleButton")));
        QTRY_COMPARE(rig.opened, QList<QUrl>{QUrl("https://accounts.google.com/signin")});
        const QString hint = QStringLiteral("Google sign-in opens in browser. Paste your Google email below to continue.");
        QTRY_COMPARE(rig.line(), hint);
        QVERIFY(rig.lineShows());
        // The hint shows in the warning colour, and no profile exists yet.
        QCOMPARE(rig.item("messageLine")->property("color").value<QColor>(), Colours::shared().dark()->warning);
        QVERIFY(!QFileInfo::exists(ProfileStore::profilePath()));

        rig.field()->forceActiveFocus();
        // Real key presses leave the hint in place; only pressing Continue on invalid text
        // replaces it.
        typeInto(&rig.scene->window(), QStringLiteral("annexample.org"));
        QCOMPARE(rig.field()->property("text").toString(), QStringLiteral("annexample.org"));
        QCOMPARE(rig.line(), hint);
        QVERIFY(rig.scene->window().grabWindow().save(artifactPath("onboarding-sign-up.png")));
        rig.pressContinue();
        QTRY_COMPARE(rig.line(), QStringLiteral("Please enter a valid email"));
        rig.type(QStringLiteral("ann@gmail.com"));
        rig.pressContinue();
        QTRY_COMPARE(savedProfile().value("ssoProvider").toString(), QStringLiteral("email"));
        // The page was opened once, and the profile is saved as an e-mail one, the same as the
        // e-mail way.
        QCOMPARE(rig.opened.size(), 1);
    }

    void showsItsTeamAndTextsAndTheLineOnlyWithAMessage()
    {
        SignUpRig rig;
        QVERIFY_SCENE(*rig.scene);
        QStringList cells;
        for (const QString &id : QStringList{"companion", "designer", "reviewer", "builder"}) {
            QQuickItem *cell = rig.item("agentCell_" + id);
            QVERIFY2(cell, qPrintable(id));
            cells << QmlScene::itemBelow(cell, "agentName")->property("text").toString() + " "
                         + QmlScene::itemBelow(cell, "agentRole")->property("text").toString();
        }
        QCOMPARE(cells, (QStringList{"Companion guides you", "Designer builds UI", "Reviewer audits a11y",
                                     "Builder ships code"}));
        QVERIFY(rig.item("agentCell_companion")->x() < rig.item("agentCell_builder")->x());
        QCOMPARE(rig.item("subtitle")->property("text").toString(),
                 QStringLiteral("Four specialists. Trained on your taste. Run on your machine."));
        QCOMPARE(rig.item("cardSubtitle")->property("text").toString(),
                 QStringLiteral("One click. Your profile lives on this machine."));
        QCOMPARE(rig.item("footerReuse")->property("text").toString(),
                 QStringLiteral("Your ID will be reused for Ollama Cloud + other services."));
        QCOMPARE(rig.item("footerPrivacy")->property("text").toString(),
                 QStringLiteral("No tracking. No backend. Nothing leaves your machine."));
        // The line stays hidden until the store holds an error, and the field has focus from the
        // start.
        QVERIFY(!rig.lineShows());
        QVERIFY(rig.field()->hasFocus());
        rig.store.setLastError(QStringLiteral("something"));
        QTRY_VERIFY(rig.lineShows());
        QCOMPARE(rig.item("messageLine")->property("color").value<QColor>(), Colours::shared().dark()->warning);
    }

    void aVeryLongAddressStaysOnOneLine()
    {
        SignUpRig rig;
        QVERIFY_SCENE(*rig.scene);
        const qreal height = rig.field()->height();
        // Leading spaces and a newline, an emoji, Arabic text, 10000 letters and a trailing
        // newline.
        QString address = QStringLiteral("  \n🎨مريم") + QString(10000, QLatin1Char('a')) + QStringLiteral("@x.org\n ");
        rig.type(address);
        QVERIFY(rig.scene->waitForLayout());
        // The field keeps its height, so the text stays on a single line.
        QCOMPARE(rig.field()->height(), height);
        rig.pressContinue();
        QTRY_VERIFY(rig.store.hasProfile());
        // The saved address equals the field's own text with surrounding whitespace trimmed.
        QCOMPARE(rig.store.profile()->email, rig.field()->property("text").toString().trimmed());
    }
};

DZ_TEST(SignUpViewTest)
#include "tst_SignUp.moc"
