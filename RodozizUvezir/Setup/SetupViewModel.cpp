#include "SetupViewModel.h"

#include "CloudProbe.h"
#include "KeyringQueue.h"

#include "Core/QmlEnvironment.h"
#include "Core/LaneIds.h"
#include "Core/ProfileStore.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Core/NotificationNames.h"
#include "Models/LMStudioCatalogService.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaTool.h"
#include "Platform/Endpoints.h"
#include "Platform/LMStudioLocator.h"
#include "Platform/NotificationCenter.h"
#include "VoiceOutput/VoiceOutputService.h"

#include <QDesktopServices>
#include <QElapsedTimer>

#include <QCoro/QCoroFuture>

#include <algorithm>

SetupViewModel::Seams &SetupViewModel::seams()
{
    static Seams current;
    return current;
}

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
    connect(&KeyringQueue::shared(), &KeyringQueue::written, this, &SetupViewModel::keyWritten);
    if (!m_latencyClock) {
        m_latencyClock = [clock = std::make_shared<QElapsedTimer>()] {
            if (!clock->isValid())
                clock->start();
            return double(clock->nsecsElapsed()) / 1e6;
        };
    }
    connect(this, &SetupViewModel::cloudProbeStateChanged, this, &SetupViewModel::cloudStatusChanged);
    connect(this, &SetupViewModel::probedFreeCloudChanged, this, &SetupViewModel::cloudStatusChanged);
    connect(this, &SetupViewModel::probedLocalChanged, this, &SetupViewModel::localStatusChanged);
}

SetupViewModel::~SetupViewModel() = default;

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

