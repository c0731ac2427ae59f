/*
 * Keeps the last non-blank camera caption with the time it was stored, read through a replaceable
 * clock, and turns it into a prompt block while it is under 90 seconds old.
 */
#include "CameraContextService.h"

CameraContextService::CameraContextService(QObject *parent) : QObject(parent) {}

void CameraContextService::update(const QString &caption)
{
    const QString trimmed = caption.trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_latestCaption != trimmed) {
        m_latestCaption = trimmed;
        emit latestCaptionChanged();
    }
    // The time is refreshed and announced even when the caption repeats, so a repeated caption
    // stays fresh.
    m_updatedAt = m_clock();
    emit updatedAtChanged();
}

// A time stamp in the future counts as recent.
bool CameraContextService::isRecent() const
{
    if (!m_updatedAt)
        return false;
    return m_updatedAt->msecsTo(m_clock()) < std::chrono::milliseconds(freshness).count();
}

QString CameraContextService::contextPrefix() const
{
    if (!isRecent() || !m_latestCaption || m_latestCaption->isEmpty())
        return {};
    return QStringLiteral("## Recent camera context (device camera)\nThe camera vision lane most recently saw:\n- ")
           + *m_latestCaption + u'\n';
}
