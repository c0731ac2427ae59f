/*
 * Counts today's brief files and keeps that count current without polling. A directory watch fires
 * on changes in the dailies folder, or in its nearest existing parent. A single-shot timer fires
 * just after the next UTC midnight. Both lead to refresh, which re-aims the watch, re-arms the
 * timer and emits countChanged only when the number moved.
 */
#include "TodaysBriefsChip.h"

#include "App/MainCanvasState.h"
#include "Cast/BriefFiles.h"
#include "Core/StandardAgents.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

TodaysBriefsChip::TodaysBriefsChip(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)), m_dayTimer(new QTimer(this))
{
    m_dayTimer->setSingleShot(true);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TodaysBriefsChip::refresh);
    connect(m_dayTimer, &QTimer::timeout, this, &TodaysBriefsChip::refresh);
    // The first count uses the default UTC clock; setClock refreshes again with the new one.
    refresh();
}

TodaysBriefsChip::~TodaysBriefsChip() = default;

void TodaysBriefsChip::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

void TodaysBriefsChip::setCanvasState(MainCanvasState *canvas)
{
    if (m_canvas == canvas)
        return;
    m_canvas = canvas;
    emit canvasStateChanged();
}

QString TodaysBriefsChip::countText() const
{
    return QString::number(m_count) + u'/' + QString::number(BriefFiles::agentCount);
}

void TodaysBriefsChip::refresh()
{
    watchNearestFolder();
    scheduleDayChange();
    const int count = BriefFiles::countTodaysBriefs(m_clock());
    // An unchanged count emits nothing, so repeated watcher events stay quiet.
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
}

void TodaysBriefsChip::open()
{
    if (!m_canvas)
        return;
    m_canvas->setSoulDashboardInitialTab(QStringLiteral("briefs"));
    m_canvas->setSoulDashboardAgent(StandardAgents::designerID);
}

// A folder made later is seen through its parent's change, and then watched itself.
void TodaysBriefsChip::watchNearestFolder()
{
    QString folder = BriefFiles::dailiesDir();
    // Walks up until a folder exists. A root is its own parent, so the loop stops there even if
    // nothing exists, and then nothing is watched.
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    const QStringList watched = m_watcher->directories();
    if (watched == QStringList{folder})
        return;
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
}

void TodaysBriefsChip::scheduleDayChange()
{
    const QDateTime now = m_clock().toUTC();
    const QDateTime nextDay(now.date().addDays(1), QTime(0, 0), Qt::UTC);
    // A second late, so the new day has begun when the count is taken.
    const qint64 wait = std::clamp<qint64>(now.msecsTo(nextDay) + 1000, 1000, 24LL * 3600 * 1000 + 1000);
    // At 23:59:30 UTC the wait is 30000 + 1000 = 31000 ms. The clamp keeps it between one second
    // and a day plus one second, and start restarts any pending timer.
    m_dayTimer->start(std::chrono::milliseconds(wait));
}