bool SetupViewModel::learningLaneShown(const std::optional<Profile> &profile, const QString &lane)
{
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
    if (!m_appleAI)
        return AppleIntelligenceStatus::forAvailability(AppleIntelligenceAvailability::unknown());
    return AppleIntelligenceStatus::forAvailability(m_appleAI->availability(), m_appleAI->modelInUse());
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
    // The program may have been installed meanwhile.
    emit lmStudioStatusChanged();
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
// as it is, and a blank one is left alone. The voice key is stored trimmed,
// while its field keeps what was typed.
void SetupViewModel::commitKey(const QString &account, bool loaded)
{
    if (!frontierAccounts().contains(account))
        return;
    const QString typed = m_keys.value(account);
    const QString text = account == elevenLabsAccount ? typed.trimmed() : typed;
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
    // Both cloud voices follow their key at once.
    if (account == openAIAccount || account == elevenLabsAccount)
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

// ---- Personal Voice ------------------------------------------------------------

void SetupViewModel::enablePersonalVoice()
{
    startTask(enablePersonalVoiceNow());
}

QCoro::Task<> SetupViewModel::enablePersonalVoiceNow()
{
    return runEnablePersonalVoice(QPointer<SetupViewModel>(this));
}

QCoro::Task<> SetupViewModel::runEnablePersonalVoice(QPointer<SetupViewModel> page)
{
    if (!page)
        co_return;
    // Long-lived: the profile gets its writes even when the page has gone.
    const QPointer<VoiceOutputService> voice = page->m_voiceOutput;
    const QPointer<ProfileStore> profiles = page->m_profileStore;
    if (!voice)
        co_return;
    const bool granted = co_await voice->requestPersonalVoiceAuthorization();
    if (!granted || !voice)
        co_return;
    co_await voice->probePersonalVoice();
    if (!voice)
        co_return;
    const std::optional<SystemVoice> best = voice->bestPersonalVoice();
    if (profiles) {
        profiles->setPersonalVoiceID(best ? best->identifier : QString());
        profiles->setPersonalVoiceEnabled(true);
    }
}

// ---- Free lane ---------------------------------------------------------------

QString SetupViewModel::cloudStatusDot() const
{
    return CloudProbe::statusDot(m_cloudProbeState, m_probedFreeCloud);
}

QString SetupViewModel::cloudStatusLabel() const
{
    const int cloudEntries = m_ollama ? CloudProbe::cloudEntryCount(m_ollama->discoveredLLMs()) : 0;
    return CloudProbe::statusLabel(m_cloudProbeState, m_probedFreeCloud, cloudEntries);
}

QString SetupViewModel::cloudDetailLine() const
{
    return CloudProbe::detailLine(m_cloudProbeState);
}

std::chrono::milliseconds SetupViewModel::scaledCloudTime(std::chrono::milliseconds time) const
{
    return std::chrono::milliseconds(qint64(double(time.count()) * m_cloudTimeScale));
}

void SetupViewModel::startTask(QCoro::Task<> task)
{
    // Not awaited and not tied to the page: the task lives until it ends.
    QCoro::connect(std::move(task), this, [] {});
}

void SetupViewModel::testConnection()
{
    startTask(probeCloudLaneNow());
}

void SetupViewModel::signIn()
{
    startTask(pollUntilCloudReady(60));
    startTask(openSignInPage(m_ollamaToolCandidates));
}

QCoro::Task<> SetupViewModel::probeCloudLaneNow()
{
    return runCloudProbe(QPointer<SetupViewModel>(this));
}

QCoro::Task<> SetupViewModel::pollUntilCloudReady(int deadlineSeconds)
{
    return runCloudPoll(QPointer<SetupViewModel>(this), deadlineSeconds);
}

QCoro::Task<> SetupViewModel::runCloudProbe(QPointer<SetupViewModel> page)
{
    using namespace std::chrono_literals;
    if (!page)
        co_return;
    page->setCloudProbeState({CloudProbeState::Kind::probing, {}, 0, {}});
    const QString model =
        CloudProbe::chooseModel(page->m_ollama ? page->m_ollama->discoveredLLMs() : QList<LLM>());
    const std::function<double()> clock = page->m_latencyClock;
    Net::Options options;
    options.deadline = page->scaledCloudTime(20s);

    const double start = clock();
    const Net::Response response = co_await Net::postJson(Net::sharedManager(), CloudProbe::generateUrl(),
                                                          CloudProbe::requestBody(model), options);
    const int latencyMs = int(clock() - start);
    if (!page)
        co_return;
    const CloudProbeState outcome = CloudProbe::classify(response, model, latencyMs);
    page->setCloudProbeState(outcome);
    page->setProbedFreeCloud(outcome.kind == CloudProbeState::Kind::ok);
    // The screens after this page go by the probe, not by the catalog's names.
    if (page->m_ollama)
        page->m_ollama->recordCloudProbe(outcome.kind == CloudProbeState::Kind::ok);
}

QCoro::Task<> SetupViewModel::runCloudPoll(QPointer<SetupViewModel> page, int deadlineSeconds)
{
    using namespace std::chrono_literals;
    if (!page)
        co_return;
    const std::chrono::milliseconds deadline = page->scaledCloudTime(std::chrono::seconds(deadlineSeconds));
    const std::chrono::milliseconds pause = page->scaledCloudTime(5s);
    QElapsedTimer clock;
    clock.start();
    while (page && std::chrono::milliseconds(clock.elapsed()) < deadline) {
        co_await runCloudProbe(page);
        if (!page || page->m_cloudProbeState.kind == CloudProbeState::Kind::ok)
            co_return;
        co_await cancellableSleep(pause, {});
    }
}

QCoro::Task<> SetupViewModel::openSignInPage(std::optional<QStringList> toolCandidates)
{
    using namespace std::chrono_literals;
    const QString ollamaHost = Endpoints::value(Endpoints::ollamaWebDomain);
    const QString tool = OllamaTool::find(toolCandidates.value_or(OllamaTool::candidates()));
    std::optional<QUrl> page;
    if (!tool.isEmpty()) {
        // The tool prints the address that connects this machine's key; it
        // may also have exited with an error, so its output is all we go by.
        Process::Options options;
        options.timeout = 30s;
        const QStringList arguments(QStringLiteral("signin"));
        const Process::Result result = co_await Process::run(tool, arguments, options);
        page = CloudProbe::signInAddress(result.standardOutput + '\n' + result.standardError, ollamaHost);
    }
    QDesktopServices::openUrl(page.value_or(CloudProbe::fallbackSignInPage(ollamaHost)));
}

void SetupViewModel::browseFreeModels()
{
    NotificationCenter::shared().post(NotificationNames::dazerorOpenModelBrowser);
}

// ---- Local lane --------------------------------------------------------------

QString SetupViewModel::localOllamaDot() const
{
    return m_probedLocal < 1 ? QStringLiteral("orange") : QStringLiteral("green");
}

QString SetupViewModel::localOllamaText() const
{
    if (m_probedLocal < 1)
        return QStringLiteral("No local Ollama detected");
    // Installed models only: the cloud names the daemon offers are not on this machine.
    const QList<LLM> models = m_ollama ? m_ollama->discoveredLLMs() : QList<LLM>();
    const int found = int(std::count_if(models.cbegin(), models.cend(),
                                        [](const LLM &model) { return !OllamaCatalogService::isCloudModel(model); }));
    return QStringLiteral("%1 Ollama model%2 found").arg(found).arg(found == 1 ? "" : "s");
}

bool SetupViewModel::lmStudioInstalled() const
{
    return (m_lmStudioCandidates ? LMStudioLocator(*m_lmStudioCandidates) : LMStudioLocator()).installed();
}

QString SetupViewModel::lmStudioDot() const
{
    if (m_lmStudio && m_lmStudio->serverAvailable())
        return QStringLiteral("green");
    return lmStudioInstalled() ? QStringLiteral("orange") : QStringLiteral("grey");
}

QString SetupViewModel::lmStudioText() const
{
    if (m_lmStudio && m_lmStudio->serverAvailable()) {
        const qsizetype models = m_lmStudio->discoveredModels().size();
        if (models >= 1)
            return QStringLiteral("LM Studio: running · %1 model%2").arg(models).arg(models == 1 ? "" : "s");
        return QStringLiteral("LM Studio: running (no models loaded — load one in LM Studio)");
    }
    if (lmStudioInstalled())
        return QStringLiteral("LM Studio installed — start the server (Developer tab → Start Server, port 1234)");
    return QStringLiteral("LM Studio not installed (download from %1 for local frontier models)")
        .arg(Endpoints::url(Endpoints::lmStudioWebsite).host());
}

QString SetupViewModel::lmStudioButtonLabel() const
{
    if (!lmStudioInstalled())
        return QStringLiteral("Get LM Studio");
    return m_lmStudio && m_lmStudio->serverAvailable() ? QStringLiteral("Open") : QStringLiteral("Open LM Studio");
}

void SetupViewModel::pressLMStudioButton()
{
    const LMStudioLocator locator = m_lmStudioCandidates ? LMStudioLocator(*m_lmStudioCandidates) : LMStudioLocator();
    // Failures to start or to open the page are not the page's to report.
    if (locator.installed())
        locator.launch();
    else
        QDesktopServices::openUrl(Endpoints::url(Endpoints::lmStudioWebsite));
}

void SetupViewModel::pressRefresh()
{
    startTask(refreshLocal());
}

QCoro::Task<> SetupViewModel::refreshLocal()
{
    return runLocalRefresh(QPointer<SetupViewModel>(this));
}

QCoro::Task<> SetupViewModel::runLocalRefresh(QPointer<SetupViewModel> page)
{
    if (!page)
        co_return;
    const QPointer<OllamaCatalogService> ollama = page->m_ollama;
    const QPointer<LMStudioCatalogService> lmStudio = page->m_lmStudio;
    if (ollama)
        co_await ollama->refresh();
    if (lmStudio)
        co_await lmStudio->refresh();
    if (page)
        page->takeCatalogCounts();
}

bool SetupViewModel::localOnly() const
{
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->localOnly;
}

void SetupViewModel::setLocalOnly(bool on)
{
    if (m_profileStore)
        m_profileStore->setLocalOnly(on);
    // Without a profile the switch falls back to off.
    emit localOnlyChanged();
}
