#include "SetupViewModel.h"

#include "KeyringQueue.h"

#include "App/QmlEnvironment.h"
#include "Core/LaneIds.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

SetupViewModel::Seams &SetupViewModel::seams()
{
    static Seams current;
    return current;
}

const QStringList &SetupViewModel::frontierAccounts()
{
    static const QStringList accounts{anthropicAccount, openAIAccount, googleAccount};
    return accounts;
}

SetupViewModel::SetupViewModel(QObject *parent)
    : QObject(parent)
    , m_keyStore(seams().keyStore)
    , m_refreshVoicePickOverride(seams().refreshVoicePick)
    , m_animationTimeScale(seams().animationTimeScale)
    // Listens from here on, so a request that arrives while the page is
    // still being built is answered.
    , m_focus(new SetupFocus(this))
{
    m_focus->setClearDelay(seams().focusClearDelay);
    connect(m_focus, &SetupFocus::focusedAuthRequirementChanged, this,
            &SetupViewModel::focusedAuthRequirementChanged);
    connect(&KeyringQueue::shared(), &KeyringQueue::written, this, &SetupViewModel::keyWritten);
}

SetupViewModel::~SetupViewModel() = default;

void SetupViewModel::componentComplete()
{
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_ollama)
        m_ollama = QmlEnvironment::lookup<OllamaCatalogService>(this, "OllamaCatalogService");
    if (!m_lmStudio)
        m_lmStudio = QmlEnvironment::lookup<LMStudioCatalogService>(this, "LMStudioCatalogService");
    if (!m_voiceOutput)
        m_voiceOutput = QmlEnvironment::lookup<VoiceOutputService>(this, "VoiceOutputService");
    if (!m_appleAI)
        setAppleIntelligence(QmlEnvironment::lookup<AppleIntelligenceService>(this, "AppleIntelligenceService"));
}

void SetupViewModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    if (m_profileStore)
        m_profileStore->disconnect(this);
    m_profileStore = store;
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &SetupViewModel::connectedLanesChanged);
    emit connectedLanesChanged();
}

void SetupViewModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    m_ollama = catalog;
}

void SetupViewModel::setLMStudioCatalog(LMStudioCatalogService *catalog)
{
    m_lmStudio = catalog;
}

void SetupViewModel::setVoiceOutput(VoiceOutputService *voiceOutput)
{
    m_voiceOutput = voiceOutput;
}

void SetupViewModel::setAppleIntelligence(AppleIntelligenceService *service)
{
    if (m_appleAI == service)
        return;
    if (m_appleAI)
        m_appleAI->disconnect(this);
    m_appleAI = service;
    if (service)
        connect(service, &AppleIntelligenceService::availabilityChanged, this, &SetupViewModel::appleStatusChanged);
    emit appleStatusChanged();
}

QObject *SetupViewModel::service(const QString &typeName) const
{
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
        const QMap<QString, bool> &flags = m_profileStore->profile()->connectedLanes;
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            lanes.insert(it.key(), it.value());
    }
    return lanes;
}

bool SetupViewModel::isLaneConnected(const QString &lane) const
{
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
    if (canContinue() && m_profileStore)
        m_profileStore->markSetupDone();
}

AppleIntelligenceStatus SetupViewModel::appleStatus() const
{
    return AppleIntelligenceStatus::forAvailability(m_appleAI ? m_appleAI->availability()
                                                              : AppleIntelligenceAvailability::unknown());
}

// ---- On appear ---------------------------------------------------------------

void SetupViewModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    // Runs to its end even when the page goes first; it touches the page
    // only while it exists.
    QCoro::connect(runOnAppear(QPointer<SetupViewModel>(this)), this, [] {});
}

