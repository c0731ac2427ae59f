#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class BundledKnowledgeService;
class DazerorConversationStore;
class DesignSystemRegistry;
class HardwareProfiler;
class VoiceOutputService;

// The agent tools: the fixed registry of what agents may call, the prompt
// section that lists it, and the dispatcher that checks the calling agent's
// permission, answers the call and keeps the latest results. The tools are
// inert: they read tokens, the component catalogue, the knowledge library and
// the host budgets, and speak through voice output; nothing else.
class ToolDispatcher : public QObject
{
    Q_OBJECT
    // Each entry a map of toolName, success, text and ts; newest first.
    Q_PROPERTY(QVariantList recentResults READ recentResultsVariant NOTIFY recentResultsChanged)
public:
    static constexpr qsizetype recentResultsLimit = 30;

    struct ToolResult
    {
        QString toolName;
        bool success = false;
        QString text;
        QDateTime ts;

        // Stamped now.
        static ToolResult make(const QString &toolName, bool success, const QString &text);
    };

    struct ToolSpec
    {
        QString name;
        QString description;
        QStringList argNames;
        QSet<QString> allowedAgents; // empty: every agent
        bool sideEffect = false;     // changes the design plane
        bool leavesMachine = false;  // sends the agent's text off this machine

        QString id() const { return name; }
    };

    // The 22 tools, in the order the prompt lists them.
    static const QList<ToolSpec> &registry();

    // The section of a prompt listing the tools `agentID` may call and the
    // call format; while Local only is on, tools that would send the agent's
    // text off this machine cannot run and are not offered. An installed
    // function answers in its place (a test seam); an empty one restores the
    // real section.
    static QString toolsSection(const QString &agentID, bool localOnly = false);
    using ToolsSectionFunction = std::function<QString(const QString &agentID)>;
    static void setToolsSectionFunction(ToolsSectionFunction function);
    static QString registrySection(const QString &agentID, bool localOnly = false);

    // Whether `agentID` may call `tool`: a tool outside the registry, or one
    // open to every agent, is allowed; ids compare exactly.
    static bool isAllowed(const QString &tool, const QString &agentID);

    explicit ToolDispatcher(QObject *parent = nullptr);

    // The partners the tools read; each held weakly and read as absent once gone.
    void attach(BundledKnowledgeService *knowledge, HardwareProfiler *hardware, VoiceOutputService *voice,
                DazerorConversationStore *conversations);
    // The tokens the token tools read; the bundle's shared registry unless set.
    void setDesignSystem(const DesignSystemRegistry *registry) { m_designSystem = registry; }

    BundledKnowledgeService *knowledge() const;
    HardwareProfiler *hardware() const;
    VoiceOutputService *voice() const;
    DazerorConversationStore *conversations() const;

    // Answers one call and records the answer. Without an agent the permission
    // check is skipped. Nothing only for an allowed "paletteInsert", which the
    // chat engine serves itself.
    virtual std::optional<ToolResult> dispatch(const QString &tool, const QJsonObject &args,
                                               const std::optional<QString> &agentID);

    const QList<ToolResult> &recentResults() const { return m_recentResults; }

signals:
    void recentResultsChanged();

private:
    ToolResult record(ToolResult result);
    ToolResult answer(const QString &tool, bool success, const QString &text);
    QVariantList recentResultsVariant() const;

    ToolResult handleTokenLookup(const QJsonObject &args);
    ToolResult handleTokenUsed(const QJsonObject &args);
    ToolResult handleTokenDiff(const QJsonObject &args);
    ToolResult handleComponentSearch(const QJsonObject &args);
    ToolResult handlePatternRetrieve(const QJsonObject &args);
    ToolResult handlePatternCompose(const QJsonObject &args);
    ToolResult handleAestheticRetrieve(const QJsonObject &args);
    ToolResult handleHeuristicCheck(const QJsonObject &args);
    ToolResult handleContrastCheck(const QJsonObject &args);
    ToolResult handleCodeLint(const QJsonObject &args);
    ToolResult handleHostCapacity(const QJsonObject &args);
    ToolResult handleEvalScore(const QJsonObject &args);
    ToolResult handlePreviousSessionSearch(const QJsonObject &args);
    ToolResult handlePersonalVoiceSay(const QJsonObject &args);
    ToolResult handleVideoRender(const QJsonObject &args);

    // The relative luminance of "#rrggbb" or "rgb(r,g,b)"; nothing for any other text.
    static std::optional<double> relativeLuminance(const QString &cssColor);
    static double wcagLuminance(double r, double g, double b);

    const DesignSystemRegistry &designSystem() const;

    QList<ToolResult> m_recentResults;
    QPointer<BundledKnowledgeService> m_knowledge;
    QPointer<HardwareProfiler> m_hardware;
    QPointer<VoiceOutputService> m_voice;
    QPointer<DazerorConversationStore> m_conversations;
    const DesignSystemRegistry *m_designSystem = nullptr;
};
