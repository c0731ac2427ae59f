/*
 * Exercises SoulLoader against a temporary resource bundle and the user souls folder under the app
 * support path. initTestCase writes a fixed bundle of soul files plus a design-token file and
 * points ResourceBundle at it, and init wipes the user folder so each slot starts from the bundle
 * alone. Each slot builds its own loader, sometimes after writing overrides or history files, then
 * checks lookups, saves, resets, file modes, the edit-history JSON and the "dazeror.soulChanged"
 * notifications recorded by SoulChanges. Notifications naming one agent come straight from the
 * loader's own calls, while "*" ones arrive later from its folder watch, so those slots wait with
 * QTRY.
 */
#include "support/FileAssertions.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Core/DesignSystemRegistry.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the smallest text the loader accepts as a soul: front matter holding an id line plus any
// extra lines, each of which must end in a line feed, then a level-one heading and the body. For
// id "x" and body "b" it gives "---\nid: x\n---\n# x\nb\n".
QString soulText(const QString &id, const QString &body, const QString &frontMatter = {})
{
    return "---\nid: " + id + "\n" + frontMatter + "---\n# " + id + "\n" + body + "\n";
}

QString soulsDir()
{
    // Taken from AppPaths, so the tests compare against the same place the loader reports through
    // userSoulsDir and watchedFolder.
    return QDir(AppPaths::appSupport()).filePath("souls");
}

QString soulsFile(const QString &name)
{
    return QDir(soulsDir()).filePath(name);
}

QJsonObject history()
{
    // A history file that is missing or does not read as an object yields an empty object, so
    // tests can compare the result directly against QJsonObject().
    return Json::readObjectFile(soulsFile(SoulLoader::metadataFileName)).value_or(QJsonObject());
}

// The agent ids of every "dazeror.soulChanged" while it lives, in order.
class SoulChanges : public QObject
{
public:
    // Only notifications posted after construction are recorded; each info map must hold exactly
    // the agentID key, and ids are appended in arrival order so tests can check sequence.
    SoulChanges()
    {
        NotificationCenter::shared().addObserver(SoulLoader::dazerorSoulChanged, this,
                                                 [this](const QVariantMap &info) {
                                                     QCOMPARE(info.keys(), QStringList{"agentID"});
                                                     ids << info.value("agentID").toString();
                                                 });
    }
    QStringList ids;
};

// The designer fixture sets display_name, title and rag_enabled and puts a Skills section after
// its first paragraph, so its charter and snippet are that first paragraph alone.
const QString builtInDesigner = soulText("designer", "Built-in designer charter.\n\n## Skills\n- Layout — grids",
                                         "display_name: Designer\ntitle: the designer\nrag_enabled: true\n");
// The reviewer fixture has only an id, so it has no title and RAG stays off.
const QString builtInReviewer = soulText("reviewer", "Built-in reviewer.");

} // namespace

// m_bundle holds the fake bundle for the whole class; as a QTemporaryDir it is removed when the
// test object is destroyed.
class SoulLoaderTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_bundle;

