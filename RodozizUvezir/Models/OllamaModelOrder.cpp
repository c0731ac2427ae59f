/*
 * Sorts LLM records in one of three modes, and converts modes to and from their text forms. Each
 * mode has a comparator that returns a three-way verdict from a chain of tie-breakers; a later
 * tie-breaker is consulted only when every earlier one gave zero, and the model name is always the
 * last. `sorted` picks one comparator and turns it into a strict less-than for std::stable_sort,
 * so records that tie on every step keep their input order. A host's rank comes from hostKey and
 * then a rank table.
 */
#include "OllamaModelOrder.h"

#include "TrainedAdapterNames.h"

#include "DazerorRuntime/TextOrder.h"

#include <algorithm>
#include <limits>

namespace OllamaModelOrder {

namespace {

// Rank of any host key with no row in a table: such hosts sort after every listed host and tie
// among themselves.
constexpr int unrankedHost = 99;

// Negative: a first; positive: b first; zero: no decision.
using Verdict = int;

template <typename T>
Verdict smallerFirst(const T &a, const T &b)
{
    // Uses only operator<, so values where neither is smaller give zero; smallerFirst(1, 3) is -1
    // and smallerFirst(3, 1) is 1.
    return a < b ? -1 : (b < a ? 1 : 0);
}

Verdict byName(const LLM &a, const LLM &b)
{
    if (Dazeror::TextOrder::less(a.name, b.name))
        return -1;
    return Dazeror::TextOrder::less(b.name, a.name) ? 1 : 0;
}

Verdict trueFirst(bool a, bool b)
{
    return a == b ? 0 : (a ? -1 : 1);
}

// Host rank, then adapters on rank 0, then dated before undated, newer time first, then name.
Verdict compareLatest(const LLM &a, const LLM &b)
{
    const int rankA = latestRank(hostKey(a.host));
    const int rankB = latestRank(hostKey(b.host));
    if (Verdict v = smallerFirst(rankA, rankB))
        return v;
    // Only rank 0 (the "mac" key) puts plain names before rotation adapters; on any other host
    // they are mixed by time and name.
    if (rankA == 0) {
        if (Verdict v = trueFirst(!TrainedAdapterNames::isRotationAdapter(a.name),
                                  !TrainedAdapterNames::isRotationAdapter(b.name)))
            return v;
    }
    if (Verdict v = trueFirst(a.modifiedAt.has_value(), b.modifiedAt.has_value()))
        return v;
    if (a.modifiedAt && b.modifiedAt) {
        // The arguments are swapped so that the later time gives -1 and a sorts first.
        if (Verdict v = smallerFirst(*b.modifiedAt, *a.modifiedAt))
            return v;
    }
    return byName(a, b);
}

Verdict compareLargest(const LLM &a, const LLM &b)
{
    // Swapped so the larger need comes first; a missing need counts as -1 and so follows every
    // known one: 8 GB, then 4 GB, then none.
    if (Verdict v = smallerFirst(b.requiredMemoryGB.value_or(-1), a.requiredMemoryGB.value_or(-1)))
        return v;
    return byName(a, b);
}

bool isCloudName(const LLM &model)
{
    // Matches ":cloud" anywhere in the name, case-sensitively.
    return model.name.contains(QLatin1String(":cloud"));
}

Verdict compareFastest(const LLM &a, const LLM &b)
{
    if (Verdict v = trueFirst(a.trainedAdapter, b.trainedAdapter))
        return v;
    if (Verdict v = smallerFirst(fastestRank(hostKey(a.host)), fastestRank(hostKey(b.host))))
        return v;
    if (Verdict v = trueFirst(!isCloudName(a), !isCloudName(b)))
        return v;
    // A missing memory need counts as the largest double, so it sorts after every known need.
    constexpr double unknown = std::numeric_limits<double>::max();
    if (Verdict v = smallerFirst(a.requiredMemoryGB.value_or(unknown), b.requiredMemoryGB.value_or(unknown)))
        return v;
    return byName(a, b);
}

} // namespace

const QList<SortMode> &allModes()
{
    static const QList<SortMode> modes = {SortMode::latest, SortMode::largest, SortMode::fastest};
    return modes;
}

QString rawValue(SortMode mode)
{
    switch (mode) {
    case SortMode::latest:
        return QStringLiteral("latest");
    case SortMode::largest:
        return QStringLiteral("largest");
    case SortMode::fastest:
        return QStringLiteral("fastest");
    }
    // Reached only by a value outside the three enumerators; the result is then empty.
    return {};
}

QString label(SortMode mode)
{
    QString text = rawValue(mode);
    // Only the first character changes: "latest" becomes "Latest".
    text[0] = text.at(0).toUpper();
    return text;
}

std::optional<SortMode> fromRawValue(const QString &raw)
{
    // Compares exactly against each raw value, so "Latest" or " latest" gives nothing.
    for (SortMode mode : allModes()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString hostKey(LLMHost host)
{
    switch (host) {
    case LLMHost::mac:
        return QStringLiteral("mac");
    case LLMHost::ollamaLocal:
    // Local and cloud Ollama share one key and so one rank in both tables.
    case LLMHost::ollamaCloud:
        return QStringLiteral("windows");
    case LLMHost::ollamaDera2:
        return QStringLiteral("dera2");
    case LLMHost::ollamaPeer3:
        return QStringLiteral("peer3");
    default:
        return QStringLiteral("other");
    }
}

int latestRank(const QString &key)
{
    // There is no "peer3" row here, so peer3 ranks 99 in latest, the same as "other".
    static const QHash<QString, int> ranks = {{"mac", 0}, {"windows", 1}, {"dera2", 2}};
    return ranks.value(key, unrankedHost);
}

int fastestRank(const QString &key)
{
    static const QHash<QString, int> ranks = {{"mac", 0}, {"windows", 1}, {"dera2", 2}, {"peer3", 3}};
    return ranks.value(key, unrankedHost);
}

QList<LLM> sorted(const QList<LLM> &models, SortMode mode)
{
    // Any mode other than latest or largest uses the fastest comparator.
    const auto compare = mode == SortMode::latest    ? compareLatest
                       : mode == SortMode::largest ? compareLargest
                                                   : compareFastest;
    QList<LLM> result = models;
    // Only a negative verdict counts as less, which gives std::stable_sort a strict ordering; a
    // zero verdict leaves the pair in its input order.
    std::stable_sort(result.begin(), result.end(),
                     [compare](const LLM &a, const LLM &b) { return compare(a, b) < 0; });
    return result;
}

} // namespace OllamaModelOrder
