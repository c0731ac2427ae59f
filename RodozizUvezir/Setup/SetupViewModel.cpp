// The setup page's state: its services, what the cards show, the lanes and Continue, and what runs when it appears.

#include "SetupViewModel.h"

#include "KeyringQueue.h"

#include "Core/QmlEnvironment.h"
#include "Core/LaneIds.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QElapsedTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>

// One set of seams for the whole process. Each page copies the fields in its constructor, so later
// changes affect only pages built afterwards.
SetupViewModel::Seams &SetupViewModel::seams()
{
    static Seams current;
    return current;
}

// The same four accounts, in the same order, that runOnAppear reads.
const QStringList &SetupViewModel::frontierAccounts()
{
    static const QStringList accounts{anthropicAccount, openAIAccount, googleAccount, elevenLabsAccount};
    return accounts;
}

SetupViewModel::SetupViewModel(QObject *parent)
    : QObject(parent)
    , m_keyStore(seams().keyStore)
    , m_refreshVoicePickOverride(seams().refreshVoicePick)
    , m_animationTimeScale(seams().animationTimeScale)
    , m_cloudTimeScale(seams().cloudTimeScale)
    , m_latencyClock(seams().latencyClock)
    , m_ollamaToolCandidates(seams().ollamaToolCandidates)
    , m_lmStudioCandidates(seams().lmStudioCandidates)
    // Listens from here on, so a request that arrives while the page is
    // still being built is answered.
    , m_focus(new SetupFocus(this))
    , m_voice(new VoiceSettingsModel([this] { refreshVoicePick(); }, this))
    , m_voiceQuality(new VoiceQualityModel(this))
{
    m_focus->setClearDelay(seams().focusClearDelay);
    connect(m_focus, &SetupFocus::focusedAuthRequirementChanged, this,
            &SetupViewModel::focusedAuthRequirementChanged);
    // Every page receives every write the shared queue reports, for any account.
    connect(&KeyringQueue::shared(), &KeyringQueue::written, this, &SetupViewModel::keyWritten);
    // Without a clock seam, a shared timer starts on its first call and returns the milliseconds
    // since then, so the first reading is about 0.
    if (!m_latencyClock) {
        m_latencyClock = [clock = std::make_shared<QElapsedTimer>()] {
            if (!clock->isValid())
                clock->start();
            return double(clock->nsecsElapsed()) / 1e6;
        };
    }
    // The probe setters also fire the status signals, so bindings on status refresh when probe
    // results arrive.
    connect(this, &SetupViewModel::cloudProbeStateChanged, this, &SetupViewModel::cloudStatusChanged);
    connect(this, &SetupViewModel::probedFreeCloudChanged, this, &SetupViewModel::cloudStatusChanged);
    connect(this, &SetupViewModel::probedLocalChanged, this, &SetupViewModel::localStatusChanged);
}

SetupViewModel::~SetupViewModel() = default;

// Fills only the services that no setter provided before completion, looking each one up by name
// in the QML environment.
void SetupViewModel::componentComplete()
{
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_ollama)
        setOllamaCatalog(QmlEnvironment::lookup<OllamaCatalogService>(this, "OllamaCatalogService"));
    if (!m_lmStudio)
        setLMStudioCatalog(QmlEnvironment::lookup<LMStudioCatalogService>(this, "LMStudioCatalogService"));
    if (!m_voiceOutput)
        setVoiceOutput(QmlEnvironment::lookup<VoiceOutputService>(this, "VoiceOutputService"));
    if (!m_appleAI)
        setAppleIntelligence(QmlEnvironment::lookup<AppleIntelligenceService>(this, "AppleIntelligenceService"));
}

void SetupViewModel::setProfileStore(ProfileStore *store)
{
    // The old store is disconnected first so its profileChanged no longer reaches this page. Both
    // dependent signals fire even when the new store is null, so bindings fall back to their empty
    // values.
    if (m_profileStore == store)
        return;
    if (m_profileStore)
        m_profileStore->disconnect(this);
    m_profileStore = store;
    m_voice->setProfileStore(store);
    m_voiceQuality->setProfileStore(store);
    if (store) {
        connect(store, &ProfileStore::profileChanged, this, &SetupViewModel::connectedLanesChanged);
        connect(store, &ProfileStore::profileChanged, this, &SetupViewModel::localOnlyChanged);
    }
    emit connectedLanesChanged();
    emit localOnlyChanged();
}

void SetupViewModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    if (m_ollama == catalog)
        return;
    if (m_ollama)
        m_ollama->disconnect(this);
    m_ollama = catalog;
    if (catalog) {
        connect(catalog, &OllamaCatalogService::discoveredLLMsChanged, this, &SetupViewModel::cloudStatusChanged);
        connect(catalog, &OllamaCatalogService::discoveredLLMsChanged, this, &SetupViewModel::localStatusChanged);
    }
    emit cloudStatusChanged();
    emit localStatusChanged();
}

