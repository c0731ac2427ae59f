/*
 * Maps the profile store's published profile to the first-run screen, the companion's stage and
 * the cross-fade length. setProfileStore connects to the store's profileChanged signal and calls
 * follow. follow compares the new profile with the last one seen, recomputes the transition, stage
 * and companion stage, and emits a signal only for each value that changed. Stage names and screen
 * types come from a table indexed by the Stage enum's value. Screen URLs may be redirected through
 * a process-wide override table for tests.
 */
#include "OnboardingRouter.h"

#include "Core/PartnerViews.h"
#include "Core/QmlEnvironment.h"
#include "Core/ProfileStore.h"
#include "Platform/Diagnostics.h"

#include <QHash>

#include <array>

namespace {

using Stage = OnboardingRouter::Stage;

// One row per Stage; stageName and screenType index the array by the enum's integer value, so the
// rows must stay in the enum's order and count.
struct StageRow
{
    const char *name;
    const char *screenType;
};

// In the order of the road.
constexpr StageRow stageRows[] = {
    {"signUp", "SignUpView"},
    {"personaPicker", "PersonaPickerView"},
    {"chooseBrain", "ChooseBrainView"},
    {"fleetScan", "FleetScanConsentView"},
    {"castIntro", "CastPage"},
    {"setup", "SetupView"},
    {"connectionDiagram", "ConnectionDiagramView"},
    {"mainWindow", "ContentView"},
};

// Process-wide and shared by every router; it changes only through the static setScreenOverride
// and clearScreenOverrides hooks.
QHash<QString, QUrl> &screenOverrides()
{
    static QHash<QString, QUrl> overrides;
    return overrides;
}

// The values whose change animates the next screen, in the order that
// decides which one counts; absent while there is no profile.
std::array<std::optional<QVariant>, 7> keyedValues(const std::optional<Profile> &profile)
{
    // Without a profile every slot is nullopt, so every field of a newly created profile differs
    // from it.
    if (!profile)
        return {};
    const Profile &p = *profile;
    // Row order matters: transitionBetween stops at the first differing row, and only the last row
    // maps to the longer cross-fade into the main window.
    return {QVariant(p.email),           QVariant(p.didPickPersona), QVariant(p.didChooseBrain),
            QVariant(p.didSeeFleetScan), QVariant(p.didSeeCastIntro), QVariant(p.didSeeSetup),
            QVariant(p.didSeeConnectionDiagram)};
}

} // namespace

OnboardingRouter::OnboardingRouter(QObject *parent)
    : QObject(parent)
{
}

