#include "BlockRecommender.h"

BlockRecommender::BlockRecommender(QObject *parent) : QObject(parent)
{
    m_briefTimer.setSingleShot(true);
    m_briefTimer.setInterval(defaultBriefDelay);
    connect(&m_briefTimer, &QTimer::timeout, this, [this] { recomputeOrder(); });
}

void BlockRecommender::setBrief(const QString &brief)
{
    m_pendingBrief = brief;
    m_briefTimer.start(); // restarting drops the waiting recomputation
}
