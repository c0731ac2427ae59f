/*
 * Holds three replaceable functions that answer the catalog queries. Each function lives in a
 * function-local static, and the public calls forward to it. Until a setter installs one, the
 * queries give empty answers.
 */
#include "ComponentCatalog.h"

namespace ComponentCatalog {
namespace {

SnippetFunction &snippetFunction()
{
    static SnippetFunction function;
    return function;
}

BriefingFunction &briefingFunction()
{
    static BriefingFunction function;
    return function;
}

DescriptionFunction &descriptionFunction()
{
    static DescriptionFunction function;
    return function;
}

} // namespace

QString Item::promptDescription() const
{
    const DescriptionFunction &function = descriptionFunction();
    return function ? function(*this) : QString();
}

std::optional<QString> snippet(const QString &category, const QString &name)
{
    const SnippetFunction &function = snippetFunction();
    return function ? function(category, name) : std::nullopt;
}

QList<Item> briefingFor(const QString &brief, int limit)
{
    const BriefingFunction &function = briefingFunction();
    // A zero or negative limit returns empty without calling the installed function.
    if (!function || limit <= 0)
        return {};
    // Cuts a longer list from the installed function down to `limit` items.
    return function(brief, limit).mid(0, limit);
}

void setSnippetFunction(SnippetFunction function) { snippetFunction() = std::move(function); }
void setBriefingFunction(BriefingFunction function) { briefingFunction() = std::move(function); }
void setDescriptionFunction(DescriptionFunction function) { descriptionFunction() = std::move(function); }

} // namespace ComponentCatalog
