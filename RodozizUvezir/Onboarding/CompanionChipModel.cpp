/*
 * Backs the companion chip. A long press toggles voice mode when the profile has it enabled, a tap
 * toggles the question popover, and a drag moves the chip and stores its place in user defaults.
 * Questions go to the chat, aimed at the companion agent. The stored place is reread into m_savedX
 * and m_savedY, where -1 means unplaced and basePosition falls back to a place derived from the
 * area's size. Breathing starts when the chip appears, and later follows whether the application
 * is active.
 */
#include "CompanionChipModel.h"

#include "Core/QmlEnvironment.h"
#include "Platform/UserDefaults.h"

#include <QLineF>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

// The agent id that sendQuestion targets in the chat.
const QString companionAgentID = QStringLiteral("companion");

// A stored coordinate the chip can stand on; anything else (a word, a list,
// NaN, a negative number) means the chip was never placed.
double placedCoordinate(const QVariant &stored)
{
    if (!stored.isValid() || stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QVariantList)
        return -1;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok && std::isfinite(value) && value >= 0 ? value : -1;
}

QCoro::Task<> toggleCompanionVoice(QPointer<VoiceModeService> voiceMode)
{
    if (!voiceMode)
        co_return;
    // The task is kept in a local so it lives across the co_await.
    auto toggle = voiceMode->toggle();
    co_await toggle;
}

} // namespace

CompanionChipModel::CompanionChipModel(QObject *parent)
    : QObject(parent)
{
    m_longPressTimer.setSingleShot(true);
    m_longPressTimer.setInterval(longPressDuration);
    connect(&m_longPressTimer, &QTimer::timeout, this, &CompanionChipModel::longPressCompleted);
    // The constructor reads the standard defaults, and setDefaults reloads from an injected store.
    loadPosition();
}

void CompanionChipModel::componentComplete()
{
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_voiceMode)
        setVoiceMode(QmlEnvironment::lookup<VoiceModeService>(this, "VoiceModeService"));
}

void CompanionChipModel::setStage(const QString &raw)
{
    // An unknown raw stage falls back to signUp.
    setStage(CompanionGuide::stageFromRaw(raw).value_or(CompanionGuide::Stage::signUp));
}

void CompanionChipModel::setStage(CompanionGuide::Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    emit stageChanged();
}

void CompanionChipModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    // The previous store's connection is cut. The badge is re-emitted because it depends on the
    // new store's profile.
    disconnect(m_profileConnection);
    m_profileStore = store;
    if (store)
        m_profileConnection = connect(store, &ProfileStore::profileChanged, this, &CompanionChipModel::showsMicBadgeChanged);
    emit profileStoreChanged();
    emit showsMicBadgeChanged();
}

void CompanionChipModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    emit chatChanged();
}

void CompanionChipModel::setVoiceMode(VoiceModeService *voiceMode)
{
    if (m_voiceMode == voiceMode)
        return;
    m_voiceMode = voiceMode;
    emit voiceModeChanged();
}

void CompanionChipModel::setDefaults(UserDefaults *defaults)
{
    m_defaults = defaults;
    loadPosition();
}

UserDefaults &CompanionChipModel::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

bool CompanionChipModel::showsMicBadge() const
{
    // The badge needs both a profile and voice mode enabled on it.
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->voiceModeEnabled;
}

// ---- Long press -------------------------------------------------------------

void CompanionChipModel::setLongPressDwelling(bool dwelling)
{
    if (m_longPressDwelling == dwelling)
        return;
    m_longPressDwelling = dwelling;
    emit longPressDwellingChanged();
}

void CompanionChipModel::pressStarted(QPointF at)
{
    m_pressOrigin = at;
    // Each press restarts the timer, and dwelling drives the hold feedback.
    m_longPressTimer.start();
    setLongPressDwelling(true);
}

void CompanionChipModel::pressMoved(QPointF at)
{
    // Moving past longPressMovementLimit from the press origin cancels the hold, while smaller
    // jitter keeps it. Once the timer has stopped, later moves are ignored.
    if (!m_longPressTimer.isActive() || QLineF(m_pressOrigin, at).length() <= longPressMovementLimit)
        return;
    m_longPressTimer.stop();
    setLongPressDwelling(false);
}

void CompanionChipModel::pressEnded()
{
    m_longPressTimer.stop();
    setLongPressDwelling(false);
}

void CompanionChipModel::longPressCompleted()
{
    setLongPressDwelling(false);
    // Dwelling is cleared even when nothing toggles.
    if (!showsMicBadge() || !m_voiceMode)
        return;
    // A task of its own, after the gesture's handler has returned; a voice
    // loop gone by then is not reached.
    QTimer::singleShot(0, m_voiceMode.data(), [voiceMode = m_voiceMode] {
        auto task = toggleCompanionVoice(voiceMode);
        Q_UNUSED(task)
    });
}

// ---- Ambient position -------------------------------------------------------

void CompanionChipModel::loadPosition()
{
    const double x = placedCoordinate(defaults().value(positionXKey));
    const double y = placedCoordinate(defaults().value(positionYKey));
    // An unchanged pair emits nothing. Both coordinates are -1 when the chip is unplaced.
    if (x == m_savedX && y == m_savedY)
        return;
    m_savedX = x;
    m_savedY = y;
    emit savedPositionChanged();
}

