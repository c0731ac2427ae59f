/*
 * Loads the design tokens from the first candidate JSON file that parses into a full Tokens value,
 * and renders them as prompt text. It offers a long manifest, a compact one, and a lookup from a
 * value back to its token name. The constructor tries the paths in order and stops at the first
 * good one; with none it keeps no tokens and stores notFoundMessage. Each formatter returns
 * nothing or empty text when no tokens were loaded. Keys are listed in code-point order, with
 * spacing ranked by number.
 */
#include "DesignSystemRegistry.h"

#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

using TokenMap = QMap<QString, QString>;

// Reads `key` as an object of strings; anything else sets `ok` to false.
TokenMap stringMap(const QJsonObject &object, const QString &key, bool &ok)
{
    TokenMap map;
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        ok = false;
        return map;
    }
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isString()) {
            ok = false;
            // One non-string value discards the whole map, and the cleared ok then fails fromJson.
            return {};
        }
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

QString requiredString(const QJsonObject &object, const QString &key, bool &ok)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        ok = false;
    // A missing or non-string key yields an empty string and clears ok.
    return value.toString();
}

// Spacing keys are numbers ("0", "1", "2", "10"); a key that is not a whole
// number (an optional sign, then digits, nothing else) sorts as 0.
qint64 spacingRank(const QString &key)
{
    // anchoredPattern requires the whole key to match, not just a part.
    static const QRegularExpression wholeNumber(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!wholeNumber.match(key).hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = key.toLongLong(&ok, 10);
    // A match that overflows qint64, like twenty nines, fails toLongLong and ranks 0.
    return ok ? number : 0;
}

void appendSection(QStringList &lines, const QString &title, const QString &category,
                   const QList<std::pair<QString, QString>> &entries)
{
    lines << QString() << title;
    for (const auto &[key, value] : entries)
        lines << QStringLiteral("  %1.%2 = %3").arg(category, key, value);
}

// Keys by code point; QMap's own order is UTF-16's, which differs outside the
// Basic Multilingual Plane.
QList<std::pair<QString, QString>> byKey(const TokenMap &map)
{
    QList<std::pair<QString, QString>> entries;
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.append({it.key(), it.value()});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.first.toUcs4() < b.first.toUcs4(); });
    return entries;
}

QList<std::pair<QString, QString>> byNumber(const TokenMap &map)
{
    // The rank sort is stable over code-point order, so equal ranks keep that order: "0", "10",
    // "2", "a" becomes "0", "a", "2", "10".
    QList<std::pair<QString, QString>> entries = byKey(map);
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return spacingRank(a.first) < spacingRank(b.first);
    });
    return entries;
}

QString keyList(const QList<std::pair<QString, QString>> &entries)
{
    QStringList keys;
    for (const auto &entry : entries)
        keys << entry.first;
    return keys.join(QStringLiteral(", "));
}

} // namespace

std::optional<DesignSystemRegistry::Tokens> DesignSystemRegistry::Tokens::fromJson(const QByteArray &bytes)
{
    const std::optional<QJsonObject> root = Json::parseObject(bytes);
    if (!root)
        return std::nullopt;
    // ok collects failures from every read, checked once at the end.
    bool ok = true;
    Tokens tokens;
    tokens.name = requiredString(*root, QStringLiteral("name"), ok);
    tokens.version = requiredString(*root, QStringLiteral("version"), ok);
    tokens.description = requiredString(*root, QStringLiteral("description"), ok);
    tokens.color = stringMap(*root, QStringLiteral("color"), ok);
    tokens.spacing = stringMap(*root, QStringLiteral("spacing"), ok);
    tokens.radius = stringMap(*root, QStringLiteral("radius"), ok);
    tokens.shadow = stringMap(*root, QStringLiteral("shadow"), ok);
    tokens.motion = stringMap(*root, QStringLiteral("motion"), ok);
    // A missing or non-object "type" fails at once, before its sub-maps are read.
    const QJsonValue type = root->value(QStringLiteral("type"));
    if (!type.isObject())
        return std::nullopt;
    const QJsonObject typeObject = type.toObject();
    tokens.type.families = stringMap(typeObject, QStringLiteral("families"), ok);
    tokens.type.scale = stringMap(typeObject, QStringLiteral("scale"), ok);
    tokens.type.weights = stringMap(typeObject, QStringLiteral("weights"), ok);
    tokens.type.lineHeight = stringMap(typeObject, QStringLiteral("line-height"), ok);
    tokens.type.tracking = stringMap(typeObject, QStringLiteral("tracking"), ok);
    if (!ok)
        return std::nullopt;
    return tokens;
}

