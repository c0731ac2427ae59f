#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

// Tunes the component palette to the moment: the active agent's favourite
// categories first, and up to three blocks that fit the project's brief. A
// burst of briefs (typing) costs one recomputation, after a quiet spell.
// Main thread only.
class BlockRecommender : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList orderedCategories READ orderedCategories NOTIFY orderedCategoriesChanged)
    Q_PROPERTY(QStringList highlightedBlockIDs READ highlightedBlockIDList NOTIFY highlightedBlockIDsChanged)
public:
    static constexpr std::chrono::milliseconds defaultBriefDelay{800};
    // Shorter briefs, counted in user-perceived characters once trimmed, say
    // too little to pick blocks for.
    static constexpr qsizetype minimumBriefLength = 9;
    static constexpr int highlightLimit = 3;

    // Starts with the catalog's order.
    explicit BlockRecommender(QObject *parent = nullptr);
    ~BlockRecommender() override = default;

    // The agent's favourite categories, in its order; empty for any id but
    // the four with a row (matched exactly).
    static QStringList preferredCategories(const QString &agentID);

    // Writable on purpose: setting the agent here and calling recomputeOrder()
    // is the same as setAgent().
    std::optional<QString> pendingAgent;
    // The selected model. Kept for whoever follows the selection; neither the
    // order nor the highlights read it.
    std::optional<QString> pendingLLM;
    const std::optional<QString> &pendingBrief() const { return m_pendingBrief; }

    const QStringList &orderedCategories() const { return m_orderedCategories; }
    const QSet<QString> &highlightedBlockIDs() const { return m_highlightedBlockIDs; }
    // Sorted, for QML.
    QStringList highlightedBlockIDList() const;
    Q_INVOKABLE bool isHighlighted(const QString &blockID) const { return m_highlightedBlockIDs.contains(blockID); }

    void setAgent(const std::optional<QString> &agentID);
    // Rebuilds the order alone from the pending agent; the highlights wait
    // for the next brief. Virtual for the start-up followers' tests.
    virtual void recomputeOrder();

    // Keeps the brief and recomputes the highlights after the delay, unless a
    // newer brief arrives first (which starts the wait again).
    void setBrief(const QString &brief);
    void setBriefDelay(std::chrono::milliseconds delay) { m_briefTimer.setInterval(delay); }

signals:
    void orderedCategoriesChanged();
    void highlightedBlockIDsChanged();
    // After each delivered brief, whether or not the highlights changed.
    void highlightsRecomputed(const QString &brief);

private:
    void recomputeHighlights(const QString &brief);

    QStringList m_orderedCategories;
    QSet<QString> m_highlightedBlockIDs;
    std::optional<QString> m_pendingBrief;
    QTimer m_briefTimer;
};