QCoro::Task<> SetupViewModel::runOnAppear(QPointer<SetupViewModel> page)
{
    // The application's services outlive any page.
    const QPointer<ProfileStore> profiles = page->m_profileStore;
    const QPointer<OllamaCatalogService> ollama = page->m_ollama;
    const QPointer<LMStudioCatalogService> lmStudio = page->m_lmStudio;

    const QStringList accounts{anthropicAccount, openAIAccount, googleAccount, elevenLabsAccount};
    const QList<std::optional<QString>> keys = co_await KeyringQueue::shared().read(accounts, page->m_keyStore);
    if (page)
        page->applyLoadedKeys(accounts, keys);

    if (ollama)
        co_await ollama->refresh();
    if (lmStudio)
        co_await lmStudio->refresh();
    if (page)
        page->takeCatalogCounts();

    if (profiles && profiles->profile() && !profiles->profile()->connectedLanes.contains(LaneIds::personalize))
        profiles->setLane(LaneIds::personalize, true);
    if (page) {
        if (profiles && profiles->profile() && profiles->profile()->persona == Persona::power)
            page->setShowAdvanced(true);
        page->setOnAppearFinished();
    }
}

void SetupViewModel::takeCatalogCounts()
{
    const QList<LLM> models = m_ollama ? m_ollama->discoveredLLMs() : QList<LLM>();
    setProbedLocal(int(models.size()));
    setProbedFreeCloud(std::any_of(models.cbegin(), models.cend(),
                                   [](const LLM &model) { return model.host == LLMHost::ollamaCloud; }));
}

void SetupViewModel::setOnAppearFinished()
{
    m_onAppearFinished = true;
    emit onAppearFinishedChanged();
}

// ---- Keys --------------------------------------------------------------------

void SetupViewModel::setKeyText(const QString &account, const QString &text)
{
    if (m_keys.value(account) == text)
        return;
    m_keys.insert(account, text);
    if (account == anthropicAccount)
        emit anthropicKeyChanged();
    else if (account == openAIAccount)
        emit openAIKeyChanged();
    else if (account == googleAccount)
        emit googleKeyChanged();
    else if (account == elevenLabsAccount)
        emit elevenLabsKeyChanged();
}

void SetupViewModel::applyLoadedKeys(const QStringList &accounts, const QList<std::optional<QString>> &keys)
{
    for (qsizetype i = 0; i < accounts.size() && i < keys.size(); ++i) {
        const QString &account = accounts.at(i);
        const QString key = keys.at(i).value_or(QString());
        if (m_touchedKeys.contains(account) || key == m_keys.value(account))
            continue;
        setKeyText(account, key);
        commitKey(account, true);
    }
}

void SetupViewModel::editKey(const QString &account, const QString &text)
{
    m_touchedKeys.insert(account);
    if (m_keys.value(account) == text)
        return;
    setKeyText(account, text);
    commitKey(account, false);
}

void SetupViewModel::submitKey(const QString &account)
{
    m_touchedKeys.insert(account);
    commitKey(account, false);
}

// A blank text deletes the item: an empty key would count as a key and make
// every call of its lane fail. A key loaded from the keyring is written back
// as it is, and a blank one is left alone.
void SetupViewModel::commitKey(const QString &account, bool loaded)
{
    if (!frontierAccounts().contains(account))
        return;
    const QString text = m_keys.value(account);
    const bool blank = text.trimmed().isEmpty();
    if (loaded && blank)
        return;
    const quint64 ticket =
        KeyringQueue::shared().write(account, blank ? std::nullopt : std::optional<QString>(text), m_keyStore);
    m_ownTickets.insert(ticket);
}

void SetupViewModel::keyWritten(quint64 ticket, const QString &account, bool succeeded)
{
    if (!m_ownTickets.remove(ticket))
        return;
    if (account == openAIAccount)
        refreshVoicePick();
    if (ticket < m_latestSettledTicket)
        return;
    m_latestSettledTicket = ticket;
    if (m_keysNotSaved != !succeeded) {
        m_keysNotSaved = !succeeded;
        emit keysNotSavedChanged();
    }
}

void SetupViewModel::refreshVoicePick()
{
    if (m_refreshVoicePickOverride)
        m_refreshVoicePickOverride();
    else if (m_voiceOutput)
        m_voiceOutput->refreshVoicePick();
}