private slots:
    void initTestCase()
    {
        const auto put = [this](const QString &relative, const QByteArray &bytes) {
            writeFile(m_bundle.filePath(relative), bytes);
        };
        put("Souls/designer.md", builtInDesigner.toUtf8());
        put("Souls/reviewer.md", builtInReviewer.toUtf8());
        // Same file name in "Souls" and at the top: only the "Souls" copy is read.
        put("Souls/shared-name.md", soulText("alpha", "From Souls.").toUtf8());
        // The top-level copy declares beta, so beta's absence from byID proves it was never read.
        put("shared-name.md", soulText("beta", "From the top.").toUtf8());
        put("top-only.md", soulText("gamma", "Top level.").toUtf8());
        // Only names ending in lowercase .md are souls: the .txt and .MD files must both be
        // skipped.
        put("Souls/not-markdown.txt", soulText("nope", "Ignored.").toUtf8());
        put("Souls/upper.MD", soulText("upper", "Ignored.").toUtf8());
        // The byte after "caf" is a lone Latin-1 byte, not valid UTF-8, so this file and the empty
        // one must be skipped; neither latin nor any empty id appears in byID.
        put("Souls/latin1.md", QByteArray("---\nid: latin\n---\n# L\ncaf\xe9\n"));
        put("Souls/empty.md", QByteArray());
        // A minimal token file, so DesignSystemRegistry has a manifest to format in
        // promptsCarryTokensForDesignAgents.
        put("DesignSystem/tokens.json",
            "{\"name\": \"Fixture\", \"version\": \"1\", \"description\": \"\", \"color\": {\"ink\": \"#000\"}, "
            "\"type\": {\"families\": {}, \"scale\": {}, \"weights\": {}, \"line-height\": {}, \"tracking\": {}}, "
            "\"spacing\": {}, \"radius\": {}, \"shadow\": {}, \"motion\": {}}");
        // Every bundle lookup now reads the temporary tree; cleanupTestCase clears the root again
        // once the class is done.
        ResourceBundle::setRoot(m_bundle.path());
    }

    void cleanupTestCase() { ResourceBundle::setRoot({}); }

    // Removing the user folder before each slot keeps overrides, history and modes from one slot
    // out of the next.
    void init() { QDir(soulsDir()).removeRecursively(); }

    void loadsTheBundle()
    {
        SoulLoader loader;
        // Keys come back sorted: alpha is read from Souls/shared-name.md, gamma from the top-level
        // file, and nothing is read from the top-level shared-name.md.
        QCOMPARE(loader.byID().keys(), QStringList({"alpha", "designer", "gamma", "reviewer"}));
        QCOMPARE(loader.bundledDefaultSoul("designer"), std::optional(builtInDesigner));
        QCOMPARE(loader.resolvedSoul("designer"), std::optional(builtInDesigner));

        QCOMPARE(loader.title("designer"), std::optional<QString>("the designer"));
        QCOMPARE(loader.charter("designer"), std::optional<QString>("Built-in designer charter."));
        QCOMPARE(loader.charterSnippet("designer"), std::optional<QString>("Built-in designer charter."));
        QVERIFY(loader.ragEnabled("designer"));
        QVERIFY(!loader.ragEnabled("reviewer"));
        QCOMPARE(loader.title("reviewer"), std::nullopt);
        // beta is shadowed, latin failed to decode and Designer differs only in case, so every
        // accessor must treat them like an unknown id.
        for (const QString unknown : {"nobody", "Designer", "beta", "latin"}) {
            QCOMPARE(loader.title(unknown), std::nullopt);
            QCOMPARE(loader.charter(unknown), std::nullopt);
            QCOMPARE(loader.charterSnippet(unknown), std::nullopt);
            QCOMPARE(loader.resolvedSoul(unknown), std::nullopt);
            QCOMPARE(loader.bundledDefaultSoul(unknown), std::nullopt);
            QVERIFY(!loader.ragEnabled(unknown));
            QCOMPARE(loader.fullSystemPrompt(unknown, 12000), std::nullopt);
            QCOMPARE(loader.systemPromptFraming(unknown), std::nullopt);
        }
        QCOMPARE(loader.userSoulsDir(), soulsDir());
        // Building the loader creates the user folder, and it must be created with mode 0700.
        QCOMPARE(fileMode(soulsDir()), 0700);
        QCOMPARE(loader.watchedFolder(), soulsDir());
    }

    // The front matter decides whose soul a file is, not its name.
    void overridesByDeclaredID()
    {
        const QString override = soulText("designer", "Overridden.");
        writeFile(soulsFile("my-designer.md"), override.toUtf8());
        // The hidden file, the .txt file, the undecodable reviewer.md and the prose without front
        // matter are all skipped, so only my-designer.md overrides anything.
        writeFile(soulsFile(".hidden.md"), soulText("reviewer", "Hidden.").toUtf8());
        writeFile(soulsFile("reviewer.txt"), soulText("reviewer", "Text file.").toUtf8());
        writeFile(soulsFile("reviewer.md"), QByteArray("---\nid: reviewer\n---\n# R\n\xff\xfe"));
        writeFile(soulsFile("prose.md"), "Just prose, no soul.");
        SoulLoader loader;
        // my-designer.md declares id designer, so it replaces the bundled designer in byID even
        // though its file name is different.
        QCOMPARE(loader.byID().value("designer").rawText, override);
        QCOMPARE(loader.byID().value("reviewer").rawText, builtInReviewer);
        QCOMPARE(loader.bundledDefaultSoul("designer"), std::optional(builtInDesigner));
        // The editor finds overrides by file name, so it still shows the built-in text.
        QVERIFY(!loader.hasUserOverride("designer"));
        QCOMPARE(loader.resolvedSoul("designer"), std::optional(builtInDesigner));
        // reviewer.md exists under the agent's name, so it counts as an override, yet its bytes do
        // not decode, so resolvedSoul still returns the bundled text.
        QVERIFY(loader.hasUserOverride("reviewer"));
        QCOMPARE(loader.resolvedSoul("reviewer"), std::optional(builtInReviewer));
    }

    void hugeAndEmptyOverrides()
    {
        // A single 5 MiB word: the charter is cut to 600 graphemes, and the snippet to 200 plus
        // the ellipsis, 201 in all.
        writeFile(soulsFile("huge.md"), soulText("huge", QString(5 * 1024 * 1024, 'h')).toUtf8());
        // An empty designer.md is no soul, so byID keeps the built-in, but resolvedSoul reads the
        // override file and returns the empty string.
        writeFile(soulsFile("designer.md"), QByteArray());
        SoulLoader loader;
        QCOMPARE(Graphemes::count(*loader.charter("huge")), 600);
        QCOMPARE(Graphemes::count(*loader.charterSnippet("huge")), 201);
        QCOMPARE(loader.byID().value("designer").rawText, builtInDesigner);
        QCOMPARE(loader.resolvedSoul("designer"), std::optional<QString>(""));
    }

    void agentIDs_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        // Letters of either case, digits, dots, underscores and inner dashes pass, and 64
        // characters is the longest id accepted.
        for (const char *id : {"designer", "Designer", "zoruviz-claude", "data-designer", "o", "a.b_c-9"})
            QTest::newRow(id) << QString::fromLatin1(id) << true;
        QTest::newRow("64 characters") << QString(64, 'a') << true;
        QTest::newRow("65 characters") << QString(65, 'a') << false;
        // Slashes, backslashes, spaces, "..", a leading dot or dash, the empty string and
        // non-ASCII letters are refused.
        for (const char *id : {"../x", "a/b", "", ".hidden", "x..y", "..", "-dash", "a b", "a\\b", "ü"})
            QTest::newRow(id) << QString::fromUtf8(id) << false;
        // A trailing line feed or an embedded NUL also makes an id unsafe.
        QTest::newRow("trailing line feed") << "designer\n" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
    }
    void agentIDs()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(AgentId::isSafe(id), safe);
        // userSoulPath gives an empty string for exactly the ids isSafe refuses, and a non-empty
        // path for every other one.
        QCOMPARE(SoulLoader::userSoulPath(id).isEmpty(), !safe);
    }

    // An unsafe id is refused before any path is formed: nothing is written,
    // removed, counted or announced.
    void unsafeIDsTouchNothing()
    {
        // "../x" joined to the souls folder with the .md suffix would land on this very file, so
        // it must keep its content.
        const QString outside = QDir(AppPaths::appSupport()).filePath("x.md");
        writeFile(outside, "outside the souls folder");
        SoulLoader loader;
        const auto before = loader.byID();
        SoulChanges changes;
        for (const QString id : {"../x", "a/b", "", ".hidden", "x..y"}) {
            // Both calls return AgentId::invalidMessage; the text would declare designer, so any
            // write that got through would also have changed byID.
            QCOMPARE(loader.saveUserSoul(soulText("designer", "Evil."), id), std::optional(AgentId::invalidMessage));
            QCOMPARE(loader.resetToBundled(id), std::optional(AgentId::invalidMessage));
            QVERIFY(!loader.hasUserOverride(id));
        }
        QCOMPARE(readFile(outside), QByteArray("outside the souls folder"));
        // The souls folder must hold nothing, hidden entries included, so not even a history file
        // was written.
        QCOMPARE(QDir(soulsDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(loader.byID() == before);
        QCOMPARE(changes.ids, QStringList());
    }

    void saveCountsEditsAndResetForgetsThem()
    {
        // Looser modes from before are tightened by the save.
        QDir().mkpath(soulsDir());
        // In Qt's flag layout 0x7755 is Unix 0755 and 0x6644 is 0644; the save must tighten them
        // to 0700 and 0600.
        QFile::setPermissions(soulsDir(), QFileDevice::Permissions(0x7755));
        writeFile(soulsFile(SoulLoader::metadataFileName), "{}");
        QFile::setPermissions(soulsFile(SoulLoader::metadataFileName), QFileDevice::Permissions(0x6644));
        SoulLoader loader;
        const QString edited = soulText("designer", "Edited charter.");

        // One second of slack, so a timestamp stored to whole seconds still falls at or after this
        // moment.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        // saveUserSoul returns std::nullopt on success and an error message on failure.
        QCOMPARE(loader.saveUserSoul(edited, "designer"), std::nullopt);
        QCOMPARE(fileMode(soulsDir()), 0700);
        QCOMPARE(fileMode(soulsFile("designer.md")), 0600);
        QCOMPARE(fileMode(soulsFile(SoulLoader::metadataFileName)), 0600);
        QCOMPARE(readFile(soulsFile("designer.md")), edited.toUtf8());
        QCOMPARE(loader.charter("designer"), std::optional<QString>("Edited charter."));
        QCOMPARE(loader.bundledDefaultSoul("designer"), std::optional(builtInDesigner));
        QVERIFY(loader.hasUserOverride("designer"));
        QCOMPARE(loader.resolvedSoul("designer"), std::optional(edited));

        const QJsonObject saved = history();
        QCOMPARE(saved.keys(), QStringList{"designer"});
        const QJsonObject entry = saved["designer"].toObject();
        // Each entry holds exactly edits and lastEditedAt; the raw check below also requires
        // indented output that writes edits first.
        QCOMPARE(entry.keys(), QStringList({"edits", "lastEditedAt"}));
        QCOMPARE(entry["edits"].toInt(), 1);
        // The timestamp is UTC ISO 8601 to whole seconds, ending in Z.
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").match(entry["lastEditedAt"].toString()).hasMatch());
        const QByteArray raw = readFile(soulsFile(SoulLoader::metadataFileName));
        QVERIFY2(raw.contains("\n") && raw.indexOf("\"edits\"") < raw.indexOf("\"lastEditedAt\""), raw);
        const SoulLoader::EditMetadata first = loader.editMetadata("designer");
        QCOMPARE(first.edits, 1);
        QVERIFY(first.lastEditedAt && *first.lastEditedAt >= before && *first.lastEditedAt <= QDateTime::currentDateTimeUtc());

        QCOMPARE(loader.saveUserSoul(edited, "designer"), std::nullopt);
        QCOMPARE(loader.editMetadata("designer").edits, 2);

        // Reset deletes the file, restores the built-in in byID and drops the agent's history
        // entry; with the only entry gone, history is an empty object.
        QCOMPARE(loader.resetToBundled("designer"), std::nullopt);
        QVERIFY(!QFileInfo::exists(soulsFile("designer.md")));
        QCOMPARE(loader.byID().value("designer").rawText, builtInDesigner);
        QCOMPARE(loader.editMetadata("designer"), SoulLoader::EditMetadata());
        QCOMPARE(history(), QJsonObject());

        // The count restarts at 1 after a reset instead of continuing from 2.
        QCOMPARE(loader.saveUserSoul(edited, "designer"), std::nullopt);
        QCOMPARE(loader.editMetadata("designer").edits, 1);
    }

    // The caller hears about its own save at once; the watch's reloads follow.
    void saveAnnouncesTheAgentBeforeTheWatch()
    {
        SoulLoader loader;
        SoulChanges changes;
        QCOMPARE(loader.saveUserSoul(soulText("designer", "New."), "designer"), std::nullopt);
        // The direct notification names the agent and has arrived before saveUserSoul returns;
        // reloads from the watch follow only once the event loop runs, and each of them carries
        // "*".
        QCOMPARE(changes.ids, QStringList{"designer"});
        QTRY_VERIFY(changes.ids.size() >= 2);
        QCOMPARE(changes.ids.mid(1), QStringList(changes.ids.size() - 1, "*"));
        QCOMPARE(loader.charter("designer"), std::optional<QString>("New."));
    }

    void outsideDeletionBringsBackTheBuiltInSoul()
    {
        writeFile(soulsFile("designer.md"), soulText("designer", "Outside edit.").toUtf8());
        SoulLoader loader;
        QCOMPARE(loader.charter("designer"), std::optional<QString>("Outside edit."));
        SoulChanges changes;
        // A deletion outside the loader reaches it only through the watch, so every notification
        // is "*" and byID goes back to the bundled designer.
        QVERIFY(QFile::remove(soulsFile("designer.md")));
        QTRY_VERIFY(changes.ids.contains("*"));
        QTRY_COMPARE(loader.byID().value("designer").rawText, builtInDesigner);
        QCOMPARE(changes.ids, QStringList(changes.ids.size(), "*"));
    }

    void outsideChangesAreLoaded()
    {
        SoulLoader loader;
        SoulChanges changes;
        // The file name does not matter: the written text declares reviewer, so the watch's reload
        // makes it reviewer's soul.
        Json::writeBytesAtomically(soulsFile("anything.md"), soulText("reviewer", "From a script.").toUtf8());
        QTRY_COMPARE(loader.charter("reviewer"), std::optional<QString>("From a script."));
        QVERIFY(changes.ids.contains("*"));
    }

    void deletedFolderIsMadeAgain()
    {
        SoulLoader loader;
        SoulChanges changes;
        // The loader must recreate a deleted folder, and the built-in designer stays loaded
        // throughout.
        QVERIFY(QDir(soulsDir()).removeRecursively());
        QTRY_VERIFY(changes.ids.contains("*"));
        QTRY_VERIFY(QFileInfo(soulsDir()).isDir());
        QCOMPARE(loader.byID().value("designer").rawText, builtInDesigner);
    }

    void savedTextDeclaringAnotherAgent()
    {
        SoulLoader loader;
        SoulChanges changes;
        const QString reviewerText = soulText("reviewer", "Reviewer through the designer's file.");
        // Saving under designer writes designer.md with text that declares reviewer: byID's
        // reviewer becomes that text, while the edit is counted against designer, the id passed
        // in.
        QCOMPARE(loader.saveUserSoul(reviewerText, "designer"), std::nullopt);
        QCOMPARE(readFile(soulsFile("designer.md")), reviewerText.toUtf8());
        QCOMPARE(loader.byID().value("reviewer").rawText, reviewerText);
        QCOMPARE(loader.editMetadata("designer").edits, 1);
        QCOMPARE(loader.editMetadata("reviewer").edits, 0);
        QCOMPARE(changes.ids, QStringList{"designer"});

        QTRY_VERIFY(changes.ids.contains("*"));
        // After the watch reloads, no loaded file declares designer any more, so byID falls back
        // to the built-in designer and reviewer keeps the saved text.
        QCOMPARE(loader.byID().value("designer").rawText, builtInDesigner);
        QCOMPARE(loader.byID().value("reviewer").rawText, reviewerText);
    }

    void savedTextThatIsNoSoulKeepsTheBuiltIn()
    {
        SoulLoader loader;
        QCOMPARE(loader.saveUserSoul(soulText("designer", "Edited."), "designer"), std::nullopt);
        QCOMPARE(loader.charter("designer"), std::optional<QString>("Edited."));
        // Text without front matter is still written and counted, but it is no soul, so byID falls
        // back to the built-in while resolvedSoul returns the file's text.
        QCOMPARE(loader.saveUserSoul("No front matter at all.", "designer"), std::nullopt);
        QCOMPARE(loader.byID().value("designer").rawText, builtInDesigner);
        QCOMPARE(loader.resolvedSoul("designer"), std::optional<QString>("No front matter at all."));
        QCOMPARE(loader.editMetadata("designer").edits, 2);
    }

    void resetWithoutOverrideOrBuiltIn()
    {
        // ghost has a history entry but neither a user file nor a built-in soul.
        writeFile(soulsFile(SoulLoader::metadataFileName),
                  R"({"designer": {"edits": 3, "lastEditedAt": "2026-03-05T14:02:11Z"}, "ghost": {"edits": 1}})");
        SoulLoader loader;
        const auto before = loader.byID();
        SoulChanges changes;
        // Resetting ghost succeeds, leaves byID as it was, removes only ghost's entry and still
        // announces ghost.
        QCOMPARE(loader.resetToBundled("ghost"), std::nullopt);
        QVERIFY(loader.byID() == before);
        QCOMPARE(history(), QJsonObject({{"designer", QJsonObject{{"edits", 3}, {"lastEditedAt", "2026-03-05T14:02:11Z"}}}}));
        QCOMPARE(changes.ids, QStringList{"ghost"});
    }

    void undecodableHistoryReadsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Each row is a history file that fails to decode as a whole: one bad entry discards them
        // all, and the next save writes a fresh file holding only designer.
        QTest::newRow("entry without edits") << QByteArray(R"({"other": {"lastEditedAt": "2026-03-05T14:02:11Z"}})");
        QTest::newRow("fractional seconds")
            << QByteArray(R"({"other": {"edits": 4, "lastEditedAt": "2026-03-05T14:02:11.5Z"}})");
        QTest::newRow("edits as text") << QByteArray(R"({"other": {"edits": "4"}})");
        QTest::newRow("null edits") << QByteArray(R"({"other": {"edits": null}})");
        QTest::newRow("not JSON") << QByteArray("{\"other\": ");
        QTest::newRow("array") << QByteArray("[]");
    }
    void undecodableHistoryReadsAsEmpty()
    {
        QFETCH(QByteArray, file);
        writeFile(soulsFile(SoulLoader::metadataFileName), file);
        SoulLoader loader;
        QCOMPARE(SoulLoader::readEditHistory(), SoulLoader::EditHistory());
        QCOMPARE(loader.editMetadata("other"), SoulLoader::EditMetadata());
        QCOMPARE(loader.saveUserSoul(soulText("designer", "x"), "designer"), std::nullopt);
        QCOMPARE(history().keys(), QStringList{"designer"});
        QCOMPARE(history()["designer"].toObject()["edits"].toInt(), 1);
    }

    void historyDatesWithAnOffset()
    {
        // An offset date is read and converted to UTC, so 15:02:11+01:00 becomes 14:02:11Z; an
        // entry without a date has lastEditedAt absent.
        writeFile(soulsFile(SoulLoader::metadataFileName),
                  R"({"designer": {"edits": 2, "lastEditedAt": "2026-03-05T15:02:11+01:00"}, "o": {"edits": 1}})");
        SoulLoader loader;
        const SoulLoader::EditMetadata entry = loader.editMetadata("designer");
        QCOMPARE(entry.edits, 2);
        QCOMPARE(entry.lastEditedAt, std::optional(QDateTime(QDate(2026, 3, 5), QTime(14, 2, 11), Qt::UTC)));
        QCOMPARE(loader.editMetadata("o"), SoulLoader::EditMetadata({std::nullopt, 1}));
    }

    // As root a read-only folder would not stop a write; a directory in the
    // file's place does.
    void failedWritesChangeNothing()
    {
        // A directory in designer.md's place makes both save and reset fail with a non-empty
        // message, and neither changes byID, writes history or posts a notification.
        QDir().mkpath(soulsFile("designer.md"));
        SoulLoader loader;
        const auto before = loader.byID();
        SoulChanges changes;
        const std::optional<QString> saveError = loader.saveUserSoul(soulText("designer", "Lost?"), "designer");
        QVERIFY(saveError && !saveError->isEmpty());
        const std::optional<QString> resetError = loader.resetToBundled("designer");
        QVERIFY(resetError && !resetError->isEmpty());
        QVERIFY(loader.byID() == before);
        QVERIFY(!QFileInfo::exists(soulsFile(SoulLoader::metadataFileName)));
        QCOMPARE(changes.ids, QStringList());
    }

    void historyThatCannotBeWrittenIsIgnored()
    {
        // A directory in the history file's place blocks only the history write: the soul is still
        // saved and announced, the edit count reads as zero, and reset still succeeds.
        QDir().mkpath(soulsFile(SoulLoader::metadataFileName));
        SoulLoader loader;
        SoulChanges changes;
        QCOMPARE(loader.saveUserSoul(soulText("designer", "Still saved."), "designer"), std::nullopt);
        QCOMPARE(loader.charter("designer"), std::optional<QString>("Still saved."));
        QVERIFY(QFileInfo(soulsFile("designer.md")).isFile());
        QCOMPARE(loader.editMetadata("designer"), SoulLoader::EditMetadata());
        QCOMPARE(changes.ids.value(0), QStringLiteral("designer"));
        QCOMPARE(loader.resetToBundled("designer"), std::nullopt);
    }

    void promptsCarryTokensForDesignAgents()
    {
        SoulLoader loader;
        // The manifest comes from the fixture tokens.json under the bundle root, so it must not be
        // empty.
        const QString manifest = DesignSystemRegistry::shared().formatTokenManifest();
        QVERIFY(!manifest.isEmpty());
        // The token block follows the soul's end marker for designer and reviewer; alpha's prompt
        // ends at the marker with no block.
        const QString block = "\n--- END SOUL ---\n\n\n# Design System Tokens (use ONLY these)\n" + manifest + "\n";
        QVERIFY(loader.fullSystemPrompt("designer", 12000)->endsWith(block));
        QVERIFY(loader.fullSystemPrompt("reviewer", 12000)->endsWith(block));
        QVERIFY(loader.fullSystemPrompt("alpha", 12000)->endsWith("From Souls.\n--- END SOUL ---\n"));
        // The framing joins display name and title into a voice line, then adds the charter after
        // a blank line.
        QCOMPARE(loader.systemPromptFraming("designer"),
                 std::optional<QString>("You are Designer, the designer. Stay in this voice.\n\nBuilt-in designer charter."));
    }
};

DZ_TEST(SoulLoaderTest)
#include "tst_SoulLoader.moc"
