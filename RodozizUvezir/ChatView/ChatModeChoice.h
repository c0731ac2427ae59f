#pragma once

#include "Chat/ChatMode.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One of the chat pane's seven interaction modes, with the texts, symbol and
// tint its menu row and label show. Behaves like an enumeration (switch on
// it, compare it with ChatModeChoice::plan). A mode is never stored: the
// pane derives it from its flags and the shared services (`derive`).
class ChatModeChoice
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString menuTitle READ menuTitle CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QColor tint READ tint CONSTANT)
public:
    // In menu order.
    enum class Value { plan, chat, conversation, meeting, workflow, lineage, twin };
    Q_ENUM(Value)

    static const ChatModeChoice plan, chat, conversation, meeting, workflow, lineage, twin;

    constexpr ChatModeChoice() noexcept = default;
    constexpr explicit ChatModeChoice(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }
    constexpr Value value() const noexcept { return m_value; }
    friend constexpr bool operator==(ChatModeChoice, ChatModeChoice) noexcept = default;

    // The case whose raw value ("plan", "chat", …) is exactly `raw`.
    static std::optional<ChatModeChoice> fromRawValue(const QString &raw);
    // The seven cases in menu order.
    static const QList<ChatModeChoice> &allCases();

    // What the pane shows for its flags and the services' values; the first
    // rule that holds wins. Whether the voice loop actually runs plays no part.
    static ChatModeChoice derive(bool lineageActive, bool twinActive, bool workflowActive, bool meetingActive,
                                 bool continuousMode, ChatMode chatMode);

    QString rawValue() const;
    // "Plan mode" for plan; the label word otherwise.
    QString menuTitle() const;
    QString symbol() const;
    QString label() const;
    QColor tint() const;
    // The engine's chat mode this choice sets: plan only for plan.
    ChatMode chatMode() const { return m_value == Value::plan ? ChatMode::plan : ChatMode::design; }

    // The menu's divider sits after this row.
    static constexpr Value lastRowBeforeDivider = Value::meeting;

private:
    Value m_value = Value::chat;
};

inline constexpr ChatModeChoice ChatModeChoice::plan{ChatModeChoice::Value::plan};
inline constexpr ChatModeChoice ChatModeChoice::chat{ChatModeChoice::Value::chat};
inline constexpr ChatModeChoice ChatModeChoice::conversation{ChatModeChoice::Value::conversation};
inline constexpr ChatModeChoice ChatModeChoice::meeting{ChatModeChoice::Value::meeting};
inline constexpr ChatModeChoice ChatModeChoice::workflow{ChatModeChoice::Value::workflow};
inline constexpr ChatModeChoice ChatModeChoice::lineage{ChatModeChoice::Value::lineage};
inline constexpr ChatModeChoice ChatModeChoice::twin{ChatModeChoice::Value::twin};

Q_DECLARE_METATYPE(ChatModeChoice)
