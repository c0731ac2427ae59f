/*
 * Backs the brief sheet. appear makes one LoopingClip that plays once with sound, and whose end
 * posts briefingDidEnd. An observer of that name, whoever posts it, restarts a single-shot timer,
 * and its timeout emits closeRequested. disappear undoes all of appear, and the destructor calls
 * it. The clock and the close delay are function-local statics, so setClock and setCloseDelay
 * change them for every sheet at once.
 */
#include "BriefingSheetModel.h"

#include "Cast/LoopingClip.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/TextCase.h"

#include <QLocale>

namespace {

BriefingSheetModel::Clock &sheetClock()
{
    static BriefingSheetModel::Clock clock = &QDateTime::currentDateTimeUtc;
    return clock;
}

std::chrono::milliseconds &sheetCloseDelay()
{
    static std::chrono::milliseconds delay = BriefingSheetModel::defaultCloseDelay;
    return delay;
}

} // namespace

BriefingSheetModel::BriefingSheetModel(QObject *parent)
    : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    // The timer is already inactive when timeout fires, so closePending reads false during this
    // change signal.
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        emit closePendingChanged();
        emit closeRequested();
    });
}

BriefingSheetModel::~BriefingSheetModel()
{
    // Stopping first means disappear emits no closePendingChanged while the object is being
    // destroyed.
    m_closeTimer.stop();
    disappear();
}

void BriefingSheetModel::setClock(Clock clock)
{
    // An empty clock is replaced by the system clock, because dateText calls the stored clock
    // without checking it.
    sheetClock() = clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc);
}

void BriefingSheetModel::setCloseDelay(std::chrono::milliseconds delay)
{
    sheetCloseDelay() = delay;
}

void BriefingSheetModel::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
}

void BriefingSheetModel::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

QString BriefingSheetModel::title() const
{
    return TextCase::capitalisedWords(m_agentID) + QStringLiteral(" · today's brief");
}

QString BriefingSheetModel::dateText() const
{
    // The clock gives UTC, and it is shown in the user's time zone.
    return QLocale().toString(sheetClock()().toLocalTime().date(), QStringLiteral("dddd, MMM d"));
}

void BriefingSheetModel::appear()
{
    // A second appear while a clip exists does nothing, so only one observer is ever added.
    if (m_clip)
        return;
    auto *clip = new LoopingClip(this);
    clip->setMuted(false);
    clip->setLooping(false);
    clip->setSource(m_url);
    connect(clip, &LoopingClip::ended, this,
            [] { NotificationCenter::shared().post(NotificationNames::briefingDidEnd); });
    m_endObserver = NotificationCenter::shared().addObserver(NotificationNames::briefingDidEnd, this,
                                                            [this](const QVariantMap &) { scheduleClose(); });
    m_clip = clip;
    emit clipChanged();
}

void BriefingSheetModel::videoShown()
{
    if (m_clip)
        m_clip->play();
}

void BriefingSheetModel::videoHidden()
{
    if (m_clip)
        m_clip->pause();
}

void BriefingSheetModel::scheduleClose()
{
    const bool wasPending = m_closeTimer.isActive();
    // Each end announcement pushes the close back by a full delay. closePending changes only from
    // false to true.
    m_closeTimer.start(sheetCloseDelay());
    if (!wasPending)
        emit closePendingChanged();
}

void BriefingSheetModel::disappear()
{
    if (m_endObserver) {
        // Without this, announcements posted after the sheet has gone would still schedule a
        // close.
        disconnect(m_endObserver);
        m_endObserver = {};
    }
    if (m_closeTimer.isActive()) {
        m_closeTimer.stop();
        emit closePendingChanged();
    }
    // The pointer is cleared and clipChanged emitted before deletion, and deleteLater defers the
    // delete to the event loop.
    if (LoopingClip *clip = m_clip.data()) {
        clip->pause();
        m_clip.clear();
        emit clipChanged();
        clip->deleteLater();
    }
}
