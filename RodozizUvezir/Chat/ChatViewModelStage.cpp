// The stage banner of a running turn and its elapsed-time counter.

#include "ChatViewModel.h"

#include <QTimer>

namespace {

// The agent a routing tier stands for on stage; tiers of other kinds have none.
std::optional<QString> agentOfTier(const QString &tier)
{
    const QString lowered = tier.toLower();
    if (lowered == QLatin1String("overlord"))
        return QStringLiteral("overlord");
    if (lowered == QLatin1String("codex"))
        return QStringLiteral("zoruviz-claude");
    return std::nullopt;
}

bool holdsPlayer(const QList<StagePlayer> &roster, const QString &id)
{
    return std::any_of(roster.cbegin(), roster.cend(), [&](const StagePlayer &player) { return player.id == id; });
}

} // namespace

void ChatViewModel::updateStage(const QString &primary, const std::optional<QStringList> &tierPath)
{
    QList<StagePlayer> roster{{primary, StagePlayer::speaking}};
    for (const QString &tier : tierPath.value_or(QStringList())) {
        const std::optional<QString> agent = agentOfTier(tier);
        if (agent && !holdsPlayer(roster, *agent))
            roster.append({*agent, StagePlayer::consulting});
    }
    setStageRoster(roster);

    if (!m_stageClearTimer) {
        m_stageClearTimer = new QTimer(this);
        m_stageClearTimer->setSingleShot(true);
        connect(m_stageClearTimer, &QTimer::timeout, this, &ChatViewModel::clearStage);
    }
    // Restarting cancels the clear of an earlier roster.
    m_stageClearTimer->start(m_stageClearDelay);
}

void ChatViewModel::clearStage() { setStageRoster({}); }

void ChatViewModel::startElapsedTimer()
{
    stopElapsedTimer();
    m_elapsedTimer = new QTimer(this);
    connect(m_elapsedTimer, &QTimer::timeout, this, [this] { setElapsedSeconds(m_elapsedSeconds + 1); });
    m_elapsedTimer->start(m_elapsedTick);
}

void ChatViewModel::stopElapsedTimer()
{
    if (m_elapsedTimer) {
        m_elapsedTimer->stop();
        m_elapsedTimer->deleteLater();
        m_elapsedTimer = nullptr;
    }
    setElapsedSeconds(0);
}
