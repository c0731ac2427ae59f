#include "TwinBridge.h"

#include "BrainViews/TwinPage.h"
#include "BrainViews/TwinPageProfile.h"

#include <QDateTime>

TwinBridge::TwinBridge(QObject *parent)
    : QObject(parent)
{
    m_loadLimit.setSingleShot(true);
    m_loadLimit.setTimerType(Qt::PreciseTimer);
    m_loadLimit.setInterval(defaultLoadLimitMs);
    connect(&m_loadLimit, &QTimer::timeout, this, &TwinBridge::loadOverLimit);

    m_pageUrl = daemonUrl(QDateTime::currentSecsSinceEpoch());
    if (m_pageUrl.isEmpty()) {
        // No daemon to try: the bundled page is the only one, and it is
        // never loaded a second time.
        m_triedFallback = true;
        m_pageUrl = TwinPage::bundledPage();
    }
}

void TwinBridge::setLoadLimit(int milliseconds)
{
    if (milliseconds == m_loadLimit.interval())
        return;
    m_loadLimit.setInterval(milliseconds);
    emit loadLimitChanged();
}

QObject *TwinBridge::profile() const
{
    return TwinPageProfile::shared().profile();
}

QUrl TwinBridge::daemonUrl(qint64 unixSeconds)
{
    const QUrl page = TwinPage::daemonPage();
    return page.isEmpty() ? QUrl() : TwinPage::cacheBusted(page, unixSeconds);
}

void TwinBridge::pageLoaded()
{
    m_loadLimit.stop();
}

// The limit covers the daemon's page alone: the bundled one is a local file.
void TwinBridge::pageLost()
{
    if (!m_triedFallback && !m_loadLimit.isActive())
        m_loadLimit.start();
}

void TwinBridge::pageFailed()
{
    m_loadLimit.stop();
    fallBack();
}

void TwinBridge::loadOverLimit()
{
    if (m_triedFallback)
        return;
    emit stopRequested();
    fallBack();
}

void TwinBridge::fallBack()
{
    if (m_triedFallback)
        return;
    const QUrl bundled = TwinPage::bundledPage();
    if (bundled.isEmpty())
        return;
    m_triedFallback = true;
    emit triedFallbackChanged();
    m_pageUrl = bundled;
    emit pageUrlChanged();
}
