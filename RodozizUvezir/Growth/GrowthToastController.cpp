/*
 * Polls the growth feed through the inherited GrowthLoad. Appearing starts the poll timer and
 * takes an immediate look, and m_polling stays set until that look's answer arrives. take treats
 * the first feed with events as already known, and afterwards announces a newest event it has not
 * seen. show makes the toast visible and schedules a hide, which m_shows ties to that show alone.
 */
#include "GrowthToastController.h"

#include "Growth/AgentGrowthAPI.h"
#include "Platform/TextCase.h"

#include <QPointer>

#include <algorithm>

GrowthToastController::GrowthToastController(QObject *parent)
    : GrowthViewModel(parent)
{
    m_pollTimer.setInterval(m_pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &GrowthToastController::pollOnce);
}

void GrowthToastController::appeared()
{
    m_pollTimer.start();
    pollOnce();
}

void GrowthToastController::left()
{
    // A pending hide is the controller's own and still runs.
    m_pollTimer.stop();
    // Stopping bumps the load's generation, so an answer arriving after the view left is dropped.
    // Clearing m_polling lets the next appearance look at once.
    m_load.stop();
    m_polling = false;
}

void GrowthToastController::setPollInterval(int milliseconds)
{
    if (milliseconds == m_pollInterval)
        return;
    m_pollInterval = milliseconds;
    // A running QTimer restarts with the new interval, so the next tick comes one full new
    // interval from now.
    m_pollTimer.setInterval(milliseconds);
    emit pollIntervalChanged();
}

void GrowthToastController::setHideDelay(int milliseconds)
{
    if (milliseconds == m_hideDelay)
        return;
    m_hideDelay = milliseconds;
    // Only later shows use the new delay; a hide already scheduled keeps its old one.
    emit hideDelayChanged();
}

void GrowthToastController::pollOnce()
{
    // Without this guard, a timer tick during a slow answer would restart the load and cancel the
    // look still under way.
    if (m_polling)
        return;
    m_polling = true;
    m_load.restart();
}

void GrowthToastController::start(quint64 generation, CancelToken cancel)
{
    // The QPointer catches a controller destroyed before the answer arrives. The generation check
    // drops answers from a look that was stopped or restarted since.
    QPointer<GrowthToastController> self(this);
    AgentGrowthAPI::getThen<GrowthFeedEnvelope>(
        QString::fromLatin1(AgentGrowthAPI::feedPath), std::move(cancel), [self, generation](auto state) {
            if (!self || !self->m_load.isCurrent(generation))
                return;
            // Cleared for every current answer, loaded or failed, so a failure never blocks later
            // looks.
            self->m_polling = false;
            if (state.isLoaded())
                self->take(state.value.feed);
            emit self->pollFinished();
        });
}

std::optional<GrowthEvent> GrowthToastController::newestOf(const QList<GrowthEvent> &feed)
{
    // Time stamps compare by code points, not by UTF-16 units, which order
    // characters beyond the basic plane before some within it.
    const auto earlier = [](const QString &a, const QString &b) {
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    };
    const GrowthEvent *newest = nullptr;
    for (const GrowthEvent &event : feed) {
        // Strict less-than keeps the earliest among equal stamps. Example: stamps "b", "c", "c"
        // pick the first "c".
        if (!newest || earlier(newest->ts, event.ts))
            newest = &event;
    }
    return newest ? std::optional(*newest) : std::nullopt;
}

bool GrowthToastController::take(const QList<GrowthEvent> &feed)
{
    const std::optional<GrowthEvent> newest = newestOf(feed);
    if (!newest)
        return false;
    // With nothing seen yet, every event of this feed is recorded and none is shown, so old events
    // are not replayed on the first look. An empty feed returned above and leaves this first-feed
    // state for later.
    if (m_seenIDs.isEmpty()) {
        for (const GrowthEvent &event : feed)
            m_seenIDs.insert(event.id());
        emit seenIDsChanged();
        return false;
    }
    const QString id = newest->id();
    // Only the newest event is judged. Older events of the same feed are neither shown nor added
    // to the seen set.
    if (m_seenIDs.contains(id))
        return false;
    m_seenIDs.insert(id);
    emit seenIDsChanged();
    show(*newest);
    return true;
}

void GrowthToastController::show(const GrowthEvent &event)
{
    m_latest = event;
    emit latestChanged();
    setVisible(true);
    // Example: show 1 is followed by show 2 before hide 1 fires. Hide 1 sees 1 != 2 and does
    // nothing, so the toast stays up for show 2's full delay.
    const quint64 show = ++m_shows;
    QTimer::singleShot(m_hideDelay, this, [this, show] {
        if (show == m_shows)
            setVisible(false);
    });
}

void GrowthToastController::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    emit visibleChanged();
}

QString GrowthToastController::latestTitle() const
{
    return m_latest ? TextCase::displayName(m_latest->agent) + QStringLiteral(" learned") : QString();
}

QString GrowthToastController::latestWhat() const
{
    return m_latest ? m_latest->what : QString();
}

QString GrowthToastController::latestXPText() const
{
    // The check is on the optional, not its value, so an xp of 0 still gives "+0 XP".
    return m_latest && m_latest->xp ? QStringLiteral("+%1 XP").arg(*m_latest->xp) : QString();
}

QString GrowthToastController::accessibleLabel() const
{
    return m_latest ? latestTitle() + QLatin1Char(' ') + m_latest->what : QString();
}

QStringList GrowthToastController::seenIDList() const
{
    // Sorting gives QML a stable order, whereas QSet iteration order is unspecified.
    QStringList ids(m_seenIDs.cbegin(), m_seenIDs.cend());
    ids.sort();
    return ids;
}