void CompanionChipModel::storePosition(double x, double y)
{
    // Both values are written, then read back through placedCoordinate, so a stored negative comes
    // back as -1 (unplaced). resetPosition relies on this.
    defaults().setValue(positionXKey, x);
    defaults().setValue(positionYKey, y);
    loadPosition();
}

QPointF CompanionChipModel::basePosition(qreal width, qreal height) const
{
    // An unplaced chip sits at width − 56 and height − 80, but never above 100. An 800×600 area
    // gives (744, 520), and an 800×150 area gives y 100.
    const qreal x = m_savedX >= 0 ? m_savedX : width - 56;
    const qreal y = m_savedY >= 0 ? m_savedY : std::max(height - 80, qreal(100));
    return {x, y};
}

bool CompanionChipModel::isDrag(qreal dx, qreal dy)
{
    // A move of more than dragSlop on either axis counts as a drag.
    return std::abs(dx) > dragSlop || std::abs(dy) > dragSlop;
}

QPointF CompanionChipModel::dropCentre(qreal x, qreal y, qreal dx, qreal dy, qreal width, qreal height)
{
    // Raised first, then lowered: in an area too small for both bounds the
    // far edge wins, as it does on a window of the studio's smallest size.
    const qreal droppedX = std::min(std::max(x + dx, qreal(28)), width - 28);
    // In a 400×300 area, an x of 10 becomes 28 and a y of 500 becomes 272. With a height of 90, y
    // is raised to 80 and then lowered to 62.
    const qreal droppedY = std::min(std::max(y + dy, qreal(80)), height - 28);
    return {droppedX, droppedY};
}

void CompanionChipModel::setDrag(QPointF offset, bool didDrag)
{
    if (m_dragOffset == offset && m_didDrag == didDrag)
        return;
    m_dragOffset = offset;
    m_didDrag = didDrag;
    emit dragChanged();
}

void CompanionChipModel::dragMoved(qreal dx, qreal dy)
{
    // Once a gesture passes the slop it stays a drag, even if it comes back within it. Below the
    // slop the offset stays zero, so the chip does not jitter.
    const bool dragging = m_didDrag || isDrag(dx, dy);
    setDrag(dragging ? QPointF(dx, dy) : QPointF(), dragging);
}

void CompanionChipModel::dragEnded(qreal dx, qreal dy, qreal width, qreal height)
{
    const bool dragging = m_didDrag || isDrag(dx, dy);
    if (dragging) {
        // The drop is measured from the same base position the chip was drawn at, and the clamped
        // centre is what gets stored.
        const QPointF base = basePosition(width, height);
        const QPointF dropped = dropCentre(base.x(), base.y(), dx, dy, width, height);
        storePosition(dropped.x(), dropped.y());
    }
    setDrag({}, false);
    // Only a gesture that never became a drag toggles the popover.
    if (!dragging)
        setPopoverOpen(!m_popoverOpen);
}

void CompanionChipModel::resetPosition()
{
    // A negative value reads back as unplaced, so the chip returns to its default place.
    storePosition(-1, -1);
    setDrag({}, false);
}

// ---- Questions --------------------------------------------------------------

void CompanionChipModel::setQuestion(const QString &question)
{
    if (m_question == question)
        return;
    m_question = question;
    emit questionChanged();
}

void CompanionChipModel::setPopoverOpen(bool open)
{
    if (m_popoverOpen == open)
        return;
    m_popoverOpen = open;
    emit popoverOpenChanged();
}

QVariantList CompanionChipModel::cannedQuestions() const
{
    QVariantList rows;
    for (const CompanionGuide::CannedQuestion &canned : CompanionGuide::cannedQuestions())
        rows << QVariantMap{{QStringLiteral("label"), canned.label}, {QStringLiteral("prompt"), canned.prompt}};
    return rows;
}

void CompanionChipModel::sendQuestion()
{
    // A blank or whitespace-only question is ignored, and the box keeps its text.
    const QString text = m_question.trimmed();
    if (text.isEmpty())
        return;
    setPopoverOpen(false);
    if (m_chat) {
        // The target agent is set right away, before the deferred send runs.
        m_chat->setTargetAgent(companionAgentID);
        // The send runs as a task of its own; the box empties without waiting.
        QTimer::singleShot(0, m_chat.data(), [chat = m_chat, text] {
            // The chat may be gone by the time the timer fires.
            if (chat)
                chat->send(text);
        });
    }
    setQuestion(QString());
}

void CompanionChipModel::sendCanned(int index)
{
    const QList<CompanionGuide::CannedQuestion> &canned = CompanionGuide::cannedQuestions();
    if (index < 0 || index >= canned.size())
        return;
    // A canned prompt goes through the same path as a typed question.
    setQuestion(canned.at(index).prompt);
    sendQuestion();
}

// ---- Breathing --------------------------------------------------------------

void CompanionChipModel::setBreathing(bool breathing)
{
    if (m_breathing == breathing)
        return;
    m_breathing = breathing;
    emit breathingChanged();
}

void CompanionChipModel::appeared()
{
    setBreathing(true);
}

void CompanionChipModel::setApplicationState(int state)
{
    if (m_applicationState == state)
        return;
    // The first state reported is only recorded, leaving breathing as appeared() set it. After
    // that, the chip breathes only while the application is active.
    const bool first = m_applicationState < 0;
    m_applicationState = state;
    emit applicationStateChanged();
    if (!first)
        setBreathing(state == Qt::ApplicationActive);
}