const DesignSystemRegistry &DesignSystemRegistry::shared()
{
    // Built on first use with one candidate; an empty resource path is skipped by the constructor.
    static const DesignSystemRegistry registry({ResourceBundle::path(QStringLiteral("DesignSystem/tokens.json"))});
    return registry;
}

DesignSystemRegistry::DesignSystemRegistry(const QStringList &candidatePaths)
{
    for (const QString &path : candidatePaths) {
        QFile file(path);
        // Unreadable files and files that fail fromJson fall through to the next candidate.
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        if (auto tokens = Tokens::fromJson(file.readAll())) {
            m_tokens = std::move(tokens);
            return;
        }
    }
    // Reached only when no candidate produced tokens.
    m_lastError = notFoundMessage;
}

QString DesignSystemRegistry::formatTokenManifest() const
{
    if (!m_tokens)
        return {};
    const Tokens &t = *m_tokens;
    QStringList lines;
    lines << QStringLiteral("DAZEROR DESIGN SYSTEM v") + t.version + QStringLiteral(" — ") + t.name
          << QStringLiteral("Use ONLY these tokens. Never emit raw hex / rem / pt.");
    appendSection(lines, QStringLiteral("COLORS:"), QStringLiteral("color"), byKey(t.color));
    // Type scale entries are written under the "type" category.
    appendSection(lines, QStringLiteral("TYPE SCALE:"), QStringLiteral("type"), byKey(t.type.scale));
    appendSection(lines, QStringLiteral("SPACING:"), QStringLiteral("spacing"), byNumber(t.spacing));
    appendSection(lines, QStringLiteral("RADIUS:"), QStringLiteral("radius"), byKey(t.radius));
    appendSection(lines, QStringLiteral("SHADOW:"), QStringLiteral("shadow"), byKey(t.shadow));
    lines << QString() << QStringLiteral("OUTPUT CONTRACT:")
          << QStringLiteral("  - Use Tailwind classes that map to these tokens (bg-brand, text-primary, p-4, "
                            "rounded-md, shadow-md, etc.)")
          << QStringLiteral("  - OR use the CSS variable form: var(--color-brand-primary), var(--space-4), etc.")
          << QStringLiteral("  - At the END of your HTML output, append an HTML comment listing tokens used:")
          << QStringLiteral("    <!-- tokens: [color.brand-primary, spacing.4, radius.md, shadow.sm] -->");
    return lines.join(u'\n');
}

QString DesignSystemRegistry::formatTokenManifestCompact() const
{
    if (!m_tokens)
        return {};
    const Tokens &t = *m_tokens;
    // The shadow names are fixed text here, not read from the tokens.
    return QStringList{
        QStringLiteral("DESIGN SYSTEM (use these tokens only — never raw hex/rem/pt):"),
        QStringLiteral("- colors: ") + keyList(byKey(t.color)),
        QStringLiteral("- spacing scale: ") + keyList(byNumber(t.spacing)),
        QStringLiteral("- radius scale: ") + keyList(byKey(t.radius)),
        QStringLiteral("- shadows: sm, md, lg, xl, glow-sm, glow-md"),
        QStringLiteral("- End every HTML output with <!-- tokens: [list of tokens you used] -->"),
        QStringLiteral("- Tailwind-style classes preferred: bg-surface-1, text-text-primary, p-4, rounded-md, shadow-md"),
    }.join(u'\n');
}

std::optional<QString> DesignSystemRegistry::tokenName(const QString &value) const
{
    if (!m_tokens)
        return std::nullopt;
    // Matching is exact and case-sensitive after trimming. Categories are searched as color,
    // spacing, radius, then shadow, and within each in QMap key order. The first match wins, so a
    // value shared by two tokens resolves to the earlier one. Type tokens are never searched.
    const QString wanted = value.trimmed();
    const std::pair<QString, const QMap<QString, QString> *> maps[] = {
        {QStringLiteral("color"), &m_tokens->color},
        {QStringLiteral("spacing"), &m_tokens->spacing},
        {QStringLiteral("radius"), &m_tokens->radius},
        {QStringLiteral("shadow"), &m_tokens->shadow},
    };
    for (const auto &[category, map] : maps) {
        for (auto it = map->cbegin(); it != map->cend(); ++it) {
            if (it.value() == wanted)
                return category + u'.' + it.key();
        }
    }
    return std::nullopt;
}
