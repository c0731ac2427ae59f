#pragma once

#include "Adapters/DesignerAdapterStatusService.h"
#include "Chat/ChatViewModel.h"
#include "Core/Agent.h"
#include "Core/LLM.h"
#include "Knowledge/BundledKnowledgeService.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Lanes/ClusterClient.h"
#include "Models/OllamaCatalogService.h"
#include "Platform/Async.h"

#include <QColor>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// What the side rail shows and does: the agents offered with their rows, the
// router chip over the knowledge library and the trained adapters, the counts
// of the narrow sliver, the update badges, the soul editor and meditation
// sheets, and today's brief topics from the routing daemon. Every row and
// count is computed in one pass when a partner publishes a change, so the
// views only bind to finished values. The adapter status is the one partner
// the rail can do without (no tiers, no trained adapter); every other partner
// is set by the host. Main thread only.
class LeftRailModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY partnersChanged)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY partnersChanged)
    Q_PROPERTY(BundledKnowledgeService *knowledge READ knowledge WRITE setKnowledge NOTIFY partnersChanged)
    Q_PROPERTY(DesignerAdapterStatusService *adapterStatus READ adapterStatus WRITE setAdapterStatus
                   NOTIFY partnersChanged)
    Q_PROPERTY(AppleIntelligenceService *appleAI READ appleAI WRITE setAppleAI NOTIFY partnersChanged)
    Q_PROPERTY(OllamaCatalogService *ollamaCatalog READ ollamaCatalog WRITE setOllamaCatalog NOTIFY partnersChanged)

    // Ids of the agents listed, in order; changes only when the cast does.
    Q_PROPERTY(QStringList agentIDs READ agentIDs NOTIFY agentIDsChanged)
    // Agent id → the row's finished values (see rowFor).
    Q_PROPERTY(QVariantMap rowsByID READ rowsByID NOTIFY rowsChanged)
    Q_PROPERTY(int llmAvailableCount READ llmAvailableCount NOTIFY countsChanged)
    Q_PROPERTY(QString agentsTooltip READ agentsTooltip NOTIFY countsChanged)
    Q_PROPERTY(QString llmsTooltip READ llmsTooltip NOTIFY countsChanged)
    // The sliver's dot: shown only while the target is a listed agent.
    Q_PROPERTY(bool hasActiveDot READ hasActiveDot NOTIFY rowsChanged)
    Q_PROPERTY(QColor activeDotColor READ activeDotColor NOTIFY rowsChanged)
    Q_PROPERTY(QString activeDotTooltip READ activeDotTooltip NOTIFY rowsChanged)

    Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY chipChanged)
    Q_PROPERTY(QString chipSecondLine READ chipSecondLine NOTIFY chipChanged)
    // "+<n> from O", or "" without overlay documents.
    Q_PROPERTY(QString chipOverlayText READ chipOverlayText NOTIFY chipChanged)
    Q_PROPERTY(QString chipTooltip READ chipTooltip NOTIFY chipChanged)
    Q_PROPERTY(bool chipLit READ chipLit NOTIFY chipChanged)

    Q_PROPERTY(QString hoveredAgentID READ hoveredAgentID NOTIFY hoveredAgentIDChanged)
    Q_PROPERTY(QStringList flashingAgents READ flashingAgentsList NOTIFY flashingAgentsChanged)
    // {id, title, accent} of the agent whose sheet is open; empty when closed.
    Q_PROPERTY(QVariantMap soulEditingAgent READ soulEditingAgent NOTIFY soulEditingAgentChanged)
    Q_PROPERTY(QVariantMap meditateAgent READ meditateAgent NOTIFY meditateAgentChanged)
    Q_PROPERTY(QString meditateTopic READ meditateTopic WRITE setMeditateTopic NOTIFY meditateTopicChanged)
    Q_PROPERTY(bool canBeginMeditation READ canBeginMeditation NOTIFY meditateTopicChanged)
    Q_PROPERTY(QVariantMap freshBriefs READ freshBriefsMap NOTIFY freshBriefsChanged)
    // Whether the agent list is on screen: each showing loads today's briefs
    // once, and hiding the list ends a load still on its way.
    Q_PROPERTY(bool listShown READ listShown WRITE setListShown NOTIFY listShownChanged)

