#pragma once

#include "AppleIntelligenceStatus.h"
#include "Core/Profile.h"
#include "CloudProbeState.h"
#include "SetupFocus.h"
#include "SetupKeyStore.h"
#include "VoiceQualityModel.h"
#include "VoiceSettingsModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppleIntelligenceService;
class LMStudioCatalogService;
class OllamaCatalogService;
class ProfileStore;
class VoiceOutputService;

// The state and rules of one presentation of the setup page: the page makes
// one and drops it when it goes, so every presentation starts from the
// initial values below. The page only draws this state and forwards the
// user's actions; keys go to the keyring, settings to the profile store, at
// once.
class SetupViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

    // The page's view state.
    Q_PROPERTY(QString anthropicKey READ anthropicKey NOTIFY anthropicKeyChanged)
    Q_PROPERTY(QString openAIKey READ openAIKey NOTIFY openAIKeyChanged)
    Q_PROPERTY(QString googleKey READ googleKey NOTIFY googleKeyChanged)
    Q_PROPERTY(QString elevenLabsKey READ elevenLabsKey NOTIFY elevenLabsKeyChanged)
    Q_PROPERTY(int probedLocal READ probedLocal WRITE setProbedLocal NOTIFY probedLocalChanged)
    Q_PROPERTY(bool probedFreeCloud READ probedFreeCloud WRITE setProbedFreeCloud NOTIFY probedFreeCloudChanged)
    Q_PROPERTY(CloudProbeState cloudProbeState READ cloudProbeState NOTIFY cloudProbeStateChanged)
    // Raw text of the focused requirement; empty for none.
    Q_PROPERTY(QString focusedAuthRequirement READ focusedAuthRequirement NOTIFY focusedAuthRequirementChanged)
    Q_PROPERTY(QString manifestURLDraft READ manifestURLDraft WRITE setManifestURLDraft NOTIFY manifestURLDraftChanged)
    Q_PROPERTY(bool showManifestURLEditor READ showManifestURLEditor WRITE setShowManifestURLEditor NOTIFY
                   showManifestURLEditorChanged)
    Q_PROPERTY(QString localBrainNameDraft READ localBrainNameDraft WRITE setLocalBrainNameDraft NOTIFY
                   localBrainNameDraftChanged)
    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged)
    // An agent id, or null while no soul dashboard is open.
    Q_PROPERTY(QVariant showSoulDashboardFor READ showSoulDashboardForValue WRITE setShowSoulDashboardForValue NOTIFY
                   showSoulDashboardForChanged)

    // What the page derives from it and from the services.
    Q_PROPERTY(SetupFocus *focus READ focus CONSTANT)
    Q_PROPERTY(QVariantMap connectedLanes READ connectedLanes NOTIFY connectedLanesChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY connectedLanesChanged)
    // What each learning lane's switch shows: the profile's flag, else its
    // default (personalize on, the others off).
    Q_PROPERTY(QVariantMap learningLanes READ learningLanes NOTIFY connectedLanesChanged)
    // The privacy card's voice rows and the frontier card's voice quality section.
    Q_PROPERTY(VoiceSettingsModel *voice READ voice CONSTANT)
    Q_PROPERTY(VoiceQualityModel *voiceQuality READ voiceQuality CONSTANT)
    // The latest key write or delete of this page failed: keys are not kept.
    Q_PROPERTY(bool keysNotSaved READ keysNotSaved NOTIFY keysNotSavedChanged)
    Q_PROPERTY(bool onAppearFinished READ onAppearFinished NOTIFY onAppearFinishedChanged)
    Q_PROPERTY(QString appleStatusIcon READ appleStatusIcon NOTIFY appleStatusChanged)
    Q_PROPERTY(QString appleStatusColourRole READ appleStatusColourRole NOTIFY appleStatusChanged)
    Q_PROPERTY(QString appleStatusText READ appleStatusText NOTIFY appleStatusChanged)
    // Multiplies the page's animation times (1 in the studio).
    Q_PROPERTY(double animationTimeScale READ animationTimeScale CONSTANT)

    // The free card's status row.
    Q_PROPERTY(QString cloudStatusDot READ cloudStatusDot NOTIFY cloudStatusChanged)
    Q_PROPERTY(QString cloudStatusLabel READ cloudStatusLabel NOTIFY cloudStatusChanged)
    Q_PROPERTY(QString cloudDetailLine READ cloudDetailLine NOTIFY cloudStatusChanged)
    Q_PROPERTY(bool cloudProbing READ cloudProbing NOTIFY cloudStatusChanged)
    // The local card's Ollama and LM Studio rows. Dots are colour roles:
    // "green", "orange" or "grey".
    Q_PROPERTY(QString localOllamaDot READ localOllamaDot NOTIFY localStatusChanged)
    Q_PROPERTY(QString localOllamaText READ localOllamaText NOTIFY localStatusChanged)
    Q_PROPERTY(QString lmStudioDot READ lmStudioDot NOTIFY lmStudioStatusChanged)
    Q_PROPERTY(QString lmStudioText READ lmStudioText NOTIFY lmStudioStatusChanged)
    Q_PROPERTY(QString lmStudioButtonLabel READ lmStudioButtonLabel NOTIFY lmStudioStatusChanged)
    Q_PROPERTY(bool localOnly READ localOnly WRITE setLocalOnly NOTIFY localOnlyChanged)

