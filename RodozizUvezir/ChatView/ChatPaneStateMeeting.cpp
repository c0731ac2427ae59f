// The chat pane's part in meetings: the status strip's Stop, the participant
// chips and the meeting start from the composer.

#include "ChatPaneState.h"

#include "Core/StandardAgents.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

// A function-local static shared by every ChatPaneState in the process; it stays empty until
// setDelayedCall installs a scheduler, and while empty runLater falls back to a Qt timer.
ChatPaneState::DelayedCall &delayedCall()
{
    static ChatPaneState::DelayedCall call;
    return call;
}

// Hands the call to the installed scheduler if there is one, else to a single-shot timer whose
// context is the application object rather than a pane, so the call still fires after the pane is
// destroyed and callers must guard with their own QPointer.
void runLater(std::chrono::milliseconds delay, std::function<void()> call)
{
    if (const ChatPaneState::DelayedCall &replacement = delayedCall())
        replacement(delay, std::move(call));
    else
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(call));
}

// The system accent stands in for agents without a colour of their own.
QColor chipAccent(const QString &agentID)
{
    return StandardAgents::accentColor(agentID).value_or(QColor(0x0A, 0x84, 0xFF));
}

} // namespace

void ChatPaneState::runDelayed(std::chrono::milliseconds delay, std::function<void()> call)
{
    runLater(delay, std::move(call));
}

void ChatPaneState::setDelayedCall(DelayedCall call)
{
    // Replaces the scheduler for all panes at once; passing an empty function restores the QTimer
    // path.
    delayedCall() = std::move(call);
}

void ChatPaneState::stopMeeting()
{
    // Does nothing when no meeting service is linked.
    if (m_meeting)
        m_meeting->stop();
}

bool ChatPaneState::showsParticipantChips() const
{
    // Chips show only in meeting mode and only before a meeting is running; they disappear while
    // it is active.
    return currentChatMode() == ChatModeChoice::meeting && !meetingActive();
}

QVariantList ChatPaneState::participantChips() const
{
    QVariantList chips;
    // One chip per public agent in StandardAgents order, selected or not; the title falls back to
    // the raw id when an agent has no display title.
    for (const QString &id : StandardAgents::publicIDs()) {
        const QString title = StandardAgents::displayTitle(id).value_or(id);
        const bool selected = m_meetingParticipants.contains(id);
        const QString help = selected ? QStringLiteral("Tap to drop ") + title + QStringLiteral(" from the meeting")
                                      : QStringLiteral("Tap to add ") + title + QStringLiteral(" to the meeting");
        chips << QVariantMap{{QStringLiteral("id"), id},
                             {QStringLiteral("title"), title},
                             {QStringLiteral("selected"), selected},
                             {QStringLiteral("accent"), chipAccent(id)},
                             {QStringLiteral("help"), help}};
    }
    return chips;
}

QString ChatPaneState::participantCountText() const
{
    const qsizetype count = m_meetingParticipants.size();
    // A count of 1 reads "1 participant"; 0 or 3 read "0 participants" and "3 participants".
    return QString::number(count) + (count == 1 ? QStringLiteral(" participant") : QStringLiteral(" participants"));
}

void ChatPaneState::toggleParticipant(const QString &agentID)
{
    // Works on a copy and commits it through setMeetingParticipants. Adding always succeeds, but
    // removal is refused once the list is at the minimum, so a tap never drops below it: with a
    // minimum of 2 and [a, b], tapping a leaves [a, b].
    QStringList ids = m_meetingParticipants;
    if (!ids.contains(agentID))
        ids << agentID;
    else if (ids.size() > minimumMeetingParticipants)
        ids.removeAll(agentID);
    setMeetingParticipants(ids);
}

bool ChatPaneState::wantsResearch(const QString &topic)
{
    // The question mark is checked on the caller's text, and the cues are matched as lower-case
    // substrings: "Compare two layouts" lowers to a string containing "compare" and returns true.
    if (topic.endsWith(QLatin1Char('?')))
        return true;
    static const QStringList cues{QStringLiteral("research"),     QStringLiteral("compare"),
                                  QStringLiteral("find the best"), QStringLiteral("what's the latest"),
                                  QStringLiteral("how do"),        QStringLiteral("explain")};
    const QString lower = topic.toLower();
    return std::any_of(cues.cbegin(), cues.cend(), [&](const QString &cue) { return lower.contains(cue); });
}

bool ChatPaneState::startMeetingFromComposer()
{
    const QString topic = m_composer.trimmed();
    // An empty topic returns false and leaves the composer and attachments untouched.
    if (topic.isEmpty())
        return false;
    QStringList participants;
    // Participants are taken in public-ID order, and any stored id that is no longer public is
    // dropped, so it does not count toward the minimum checked next.
    for (const QString &id : StandardAgents::publicIDs()) {
        if (m_meetingParticipants.contains(id))
            participants << id;
    }
    if (participants.size() < minimumMeetingParticipants)
        return false;
    const bool research = wantsResearch(topic);

    // The composer is cleared only after every check has passed.
    setComposer(QString());
    setAttachedFiles({});
    QPointer<ChatViewModel> chat = m_chat;
    // The topic goes to the chat on the next event-loop turn through QTimer directly, while the
    // meeting start goes through runLater, so a scheduler installed with setDelayedCall governs
    // only the start.
    QTimer::singleShot(0, QCoreApplication::instance(), [chat, topic] {
        if (chat)
            chat->send(topic);
    });
    QPointer<MeetingService> meeting = m_meeting;
    runLater(meetingStartDelay, [meeting, topic, participants, research] {
        if (meeting)
            meeting->start(topic, participants, meetingRounds, research);
    });
    // True means both calls were scheduled, not that they have run.
    return true;
}