void SetupViewModel::setLMStudioCatalog(LMStudioCatalogService *catalog)
{
    if (m_lmStudio == catalog)
        return;
    if (m_lmStudio)
        m_lmStudio->disconnect(this);
    m_lmStudio = catalog;
    if (catalog) {
        connect(catalog, &LMStudioCatalogService::serverAvailableChanged, this,
                &SetupViewModel::lmStudioStatusChanged);
        connect(catalog, &LMStudioCatalogService::discoveredModelsChanged, this,
                &SetupViewModel::lmStudioStatusChanged);
    }
    emit lmStudioStatusChanged();
}

void SetupViewModel::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    // Has no equality check and makes no connections of its own; the two voice models are handed
    // the service directly.
    m_voiceOutput = voiceOutput;
    m_voice->setVoiceOutput(voiceOutput);
    m_voiceQuality->setVoiceOutput(voiceOutput);
}

void SetupViewModel::setAppleIntelligence(AppleIntelligenceService *service)
{
    if (m_appleAI == service)
        return;
    if (m_appleAI)
        m_appleAI->disconnect(this);
    m_appleAI = service;
    if (service) {
        connect(service, &AppleIntelligenceService::availabilityChanged, this, &SetupViewModel::appleStatusChanged);
        connect(service, &AppleIntelligenceService::modelInUseChanged, this, &SetupViewModel::appleStatusChanged);
    }
    emit appleStatusChanged();
}

QObject *SetupViewModel::service(const QString &typeName) const
{
    // Looks a service up by type name, the same way componentComplete finds its own.
    return QmlEnvironment::lookupObject(this, typeName.toUtf8().constData());
}

// ---- View state --------------------------------------------------------------

void SetupViewModel::setProbedLocal(int count)
{
    if (m_probedLocal == count)
        return;
    m_probedLocal = count;
    emit probedLocalChanged();
}

void SetupViewModel::setProbedFreeCloud(bool found)
{
    if (m_probedFreeCloud == found)
        return;
    m_probedFreeCloud = found;
    emit probedFreeCloudChanged();
}

void SetupViewModel::setCloudProbeState(const CloudProbeState &state)
{
    if (m_cloudProbeState == state)
        return;
    m_cloudProbeState = state;
    emit cloudProbeStateChanged();
}

void SetupViewModel::setManifestURLDraft(const QString &draft)
{
    if (m_manifestURLDraft == draft)
        return;
    m_manifestURLDraft = draft;
    emit manifestURLDraftChanged();
}

void SetupViewModel::setShowManifestURLEditor(bool shown)
{
    if (m_showManifestURLEditor == shown)
        return;
    m_showManifestURLEditor = shown;
    emit showManifestURLEditorChanged();
}

void SetupViewModel::setLocalBrainNameDraft(const QString &draft)
{
    if (m_localBrainNameDraft == draft)
        return;
    m_localBrainNameDraft = draft;
    emit localBrainNameDraftChanged();
    // The draft is written to the profile only after the card has been shown; before that it stays
    // local.
    if (m_localBrainCardBuilt && m_profileStore)
        m_profileStore->setLocalBrainName(draft);
}

void SetupViewModel::localBrainCardShown()
{
    m_localBrainCardBuilt = true;
    // Keeps a draft that already has text. Otherwise the draft is seeded from the profile's name,
    // or from the default when there is no profile. Because the card is already marked as built,
    // this seed is also written to the profile.
    if (!m_localBrainNameDraft.isEmpty())
        return;
    const bool hasProfile = m_profileStore && m_profileStore->profile();
    setLocalBrainNameDraft(hasProfile ? m_profileStore->profile()->localBrainName : Profile::defaultLocalBrainName);
}

void SetupViewModel::setShowAdvanced(bool shown)
{
    if (m_showAdvanced == shown)
        return;
    m_showAdvanced = shown;
    emit showAdvancedChanged();
}

void SetupViewModel::setShowSoulDashboardFor(std::optional<QString> agentID)
{
    // An empty agent ID is treated as none, so switching between "" and none emits nothing.
    if (agentID && agentID->isEmpty())
        agentID.reset();
    if (m_showSoulDashboardFor == agentID)
        return;
    m_showSoulDashboardFor = std::move(agentID);
    emit showSoulDashboardForChanged();
}

QVariant SetupViewModel::showSoulDashboardForValue() const
{
    return m_showSoulDashboardFor ? QVariant(*m_showSoulDashboardFor) : QVariant();
}

void SetupViewModel::setShowSoulDashboardForValue(const QVariant &value)
{
    // Any value that is not a string, including an invalid variant, closes the dashboard.
    if (value.typeId() == QMetaType::QString)
        setShowSoulDashboardFor(value.toString());
    else
        setShowSoulDashboardFor(std::nullopt);
}

// ---- Lanes and Continue ------------------------------------------------------

QVariantMap SetupViewModel::connectedLanes() const
{
    QVariantMap lanes;
    if (m_profileStore && m_profileStore->profile()) {
        // Copies the profile's lane flags into a map QML can read; with no profile the map is
        // empty.
        const QMap<QString, bool> &flags = m_profileStore->profile()->connectedLanes;
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            lanes.insert(it.key(), it.value());
    }
    return lanes;
}

