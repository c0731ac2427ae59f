/*
 * Holds the table behind ChatModeChoice: one row per mode with its raw value, menu title, symbol,
 * label and tint. Every accessor indexes the table by the enum's integer value, so the rows must
 * follow the enum's order; the static_assert checks only their count. fromRawValue searches the
 * same rows, and derive maps the pane's flags to a mode by a fixed order of precedence.
 */
#include "ChatModeChoice.h"

#include <iterator>

namespace {

struct ModeRow
{
    const char *raw;
    const char *menuTitle;
    const char *symbol;
    const char *label;
    // The tint is ARGB with alpha in the top byte, as QColor::fromRgba reads it.
    QRgb tint;
};

// Indexed by ChatModeChoice::Value. Chat's tint is the studio's accent.
constexpr ModeRow modeRows[] = {
    {"plan", "Plan mode", "text.bubble", "Plan", 0xFF8C8C8C},
    {"chat", "Chat", "bubble.left.and.bubble.right", "Chat", 0xFF0A84FF},
    {"conversation", "Conversation", "waveform", "Conversation", 0xFF0FB5D4},
    {"meeting", "Meeting", "person.3.fill", "Meeting", 0xFFF59E0A},
    {"workflow", "Workflow", "square.grid.3x1.below.line.grid.1x2", "Workflow", 0xFF8C4DD9},
    {"lineage", "Lineage", "flowchart", "Lineage", 0xFF3BC7E8},
    {"twin", "Twin", "point.3.connected.trianglepath.dotted", "Twin", 0xFF66A6FA},
};
// A new mode needs an enum value, a row at the same position, and this count raised.
static_assert(std::size(modeRows) == 7, "one row per mode");

} // namespace

std::optional<ChatModeChoice> ChatModeChoice::fromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < std::size(modeRows); ++i) {
        // The match is exact and case-sensitive, so "Plan" or " plan" finds nothing.
        if (raw == QLatin1String(modeRows[i].raw))
            return ChatModeChoice(Value(i));
    }
    return std::nullopt;
}

const QList<ChatModeChoice> &ChatModeChoice::allCases()
{
    static const QList<ChatModeChoice> cases = {plan, chat, conversation, meeting, workflow, lineage, twin};
    return cases;
}

ChatModeChoice ChatModeChoice::derive(bool lineageActive, bool twinActive, bool workflowActive, bool meetingActive,
                                      bool continuousMode, ChatMode chatMode)
{
    // Precedence is lineage, then twin, workflow and meeting, then the chat mode. For example,
    // workflow and meeting both on give workflow, and continuousMode matters only in design mode.
    if (lineageActive)
        return lineage;
    if (twinActive)
        return twin;
    if (workflowActive)
        return workflow;
    if (meetingActive)
        return meeting;
    if (chatMode == ChatMode::design)
        return continuousMode ? conversation : chat;
    // Any chat mode other than design ends here as plan.
    return plan;
}

// Each accessor reads the row at m_value; a default-built choice is chat.
QString ChatModeChoice::rawValue() const { return QLatin1String(modeRows[int(m_value)].raw); }
QString ChatModeChoice::menuTitle() const { return QLatin1String(modeRows[int(m_value)].menuTitle); }
QString ChatModeChoice::symbol() const { return QLatin1String(modeRows[int(m_value)].symbol); }
QString ChatModeChoice::label() const { return QLatin1String(modeRows[int(m_value)].label); }
QColor ChatModeChoice::tint() const { return QColor::fromRgba(modeRows[int(m_value)].tint); }
