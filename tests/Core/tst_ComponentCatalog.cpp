/*
 * Tests the component catalog. It covers finding category folders and blocks in a resource bundle,
 * ordering them, turning names into display text, ranking blocks against a brief, reading meta
 * JSON and HTML snippets, and refusing names that would reach outside the bundle. Each test builds
 * files in a temporary folder and points ResourceBundle at it, and sets the root back to the
 * default afterwards. BundleRoot does this for one test; initTestCase and cleanupTestCase do it
 * for a whole class. The helpers described and idsOf flatten results into strings so whole
 * orderings compare at once. Several checks rely on caching: categories are found once, valid meta
 * is read once, and bad meta is read again.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/ComponentCatalog.h"
#include "Platform/ResourceBundle.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using ComponentCatalog::Category;
using ComponentCatalog::Item;

namespace {

// One line per category: "<name> <icon>: <item>=<display>, ...".
QStringList described(const QList<Category> &categories)
{
    // An item whose category differs from its group's name is prefixed with 'category/'. In every
    // row here they match, so lines read like 'Cards rectangle.stack.fill: c=C'.
    QStringList lines;
    for (const Category &category : categories) {
        QStringList items;
        for (const Item &item : category.items)
            items << (item.category == category.name ? QString() : item.category + '/') + item.name + '=' + item.display;
        lines << category.name + ' ' + category.icon + ": " + items.join(", ");
    }
    return lines;
}

// A tree under `root`: "a/b.html" is a file, "a/" a folder.
void makeTree(const QString &root, const QStringList &entries)
{
    // An entry ending in '/' creates an empty folder path. Any other entry becomes a file whose
    // body includes the entry's own text. A bare 'Components' entry therefore makes the library
    // path a file.
    for (const QString &entry : entries) {
        if (entry.endsWith('/'))
            QDir().mkpath(QDir(root).filePath(entry));
        else
            writeFile(QDir(root).filePath(entry), "<p>" + entry.toUtf8() + "</p>");
    }
}

// Builds a meta object that the meta tests accept as valid, with the category taken from the text
// before the first '/': 'Buttons/a' gives 'Buttons'. Tests then remove or retype single fields to
// make bad variants.
QJsonObject metaJson(const QString &id, const QStringList &tags, const QString &useWhen = "when it fits")
{
    return {{"id", id},
            {"category", id.section('/', 0, 0)},
            {"intent", "Intent of " + id},
            {"tags", QJsonArray::fromStringList(tags)},
            {"use_when", useWhen},
            {"avoid_when", "never"},
            {"uses_tokens", QJsonArray{"color.brand-primary"}},
            {"wcag_aa", true}};
}

QStringList idsOf(const QList<Item> &items)
{
    QStringList ids;
    for (const Item &item : items)
        ids << item.id();
    return ids;
}

// Points the bundle at a folder for one test and back at the shipped one after.
struct BundleRoot
{
    // The destructor runs even when a failing check returns from the test early, so later tests
    // never see the temporary root.
    explicit BundleRoot(const QString &folder) { ResourceBundle::setRoot(folder); }
    ~BundleRoot() { ResourceBundle::setRoot({}); }
};

} // namespace

// Finding the library in the bundle and ordering it.
class ComponentDiscoveryTest : public QObject
{
    Q_OBJECT
private slots:
    void discovery_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("expected");

        // Buttons and Animations lead in that order even though Animations sorts earlier by name,
        // so a preferred list fixes their places. The rest sort by code point, which puts 'Zeta'
        // before 'alpha' because upper case comes first. Categories without a known icon get
        // square.grid.2x2.
        QTest::newRow("preferred names first, then the rest by code point")
            << QStringList{"Components/Zeta/z.html", "Components/Buttons/b.html", "Components/alpha/a.html",
                           "Components/Animations/fade.html"}
            << QStringList{"Buttons rectangle.fill: b=B", "Animations square.grid.2x2: fade=Fade",
                           "Zeta square.grid.2x2: z=Z", "alpha square.grid.2x2: a=A"};
        // A folder with no .html file is left out entirely, even though it holds meta and a
        // readme.
        QTest::newRow("folder without blocks")
            << QStringList{"Components/Empty/x.meta.json", "Components/Empty/README.md", "Components/Cards/c.html"}
            << QStringList{"Cards rectangle.stack.fill: c=C"};
        // Only a lower-case '.html' ending marks a block, so Card.HTML is ignored.
        QTest::newRow("extension is case-sensitive")
            << QStringList{"Components/Cards/Card.HTML", "Components/Cards/card.html"}
            << QStringList{"Cards rectangle.stack.fill: card=Card"};
        // With no Components folder, or with one that is a file, discovery falls back to a single
        // built-in Buttons category holding primary-cta. An empty Components folder, by contrast,
        // gives no categories at all.
        QTest::newRow("no library") << QStringList{"Souls/"}
                                    << QStringList{"Buttons rectangle.fill: primary-cta=Primary CTA"};
        QTest::newRow("empty library") << QStringList{"Components/"} << QStringList();
        QTest::newRow("library is a file") << QStringList{"Components"}
                                           << QStringList{"Buttons rectangle.fill: primary-cta=Primary CTA"};
        // Upper case before lower case; U+FFFD before U+1F600, which UTF-16
        // order would turn round.
        QTest::newRow("items by code point")
            << QStringList{"Components/Nav/b.html", "Components/Nav/a.html", "Components/Nav/B.html",
                           QString::fromUtf8("Components/Nav/\xF0\x9F\x98\x80.html"),
                           QString::fromUtf8("Components/Nav/\xEF\xBF\xBD.html")}
            << QStringList{"Nav list.bullet: B=B, a=A, b=B, " + QString::fromUtf8("\xEF\xBF\xBD=\xEF\xBF\xBD, ")
                           + QString::fromUtf8("\xF0\x9F\x98\x80=\xF0\x9F\x98\x80")};
        // A file named just '.html' yields no block. Leading dots stay in folder and block names,
        // and humanize capitalizes nothing behind a dot, so '.dot-file' becomes '.dot File'.
        QTest::newRow("spaces, accents and leading dots")
            << QStringList{QString::fromUtf8("Components/.hidden/caf\xC3\xA9 menu.html"),
                           "Components/.hidden/.dot-file.html", "Components/.hidden/.html"}
            << QStringList{QString::fromUtf8(".hidden square.grid.2x2: .dot-file=.dot File, caf\xC3\xA9 menu=Caf\xC3\xA9 menu")};
    }
    void discovery()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, expected);
        // Each row gets its own tree. bundle is declared after root, so it is destroyed first and
        // resets the bundle before the folder is deleted.
        QTemporaryDir root;
        makeTree(root.path(), tree);
        BundleRoot bundle(root.path());
        // Calls discoverCategories directly, which reads the tree each time, since every row
        // expects its own tree's result.
        QCOMPARE(described(ComponentCatalog::discoverCategories()), expected);
    }

    // After a Cards folder is added, categories() must still return the first list, so its result
    // is kept from the first call rather than re-read.
    void categoriesAreDiscoveredOnce()
    {
        QTemporaryDir root;
        makeTree(root.path(), {"Components/Forms/f.html"});
        BundleRoot bundle(root.path());
        const QList<Category> first = ComponentCatalog::categories();
        QCOMPARE(described(first), QStringList{"Forms doc.text: f=F"});
        makeTree(root.path(), {"Components/Cards/c.html"});
        QCOMPARE(ComponentCatalog::categories(), first);
    }

    // Hyphens split the name and empty pieces drop out. Each piece gets only its first letter
    // raised, while known words such as cta, faq and oauth become all capitals whatever their
    // case, so 'CTA-bar' gives 'CTA Bar'. camelCase is not split.
    void humanize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::newRow("acronym") << "primary-cta" << "Primary CTA";
        QTest::newRow("empty pieces") << "sign-in--form" << "Sign In Form";
        QTest::newRow("no hyphen") << "heroBanner" << "HeroBanner";
        QTest::newRow("oauth") << "oauth-login" << "OAUTH Login";
        QTest::newRow("faq alone") << "faq" << "FAQ";
        QTest::newRow("acronyms are lower case") << "CTA-bar" << "CTA Bar";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only hyphens") << "--" << "";
        QTest::newRow("non-ASCII first letter") << QString::fromUtf8("\xC3\xA9t\xC3\xA9-card")
                                                << QString::fromUtf8("\xC3\x89t\xC3\xA9 Card");
    }
    void humanize()
    {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QCOMPARE(ComponentCatalog::humanize(name), display);
    }

    // Words are lower-cased and split on anything that is not a letter, including hyphens, commas
    // and underscores. They keep their order and repeats, and non-ASCII letters stay inside words.
    // Some short or common words are dropped: here 'a', 'with', 'and', 'up' and 'the'.
    void briefWords()
    {
        QCOMPARE(ComponentCatalog::briefWords("A hero with pricing cards and a sign-up form"),
                 (QStringList{"hero", "pricing", "cards", "sign", "form"}));
        QCOMPARE(ComponentCatalog::briefWords("PRICING, pricing! The FAQ_page"),
                 (QStringList{"pricing", "pricing", "faq", "page"}));
        QCOMPARE(ComponentCatalog::briefWords(QString::fromUtf8("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")),
                 (QStringList{QString::fromUtf8("caf\xC3\xA9"), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E")}));
    }
};

DZ_TEST(ComponentDiscoveryTest)

// Briefings and prompt lines over one fixture library, discovered once.
class ComponentBriefingTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

private slots:
    // Cards/c gets no meta file because its tags are empty, and Cards/b's use_when is empty. The
    // root stays set for the whole class. The closing check pins catalog order with an empty
    // brief, which scores nothing, so the rows below can rely on that order.
    void initTestCase()
    {
        // Catalog order: Buttons/a, Cards/b, Cards/c, Nav/e, Forms/d, Zeta/z.
        const auto block = [this](const QString &id, const QStringList &tags, const QString &useWhen = "it fits") {
            writeFile(m_root.filePath("Components/" + id + ".html"), "<p></p>");
            if (!tags.isEmpty())
                writeFile(m_root.filePath("Components/" + id + ".meta.json"), bytesOf(metaJson(id, tags, useWhen)));
        };
        block("Buttons/a", {"Pricing", "cta"});
        block("Cards/b", {"hero"}, "");
        block("Cards/c", {});
        block("Forms/d", {"form", "sign up"});
        block("Nav/e", {"form"});
        block("Zeta/z", {"other"});
        ResourceBundle::setRoot(m_root.path());
        QCOMPARE(idsOf(ComponentCatalog::briefingFor("", 10)),
                 (QStringList{"Buttons/a", "Cards/b", "Cards/c", "Nav/e", "Forms/d", "Zeta/z"}));
    }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    void briefing_data()
    {
        QTest::addColumn<QString>("brief");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("ids");
        // A block's score counts the brief words equal to one of its tags, ignoring case. 'Pricing
        // hero, hero' gives Cards/b two points, for hero twice, and Buttons/a one point, for
        // pricing, so b ranks first.
        QTest::newRow("a repeated word counts twice") << "Pricing hero, hero" << 2 << QStringList{"Cards/b", "Buttons/a"};
        // 'a' is dropped, so 'form' gives Nav/e and Forms/d one point each. The tie keeps catalog
        // order, with Nav before Forms.
        QTest::newRow("equal scores keep catalog order") << "a form" << 2 << QStringList{"Nav/e", "Forms/d"};
        // Matching blocks come first; unmatched blocks then fill the remaining places in catalog
        // order, so with a limit of 4 Buttons/a follows the three matches.
        QTest::newRow("matches then the first other blocks") << "hero form" << 4
                                                               << QStringList{"Cards/b", "Nav/e", "Forms/d", "Buttons/a"};
        QTest::newRow("no match") << "a calm page" << 3 << QStringList{"Buttons/a", "Cards/b", "Cards/c"};
        // The tag 'sign up' holds a space and brief words never do, so it can't match, and the
        // limit of 1 takes the first block.
        QTest::newRow("tags with a space never match") << "sign up" << 1 << QStringList{"Buttons/a"};
        // Four blocks match once each (Buttons/a, Cards/b, Nav/e and Forms/d). The limit keeps the
        // first two in catalog order.
        QTest::newRow("more matches than the limit") << "form hero cta" << 2 << QStringList{"Buttons/a", "Cards/b"};
        QTest::newRow("limit past the catalog") << "" << 50
                                                << QStringList{"Buttons/a", "Cards/b", "Cards/c", "Nav/e", "Forms/d", "Zeta/z"};
        // A limit of zero or below gives an empty list rather than an error.
        QTest::newRow("limit 0") << "hero" << 0 << QStringList();
        QTest::newRow("negative limit") << "hero" << -1 << QStringList();
    }
    void briefing()
    {
        QFETCH(QString, brief);
        QFETCH(int, limit);
        QFETCH(QStringList, ids);
        QCOMPARE(idsOf(ComponentCatalog::briefingFor(brief, limit)), ids);
    }

    // Item compares as category, name, display, intent and use_when, in that order.
    void itemsCarryTheirMeta()
    {
        const QList<Item> items = ComponentCatalog::briefingFor("pricing", 1);
        QCOMPARE(items, (QList<Item>{{"Buttons", "a", "A", "Intent of Buttons/a", "it fits"}}));
        // 'calm' matches nothing, so the third block in catalog order is Cards/c. Having no meta,
        // it keeps its humanized name and empty intent and use_when.
        QCOMPARE(ComponentCatalog::briefingFor("calm", 3).at(2), (Item{"Cards", "c", "C", {}, {}}));
    }

    // The line is two spaces, the id, an em dash and the intent. ' · use when: …' is added only
    // when use_when is non-empty, and with no meta the display name takes the intent's place.
    void promptDescription_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::newRow("with use_when") << "Buttons" << "a" << QString::fromUtf8("  Buttons/a — Intent of Buttons/a · use when: it fits");
        QTest::newRow("empty use_when") << "Cards" << "b" << QString::fromUtf8("  Cards/b — Intent of Cards/b");
        QTest::newRow("no meta") << "Cards" << "c" << QString::fromUtf8("  Cards/c — C");
    }
    void promptDescription()
    {
        QFETCH(QString, category);
        QFETCH(QString, name);
        QFETCH(QString, line);
        // The item is built with empty intent and use_when, yet the expected lines carry the meta
        // text, so promptDescription reads the block's meta from the bundle itself.
        const Item item{category, name, ComponentCatalog::humanize(name), {}, {}};
        QCOMPARE(item.promptDescription(), line);
    }
};

DZ_TEST(ComponentBriefingTest)

// Reading a block's meta and HTML from the bundle, and refusing names that
// would leave it.
class ComponentFilesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_outer;
    // The bundle root is a 'root' folder inside the temporary directory, so files can sit just
    // outside the bundle, beside it.
    QString m_root;

    // Writes relative to the bundle root, not to the temporary directory.
    void put(const QString &relative, const QByteArray &bytes) { writeFile(QDir(m_root).filePath(relative), bytes); }

private slots:
    void initTestCase()
    {
        m_root = m_outer.filePath("root");
        QDir().mkpath(m_root);
        ResourceBundle::setRoot(m_root);
        // Beside the root, named like what a climbing name would reach.
        writeFile(m_outer.filePath("x.html"), "outside");
        writeFile(m_outer.filePath("x.meta.json"), bytesOf(metaJson("Outside/x", {"x"})));
        writeFile(m_outer.filePath("secret.html"), "outside");
    }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    // Each row breaks the meta in one way: a missing or mistyped field, a null where text belongs,
    // text that isn't JSON, or a top-level array.
    void badMetaIsSearchedAgain_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QJsonObject noWcag = metaJson("Bad/x", {"a"});
        noWcag.remove("wcag_aa");
        QJsonObject numberTag = metaJson("Bad/x", {"a"});
        numberTag["tags"] = QJsonArray{"a", 3};
        QJsonObject wcagText = metaJson("Bad/x", {"a"});
        wcagText["wcag_aa"] = "yes";
        QJsonObject nullIntent = metaJson("Bad/x", {"a"});
        nullIntent["intent"] = QJsonValue::Null;
        QTest::newRow("no wcag_aa") << bytesOf(noWcag);
        QTest::newRow("a number among tags") << bytesOf(numberTag);
        QTest::newRow("wcag_aa as text") << bytesOf(wcagText);
        QTest::newRow("null intent") << bytesOf(nullIntent);
        QTest::newRow("not JSON") << QByteArray("{ nope");
        QTest::newRow("array") << QByteArray("[]");
    }
    void badMetaIsSearchedAgain()
    {
        QFETCH(QByteArray, bytes);
        // Using the row's tag as the block name gives each row its own file and cache entry, so
        // earlier rows can't mask this one.
        const QString name = QTest::currentDataTag();
        put("Components/Bad/" + name + ".meta.json", bytes);
        // Bad meta reads as no meta, and the failure is not remembered: once the file is rewritten
        // as valid, the next call finds it.
        QCOMPARE(ComponentCatalog::meta("Bad", name), std::nullopt);
        put("Components/Bad/" + name + ".meta.json", bytesOf(metaJson("Bad/" + name, {"a"})));
        QVERIFY(ComponentCatalog::meta("Bad", name));
        QCOMPARE(ComponentCatalog::meta("Bad", name)->intent, "Intent of Bad/" + name);
    }

    void goodMetaIsReadOnce()
    {
        put("Components/Good/g.meta.json", bytesOf(metaJson("Good/g", {"One", "two"})));
        const std::optional<ComponentCatalog::Meta> meta = ComponentCatalog::meta("Good", "g");
        QVERIFY(meta);
        QCOMPARE(meta->id, "Good/g");
        QCOMPARE(meta->category, "Good");
        QCOMPARE(meta->tags, (QStringList{"One", "two"}));
        QCOMPARE(meta->useWhen, "when it fits");
        QCOMPARE(meta->avoidWhen, "never");
        QCOMPARE(meta->usesTokens, QStringList{"color.brand-primary"});
        QVERIFY(meta->wcagAa);
        // Overwriting the file with garbage must not change the answer, because valid meta, once
        // read, is kept.
        put("Components/Good/g.meta.json", "broken");
        QCOMPARE(ComponentCatalog::meta("Good", "g"), meta);
    }

    // A snippet is looked for first under Components/<category>/, then under <category>/ at the
    // bundle root. The library copy wins for Both, Only falls to the second place, and a library
    // file that isn't valid UTF-8 is passed over for the fallback. Content comes back as written,
    // whitespace included.
    void candidatesInOrder()
    {
        put("Components/Both/x.html", "  library copy\n");
        put("Both/x.html", "category copy");
        put("Only/y.html", "\n<b>second place</b>\n");
        put("Only/y.meta.json", bytesOf(metaJson("Only/y", {"y"})));
        put("Components/Bytes/z.html", "\xff\xfe not UTF-8");
        put("Bytes/z.html", "fallback");
        QCOMPARE(ComponentCatalog::snippet("Both", "x"), std::optional<QString>("  library copy\n"));
        QCOMPARE(ComponentCatalog::snippet("Only", "y"), std::optional<QString>("\n<b>second place</b>\n"));
        QCOMPARE(ComponentCatalog::snippet("Bytes", "z"), std::optional<QString>("fallback"));
        // Meta is found in the same second place as the HTML.
        QCOMPARE(ComponentCatalog::meta("Only", "y")->id, "Only/y");
        // A name found in neither place gives nullopt.
        QCOMPARE(ComponentCatalog::snippet("Only", "missing"), std::nullopt);
    }

    // Names are refused when they are '.' or hold '..', a slash or backslash, a NUL or control
    // characters, or when they are empty or 10,000 characters long. A link inside the bundle that
    // points outside it is refused too.
    void namesThatLeaveTheBundleAreRefused_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("name");
        QTest::newRow("climbing category") << ".." << "x";
        QTest::newRow("climbing path") << "../root/.." << "x";
        // Through the second place, <category>/ at the root, two '..' would reach the x.html
        // written beside the root.
        QTest::newRow("climbing name") << "Components" << "../../x";
        QTest::newRow("slash in name") << "a" << "b/c";
        QTest::newRow("backslash") << "a\\b" << "x";
        QTest::newRow("dot") << "." << "x";
        QTest::newRow("dot name") << "Safe" << ".";
        QTest::newRow("empty category") << "" << "x";
        // The NUL comes after 'x.html', so cutting the string at the NUL would leave a name that
        // looks valid.
        QTest::newRow("NUL") << "Safe" << QString("x.html") + QChar(0);
        QTest::newRow("control characters") << "Safe\n\t" << "x\r";
        QTest::newRow("10,000 characters") << QString(10000, 'a') << QString(10000, 'b');
        QTest::newRow("link out of the bundle") << "Linked" << "secret";
    }
    void namesThatLeaveTheBundleAreRefused()
    {
        QFETCH(QString, category);
        QFETCH(QString, name);
        put("Components/Safe/x.html", "inside");
        QDir().mkpath(QDir(m_root).filePath("Components/Linked"));
        // The link inside the bundle points at secret.html beside the root; reading through it
        // must be refused like a climbing name.
        QFile::link(m_outer.filePath("secret.html"), QDir(m_root).filePath("Components/Linked/secret.html"));
        // Both readers must refuse every row: meta as well as snippet.
        QCOMPARE(ComponentCatalog::snippet(category, name), std::nullopt);
        QCOMPARE(ComponentCatalog::meta(category, name), std::nullopt);
    }
};

DZ_TEST(ComponentFilesTest)

#include "tst_ComponentCatalog.moc"
