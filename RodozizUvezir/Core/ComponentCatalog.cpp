/*
 * Finds, reads and describes the HTML blocks in the resource bundle's library. Discovery walks
 * each category folder for .html files, names them with humanize, and attaches intent from meta,
 * which reads and caches the matching meta.json. categories keeps the result of the first walk for
 * the rest of the process. snippet, briefingFor and Item::promptDescription answer through an
 * installed test function when one is set, otherwise through the catalog helpers. All file access
 * goes through candidateFiles, which refuses unsafe names and any path that resolves outside the
 * bundle root.
 */
#include "ComponentCatalog.h"

#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace ComponentCatalog {
namespace {

// This is the subfolder of the bundle root that holds the categories. candidateFiles also tries
// the same path without it.
const QString libraryFolder = QStringLiteral("Components");

SnippetFunction &snippetFunction()
{
    // Each seam lives in a function-local static, built on first use. An empty function means none
    // is installed.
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

QHash<QString, Meta> &metaCache()
{
    // Only metas that decoded are stored here. A miss is never stored, so the next lookup searches
    // the disk again.
    static QHash<QString, Meta> cache;
    return cache;
}

// UTF-16 order differs from code-point order outside the Basic Multilingual
// Plane, and names are ordered by code point.
bool codePointLess(const QString &a, const QString &b)
{
    // Compares the UTF-32 forms element by element. U+FF5E therefore sorts before U+1F600,
    // although in UTF-16 the surrogate 0xD83D would come first.
    return a.toUcs4() < b.toUcs4();
}

std::optional<QStringList> stringArray(const QJsonArray &array)
{
    QStringList strings;
    for (const QJsonValue &value : array) {
        // One non-string entry refuses the whole array. An empty array gives an empty list.
        if (!value.isString())
            return std::nullopt;
        strings << value.toString();
    }
    return strings;
}

// The file at `relative` under the bundle root, when it exists and its real
// path stays inside the root (a symbolic link cannot lead a block out).
std::optional<QString> bundleFile(const QString &relative)
{
    const QString root = ResourceBundle::root();
    if (root.isEmpty())
        return std::nullopt;
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QFileInfo file(QDir(root).filePath(relative));
    const QString canonical = file.canonicalFilePath();
    // Both paths are resolved through symbolic links, and a file that does not exist has an empty
    // canonical path. The trailing slash keeps a sibling folder such as "<root>-other" from
    // passing as inside the root.
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || !file.isFile()
        || !canonical.startsWith(canonicalRoot + u'/'))
        return std::nullopt;
    return canonical;
}

// Where a block's file may lie, in the order they are tried; none when the
// names are refused.
QStringList candidateFiles(const QString &category, const QString &name, const QString &extension)
{
    // Both names are checked before they are joined, so neither can add a separator or step up a
    // level.
    if (!isSafePathComponent(category) || !isSafePathComponent(name))
        return {};
    const QString file = category + u'/' + name + u'.' + extension;
    QStringList paths;
    // The library folder is tried first, then the same path directly under the root. Only paths
    // that pass bundleFile are kept.
    for (const QString &relative : {libraryFolder + u'/' + file, file}) {
        if (const std::optional<QString> path = bundleFile(relative))
            paths << *path;
    }
    return paths;
}

std::optional<QByteArray> readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QList<Item> itemsOf(const QDir &folder)
{
    QList<Item> items;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString fileName = entry.fileName();
        const qsizetype dot = fileName.lastIndexOf(u'.');
        // Hidden files are listed too. Only names ending in "html" after a last dot that has
        // something before it become items, so "a.meta.json" and ".html" are skipped.
        if (dot <= 0 || QStringView(fileName).mid(dot + 1) != QLatin1String("html"))
            continue;
        // The folder's name becomes the category and everything before the last dot becomes the
        // name, so "x.y.html" is block "x.y".
        Item item{folder.dirName(), fileName.left(dot), {}, {}, {}};
        item.display = humanize(item.name);
        // Reading meta here fills the cache during discovery. intent and whenToUse stay empty when
        // the meta is missing or invalid.
        if (const std::optional<Meta> found = meta(item.category, item.name)) {
            item.intent = found->intent;
            item.whenToUse = found->useWhen;
        }
        items << item;
    }
    // The folder listing is unsorted, so this sort alone produces the code-point order that
    // Category::items promises.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return codePointLess(a.name, b.name); });
    return items;
}

