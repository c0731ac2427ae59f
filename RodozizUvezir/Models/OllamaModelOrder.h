#pragma once

#include "Core/LLM.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The orders in which discovered Ollama models are listed. Every order is a
// stable sort: models that compare equal keep their input order.
namespace OllamaModelOrder {
Q_NAMESPACE

enum class SortMode { latest, largest, fastest };
Q_ENUM_NS(SortMode)

// latest, largest, fastest (the order of the sort picker).
const QList<SortMode> &allModes();
// "latest", "largest", "fastest".
QString rawValue(SortMode mode);
// "Latest", "Largest", "Fastest".
QString label(SortMode mode);
// Exactly one of the three raw values (case-sensitive), else nothing.
std::optional<SortMode> fromRawValue(const QString &raw);

// "mac", "windows" (also for Ollama cloud), "dera2", "peer3" or "other".
QString hostKey(LLMHost host);
// Lower ranks sort first; a host without a row ranks 99. The third LAN
// machine has no row in `latest`.
int latestRank(const QString &hostKey);
int fastestRank(const QString &hostKey);

// latest: host rank; on this machine plain models before rotation adapters;
//         newer modification time first (a time before none); name.
// largest: larger memory need first (none counts as -1); name.
// fastest: trained adapters first; host rank; names without ":cloud" first;
//          smaller memory need first (none counts as the largest); name.
// Names compare by code point, so upper case sorts before lower case.
QList<LLM> sorted(const QList<LLM> &models, SortMode mode);

} // namespace OllamaModelOrder
