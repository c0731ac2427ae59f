// The models picked for the next turn.

#include "ChatViewModel.h"

// The selection is a set kept in the order the ids were picked, so "the
// first selected model" is the first one the user picked.

std::optional<QString> ChatViewModel::selectedLLMID() const
{
    if (m_selectedLLMIDs.isEmpty())
        return std::nullopt;
    return m_selectedLLMIDs.constFirst();
}

void ChatViewModel::setSelectedLLMID(const std::optional<QString> &id)
{
    const QStringList selection = id ? QStringList{*id} : QStringList();
    if (m_selectedLLMIDs == selection)
        return;
    m_selectedLLMIDs = selection;
    emit selectedLLMIDsChanged();
}

void ChatViewModel::toggleLLM(const QString &modelID)
{
    if (!m_selectedLLMIDs.removeOne(modelID))
        m_selectedLLMIDs.append(modelID);
    emit selectedLLMIDsChanged();
}

QVariant ChatViewModel::selectedLLMIDValue() const
{
    const std::optional<QString> id = selectedLLMID();
    return id ? QVariant(*id) : QVariant();
}

void ChatViewModel::setSelectedLLMIDValue(const QVariant &id)
{
    setSelectedLLMID(id.isNull() ? std::nullopt : std::optional<QString>(id.toString()));
}