public:
    static inline const QString anthropicAccount = QStringLiteral("frontier.anthropic");
    static inline const QString openAIAccount = QStringLiteral("frontier.openai");
    static inline const QString googleAccount = QStringLiteral("frontier.google");
    static inline const QString elevenLabsAccount = QStringLiteral("frontier.elevenlabs");

    // What a page picks up when it makes its view model; tests replace them.
    struct Seams
    {
        SetupKeyStore keyStore = SetupKeyStore::keychain();
        // In place of the voice output's refreshVoicePick when set.
        std::function<void()> refreshVoicePick;
        std::chrono::milliseconds focusClearDelay = SetupFocus::defaultClearDelay;
        double animationTimeScale = 1.0;
        // Multiplies the cloud probe's time-out, the sign-in poll's pause and
        // its deadline.
        double cloudTimeScale = 1.0;
        // Milliseconds on a steady clock, for the probe's latency.
        std::function<double()> latencyClock;
        // Where the `ollama` tool is looked for; OllamaTool's places
        // when unset.
        std::optional<QStringList> ollamaToolCandidates;
        // Where LM Studio is looked for; the usual places when unset.
        std::optional<QStringList> lmStudioCandidates;
    };
    static Seams &seams();

    explicit SetupViewModel(QObject *parent = nullptr);
    ~SetupViewModel() override;

    void classBegin() override {}
    // Finds the services the page has not been given among the application's.
    void componentComplete() override;

    void setProfileStore(ProfileStore *store);
    void setOllamaCatalog(OllamaCatalogService *catalog);
    void setLMStudioCatalog(LMStudioCatalogService *catalog);
    void setVoiceOutput(VoiceOutputService *voiceOutput);
    void setAppleIntelligence(AppleIntelligenceService *service);
    void setKeyStore(SetupKeyStore store) { m_keyStore = std::move(store); }

    QString anthropicKey() const { return m_keys.value(anthropicAccount); }
    QString openAIKey() const { return m_keys.value(openAIAccount); }
    QString googleKey() const { return m_keys.value(googleAccount); }
    QString elevenLabsKey() const { return m_keys.value(elevenLabsAccount); }
    int probedLocal() const { return m_probedLocal; }
    void setProbedLocal(int count);
    bool probedFreeCloud() const { return m_probedFreeCloud; }
    void setProbedFreeCloud(bool found);
    CloudProbeState cloudProbeState() const { return m_cloudProbeState; }
    void setCloudProbeState(const CloudProbeState &state);
    QString focusedAuthRequirement() const { return m_focus->focusedAuthRequirementText(); }
    QString manifestURLDraft() const { return m_manifestURLDraft; }
    void setManifestURLDraft(const QString &draft);
    bool showManifestURLEditor() const { return m_showManifestURLEditor; }
    void setShowManifestURLEditor(bool shown);
    QString localBrainNameDraft() const { return m_localBrainNameDraft; }
    void setLocalBrainNameDraft(const QString &draft);
    bool showAdvanced() const { return m_showAdvanced; }
    void setShowAdvanced(bool shown);
    std::optional<QString> showSoulDashboardFor() const { return m_showSoulDashboardFor; }
    void setShowSoulDashboardFor(std::optional<QString> agentID);

    SetupFocus *focus() const { return m_focus; }
    QVariantMap connectedLanes() const;
    bool canContinue() const;
    QVariantMap learningLanes() const;
    // The value a learning lane's switch shows for this profile.
    static bool learningLaneShown(const std::optional<Profile> &profile, const QString &lane);
    VoiceSettingsModel *voice() const { return m_voice; }
    VoiceQualityModel *voiceQuality() const { return m_voiceQuality; }
    bool keysNotSaved() const { return m_keysNotSaved; }
    bool onAppearFinished() const { return m_onAppearFinished; }
    AppleIntelligenceStatus appleStatus() const;
    QString appleStatusIcon() const { return appleStatus().icon; }
    QString appleStatusColourRole() const { return appleStatus().colourRole; }
    QString appleStatusText() const { return appleStatus().text; }
    double animationTimeScale() const { return m_animationTimeScale; }

    QString cloudStatusDot() const;
    QString cloudStatusLabel() const;
    QString cloudDetailLine() const;
    bool cloudProbing() const { return m_cloudProbeState.kind == CloudProbeState::Kind::probing; }
    QString localOllamaDot() const;
    QString localOllamaText() const;
    QString lmStudioDot() const;
    QString lmStudioText() const;
    QString lmStudioButtonLabel() const;
    bool localOnly() const;
    void setLocalOnly(bool on);

    // One probe of the free lane; its outcome lands in cloudProbeState and
    // probedFreeCloud. Runs to its end when the page goes first.
    QCoro::Task<> probeCloudLaneNow();
    // Probes until one succeeds; the deadline is looked at only before a probe.
    QCoro::Task<> pollUntilCloudReady(int deadlineSeconds);
    // Both catalogs, one after the other, then the snapshots.
    QCoro::Task<> refreshLocal();
    // Asks for Personal Voice access; when granted probes, then stores the
    // best Personal Voice (or none) and turns it on. Runs to its end when the
    // page goes first; without a profile it stores nothing.
    QCoro::Task<> enablePersonalVoiceNow();

    // Button actions: each starts its work and returns.
    Q_INVOKABLE void testConnection();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void pressRefresh();
    Q_INVOKABLE void pressLMStudioButton();
    Q_INVOKABLE void browseFreeModels();
    // The Personal Voice row's Enable: starts its task and returns.
    Q_INVOKABLE void enablePersonalVoice();

    // The on-appear task: loads the keys, refreshes both catalogs one after
    // the other, counts what they found and switches "personalize" on for a
    // profile that never had it. Starts once per view model; its later steps
    // still reach the profile store when the page has gone by then.
    Q_INVOKABLE void appear();

    // A key field's text changed by the user (typing, pasting, clearing).
    Q_INVOKABLE void editKey(const QString &account, const QString &text);
    // Return in a key field: its text is committed again.
    Q_INVOKABLE void submitKey(const QString &account);

    Q_INVOKABLE bool isLaneConnected(const QString &lane) const;
    Q_INVOKABLE void setLane(const QString &lane, bool connected);
    Q_INVOKABLE bool isFlashing(const QString &card) const { return m_focus->isFlashing(card); }
    Q_INVOKABLE void toggleAdvanced() { setShowAdvanced(!m_showAdvanced); }
    Q_INVOKABLE void pressContinue();
    Q_INVOKABLE void openSoulDashboard(const QString &agentID) { setShowSoulDashboardFor(agentID); }
    Q_INVOKABLE void dismissSoulDashboard() { setShowSoulDashboardFor(std::nullopt); }
    // The local brain card was built: from now on every change of the draft
    // is stored, and an empty draft is filled with the stored name (or the
    // default without a profile), which is stored again like any change.
    Q_INVOKABLE void localBrainCardShown();

    // An application service by its QML type name, for the sheets the page
    // presents; null when the studio has none.
    Q_INVOKABLE QObject *service(const QString &typeName) const;

    // The keys this page commits: the three model-lane keys in field order,
    // then the ElevenLabs voice key.
    static const QStringList &frontierAccounts();

