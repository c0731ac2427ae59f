/*
 * Applies the rule for picking the local chat model. Filters rule out embedding models and
 * cloud-relayed names. Then choose tries the preferred prefix, then the named entry, then the
 * smallest chat model, and returns a Choice that holds either a name or the reason there is none.
 * chooseForThisMachine passes the trimmed endpoint entry to choose, and missingLine turns a reason
 * into the line shown to the user.
 */
#include "LocalChatModel.h"

#include "Endpoints.h"

#include <algorithm>

namespace LocalChatModel {

namespace {

// Sizes first, an unknown size last; equal sizes by name, so the choice never
// depends on the order the server listed them in.
bool smallerThan(const Installed &a, const Installed &b)
{
    // A known size comes before an unknown one: if only a has a size, a counts as smaller.
    if (a.sizeBytes.has_value() != b.sizeBytes.has_value())
        return a.sizeBytes.has_value();
    // Here both sizes are known or both are unknown; two unknown sizes compare equal and fall
    // through to the name.
    if (a.sizeBytes != b.sizeBytes)
        return *a.sizeBytes < *b.sizeBytes;
    return a.name < b.name;
}

Choice chosen(const QString &name)
{
    return {name, Missing::none};
}

Choice missing(Missing why)
{
    return {QString(), why};
}

} // namespace

bool isEmbedding(const Installed &model)
{
    // Embedding architectures are BERT's kin ("bert", "nomic-bert", "xlm-roberta").
    const bool bertFamily = std::any_of(model.families.cbegin(), model.families.cend(), [](const QString &family) {
        return family.contains(QLatin1String("bert"), Qt::CaseInsensitive);
    });
    return bertFamily || model.name.contains(QLatin1String("embed"), Qt::CaseInsensitive);
}

bool isCloudRelay(const QString &name)
{
    // A display name may carry a comment after a blank; the server knows the part before it.
    const QString sent = name.section(QLatin1Char(' '), 0, 0).toLower();
    const qsizetype colon = sent.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return sent.endsWith(QLatin1String("-cloud"));
    // With a tag, only the tag decides: "gpt-oss:20b-cloud" and "glm-4.6:cloud" are relays, but
    // "my-cloud:7b" is not.
    const QStringView tag = QStringView(sent).mid(colon + 1);
    return tag == QLatin1String("cloud") || tag.endsWith(QLatin1String("-cloud"));
}

bool canChat(const Installed &model)
{
    return !isEmbedding(model) && !isCloudRelay(model.name);
}

Choice choose(const std::optional<QList<Installed>> &installed, const QString &named, const QString &preferredPrefix)
{
    if (!installed)
        return missing(Missing::noServer);
    // The prefix pass runs before the named entry is consulted, so a preferred model overrides it;
    // a prefix with no model that can chat falls through.
    if (!preferredPrefix.isEmpty()) {
        for (const Installed &model : *installed) {
            if (model.name.startsWith(preferredPrefix) && canChat(model))
                return chosen(model.name);
        }
    }
    if (!named.isEmpty()) {
        for (const Installed &model : *installed) {
            // "llama3" also matches a listed "llama3:latest". A named model that is listed but
            // cannot chat is skipped, so the result is namedNotInstalled, with no fallback to the
            // smallest model.
            const bool same = model.name == named || model.name == named + QStringLiteral(":latest");
            if (same && canChat(model))
                return chosen(model.name);
        }
        return missing(Missing::namedNotInstalled);
    }
    // Keeps a pointer into the listing instead of copying each candidate; the name tie-break in
    // smallerThan makes the pick independent of listing order.
    const Installed *smallest = nullptr;
    for (const Installed &model : *installed) {
        if (canChat(model) && (!smallest || smallerThan(model, *smallest)))
            smallest = &model;
    }
    return smallest ? chosen(smallest->name) : missing(Missing::noChatModel);
}

Choice chooseForThisMachine(const std::optional<QList<Installed>> &installed, const QString &preferredPrefix)
{
    return choose(installed, Endpoints::value(Endpoints::onDeviceModel).trimmed(), preferredPrefix);
}

QString missingLine(Missing why)
{
    switch (why) {
    // none has no line: it leaves the switch and reaches the empty return.
    case Missing::none:
        break;
    case Missing::noServer:
        return QStringLiteral("No local model server is answering — start Ollama.");
    case Missing::noChatModel:
        return QStringLiteral("No local chat model — install one from Browse free models");
    case Missing::namedNotInstalled:
        return QStringLiteral("The onDeviceModel entry names no local model of this machine's Ollama — "
                              "install it, e.g. from Browse free models, or name another.");
    }
    return {};
}

} // namespace LocalChatModel
