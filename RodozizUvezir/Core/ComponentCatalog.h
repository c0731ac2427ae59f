#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The studio's library of ready-made HTML blocks: the folder "Components" of
// the resource bundle, one subfolder per category holding "<name>.html" and
// its "<name>.meta.json". The palette, the block recommender, the chat engine
// and the tool dispatcher all read it here. Main thread only: the tables and
// the meta cache are process-wide and unlocked.
namespace ComponentCatalog {

// The content of "<name>.meta.json". Every key is required.
struct Meta
{
    QString id;
    QString category;
    QString intent;
    QStringList tags;
    QString useWhen;    // "use_when"
    QString avoidWhen;  // "avoid_when"
    QStringList usesTokens; // "uses_tokens"
    bool wcagAa = false;    // "wcag_aa"

    // Strict: one object, every key present with its type, tags and tokens
    // lists of strings; unknown keys are ignored.
    static std::optional<Meta> fromJson(const QByteArray &bytes);

    friend bool operator==(const Meta &, const Meta &) = default;
};

struct Item
{
    QString category;
    QString name;
    QString display;
    // From the block's meta when it was found at discovery; empty otherwise.
    QString intent;
    QString whenToUse;

    // "<category>/<name>", the one way every caller names a block.
    QString id() const { return category + u'/' + name; }
    // One prompt line: "  <id> — <intent>[ · use when: <use_when>]", or
    // "  <id> — <display>" when the block has no meta.
    QString promptDescription() const;

    friend bool operator==(const Item &, const Item &) = default;
};

struct Category
{
    QString name;
    QString icon;
    QList<Item> items; // by name, in code-point order

    QString id() const { return name; }

    friend bool operator==(const Category &, const Category &) = default;
};

// The preferred category order and the symbol of each category.
QStringList categoryOrder();
inline constexpr char defaultCategoryIcon[] = "square.grid.2x2";
QString categoryIcon(const QString &category);
// The single "Buttons/primary-cta" block used when the bundle has no library.
QList<Category> fallbackCategories();

// The library in display order, discovered on first use and kept for the life
// of the process.
const QList<Category> &categories();
// The same walk over the bundle as it is now, uncached.
QList<Category> discoverCategories();

// The display name of a block: "primary-cta" → "Primary CTA".
QString humanize(const QString &name);
// The words of a brief that `briefingFor` matches against block tags.
QStringList briefWords(const QString &brief);

// False for a category or block name that could leave its folder: empty, "."
// or "..", or holding "/", "\" or NUL.
bool isSafePathComponent(const QString &component);

// The block's meta, cached once read; absent (and searched again next time)
// when no candidate file reads and decodes.
std::optional<Meta> meta(const QString &category, const QString &name);
// The HTML of the block, read fresh and untrimmed; absent when there is no
// such block or its names are refused.
std::optional<QString> snippet(const QString &category, const QString &name);
// At most `limit` blocks for the brief, best first, padded with catalog blocks
// up to `limit`. A negative limit counts as 0.
QList<Item> briefingFor(const QString &brief, int limit);

// Test seams. An installed function answers in place of the catalog; an empty
// function restores the catalog.
using SnippetFunction = std::function<std::optional<QString>(const QString &category, const QString &name)>;
using BriefingFunction = std::function<QList<Item>(const QString &brief, int limit)>;
using DescriptionFunction = std::function<QString(const Item &item)>;
void setSnippetFunction(SnippetFunction function);
void setBriefingFunction(BriefingFunction function);
void setDescriptionFunction(DescriptionFunction function);

} // namespace ComponentCatalog
