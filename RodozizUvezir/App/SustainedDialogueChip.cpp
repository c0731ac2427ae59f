/*
 * Turns a meeting service's state into the chip's visibility, countdown and tooltip for QML, and
 * forwards the chip's click as a stop. Each readable property is computed fresh from the current
 * service on every read. A single looksChanged signal tells bindings to read them all again. It
 * fires on any of the service's relevant change signals and on its destruction. The two static
 * formatters hold the text rules and work without a service.
 */
#include "SustainedDialogueChip.h"

#include "Chat/MeetingService.h"
#include "Core/QmlEnvironment.h"
#include "Core/StandardAgents.h"
#include "Platform/TextCase.h"

#include <algorithm>

SustainedDialogueChip::SustainedDialogueChip(QObject *parent) : QObject(parent) {}

void SustainedDialogueChip::componentComplete()
{
    // Runs after QML has assigned properties, so a meeting set explicitly in QML wins over the
    // environment lookup.
    if (!m_meeting)
        setMeeting(QmlEnvironment::lookup<MeetingService>(this, "MeetingService"));
}

void SustainedDialogueChip::setMeeting(MeetingService *meeting)
{
    if (m_meeting == meeting)
        return;
    // The old service's connections go first, so a replaced service can no longer fire
    // looksChanged.
    for (const QMetaObject::Connection &connection : std::as_const(m_meetingConnections))
        disconnect(connection);
    m_meetingConnections.clear();
    m_meeting = meeting;
    if (meeting) {
        for (auto change : {&MeetingService::isActiveChanged, &MeetingService::sustainedEndsAtChanged,
                            &MeetingService::sustainedSecondsRemainingChanged, &MeetingService::participantsChanged,
                            &MeetingService::capturedTurnsChanged})
            m_meetingConnections << connect(meeting, change, this, &SustainedDialogueChip::looksChanged);
        // Destruction also fires looksChanged, so bindings re-read once the service is gone.
        m_meetingConnections << connect(meeting, &QObject::destroyed, this, &SustainedDialogueChip::looksChanged);
    }
    emit meetingChanged();
    emit looksChanged();
}

bool SustainedDialogueChip::shown() const
{
    return m_meeting && m_meeting->isActive() && m_meeting->sustainedEndsAt().has_value();
}

QString SustainedDialogueChip::countdown() const
{
    return m_meeting ? dialogueCountdown(m_meeting->sustainedSecondsRemaining()) : QString();
}

QString SustainedDialogueChip::tooltip() const
{
    return m_meeting ? dialogueTooltip(m_meeting->participants(), m_meeting->capturedTurns()) : QString();
}

QString SustainedDialogueChip::dialogueCountdown(qint64 secondsRemaining)
{
    // Negative remainders read as 0:00; 125 seconds gives 2 minutes and 5 seconds, padded to
    // "2:05".
    const qint64 seconds = std::max<qint64>(0, secondsRemaining);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString SustainedDialogueChip::dialogueTooltip(const QStringList &participants, int capturedTurns)
{
    QStringList names;
    for (const QString &id : participants)
        names << StandardAgents::displayTitle(id).value_or(
            TextCase::capitalisedWords(id, TextCase::WordBreak::blankOrHyphen));
    return QStringLiteral("Sustained dialogue: ") + names.join(QStringLiteral(" · ")) +
           QStringLiteral(" · captured ") + QString::number(capturedTurns) +
           QStringLiteral(" turns so far. Click to stop early.");
}

void SustainedDialogueChip::stop()
{
    if (m_meeting)
        m_meeting->stop();
}
