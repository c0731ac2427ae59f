/*
 * Checks DesignSystemRegistry, which takes the first of a list of candidate token files that
 * decodes as a full design-system manifest. From the loaded tokens it builds a long prompt
 * manifest, a compact one matched against a golden file, and a reverse lookup from a value to its
 * token name. A file that fails to decode leaves no tokens, empty manifests, no lookups and
 * lastError set to notFoundMessage.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/DesignSystemRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Holds every required section; spacing keys like "-1", "0", "px" and "10" exercise number-aware
// ordering, "Accent" tests letter case in sorting, and the unknown "extra" key is tolerated.
QJsonObject validTokens()
{
    return QJsonDocument::fromJson(R"({
        "name": "Fixture", "version": "2.1", "description": "test tokens",
        "color": {"surface-0": "#fff", "brand-primary": "#123456", "Accent": "#abcdef"},
        "type": {"families": {}, "scale": {"sm": "14px", "lg": "20px"}, "weights": {},
                 "line-height": {}, "tracking": {}},
        "spacing": {"10": "40px", "2": "8px", "1": "4px", "0": "0px", "px": "1px", "-1": "-4px"},
        "radius": {"md": "8px"},
        "shadow": {},
        "motion": {"fast": "100ms"},
        "extra": true
    })").object();
}

QString writeJson(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A fixture that cannot be written aborts the run.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

// A valid manifest with one section swapped for the given map.
QJsonObject withMap(const QString &key, const QJsonObject &map)
{
    QJsonObject tokens = validTokens();
    tokens[key] = map;
    return tokens;
}

} // namespace

class DesignSystemRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void fullManifest()
    {
        QTemporaryDir dir;
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytesOf(validTokens()))});
        QVERIFY(registry.tokens());
        QVERIFY(!registry.lastError());
        // Colours sort by key with upper-case "Accent" first, type lists only its scale, and
        // spacing sorts by number, so "10" comes after "2" rather than before it.
        const QStringList lines = registry.formatTokenManifest().split('\n');
        const QStringList expectedHead = {
            "DAZEROR DESIGN SYSTEM v2.1 — Fixture",
            "Use ONLY these tokens. Never emit raw hex / rem / pt.",
            "",
            "COLORS:",
            "  color.Accent = #abcdef",
            "  color.brand-primary = #123456",
            "  color.surface-0 = #fff",
            "",
            "TYPE SCALE:",
            "  type.lg = 20px",
            "  type.sm = 14px",
            "",
            "SPACING:",
            "  spacing.-1 = -4px",
        };
        QCOMPARE(lines.mid(0, expectedHead.size()), expectedHead);
        // "0" and "px" both rank as 0; their order between them is free.
        const QStringList tied = lines.mid(expectedHead.size(), 2);
        QCOMPARE(QSet<QString>(tied.begin(), tied.end()),
                 QSet<QString>({"  spacing.0 = 0px", "  spacing.px = 1px"}));
        const QStringList expectedTail = {
            "  spacing.1 = 4px",
            "  spacing.2 = 8px",
            "  spacing.10 = 40px",
            "",
            "RADIUS:",
            "  radius.md = 8px",
            "",
            "SHADOW:",
            "",
            "OUTPUT CONTRACT:",
            "  - Use Tailwind classes that map to these tokens (bg-brand, text-primary, p-4, rounded-md, "
            "shadow-md, etc.)",
            "  - OR use the CSS variable form: var(--color-brand-primary), var(--space-4), etc.",
            "  - At the END of your HTML output, append an HTML comment listing tokens used:",
            "    <!-- tokens: [color.brand-primary, spacing.4, radius.md, shadow.sm] -->",
        };
        // SHADOW prints its heading even when empty, and motion tokens never appear in the
        // manifest.
        QCOMPARE(lines.mid(expectedHead.size() + 2), expectedTail);
    }

    void compactManifest()
    {
        QTemporaryDir dir;
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytesOf(validTokens()))});
        // The compact form must match the golden text exactly.
        QCOMPARE(registry.formatTokenManifestCompact(),
                 QString::fromUtf8(readFile(DZ_TEST_SOURCE_DIR "/golden/compact-manifest.txt")));
    }

    void emptyMapsAndVersion()
    {
        QTemporaryDir dir;
        QJsonObject tokens = withMap("color", {});
        tokens["version"] = "";
        tokens["shadow"] = QJsonObject{{"only", "0 0 1px red"}};
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytesOf(tokens))});
        const QStringList compact = registry.formatTokenManifestCompact().split('\n');
        QCOMPARE(compact.size(), 7);
        QCOMPARE(compact.at(1), "- colors: ");
        // With one shadow named "only" defined, the compact shadows line still lists the names sm,
        // md, lg, xl, glow-sm and glow-md.
        QCOMPARE(compact.at(4), "- shadows: sm, md, lg, xl, glow-sm, glow-md");
        const QStringList full = registry.formatTokenManifest().split('\n');
        // An empty version leaves a bare "v" before the dash.
        QCOMPARE(full.first(), QString::fromUtf8("DAZEROR DESIGN SYSTEM v — Fixture"));
        // An empty colour map leaves the heading followed straight by a blank line.
        QCOMPARE(full.mid(3, 2), (QStringList{"COLORS:", ""}));
    }

    void tokenName_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<QString>>("name");
        // The value is trimmed before lookup but compared case-sensitively; colours are searched
        // before spacing and spacing before radius, so "4px" finds color.shared and "8px" finds
        // spacing.2; shadows are searched, motion is not.
        QTest::newRow("colour with blanks and a line break") << " #abcdef \n" << std::optional<QString>("color.Accent");
        QTest::newRow("other letter case") << "#ABCDEF" << std::optional<QString>();
        QTest::newRow("colour and spacing value") << "4px" << std::optional<QString>("color.shared");
        QTest::newRow("spacing") << "-4px" << std::optional<QString>("spacing.-1");
        QTest::newRow("spacing before radius") << "8px" << std::optional<QString>("spacing.2");
        QTest::newRow("shadow") << "0 1px 2px black" << std::optional<QString>("shadow.sm");
        QTest::newRow("motion is not looked up") << "100ms" << std::optional<QString>();
        QTest::newRow("nothing") << "" << std::optional<QString>();
    }
    void tokenName()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<QString>, name);
        QTemporaryDir dir;
        QJsonObject tokens = validTokens();
        QJsonObject colors = tokens["color"].toObject();
        colors.insert("shared", "4px"); // also spacing.1
        tokens["color"] = colors;
        tokens["shadow"] = QJsonObject{{"sm", "0 1px 2px black"}};
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytesOf(tokens))});
        QCOMPARE(registry.tokenName(value), name);
    }

    // Each row breaks the manifest differently: a non-string value, a missing section, a misspelt
    // key, a null name, broken JSON, a top-level array, a megabyte of garbage, deep nesting, a
    // nested object or a boolean.
    void rejectedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const auto without = [](const QString &key) {
            QJsonObject tokens = validTokens();
            tokens.remove(key);
            return bytesOf(tokens);
        };
        const auto withType = [](const QString &from, const QString &to) {
            QJsonObject tokens = validTokens();
            QJsonObject type = tokens["type"].toObject();
            type.insert(to, type.take(from));
            tokens["type"] = type;
            return bytesOf(tokens);
        };
        QJsonObject numberSpacing = validTokens();
        numberSpacing["spacing"] = QJsonObject{{"4", 16}};
        QJsonObject nullName = validTokens();
        nullName["name"] = QJsonValue::Null;

        QTest::newRow("number value") << bytesOf(numberSpacing);
        QTest::newRow("no motion") << without("motion");
        QTest::newRow("no type") << without("type");
        QTest::newRow("lineHeight spelling") << withType("line-height", "lineHeight");
        QTest::newRow("null name") << bytesOf(nullName);
        QTest::newRow("not JSON") << QByteArray("{ nope");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("a megabyte of garbage") << QByteArray(1 << 20, '\x9c');
        QTest::newRow("nested a thousand levels")
            << QByteArray("{\"a\":").repeated(1000) + "1" + QByteArray("}").repeated(1000);
        QTest::newRow("colour as an object") << bytesOf(withMap("color", {{"brand", QJsonObject{{"v", "#fff"}}}}));
        QTest::newRow("shadow as true") << bytesOf(withMap("shadow", {{"sm", true}}));
    }
    void rejectedFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytes)});
        QVERIFY(!registry.tokens());
        // Every kind of rejection reports the same notFound message.
        QCOMPARE(registry.lastError(), std::optional(DesignSystemRegistry::notFoundMessage));
        QCOMPARE(registry.formatTokenManifest(), QString());
        QCOMPARE(registry.formatTokenManifestCompact(), QString());
        QCOMPARE(registry.tokenName("#123456"), std::nullopt);
    }

    void laterCandidateAfterAMalformedOne()
    {
        QTemporaryDir dir;
        // The missing file and the "{}" file are passed over, the third candidate loads, and no
        // error is left behind.
        const DesignSystemRegistry registry({dir.filePath("missing.json"), writeJson(dir, "bad.json", "{}"),
                                             writeJson(dir, "good.json", bytesOf(validTokens()))});
        QVERIFY(registry.tokens());
        QCOMPARE(registry.tokens()->name, QStringLiteral("Fixture"));
        QVERIFY(!registry.lastError());
    }

    void sharedReadsTheBundledTokens()
    {
        // Reads the token file bundled into the application's resources.
        const DesignSystemRegistry &shared = DesignSystemRegistry::shared();
        QVERIFY2(shared.tokens(), "DesignSystem/tokens.json in the resource bundle must decode");
        QVERIFY(shared.formatTokenManifest().startsWith("DAZEROR DESIGN SYSTEM v"));
    }
};

DZ_TEST(DesignSystemRegistryTest)
#include "tst_DesignSystemRegistry.moc"