signals:
    void anthropicKeyChanged();
    void openAIKeyChanged();
    void googleKeyChanged();
    void elevenLabsKeyChanged();
    void probedLocalChanged();
    void probedFreeCloudChanged();
    void cloudProbeStateChanged();
    void focusedAuthRequirementChanged();
    void manifestURLDraftChanged();
    void showManifestURLEditorChanged();
    void localBrainNameDraftChanged();
    void showAdvancedChanged();
    void showSoulDashboardForChanged();
    void connectedLanesChanged();
    void keysNotSavedChanged();
    void onAppearFinishedChanged();
    void appleStatusChanged();
    void cloudStatusChanged();
    void localStatusChanged();
    void lmStudioStatusChanged();
    void localOnlyChanged();

private:
    static QCoro::Task<> runOnAppear(QPointer<SetupViewModel> page);
    static QCoro::Task<> runCloudProbe(QPointer<SetupViewModel> page);
    static QCoro::Task<> runCloudPoll(QPointer<SetupViewModel> page, int deadlineSeconds);
    static QCoro::Task<> runLocalRefresh(QPointer<SetupViewModel> page);
    static QCoro::Task<> runEnablePersonalVoice(QPointer<SetupViewModel> page);
    static QCoro::Task<> openSignInPage(std::optional<QStringList> toolCandidates);
    // Starts a task the caller does not await; the task guards the page itself.
    void startTask(QCoro::Task<> task);
    std::chrono::milliseconds scaledCloudTime(std::chrono::milliseconds time) const;
    bool lmStudioInstalled() const;

    QVariant showSoulDashboardForValue() const;
    void setShowSoulDashboardForValue(const QVariant &value);
    void setKeyText(const QString &account, const QString &text);
    void applyLoadedKeys(const QStringList &accounts, const QList<std::optional<QString>> &keys);
    void commitKey(const QString &account, bool loaded);
    void keyWritten(quint64 ticket, const QString &account, bool succeeded);
    void refreshVoicePick();
    void takeCatalogCounts();
    void setOnAppearFinished();

    QPointer<ProfileStore> m_profileStore;
    QPointer<OllamaCatalogService> m_ollama;
    QPointer<LMStudioCatalogService> m_lmStudio;
    QPointer<VoiceOutputService> m_voiceOutput;
    QPointer<AppleIntelligenceService> m_appleAI;
    SetupKeyStore m_keyStore;
    std::function<void()> m_refreshVoicePickOverride;
    double m_animationTimeScale = 1.0;
    double m_cloudTimeScale = 1.0;
    std::function<double()> m_latencyClock;
    std::optional<QStringList> m_ollamaToolCandidates;
    std::optional<QStringList> m_lmStudioCandidates;
    SetupFocus *m_focus;
    VoiceSettingsModel *m_voice;
    VoiceQualityModel *m_voiceQuality;

    QHash<QString, QString> m_keys;
    // Fields the user has edited in this presentation: a key loaded late
    // never replaces what they typed.
    QSet<QString> m_touchedKeys;
    // The writes this page asked for, and the latest whose outcome is known.
    QSet<quint64> m_ownTickets;
    quint64 m_latestSettledTicket = 0;
    bool m_keysNotSaved = false;

    int m_probedLocal = 0;
    bool m_probedFreeCloud = false;
    CloudProbeState m_cloudProbeState;
    QString m_manifestURLDraft;
    bool m_showManifestURLEditor = false;
    QString m_localBrainNameDraft;
    bool m_localBrainCardBuilt = false;
    bool m_showAdvanced = false;
    std::optional<QString> m_showSoulDashboardFor;

    bool m_appeared = false;
    bool m_onAppearFinished = false;
};
