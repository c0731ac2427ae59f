#pragma once

#include "ChatRecords.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The conversation as the chat screens see it: one row per message, oldest
// first, one role per message field plus the icon names of its skill files.
// Rows are only appended (one insert each) or replaced in place (one
// dataChanged for that row).
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AuthorRole,
        AccentRole,
        BodyRole,
        ProseRole,
        ArtifactCountRole,
        IsErrorRole,
        TimestampRole,
        MultiModelBreakdownRole, // null when absent
        QualityLoopRole,         // a map, or null when absent
        SkillArtifactsRole,      // a list of maps, each with fileExtension and iconName
        SkillIconNamesRole,      // the icon name of each skill file, in order
    };
    Q_ENUM(Role)

    explicit ChatMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChatMessage> &messages() const { return m_messages; }
    void append(const ChatMessage &message);
    // Every row replaced at once.
    void reset(QList<ChatMessage> messages);
    // The row of the message with this id; nothing when there is none.
    std::optional<int> rowOf(const QUuid &id) const;
    // Puts `message` in the row of the message with the same id; false (and
    // nothing changes) when no row has it.
    bool replace(const ChatMessage &message);

private:
    QList<ChatMessage> m_messages;
};
