/*
 * Checks the shipped design system and component catalog against each other: the tokens decoded
 * from DesignSystem/tokens.json, the custom properties declared in DesignSystem/base.css, the
 * blocks and metadata ComponentCatalog returns, and the fallback page. initTestCase loads the
 * tokens and parses base.css once into m_base, and each later slot compares one source against
 * these. The helpers read bundle files through ResourceBundle and use regular expressions to pull
 * custom property declarations and var() uses out of text. They also turn tokens into both the
 * property names base.css uses and the dotted names the manifests use.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/ComponentCatalog.h"
#include "Core/DesignSystemRegistry.h"
#include "Platform/ResourceBundle.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Reads a file from the resource bundle and decodes it as UTF-8.
QString bundleText(const QString &relative)
{
    return QString::fromUtf8(readFile(ResourceBundle::path(relative)));
}

// Custom property → value of every declaration in a sheet.
QMap<QString, QString> declarations(const QString &css)
{
    // A declaration is a --name, a colon, and a value that runs up to the first ;, " or }, so one
    // inside a style attribute ends at the closing quote; for example, style="--v: 40%" gives --v
    // → 40%.
    static const QRegularExpression declaration(QStringLiteral("(--[A-Za-z0-9-]+)\\s*:\\s*([^;\"}]+)[;\"}]"));
    QMap<QString, QString> found;
    for (const QRegularExpressionMatch &match : declaration.globalMatch(css))
        found.insert(match.captured(1), match.captured(2).trimmed());
    return found;
}

QSet<QString> usedProperties(const QString &text)
{
    // Only the property named first inside var( is captured, but globalMatch also finds a nested
    // fallback; var(--a, var(--b)) yields both --a and --b.
    static const QRegularExpression use(QStringLiteral("var\\(\\s*(--[A-Za-z0-9-]+)"));
    QSet<QString> used;
    for (const QRegularExpressionMatch &match : use.globalMatch(text))
        used.insert(match.captured(1));
    return used;
}

// The custom properties the design plane's and the palette's built-in sheets
// declare for a bundle without base.css; artifacts written against either
// must find them all in base.css too.
const QStringList builtInSheetProperties = {
    "--color-brand-primary", "--color-brand-primary-hover", "--color-brand-soft", "--color-surface-0",
    "--color-surface-1", "--color-surface-2", "--color-surface-elevated", "--color-text-primary",
    "--color-text-secondary", "--color-text-on-brand", "--color-border-subtle", "--color-info", "--font-sans",
    "--text-xs", "--text-sm", "--text-base", "--text-lg", "--text-xl", "--text-2xl", "--text-3xl",
    "--weight-medium", "--weight-semibold", "--weight-bold", "--leading-tight", "--leading-normal",
    "--tracking-wide", "--space-0", "--space-1", "--space-2", "--space-3", "--space-4", "--space-5", "--space-6",
    "--space-7", "--space-8", "--space-9", "--radius-sm", "--radius-md", "--radius-lg", "--shadow-md",
    "--shadow-glow-sm", "--motion-fast", "--motion-slow",
};

// Every token as base.css names it.
QMap<QString, QString> tokenProperties(const DesignSystemRegistry::Tokens &tokens)
{
    // Each token map becomes --<prefix>-<key>; for example, a spacing key 4 gives --space-4, and a
    // font family key sans gives --font-sans.
    QMap<QString, QString> properties;
    const auto add = [&properties](const QString &prefix, const QMap<QString, QString> &map) {
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            properties.insert("--" + prefix + "-" + it.key(), it.value());
    };
    add("color", tokens.color);
    add("font", tokens.type.families);
    add("text", tokens.type.scale);
    add("weight", tokens.type.weights);
    add("leading", tokens.type.lineHeight);
    add("tracking", tokens.type.tracking);
    add("space", tokens.spacing);
    add("radius", tokens.radius);
    add("shadow", tokens.shadow);
    add("motion", tokens.motion);
    return properties;
}

// The names the manifests teach: "color.<key>", "type.<key>" and so on.
QSet<QString> tokenNames(const DesignSystemRegistry::Tokens &tokens)
{
    // Unlike tokenProperties, only the colour, type scale, spacing, radius and shadow maps give
    // names, joined with a dot; for example, radius key md gives radius.md.
    QSet<QString> names;
    const auto add = [&names](const QString &category, const QMap<QString, QString> &map) {
        for (const QString &key : map.keys())
            names.insert(category + "." + key);
    };
    add("color", tokens.color);
    add("type", tokens.type.scale);
    add("spacing", tokens.spacing);
    add("radius", tokens.radius);
    add("shadow", tokens.shadow);
    return names;
}

} // namespace

// The component library and design system the studio ships.
class ShippedComponentsTest : public QObject
{
    Q_OBJECT
    DesignSystemRegistry::Tokens m_tokens;
    // The declarations of base.css as property → trimmed value, filled once by initTestCase.
    QMap<QString, QString> m_base;

private slots:
    void initTestCase()
    {
        // An empty root means no bundle file can be read; the message names the variable to set.
        QVERIFY2(!ResourceBundle::root().isEmpty(), "set RODOZIZUVEZIR_RESOURCES");
        const DesignSystemRegistry &registry = DesignSystemRegistry::shared();
        QVERIFY2(registry.tokens(), "DesignSystem/tokens.json must decode");
        // The tokens are copied once so each slot can read them without going back to the
        // registry.
        m_tokens = *registry.tokens();
        m_base = declarations(bundleText("DesignSystem/base.css"));
        // Stops early if base.css yielded no declarations, so later failures point at single
        // properties.
        QVERIFY(!m_base.isEmpty());
    }

    void tokensHaveEveryShadowTheCompactListNames()
    {
        // Each shadow named in the compact manifest line must exist as a token, and the manifest
        // must list them in exactly this order.
        for (const QString key : {"sm", "md", "lg", "xl", "glow-sm", "glow-md"})
            QVERIFY2(m_tokens.shadow.contains(key), qPrintable(key));
        QVERIFY(DesignSystemRegistry::shared().formatTokenManifestCompact().contains(
            "- shadows: sm, md, lg, xl, glow-sm, glow-md"));
    }

    void everyPreferredCategoryHasBlocks()
    {
        QStringList names;
        // Every category must have items, and the categories must come in categoryOrder's order.
        for (const ComponentCatalog::Category &category : ComponentCatalog::categories()) {
            names << category.name;
            QVERIFY2(!category.items.isEmpty(), qPrintable(category.name));
        }
        QCOMPARE(names, ComponentCatalog::categoryOrder());
        // primary-cta is looked up in the first category only, and its display name and intent are
        // then checked.
        const QList<ComponentCatalog::Item> &buttons = ComponentCatalog::categories().first().items;
        const auto cta = std::find_if(buttons.cbegin(), buttons.cend(),
                                      [](const ComponentCatalog::Item &item) { return item.name == "primary-cta"; });
        QVERIFY(cta != buttons.cend());
        QCOMPARE(cta->display, "Primary CTA");
        QVERIFY(!cta->intent.isEmpty());
    }

    void everyBlockIsAFragmentWithMetaOnShippedTokens()
    {
        const QSet<QString> names = tokenNames(m_tokens);
        for (const ComponentCatalog::Category &category : ComponentCatalog::categories()) {
            for (const ComponentCatalog::Item &item : category.items) {
                // Each block's metadata must decode and agree with the catalog item on id,
                // category and intent, and every token it claims to use must be one of tokenNames.
                const std::optional<ComponentCatalog::Meta> meta = ComponentCatalog::meta(item.category, item.name);
                QVERIFY2(meta, qPrintable(item.id() + ": no meta that decodes"));
                QCOMPARE(meta->id, item.id());
                QCOMPARE(meta->category, item.category);
                QVERIFY2(!meta->intent.isEmpty() && !meta->tags.isEmpty(), qPrintable(item.id()));
                QCOMPARE(item.intent, meta->intent);
                for (const QString &token : meta->usesTokens)
                    QVERIFY2(names.contains(token), qPrintable(item.id() + ": unknown token " + token));

                // A block must be non-empty and contain no document-level tags, compared
                // case-insensitively.
                const QString html = ComponentCatalog::snippet(item.category, item.name).value_or(QString());
                QVERIFY2(!html.trimmed().isEmpty(), qPrintable(item.id()));
                for (const char *documentTag : {"<!doctype", "<html", "<body", "</body>"})
                    QVERIFY2(!html.contains(documentTag, Qt::CaseInsensitive), qPrintable(item.id() + ": " + QString::fromLatin1(documentTag)));
            }
        }
    }

    void everyCustomPropertyInUseIsDeclared()
    {
        // Maps each user of custom properties (the built-in sheets, the fallback page, then each
        // block by id) to the properties it reads.
        QMap<QString, QSet<QString>> usedBy{
            {"built-in sheets", QSet<QString>(builtInSheetProperties.begin(), builtInSheetProperties.end())},
            {"fallback page", usedProperties(bundleText("DesignerArtifacts/fallback-page.html"))},
        };
        for (const ComponentCatalog::Category &category : ComponentCatalog::categories()) {
            for (const ComponentCatalog::Item &item : category.items) {
                const QString html = ComponentCatalog::snippet(item.category, item.name).value_or(QString());
                // A block may set a property of its own, as a chart sets each bar's value.
                const QStringList own = declarations(html).keys();
                // Properties a block declares itself are removed from its uses; a bar with
                // --value: 40% that reads var(--value) needs no --value in base.css.
                usedBy.insert(item.id(), usedProperties(html) - QSet<QString>(own.begin(), own.end()));
            }
        }
        // Asserting one known use shows the fallback page was read and parsed, so the loop below
        // cannot pass on an empty set.
        QVERIFY(usedBy.value("fallback page").contains("--space-9"));
        for (auto it = usedBy.cbegin(); it != usedBy.cend(); ++it) {
            for (const QString &property : it.value())
                QVERIFY2(m_base.contains(property), qPrintable(it.key() + ": " + property + " is not in base.css"));
        }
    }

    void baseSheetAgreesWithTokens()
    {
        const QMap<QString, QString> tokens = tokenProperties(m_tokens);
        for (auto it = tokens.cbegin(); it != tokens.cend(); ++it) {
            QVERIFY2(m_base.contains(it.key()), qPrintable(it.key() + " is not in base.css"));
            // Values are compared as whole trimmed strings, so any difference inside a value, even
            // in spacing, counts as a mismatch.
            QCOMPARE(m_base.value(it.key()), it.value());
        }
    }
};

DZ_TEST(ShippedComponentsTest)

#include "tst_ShippedComponents.moc"