void OnboardingRouter::componentComplete()
{
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

void OnboardingRouter::setProfileStore(ProfileStore *store)
{
    if (m_store == store)
        return;
    // Drops the link to the previous store so its profile changes no longer reach this router.
    disconnect(m_storeConnection);
    m_store = store;
    if (m_store)
        m_storeConnection = connect(m_store, &ProfileStore::profileChanged, this, &OnboardingRouter::follow);
    // A new store is a first look: what it holds shows without a cross-fade.
    m_seen = m_store ? m_store->profile() : std::nullopt;
    // Because m_seen already equals the store's profile, this call yields no transition but still
    // publishes the stage and companion stage for the new store.
    follow();
    emit profileStoreChanged();
}

void OnboardingRouter::follow()
{
    const std::optional<Profile> profile = m_store ? m_store->profile() : std::nullopt;
    const std::optional<int> transition = transitionBetween(m_seen, profile);
    // Stored at once so the next change is measured against this profile.
    m_seen = profile;
    if (transition != m_transitionMs) {
        m_transitionMs = transition;
        emit transitionMsChanged();
    }
    const Stage stage = stageFor(profile);
    if (stage != m_stage) {
        m_stage = stage;
        emit stageChanged();
    }
    const CompanionGuide::Stage companion = companionStageFor(profile);
    if (companion != m_companionStage) {
        m_companionStage = companion;
        emit companionStageChanged();
    }
}

// The first unset flag in road order wins; for example, a profile with a persona but no brain
// gives chooseBrain even when later flags are set.
Stage OnboardingRouter::stageFor(const std::optional<Profile> &profile)
{
    if (!profile)
        return Stage::signUp;
    const Profile &p = *profile;
    if (!p.didPickPersona)
        return Stage::personaPicker;
    if (!p.didChooseBrain)
        return Stage::chooseBrain;
    if (!p.didSeeFleetScan)
        return Stage::fleetScan;
    if (!p.didSeeCastIntro)
        return Stage::castIntro;
    if (!p.didSeeSetup)
        return Stage::setup;
    if (!p.didSeeConnectionDiagram)
        return Stage::connectionDiagram;
    return Stage::mainWindow;
}

CompanionGuide::Stage OnboardingRouter::companionStageFor(const std::optional<Profile> &profile)
{
    // The companion speaks of the screen shown, passed-over stages included.
    using Companion = CompanionGuide::Stage;
    switch (stageFor(profile)) {
    case Stage::signUp:
        return Companion::signUp;
    case Stage::personaPicker:
        return Companion::persona;
    case Stage::chooseBrain:
        return Companion::chooseBrain;
    case Stage::fleetScan:
        return Companion::fleetScan;
    case Stage::castIntro:
        return Companion::castIntro;
    case Stage::setup:
        return Companion::setup;
    case Stage::connectionDiagram:
        return Companion::connectionDiagram;
    case Stage::mainWindow:
        break;
    }
    // Past every stage, the companion stays on the chat landing until that flag is set, then moves
    // to design, where showsCompanion turns false.
    return profile && profile->didSeeChatLanding ? Companion::design : Companion::chatLanding;
}

int OnboardingRouter::stepNumber(Stage stage)
{
    // Stages before the main window count from 1 by enum value, so personaPicker (1) is step 2;
    // mainWindow reports stepCount, 7, the same number as connectionDiagram.
    return stage == Stage::mainWindow ? stepCount : static_cast<int>(stage) + 1;
}

QString OnboardingRouter::stepLabel(Stage stage)
{
    return QStringLiteral("STEP %1 OF %2").arg(stepNumber(stage)).arg(stepCount);
}

std::optional<int> OnboardingRouter::transitionBetween(const std::optional<Profile> &before,
                                                       const std::optional<Profile> &after)
{
    const auto was = keyedValues(before);
    const auto is = keyedValues(after);
    // For example, going from no profile to a new one differs first in the email row, giving 250
    // ms; setting only didSeeConnectionDiagram differs in the last row, giving 450 ms; identical
    // values give null.
    for (size_t row = 0; row < was.size(); ++row) {
        if (was[row] != is[row])
            return row + 1 == was.size() ? intoMainWindowMs : stepMs;
    }
    return std::nullopt;
}

QString OnboardingRouter::stageName(Stage stage)
{
    // Indexed by the enum value; the table holds one row for each of the eight stages.
    return QLatin1String(stageRows[static_cast<int>(stage)].name);
}

QString OnboardingRouter::screenType(Stage stage)
{
    return QLatin1String(stageRows[static_cast<int>(stage)].screenType);
}

void OnboardingRouter::markBrainChosen()
{
    // Passes nullopt for both arguments, recording a choice with nothing chosen.
    if (m_store)
        m_store->markBrainChosen(std::nullopt, std::nullopt);
}

QUrl OnboardingRouter::screenUrl(const QString &typeName) const
{
    const auto overridden = screenOverrides().constFind(typeName);
    if (overridden != screenOverrides().constEnd())
        return *overridden;
    // Without an override, the module's partner views decide the URL; an override holding an empty
    // URL stands for a module without that view.
    return PartnerViews().url(typeName);
}

void OnboardingRouter::reportScreenFailure(const QString &typeName, const QString &reason) const
{
    // Whitespace at both ends of the reason is trimmed before it is logged.
    Diagnostics::log(QStringLiteral("Onboarding"),
                     typeName + QStringLiteral(" does not load, its stand-in shows: ") + reason.trimmed());
}

void OnboardingRouter::setScreenOverride(const QString &typeName, const QUrl &url)
{
    // insert replaces an earlier override for the same type name.
    screenOverrides().insert(typeName, url);
}

void OnboardingRouter::clearScreenOverrides()
{
    screenOverrides().clear();
}
