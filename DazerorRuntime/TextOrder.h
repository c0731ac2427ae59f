#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <utility>

namespace Dazeror {

// The runtime's one order of texts: case-sensitive, by Unicode code point after
// canonical composition (NFC), so "é" typed either way sorts the same.
namespace TextOrder {

using Key = QList<uint>;

Key key(const QString &text);
bool less(const QString &a, const QString &b);

// Sorts `items` stably by `keyOf(item)`, each key computed once.
template<typename T, typename KeyOf>
void stableSortBy(QList<T> &items, KeyOf keyOf)
{
    using SortKey = decltype(keyOf(items.front()));
    QList<std::pair<SortKey, qsizetype>> keyed;
    keyed.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.append({keyOf(items[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto &entry : keyed)
        sorted.append(std::move(items[entry.second]));
    items = std::move(sorted);
}

} // namespace TextOrder

} // namespace Dazeror
