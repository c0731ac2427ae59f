/*
 * Checks the design system registry, which reads a tokens file from a list of candidate paths and
 * formats its tokens as a text manifest. The first candidate that decodes to the full expected
 * shape is taken; missing, malformed or incomplete files are passed over. When no candidate is
 * left, tokens() is empty, lastError holds notFoundMessage and the manifest is empty. The manifest
 * sorts each category, ranking spacing keys by number.
 */
#include "support/TestMain.h"

#include "DesignCanvas/DesignSystemRegistry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QJsonObject validTokens()
{
    // A complete token set: an unknown "extra" key is allowed, colour keys differ in case, and
    // spacing keys mix numbers, "px" and a negative so their order can be checked.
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
    // A failed open or a short write stops the run at once rather than leaving a partial file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return path;
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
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
        const QStringList lines = registry.formatTokenManifest().split('\n');
        // Colour keys sort in plain string order, so "Accent" leads the lower-case ones; type
        // lists only its scale, and spacing starts at -1, the lowest number.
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
        // Spacing ranks by number, so "10" follows "2" rather than "1". The empty shadow set keeps
        // its heading, and motion gets no section.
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
        QCOMPARE(lines.mid(expectedHead.size() + 2), expectedTail);
    }

    void rejectedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Each helper changes one thing in an otherwise valid set: dropping a key, or renaming a
        // type subkey.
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

        // A number where a string is wanted, a missing section, a misspelt type key, a null name,
        // broken JSON and a top-level array are each rejected.
        QTest::newRow("number value") << bytesOf(numberSpacing);
        QTest::newRow("no motion") << without("motion");
        QTest::newRow("no type") << without("type");
        QTest::newRow("lineHeight spelling") << withType("line-height", "lineHeight");
        QTest::newRow("null name") << bytesOf(nullName);
        QTest::newRow("not JSON") << QByteArray("{ nope");
        QTest::newRow("array") << QByteArray("[]");
    }
    void rejectedFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const DesignSystemRegistry registry({writeJson(dir, "tokens.json", bytes)});
        QVERIFY(!registry.tokens());
        // Every rejection reports the same notFoundMessage and leaves the manifest empty.
        QCOMPARE(registry.lastError(), std::optional(DesignSystemRegistry::notFoundMessage));
        QCOMPARE(registry.formatTokenManifest(), QString());
    }

    void laterCandidateAfterAMalformedOne()
    {
        QTemporaryDir dir;
        // The missing file and the empty object are skipped in order and the third file is taken;
        // lastError stays empty once one succeeds.
        const DesignSystemRegistry registry({dir.filePath("missing.json"), writeJson(dir, "bad.json", "{}"),
                                             writeJson(dir, "good.json", bytesOf(validTokens()))});
        QVERIFY(registry.tokens());
        QCOMPARE(registry.tokens()->name, QStringLiteral("Fixture"));
        QVERIFY(!registry.lastError());
    }

    void sharedReadsTheBundledTokens()
    {
        const DesignSystemRegistry &shared = DesignSystemRegistry::shared();
        // The shared instance reads the real bundle, so the shipped tokens.json must pass the same
        // checks.
        QVERIFY2(shared.tokens(), "DesignSystem/tokens.json in the resource bundle must decode");
        QVERIFY(shared.formatTokenManifest().startsWith("DAZEROR DESIGN SYSTEM v"));
    }
};

DZ_TEST(DesignSystemRegistryTest)
#include "tst_DesignSystemRegistry.moc"
