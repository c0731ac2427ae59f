/*
 * Exposes a list of ChatMessage values to views as a flat list model. data maps each role to one
 * message accessor, turning absent optional fields into null and skill artifacts into lists of
 * maps or icon names. append, reset and replace each wrap their change in the matching model
 * notifications. Rows are found by message id with a linear scan.
 */
#include "ChatMessageListModel.h"

namespace {

QVariant optionalText(const std::optional<QString> &text)
{
    // Absent text becomes an invalid QVariant, which QML reads as null rather than as an empty
    // string.
    return text ? QVariant(*text) : QVariant();
}

QVariantList skillArtifactMaps(const QList<SkillArtifact> &artifacts)
{
    QVariantList maps;
    // Keeps the artifacts' order, one map each.
    for (const SkillArtifact &artifact : artifacts)
        maps << artifact.toVariantMap();
    return maps;
}

QStringList skillIconNames(const QList<SkillArtifact> &artifacts)
{
    QStringList names;
    for (const SkillArtifact &artifact : artifacts)
        names << artifact.iconName();
    return names;
}

} // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid or out-of-range indexes and any index with a parent, so the at() call below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        // Ids go out as hyphenated hexadecimal without braces.
        return message.id().toString(QUuid::WithoutBraces);
    case AuthorRole:
        return message.author();
    case AccentRole:
        return message.accent();
    // DisplayRole and BodyRole both give the body, so plain item views show the message text.
    case Qt::DisplayRole:
    case BodyRole:
        return message.body();
    case ProseRole:
        return message.prose();
    case ArtifactCountRole:
        return message.artifactCount();
    case IsErrorRole:
        return message.isError();
    case TimestampRole:
        return message.timestamp();
    case MultiModelBreakdownRole:
        return optionalText(message.multiModelBreakdown());
    case QualityLoopRole:
        // The quality loop is optional: absent gives null, present gives its map.
        return message.qualityLoop() ? QVariant(message.qualityLoop()->toVariantMap()) : QVariant();
    case SkillArtifactsRole:
        return skillArtifactMaps(message.skillArtifacts());
    case SkillIconNamesRole:
        return skillIconNames(message.skillArtifacts());
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    // Only these names reach QML. DisplayRole has no name here, so QML reads the text through
    // body.
    return {{IdRole, "id"},
            {AuthorRole, "author"},
            {AccentRole, "accent"},
            {BodyRole, "body"},
            {ProseRole, "prose"},
            {ArtifactCountRole, "artifactCount"},
            {IsErrorRole, "isError"},
            {TimestampRole, "timestamp"},
            {MultiModelBreakdownRole, "multiModelBreakdown"},
            {QualityLoopRole, "qualityLoop"},
            {SkillArtifactsRole, "skillArtifacts"},
            {SkillIconNamesRole, "skillIconNames"}};
}

void ChatMessageListModel::append(const ChatMessage &message)
{
    // The new row goes at the end, and its index equals the old count: with 4 messages it is row
    // 4.
    const int row = int(m_messages.size());
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
}

void ChatMessageListModel::reset(QList<ChatMessage> messages)
{
    beginResetModel();
    // The list comes in by value and is moved in, so the reset costs no further copy.
    m_messages = std::move(messages);
    endResetModel();
}

std::optional<int> ChatMessageListModel::rowOf(const QUuid &id) const
{
    // The first match wins, so with duplicate ids only the earliest row is ever found or replaced.
    for (int row = 0; row < m_messages.size(); ++row) {
        if (m_messages.at(row).id() == id)
            return row;
    }
    return std::nullopt;
}

bool ChatMessageListModel::replace(const ChatMessage &message)
{
    const std::optional<int> row = rowOf(message.id());
    if (!row)
        return false;
    m_messages[*row] = message;
    // No role list is passed, so every role of the row counts as changed.
    const QModelIndex changed = index(*row);
    emit dataChanged(changed, changed);
    return true;
}