// The preferred names first, in their order; then the rest by name.
QList<Category> inDisplayOrder(QList<Category> found)
{
    // For example, found Charts, Zeta, Buttons, Alpha becomes Buttons, Charts, Alpha, Zeta. Each
    // matched preferred name is erased from found so it is never listed twice.
    QList<Category> ordered;
    for (const QString &name : categoryOrder()) {
        const auto match = std::find_if(found.begin(), found.end(),
                                        [&name](const Category &category) { return category.name == name; });
        if (match != found.end()) {
            ordered << *match;
            found.erase(match);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Category &a, const Category &b) { return codePointLess(a.name, b.name); });
    return ordered + found;
}

std::optional<QString> catalogSnippet(const QString &category, const QString &name)
{
    for (const QString &path : candidateFiles(category, name, QStringLiteral("html"))) {
        // A candidate that cannot be opened or does not decode gives way to the next one. The
        // first decoded text wins.
        if (const std::optional<QByteArray> bytes = readBytes(path))
            if (std::optional<QString> text = Utf8::decoded(*bytes))
                return text;
    }
    return std::nullopt;
}

QList<Item> catalogBriefing(const QString &brief, int limit)
{
    const QStringList words = briefWords(brief);
    QList<std::pair<int, Item>> scored;
    QList<Item> catalogOrder;
    for (const Category &category : categories()) {
        // Every item goes into catalogOrder for padding. Only items with meta and at least one
        // matching tag are scored.
        for (const Item &item : category.items) {
            catalogOrder << item;
            const std::optional<Meta> found = meta(item.category, item.name);
            if (!found)
                continue;
            QSet<QString> tags;
            for (const QString &tag : found->tags)
                tags.insert(tag.toLower());
            // The score counts brief words, repeats included, that equal a lowercased tag. For
            // example, "login form login" against tags Login and Form scores 3.
            const auto score = std::count_if(words.cbegin(), words.cend(),
                                             [&tags](const QString &word) { return tags.contains(word); });
            if (score > 0)
                scored.append({int(score), item});
        }
    }
    // The sort is stable, so items with equal scores keep their catalog order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });

    QList<Item> result;
    QSet<QString> taken;
    // Scored items fill the list first. When they alone reach the limit, padding is skipped.
    for (const auto &[score, item] : scored) {
        if (result.size() >= limit)
            return result;
        result << item;
        taken.insert(item.id());
    }
    // Unscored items then pad the list in catalog order, skipping ids already taken.
    for (const Item &item : catalogOrder) {
        if (result.size() >= limit)
            break;
        if (!taken.contains(item.id()))
            result << item;
    }
    return result;
}

QString catalogDescription(const Item &item)
{
    const QString head = QStringLiteral("  ") + item.id() + QStringLiteral(" — ");
    const std::optional<Meta> found = meta(item.category, item.name);
    if (!found)
        return head + item.display;
    QString line = head + found->intent;
    if (!found->useWhen.isEmpty())
        line += QStringLiteral(" · use when: ") + found->useWhen;
    return line;
}

} // namespace

