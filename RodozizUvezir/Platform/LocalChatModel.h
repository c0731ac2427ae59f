#pragma once

#include "SystemLanguageModel.h"

#include <QList>
#include <QString>

#include <optional>

// The one rule by which every feature that asks "a model of this machine"
// picks it: an installed chat model of this machine's local model server,
// never an embedding model, never a name the server only relays to a cloud,
// never a model of another host. A model a feature prefers comes first when
// it is installed and can chat; then the model the endpoint table's
// onDeviceModel entry names; with no entry, the smallest chat model.
namespace LocalChatModel {

using Installed = SystemLanguageModel::ServedModel;

// Why nothing was chosen.
enum class Missing {
    none,
    noServer,          // the server did not answer
    noChatModel,       // it answered, with no chat model among its models
    namedNotInstalled, // the onDeviceModel entry names a model it lacks
};

struct Choice
{
    QString model; // as the server lists it; empty when missing
    Missing missing = Missing::none;

    bool found() const { return missing == Missing::none; }
    friend bool operator==(const Choice &, const Choice &) = default;
};

// Embedding models cannot chat: BERT's kin by family, or "embed" in the name.
bool isEmbedding(const Installed &model);
// "glm-4.6:cloud", "gpt-oss:20b-cloud", "kimi-k2-cloud": the server relays it.
bool isCloudRelay(const QString &name);
bool canChat(const Installed &model);

// `installed` is the server's listing, nothing when it did not answer.
// `named` is the onDeviceModel entry (with or without ":latest"); a named
// model the server lacks, or that cannot chat, chooses nothing. Among the
// models whose name starts with `preferredPrefix`, the first listed that can
// chat wins over everything else.
Choice choose(const std::optional<QList<Installed>> &installed, const QString &named, const QString &preferredPrefix);
// The same with the endpoint table's entry as `named`.
Choice chooseForThisMachine(const std::optional<QList<Installed>> &installed, const QString &preferredPrefix = {});

// What a feature says instead of asking, naming the way on; empty for none.
QString missingLine(Missing why);

} // namespace LocalChatModel