bool SetupViewModel::learningLaneShown(const std::optional<Profile> &profile, const QString &lane)
{
    // With no profile, or no entry for the lane, personalize counts as shown and every other lane
    // as hidden.
    const bool byDefault = lane == LaneIds::personalize;
    return profile ? profile->connectedLanes.value(lane, byDefault) : byDefault;
}

QVariantMap SetupViewModel::learningLanes() const
{
    static const std::optional<Profile> noProfile;
    const std::optional<Profile> &profile = m_profileStore ? m_profileStore->profile() : noProfile;
    QVariantMap shown;
    for (const QString &lane : {LaneIds::personalize, LaneIds::oLearning, LaneIds::contribute})
        shown.insert(lane, learningLaneShown(profile, lane));
    return shown;
}

bool SetupViewModel::isLaneConnected(const QString &lane) const
{
    // Unlike learningLaneShown, a lane with no entry counts as not connected here.
    return m_profileStore && m_profileStore->profile()
           && m_profileStore->profile()->connectedLanes.value(lane, false);
}

void SetupViewModel::setLane(const QString &lane, bool connected)
{
    if (m_profileStore)
        m_profileStore->setLane(lane, connected);
}

bool SetupViewModel::canContinue() const
{
    return m_profileStore && m_profileStore->hasAnyLaneConnected();
}

void SetupViewModel::pressContinue()
{
    // Guarded by canContinue, so pressing Continue with no lane connected does nothing.
    if (canContinue() && m_profileStore)
        m_profileStore->markSetupDone();
}

AppleIntelligenceStatus SetupViewModel::appleStatus() const
{
    // Without the service, the status is the one for an unknown availability.
    if (!m_appleAI)
        return AppleIntelligenceStatus::forAvailability(AppleIntelligenceAvailability::unknown());
    return AppleIntelligenceStatus::forAvailability(m_appleAI->availability(), m_appleAI->modelInUse());
}

// ---- On appear ---------------------------------------------------------------

void SetupViewModel::appear()
{
    // Only the first call starts the on-appear work; later appearances of the same page do
    // nothing.
    if (m_appeared)
        return;
    m_appeared = true;
    // Runs to its end even when the page goes first; it touches the page
    // only while it exists.
    QCoro::connect(runOnAppear(QPointer<SetupViewModel>(this)), this, [] {});
}

// The page is read directly before the first await, while it certainly exists. After each await it
// is checked again, because the page may be destroyed while the keyring read or a refresh is
// pending.
QCoro::Task<> SetupViewModel::runOnAppear(QPointer<SetupViewModel> page)
{
    // The application's services outlive any page.
    const QPointer<ProfileStore> profiles = page->m_profileStore;
    const QPointer<OllamaCatalogService> ollama = page->m_ollama;
    const QPointer<LMStudioCatalogService> lmStudio = page->m_lmStudio;

    const QStringList accounts{anthropicAccount, openAIAccount, googleAccount, elevenLabsAccount};
    // The read runs on the keyring pool; this task waits for it without blocking its thread.
    const QList<std::optional<QString>> keys = co_await KeyringQueue::shared().read(accounts, page->m_keyStore);
    if (page)
        page->applyLoadedKeys(accounts, keys);

    // Ollama refreshes first and LM Studio after it; the counts are taken only once both have
    // finished.
    if (ollama)
        co_await ollama->refresh();
    if (lmStudio)
        co_await lmStudio->refresh();
    if (page)
        page->takeCatalogCounts();

    // Turns the personalize lane on only when the profile has no entry for it; an explicit entry,
    // even false, is left alone. This goes through the store, so it happens even if the page is
    // gone.
    if (profiles && profiles->profile() && !profiles->profile()->connectedLanes.contains(LaneIds::personalize))
        profiles->setLane(LaneIds::personalize, true);
    if (page) {
        // The power persona opens the advanced section. onAppearFinished is set last, after
        // everything above has run.
        if (profiles && profiles->profile() && profiles->profile()->persona == Persona::power)
            page->setShowAdvanced(true);
        page->setOnAppearFinished();
    }
}

void SetupViewModel::takeCatalogCounts()
{
    // The program may have been installed meanwhile.
    emit lmStudioStatusChanged();
    // With 5 discovered models, probedLocal becomes 5; without a catalog the list is empty and it
    // becomes 0.
    const QList<LLM> models = m_ollama ? m_ollama->discoveredLLMs() : QList<LLM>();
    setProbedLocal(int(models.size()));
    setProbedFreeCloud(OllamaCatalogService::listsCloudHostModel(models));
}

void SetupViewModel::setOnAppearFinished()
{
    m_onAppearFinished = true;
    emit onAppearFinishedChanged();
}

// The task is moved in, so the caller keeps no handle to it.
void SetupViewModel::startTask(QCoro::Task<> task)
{
    // Not awaited and not tied to the page: the task lives until it ends.
    QCoro::connect(std::move(task), this, [] {});
}