std::optional<Meta> Meta::fromJson(const QByteArray &bytes)
{
    const std::optional<QJsonObject> object = Json::parseObject(bytes);
    if (!object)
        return std::nullopt;
    Json::Reader reader(*object);
    Meta meta;
    meta.id = reader.requireString(QStringLiteral("id"));
    meta.category = reader.requireString(QStringLiteral("category"));
    meta.intent = reader.requireString(QStringLiteral("intent"));
    const std::optional<QStringList> tags = stringArray(reader.requireArray(QStringLiteral("tags")));
    meta.useWhen = reader.requireString(QStringLiteral("use_when"));
    meta.avoidWhen = reader.requireString(QStringLiteral("avoid_when"));
    const std::optional<QStringList> tokens = stringArray(reader.requireArray(QStringLiteral("uses_tokens")));
    meta.wcagAa = reader.requireBool(QStringLiteral("wcag_aa"));
    // Every key is read before any verdict. Then ok() and both string lists are checked together,
    // and any failure refuses the whole meta.
    if (!reader.ok() || !tags || !tokens)
        return std::nullopt;
    meta.tags = *tags;
    meta.usesTokens = *tokens;
    return meta;
}

QString Item::promptDescription() const
{
    const DescriptionFunction &function = descriptionFunction();
    // An installed description function replaces the catalog line entirely.
    return function ? function(*this) : catalogDescription(*this);
}

QStringList categoryOrder()
{
    // Only names found on disk are placed. A preferred name with no folder is simply passed over.
    return {QStringLiteral("Buttons"), QStringLiteral("Cards"),       QStringLiteral("Nav"),
            QStringLiteral("Forms"),   QStringLiteral("Tables"),      QStringLiteral("Layouts"),
            QStringLiteral("Charts"),  QStringLiteral("DataDisplay"), QStringLiteral("Feedback"),
            QStringLiteral("Auth"),    QStringLiteral("Marketing"),   QStringLiteral("Animations")};
}

QString categoryIcon(const QString &category)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("Buttons"), QStringLiteral("rectangle.fill")},
        {QStringLiteral("Cards"), QStringLiteral("rectangle.stack.fill")},
        {QStringLiteral("Nav"), QStringLiteral("list.bullet")},
        {QStringLiteral("Forms"), QStringLiteral("doc.text")},
        {QStringLiteral("Tables"), QStringLiteral("tablecells")},
        {QStringLiteral("Layouts"), QStringLiteral("rectangle.split.3x1")},
        {QStringLiteral("Charts"), QStringLiteral("chart.bar")},
        {QStringLiteral("DataDisplay"), QStringLiteral("list.dash")},
        {QStringLiteral("Feedback"), QStringLiteral("exclamationmark.bubble")},
        {QStringLiteral("Auth"), QStringLiteral("lock.fill")},
        {QStringLiteral("Marketing"), QStringLiteral("megaphone")},
    };
    // Names without an entry, "Animations" among them, get defaultCategoryIcon.
    return icons.value(category, QString::fromLatin1(defaultCategoryIcon));
}

QList<Category> fallbackCategories()
{
    const QString buttons = QStringLiteral("Buttons");
    // Its item carries no intent or whenToUse. It is used whenever the library folder cannot be
    // listed.
    return {Category{buttons, categoryIcon(buttons),
                     {Item{buttons, QStringLiteral("primary-cta"), QStringLiteral("Primary CTA"), {}, {}}}}};
}

const QList<Category> &categories()
{
    // The static is initialised on the first call, so the walk runs once and every caller shares
    // one list.
    static const QList<Category> discovered = discoverCategories();
    return discovered;
}

QList<Category> discoverCategories()
{
    const QString root = ResourceBundle::root();
    const QFileInfo libraryInfo(root.isEmpty() ? QString() : QDir(root).filePath(libraryFolder));
    // A library that cannot be listed counts as none.
    if (root.isEmpty() || !libraryInfo.isDir() || !libraryInfo.isReadable() || !libraryInfo.isExecutable())
        return fallbackCategories();
    const QDir library(libraryInfo.filePath());
    QList<Category> found;
    // Each subfolder, hidden ones included, becomes a category only if it holds at least one .html
    // block.
    const QFileInfoList folders = library.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &folder : folders) {
        const QList<Item> items = itemsOf(QDir(folder.filePath()));
        if (!items.isEmpty())
            found << Category{folder.fileName(), categoryIcon(folder.fileName()), items};
    }
    return inDisplayOrder(found);
}

