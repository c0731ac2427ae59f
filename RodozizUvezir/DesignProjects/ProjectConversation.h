#pragma once

#include "Chat/ChatRecords.h"

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// A project's conversation as its folder keeps it: one object per chat
// entry, with everything the chat shows of it (identity, author, accent,
// text, error flag, time, the multi-model breakdown, the loop's badge and the
// skill files). The prose and block count are worked out from the text again
// when it is read.
namespace ProjectConversation {

QJsonArray encode(const QList<ChatMessage> &messages);
// Every entry, or nothing when one of them cannot be read; `error` then says
// which and why.
std::optional<QList<ChatMessage>> decode(const QJsonArray &array, QString *error = nullptr);

} // namespace ProjectConversation
