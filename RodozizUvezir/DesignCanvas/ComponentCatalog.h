#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The component blocks of the resource bundle, as the chat engine sees them:
// a block's HTML by category and name, and the blocks that suit a brief. Each
// answers through an installed function, and finds no block until the
// component library installs its own.
namespace ComponentCatalog {

struct Item
{
    QString category;
    QString name;
    QString intent;
    QString whenToUse;

    // One prompt line on the block: its category and name, intent and when to
    // use it. "" until the component library installs its own wording.
    QString promptDescription() const;

    friend bool operator==(const Item &, const Item &) = default;
};

// The HTML of the block, or nothing when the catalog has no such block.
std::optional<QString> snippet(const QString &category, const QString &name);
// At most `limit` blocks for the brief, best first; empty when none applies.
QList<Item> briefingFor(const QString &brief, int limit);

using SnippetFunction = std::function<std::optional<QString>(const QString &category, const QString &name)>;
using BriefingFunction = std::function<QList<Item>(const QString &brief, int limit)>;
using DescriptionFunction = std::function<QString(const Item &item)>;
// An empty function restores the answer "no block" (or "" for the description).
void setSnippetFunction(SnippetFunction function);
void setBriefingFunction(BriefingFunction function);
void setDescriptionFunction(DescriptionFunction function);

} // namespace ComponentCatalog
