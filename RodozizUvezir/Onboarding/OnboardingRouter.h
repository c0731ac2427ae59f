#pragma once

#include "Core/Profile.h"
#include "Core/ProfileStore.h"
#include "Onboarding/CompanionGuide.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

// Which first-run screen fills the window, and where the companion stands,
// as pure functions of the published profile. Keeps nothing of its own but
// the keyed values of the last profile it saw, to tell how long the change
// into the next screen takes. A store left unset is taken from the QML
// environment when the router is built there.
class OnboardingRouter : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    // The raw name of the screen's stage: "signUp" … "mainWindow".
    Q_PROPERTY(QString stage READ stageName NOTIFY stageChanged)
    // The module type that shows that stage: "SignUpView" … "ContentView".
    Q_PROPERTY(QString screenType READ screenType NOTIFY stageChanged)
    Q_PROPERTY(QString companionStage READ companionStageName NOTIFY companionStageChanged)
    Q_PROPERTY(bool showsCompanion READ showsCompanion NOTIFY companionStageChanged)
    // Milliseconds of the cross-fade the latest change asks for; null when
    // it changed none of the keyed values.
    Q_PROPERTY(QVariant transitionMs READ transitionMsValue NOTIFY transitionMsChanged)

public:
    enum class Stage {
        signUp,
        personaPicker,
        chooseBrain,
        fleetScan,
        castIntro,
        setup,
        connectionDiagram,
        mainWindow
    };

    static constexpr int stepMs = 250;
    static constexpr int intoMainWindowMs = 450;
    // The first-run screens before the main window, sign-up included.
    static constexpr int stepCount = static_cast<int>(Stage::mainWindow);

    explicit OnboardingRouter(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    void setProfileStore(ProfileStore *store);

    Stage stage() const { return m_stage; }
    QString stageName() const { return stageName(m_stage); }
    QString screenType() const { return screenType(m_stage); }
    CompanionGuide::Stage companionStage() const { return m_companionStage; }
    QString companionStageName() const { return CompanionGuide::rawValue(m_companionStage); }
    bool showsCompanion() const { return m_companionStage != CompanionGuide::Stage::design; }
    std::optional<int> transitionMs() const { return m_transitionMs; }

    static Stage stageFor(const std::optional<Profile> &profile);
    static CompanionGuide::Stage companionStageFor(const std::optional<Profile> &profile);
    // The cross-fade from one profile to the next: the first keyed value of
    // the two that differs decides it.
    static std::optional<int> transitionBetween(const std::optional<Profile> &before,
                                                const std::optional<Profile> &after);
    static QString stageName(Stage stage);
    static QString screenType(Stage stage);
    // Where a screen stands among the first-run screens: "STEP 2 OF 7".
    static int stepNumber(Stage stage);
    static QString stepLabel(Stage stage);

    // The brain chooser's own mark, for its stand-in: nothing chosen.
    Q_INVOKABLE void markBrainChosen();

    // Where a stage screen's file is: an override when a test set one, else
    // the module's view of that name; empty when there is none.
    Q_INVOKABLE QUrl screenUrl(const QString &typeName) const;
    // A screen that failed to build; its stand-in shows instead.
    Q_INVOKABLE void reportScreenFailure(const QString &typeName, const QString &reason) const;
    // For tests: the file shown for a type name; an empty URL plays a module
    // without that view.
    static void setScreenOverride(const QString &typeName, const QUrl &url);
    static void clearScreenOverrides();

signals:
    void profileStoreChanged();
    void stageChanged();
    void companionStageChanged();
    void transitionMsChanged();

private:
    void follow();
    QVariant transitionMsValue() const { return m_transitionMs ? QVariant(*m_transitionMs) : QVariant(); }

    QPointer<ProfileStore> m_store;
    QMetaObject::Connection m_storeConnection;
    std::optional<Profile> m_seen;
    Stage m_stage = Stage::signUp;
    CompanionGuide::Stage m_companionStage = CompanionGuide::Stage::signUp;
    std::optional<int> m_transitionMs;
};
