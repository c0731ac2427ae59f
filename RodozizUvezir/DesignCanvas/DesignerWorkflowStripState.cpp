/*
 * Backs the designer's starter card in QML. It resolves its chat link, from the QML environment if
 * none was bound, and derives `shown` from the chat's target agent, following it through a stored
 * signal connection. `kick` is the single action: it resolves the kind, derives the theme from the
 * topic, inserts the scaffold into the chat, targets the designer, sends a meditation request and
 * records the theme behind `badge`. `submitTopic` goes through `kick` with the website kind.
 */
#include "DesignerWorkflowStripState.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/DesignerScaffolds.h"
#include "Lanes/DazerorRouterClient.h"

DesignerWorkflowStripState::DesignerWorkflowStripState(QObject *parent)
    : QObject(parent)
{
}

void DesignerWorkflowStripState::componentComplete()
{
    // Runs after QML has assigned bound properties, so an explicit `chat` binding takes precedence
    // over the environment lookup.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
}

void DesignerWorkflowStripState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    // Drops the link to the previous chat so its agent changes no longer notify this object.
    disconnect(m_targetLink);
    m_chat = chat;
    if (chat)
        m_targetLink = connect(chat, &ChatViewModel::targetAgentChanged, this, &DesignerWorkflowStripState::shownChanged);
    emit chatChanged();
    // Emitted on every change because `shown` depends on which chat is linked.
    emit shownChanged();
}

bool DesignerWorkflowStripState::shown() const
{
    // `m_chat` is a `QPointer`, so this turns false once the chat is destroyed. The target agent
    // must equal "designer" exactly.
    return m_chat && m_chat->targetAgent() == designerID;
}

void DesignerWorkflowStripState::setTopic(const QString &topic)
{
    if (m_topic == topic)
        return;
    m_topic = topic;
    emit topicChanged();
}

QString DesignerWorkflowStripState::badge() const
{
    // For example, a last kick of "a calm modern brand" gives the badge "meditating on a calm
    // modern brand".
    return m_lastKick.isEmpty() ? QString() : QStringLiteral("meditating on ") + m_lastKick;
}

QVariantList DesignerWorkflowStripState::starters() const
{
    QVariantList list;
    for (const DesignerScaffolds::Kind kind : DesignerScaffolds::allKinds()) {
        list << QVariantMap{{QStringLiteral("kind"), DesignerScaffolds::rawValue(kind)},
                            {QStringLiteral("title"), DesignerScaffolds::title(kind)},
                            {QStringLiteral("symbol"), DesignerScaffolds::symbol(kind)}};
    }
    return list;
}

void DesignerWorkflowStripState::kick(const QString &kindText)
{
    const std::optional<DesignerScaffolds::Kind> kind = DesignerScaffolds::kindFromRawValue(kindText);
    // An unknown kind or a missing chat returns before anything changes, including `lastKick`.
    if (!kind || !m_chat)
        return;
    const QString theme = DesignerScaffolds::themeFor(*kind, m_topic);
    // The scaffold carries the escaped theme inside its markup, while the label carries it as
    // typed.
    m_chat->insertBlockSnippet(DesignerScaffolds::scaffold(*kind, theme), DesignerScaffolds::chatLabel(*kind, theme));
    m_chat->setTargetAgent(designerID);
    // Whether the daemon took it up changes nothing here.
    auto meditation = DazerorRouterClient::meditate(designerID, DesignerScaffolds::meditationTopic(*kind, theme),
                                                    meditationRounds);
    // The returned value is deliberately ignored; the badge is set whatever the request's outcome.
    Q_UNUSED(meditation)
    m_lastKick = theme;
    // Emitted on every kick, even when the theme repeats; `badge` shares this signal.
    emit lastKickChanged();
}

void DesignerWorkflowStripState::submitTopic()
{
    kick(DesignerScaffolds::rawValue(DesignerScaffolds::Kind::website));
}