public:
    static constexpr std::chrono::milliseconds defaultBriefsDeadline{60'000};
    static constexpr std::chrono::milliseconds defaultFlashDuration{5'000};
    static constexpr qint64 meditationRounds = 3;

    explicit LeftRailModel(QObject *parent = nullptr);
    ~LeftRailModel() override;

    ClusterClient *cluster() const { return m_cluster; }
    void setCluster(ClusterClient *cluster);
    ChatViewModel *chat() const { return m_chat; }
    void setChat(ChatViewModel *chat);
    BundledKnowledgeService *knowledge() const { return m_knowledge; }
    void setKnowledge(BundledKnowledgeService *knowledge);
    DesignerAdapterStatusService *adapterStatus() const { return m_adapterStatus; }
    void setAdapterStatus(DesignerAdapterStatusService *status);
    AppleIntelligenceService *appleAI() const { return m_appleAI; }
    void setAppleAI(AppleIntelligenceService *appleAI);
    OllamaCatalogService *ollamaCatalog() const { return m_ollamaCatalog; }
    void setOllamaCatalog(OllamaCatalogService *catalog);

    // For tests: how long a briefs request may take, and how long a badge shows.
    void setBriefsDeadline(std::chrono::milliseconds deadline) { m_briefsDeadline = deadline; }
    void setFlashDuration(std::chrono::milliseconds duration) { m_flashDuration = duration; }

    // ---- Rules, free of any partner ------------------------------------------
    // The public agents of the cast in public order, the built-in record
    // standing in for each one the cast lacks; the built-in cast when the cast
    // holds none of them. A repeated id keeps its first record.
    static QList<Agent> selectableAgents(const QList<Agent> &cast);
    // The tooltip of an active row.
    static QString agentHover(const Agent &agent, const AgentTier &tier);
    static QColor tierColor(int tierNumber);
    static QString chipLabelFor(bool appleOn, bool trainedActive);
    struct LibraryCounts
    {
        int patterns = 0;
        int aesthetics = 0;
        int heuristics = 0;
    };
    static QString helpText(bool appleOn, bool trainedActive, int overlayTotal, const LibraryCounts &counts,
                            const QString &adapterName);
    // The model row's tooltip.
    static QString helpText(const LLM &model);
    // Models of the whole merged list the cluster counts as usable; a keyed
    // host counts once the keyring has said it holds a usable key.
    static int availableCount(const ClusterClient &cluster);
    // Today's topics from a "/briefs-today" body, or nothing when the body is
    // not an object holding an "agents" object.
    static std::optional<QMap<QString, QString>> parseBriefs(const QByteArray &body);
    // The chat's greeting for a started meditation, and the note that follows
    // it when the daemon did not take it.
    static QString meditationGreeting(const QString &topic);
    static QString meditationRefusedText(const QString &title);

    // ---- Published state ---------------------------------------------------
    const QList<Agent> &agents() const { return m_agents; }
    QStringList agentIDs() const;
    QVariantMap rowsByID() const { return m_rows; }
    int llmAvailableCount() const { return m_llmAvailableCount; }
    QString agentsTooltip() const;
    QString llmsTooltip() const;
    bool hasActiveDot() const { return m_activeDot.has_value(); }
    QColor activeDotColor() const;
    QString activeDotTooltip() const;
    QString chipLabel() const { return m_chipLabel; }
    QString chipSecondLine() const { return m_chipSecondLine; }
    QString chipOverlayText() const { return m_chipOverlayText; }
    QString chipTooltip() const { return m_chipTooltip; }
    bool chipLit() const { return m_chipLit; }
    QString hoveredAgentID() const { return m_hoveredAgentID; }
    const QSet<QString> &flashingAgents() const { return m_flashing; }
    QStringList flashingAgentsList() const;
    QVariantMap soulEditingAgent() const;
    QVariantMap meditateAgent() const;
    QString meditateTopic() const { return m_meditateTopic; }
    void setMeditateTopic(const QString &topic);
    bool canBeginMeditation() const;
    const QMap<QString, QString> &freshBriefs() const { return m_freshBriefs; }
    QVariantMap freshBriefsMap() const;
    bool listShown() const { return m_listShown; }
    void setListShown(bool shown);
    // The listed agent with this id, if any.
    std::optional<Agent> listedAgent(const QString &id) const;

    // ---- What the user does --------------------------------------------------
    Q_INVOKABLE void tap(const QString &agentID);
    Q_INVOKABLE void hoverEntered(const QString &agentID);
    Q_INVOKABLE void hoverExited(const QString &agentID);
    Q_INVOKABLE void editSoul(const QString &agentID);
    Q_INVOKABLE void closeSoulEditor();
    Q_INVOKABLE void openMeditation(const QString &agentID);
    Q_INVOKABLE void cancelMeditation();
    // Starts the open card's meditation on the trimmed topic; a blank topic
    // does nothing and leaves the card open.
    Q_INVOKABLE void beginMeditation();
    Q_INVOKABLE void refreshFromChip();
    // One briefs request per showing of the agent list; a new one or a
    // cancel ends the running one, which then changes nothing.
    Q_INVOKABLE void loadFreshBriefs();
    Q_INVOKABLE void cancelFreshBriefs();
    // Recomputes rows and counts, and asks the keyring what it has not yet
    // said (the answers come back as a later pass).
    Q_INVOKABLE void refreshAvailability();
    Q_INVOKABLE QString helpTextFor(const QVariant &model) const;

signals:
    void partnersChanged();
    void agentIDsChanged();
    void rowsChanged();
    void countsChanged();
    void chipChanged();
    void hoveredAgentIDChanged();
    void flashingAgentsChanged();
    void soulEditingAgentChanged();
    void meditateAgentChanged();
    void meditateTopicChanged();
    void freshBriefsChanged();
    void listShownChanged();
    // The meditation request has ended; `started` is the daemon's answer.
    void meditationFinished(const QString &agentID, bool started);
    // A briefs load has ended, whether or not it changed the briefs.
    void freshBriefsLoadEnded();

private:
    void recompute();
    void recomputeRows();
    void recomputeChip();
    QVariantMap rowFor(const Agent &agent, const QSet<QString> &activeIDs) const;
    AgentTier tierOf(const QString &agentID) const;
    bool isApple() const;
    void flash(const QString &agentID);
    QCoro::Task<> loadBriefs(CancelToken cancel);
    QCoro::Task<> meditate(Agent agent, QString topic);

    QPointer<ClusterClient> m_cluster;
    QPointer<ChatViewModel> m_chat;
    QPointer<BundledKnowledgeService> m_knowledge;
    QPointer<DesignerAdapterStatusService> m_adapterStatus;
    QPointer<AppleIntelligenceService> m_appleAI;
    QPointer<OllamaCatalogService> m_ollamaCatalog;

    std::chrono::milliseconds m_briefsDeadline = defaultBriefsDeadline;
    std::chrono::milliseconds m_flashDuration = defaultFlashDuration;

    QList<Agent> m_agents;
    QVariantMap m_rows;
    int m_llmAvailableCount = 0;
    std::optional<Agent> m_activeDot;
    QString m_chipLabel;
    QString m_chipSecondLine;
    QString m_chipOverlayText;
    QString m_chipTooltip;
    bool m_chipLit = false;

    QString m_hoveredAgentID;
    QSet<QString> m_flashing;
    std::optional<Agent> m_soulEditingAgent;
    std::optional<Agent> m_meditateAgent;
    QString m_meditateTopic;
    QMap<QString, QString> m_freshBriefs;
    CancelToken m_briefsCancel;
    bool m_listShown = false;
    quint64 m_showings = 0;
};
