#pragma once

#include "Core/LLM.h"

#include <QList>
#include <QString>

#include <optional>

// Maps an agent to its specialty and picks the newest trained specialist model
// for it. Trained models carry a fixed name prefix per specialty and usually a
// build stamp "-YYYYMMDD-HHMM" after it. Pure functions; nothing is cached.
namespace SpecialistDispatcher {

enum class Specialty { visual, dataDesign, code, companion, reviewer, general };

// Exactly "visual", "dataDesign", "code", "companion", "reviewer", "general".
QString rawValue(Specialty specialty);
std::optional<Specialty> specialtyFromRaw(const QString &raw);
// In declaration order.
const QList<Specialty> &allSpecialties();

// "visual designer", "data-designer", "builder", "companion", "reviewer", "general".
QString label(Specialty specialty);

// "designer", "builder", "companion" and "reviewer", compared after lower-casing.
std::optional<Specialty> specialistFor(const QString &agentID);

// The name prefixes of the specialty's trained models; empty for the specialties
// that have none (companion, reviewer, general).
QStringList namePrefixes(Specialty specialty);

// Among the models whose name starts with the specialty's prefix (ignoring case):
// a stamped name always beats an unstamped one, and within each group the
// greatest name in code point order wins (so the newest stamp of one name).
std::optional<LLM> bestModel(Specialty specialty, const QList<LLM> &models);

// Keyword guess at the specialty of a request: data design first, then code,
// then visual, else general. Never companion or reviewer.
Specialty classify(const QString &text);

} // namespace SpecialistDispatcher
