#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The newest usable trained brain of each agent, as the training tools record
// them in ~/.claude/data/trained-brains.json. The studio only reads that file;
// it is read afresh on every call, from whichever thread asks.
namespace TrainedBrainRegistry {

// One trained brain, exactly as the file writes it.
struct Brain
{
    QString id;
    // The agent as spelled in the file; readers that compare it exactly only
    // find the spelling they ask for.
    QString agent;
    std::optional<QString> label;
    std::optional<QString> endpoint;
    // Larger is newer; only ever compared.
    std::optional<qint64> trainedEpoch;
    // False withdraws the entry; true or absent leaves it eligible.
    std::optional<bool> latest;

    bool operator==(const Brain &) const = default;
};

// ~/.claude/data/trained-brains.json
QString filePath();

// At most one brain per agent (letter case ignored): among the entries not
// withdrawn, the largest epoch (absent counts 0; on a tie the earlier entry
// stays). Ordered o, companion, designer, builder, then the rest by id,
// ignoring case. A missing or unreadable file, or any bad entry, gives an
// empty list: one bad entry rejects the whole file.
QList<Brain> latestBrains();

// The same selection over file contents; nothing when they do not decode.
std::optional<QList<Brain>> latestBrains(const QByteArray &fileContents);

} // namespace TrainedBrainRegistry
