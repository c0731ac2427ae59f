/*
 * Turns the parsed JSON objects of the library folders into searchable documents. isItemFile
 * decides which file names are read at all. documentsOf decides whether a file yields one document
 * or one per identified element of a heuristic "items" array. buildDocument fills each document's
 * title, body, tags, version and source. The anonymous helpers give nothing on a type mismatch, so
 * callers can fall back to another key or a default.
 */
#include "KnowledgeItems.h"

#include <QFileInfo>
#include <QJsonArray>

namespace KnowledgeItems {

namespace {

// A missing key or a value of another type, such as a numeric "id", gives nothing rather than
// converted text.
std::optional<QString> stringAt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Keys are tried in the order given and the first string value wins, even an empty one. For
// example, {"name":"Grid"} with keys id and name gives "Grid", and an object with neither gives
// the fallback.
QString firstString(const QJsonObject &json, std::initializer_list<const char *> keys, const QString &fallback)
{
    for (const char *key : keys) {
        if (const std::optional<QString> text = stringAt(json, QString::fromLatin1(key)))
            return *text;
    }
    return fallback;
}

// All or nothing: ["a", 1] gives nothing, so the caller can fall back to another key. An empty
// array gives an empty list, not nothing.
std::optional<QStringList> stringsAt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

// "items" of a heuristic file counts only when every element is an object.
std::optional<QJsonArray> containerItems(const QJsonObject &object, Document::Kind kind)
{
    if (kind != Document::Kind::heuristic)
        return std::nullopt;
    const QJsonValue items = object.value(QStringLiteral("items"));
    if (!items.isArray())
        return std::nullopt;
    const QJsonArray array = items.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

} // namespace

bool isItemFile(const QString &fileName)
{
    // The tests are case-sensitive and compare whole names, so "Data.JSON" is skipped while
    // "sub.index.json" is read.
    return fileName.endsWith(QLatin1String(".json")) && fileName != QLatin1String("index.json")
           && !fileName.startsWith(u'.');
}

QList<Document> documentsOf(const QString &filePath, const QJsonObject &object, Document::Kind kind, bool overlay)
{
    const QFileInfo file(filePath);
    // completeBaseName drops only the last suffix, so "a.b.json" gives the stem "a.b".
    const QString stem = file.completeBaseName();
    QList<Document> documents;
    // In a container, elements without a string "id" are dropped silently, and an empty "items"
    // array yields no documents at all. For example, item "avoid-x" in rules.json gets the id
    // "heuristic/rules/avoid-x".
    if (const std::optional<QJsonArray> items = containerItems(object, kind)) {
        for (const QJsonValue &element : *items) {
            const QJsonObject item = element.toObject();
            if (const std::optional<QString> itemID = stringAt(item, QStringLiteral("id")))
                documents.append(buildDocument(QStringLiteral("heuristic/") + stem + u'/' + *itemID, kind, item, overlay));
        }
        return documents;
    }
    // This is the file's immediate parent directory, and the walk recurses.
    // PatternLibrary/cards.json gives "<kind>/PatternLibrary/cards", while
    // PatternLibrary/ui/cards.json gives "<kind>/ui/cards".
    const QString folder = file.dir().dirName();
    documents.append(buildDocument(Document::rawValue(kind) + u'/' + folder + u'/' + stem, kind, object, overlay));
    return documents;
}

Document buildDocument(const QString &id, Document::Kind kind, const QJsonObject &json, bool overlay)
{
    Document document;
    document.id = id;
    document.kind = kind;
    document.title = firstString(json, {"id", "name"}, id);
    const QString summary = firstString(json, {"intent", "description", "rule", "what_it_is"}, {});
    const QString useWhen = firstString(json, {"use_when"}, {});
    // "feel" is used only when "tags" is missing or is not an array of strings. Otherwise the tags
    // are empty.
    document.tags = stringsAt(json, QStringLiteral("tags"))
                        .value_or(stringsAt(json, QStringLiteral("feel")).value_or(QStringList()));
    QStringList parts;
    // Empty parts are left out of the body, which the loader turns into word sets and vectors. For
    // example, title "Grid", summary "Aligns items", no use_when and tags ["layout","css"] give
    // "Grid. Aligns items. layout css".
    for (const QString &part : {document.title, summary, useWhen, document.tags.join(u' ')}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    document.body = parts.join(QStringLiteral(". "));
    // The version is kept as text; the loader compares versions character by character when
    // overlay copies meet.
    document.version = firstString(json, {"version"}, QStringLiteral("1.0"));
    // An overlay document carries "distilled_at" only when it is a string.
    document.source = overlay ? Document::Source::userOverlay(stringAt(json, QStringLiteral("distilled_at")))
                              : Document::Source::bundled();
    document.raw = json;
    return document;
}

} // namespace KnowledgeItems
