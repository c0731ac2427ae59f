#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// Orders the component palette for the agent, model and brief of the moment.
// The start-up followers set the pending agent and model and hand over each
// new brief; a burst of briefs costs one recomputation, after a quiet spell.
class BlockRecommender : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultBriefDelay{800};

    explicit BlockRecommender(QObject *parent = nullptr);

    // Read by the next recomputation.
    std::optional<QString> pendingAgent;
    std::optional<QString> pendingLLM;
    const std::optional<QString> &pendingBrief() const { return m_pendingBrief; }

    // Recomputes the palette's category order and highlighted blocks from the
    // pending agent, model and brief. The component library fills in the
    // ordering; until then there is nothing to order.
    virtual void recomputeOrder() {}

    // Keeps the brief and recomputes after the delay, unless a newer brief
    // arrives first (which starts the wait again).
    void setBrief(const QString &brief);
    void setBriefDelay(std::chrono::milliseconds delay) { m_briefTimer.setInterval(delay); }

private:
    std::optional<QString> m_pendingBrief;
    QTimer m_briefTimer;
};