QString humanize(const QString &name)
{
    static const QSet<QString> acronyms{QStringLiteral("cta"), QStringLiteral("faq"), QStringLiteral("otp"),
                                        QStringLiteral("fab"), QStringLiteral("oauth"), QStringLiteral("wcag")};
    QStringList words;
    // Empty pieces are dropped, so "a--b" gives "A B". A piece counts as an acronym only when it
    // is written in lowercase.
    for (const QString &piece : name.split(u'-', Qt::SkipEmptyParts)) {
        if (acronyms.contains(piece)) {
            words << piece.toUpper();
        } else {
            // The first grapheme, not the first UTF-16 unit, is uppercased, so a letter with a
            // combining mark or outside the BMP stays whole. The rest of the piece is kept as
            // written.
            const QString first = Graphemes::left(piece, 1);
            words << first.toUpper() + piece.mid(first.size());
        }
    }
    return words.join(u' ');
}

QStringList briefWords(const QString &brief)
{
    static const QSet<QString> stopWords{
        QStringLiteral("a"),    QStringLiteral("an"), QStringLiteral("the"), QStringLiteral("is"),
        QStringLiteral("with"), QStringLiteral("for"), QStringLiteral("of"), QStringLiteral("to"),
        QStringLiteral("and"),  QStringLiteral("or"), QStringLiteral("that"), QStringLiteral("this")};
    QStringList words;
    QString piece;
    const auto flush = [&] {
        // A piece is kept only when it has more than two graphemes and is not a stop word. For
        // example, "A card with FAQ-list" gives card, faq and list.
        if (Graphemes::count(piece) > 2 && !stopWords.contains(piece))
            words << piece;
        piece.clear();
    };
    // The brief is lowercased, then walked by code point so letters outside the BMP join their
    // word. Any character that is not a letter, number or mark ends the piece.
    for (const uint unit : brief.toLower().toUcs4()) {
        const char32_t codePoint = unit;
        if (QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint))
            piece += QString::fromUcs4(&codePoint, 1);
        else
            flush();
    }
    flush();
    return words;
}

bool isSafePathComponent(const QString &component)
{
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..")
           && !component.contains(u'/') && !component.contains(u'\\') && !component.contains(QChar(0));
}

std::optional<Meta> meta(const QString &category, const QString &name)
{
    // The key joins the names unchecked. On a miss, candidateFiles still refuses unsafe names.
    const QString key = category + u'/' + name;
    const auto cached = metaCache().constFind(key);
    if (cached != metaCache().cend())
        return *cached;
    // Unreadable or undecodable candidates give way to the next. The first good one is cached and
    // returned.
    for (const QString &path : candidateFiles(category, name, QStringLiteral("meta.json"))) {
        const std::optional<QByteArray> bytes = readBytes(path);
        if (!bytes)
            continue;
        if (std::optional<Meta> decoded = Meta::fromJson(*bytes)) {
            metaCache().insert(key, *decoded);
            return decoded;
        }
    }
    return std::nullopt;
}

std::optional<QString> snippet(const QString &category, const QString &name)
{
    const SnippetFunction &function = snippetFunction();
    // An installed function answers even for names the catalog would refuse.
    return function ? function(category, name) : catalogSnippet(category, name);
}

QList<Item> briefingFor(const QString &brief, int limit)
{
    // A limit of 0 or below returns before any seam is asked.
    if (limit <= 0)
        return {};
    const BriefingFunction &function = briefingFunction();
    // The result is cut to the limit even when an installed function returns more.
    return (function ? function(brief, limit) : catalogBriefing(brief, limit)).mid(0, limit);
}

// Moving in an empty function clears the seam, because each caller tests the function before
// calling it.
void setSnippetFunction(SnippetFunction function) { snippetFunction() = std::move(function); }
void setBriefingFunction(BriefingFunction function) { briefingFunction() = std::move(function); }
void setDescriptionFunction(DescriptionFunction function) { descriptionFunction() = std::move(function); }

} // namespace ComponentCatalog
