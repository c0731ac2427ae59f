/*
 * Exercises the soul editor at two levels: AgentSoulEditorControllerTest drives
 * AgentSoulEditorController directly, and AgentSoulEditorSheetTest loads the AgentSoulEditor QML
 * sheet and acts on it through keys, clicks and controller properties. Both classes point the
 * shared SoulLoader at one fixture bundle holding two built-in souls, and every case starts from
 * an emptied user souls folder. Overrides, the metadata history and obstructing folders are
 * written straight into that folder, and the tests then check what the editor shows: its content,
 * status chip, tooltips, save and reset state, warnings and errors. Some cases pin the
 * controller's clock so relative times are fixed, and cleanup always restores the real clock.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "support/WindowFocus.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Core/QmlScene.h"
#include "Platform/Json.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"
#include "Souls/AgentSoulEditorController.h"
#include "Souls/EditorLineSpacing.h"
#include "Souls/SoulLoader.h"
#include "Souls/SoulsQmlTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// Builds soul text whose front matter sets both id and display_name to id, followed by a heading
// and the body. For example, ("designer", "Mine.") gives "---\nid: designer\ndisplay_name:
// designer\n---\n# designer\nMine.\n". Tests compare editor content against these exact strings,
// so the trailing newline is part of every expected value.
QString namedSoulText(const QString &id, const QString &body)
{
    return "---\nid: " + id + "\ndisplay_name: " + id + "\n---\n# " + id + "\n" + body + "\n";
}

// These texts go into the fixture bundle as the built-in souls, and the editor shows them verbatim
// when no override exists.
const QString designerSoul = namedSoulText("designer", "Built-in designer charter.");
const QString reviewerSoul = namedSoulText("reviewer", "Built-in reviewer charter.");

// Resolves a name inside the user souls folder. Tests use it for override files, for the metadata
// file and for the folders that the failure cases place where an override belongs.
QString userSoulFile(const QString &name)
{
    return QDir(SoulLoader::userSoulsDir()).filePath(name);
}

// The shared loader reads the bundle once per process, so every class points
// it at the same fixture: two built-in souls and the real icon set. The
// fixture is removed when the program exits.
void useFixtureBundle()
{
    static QTemporaryDir bundle;
    // The lambda runs only on the first call. Any later call, such as the second class's
    // initTestCase, just points the loader at the same folder again.
    static const bool filled = [] {
        writeFile(bundle.filePath("Souls/designer.md"), designerSoul.toUtf8());
        writeFile(bundle.filePath("Souls/reviewer.md"), reviewerSoul.toUtf8());
        // The icons are copied from the real resource bundle so the QML sheet still finds its
        // icons once the root moves to the fixture.
        const QDir icons(ResourceBundle::path("Icons"));
        QDir().mkpath(bundle.filePath("Icons"));
        for (const QString &name : icons.entryList({"*.svg"}, QDir::Files))
            QFile::copy(icons.filePath(name), bundle.filePath("Icons/" + name));
        return true;
    }();
    Q_UNUSED(filled);
    // The root is set on every call because each class's cleanupTestCase clears it.
    ResourceBundle::setRoot(bundle.path());
    // Touching shared() right after setRoot makes the loader read the bundle while the root points
    // at the fixture.
    SoulLoader::shared();
}

// Empties the souls folder but keeps it, so the loader's watch stays on it.
void clearSouls()
{
    QDir folder(SoulLoader::userSoulsDir());
    // Hidden entries and subfolders are removed as well, including the folders that failure cases
    // create under an override's name.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void writeHistory(const QString &agentID, const QDateTime &lastEditedAt)
{
    // Writes the metadata file as a single object keyed by agent ID, which replaces any earlier
    // history. The editor reads lastEditedAt from this file for its chip. A failing QVERIFY here
    // returns only from this helper: the case is marked failed, but the caller keeps running.
    const QJsonObject entry{{"edits", 1}, {"lastEditedAt", Iso8601::format(lastEditedAt)}};
    QVERIFY(Json::writeFileAtomically(userSoulFile(SoulLoader::metadataFileName), QJsonObject{{agentID, entry}}));
}

// A fixed UTC instant serves as "now" whenever the clock is pinned. Every age in the relative-time
// rows is measured back from it.
const QDateTime editorNow = QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC);

} // namespace

class AgentSoulEditorControllerTest : public QObject
{
    Q_OBJECT

    // An editor as the sheet shows it, already on screen.
    static std::unique_ptr<AgentSoulEditorController> openEditor(const QString &agentID = "designer",
                                                                 const QString &title = "Designer")
    {
        // The editor is made active so it follows soul-change notifications.
        // followsChangesOfItsAgentWhileClean shows that an inactive editor does not.
        auto editor = std::make_unique<AgentSoulEditorController>();
        editor->setAgentID(agentID);
        editor->setDisplayTitle(title);
        editor->setActive(true);
        return editor;
    }

private slots:
    void initTestCase() { useFixtureBundle(); }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }
    void init() { clearSouls(); }
    void cleanup()
    {
        // An empty function restores the controller's real clock, so a pinned time cannot leak
        // into the next case.
        AgentSoulEditorController::setClock({});
        // Let the folder watch's reload pass before the next case starts.
        QTest::qWait(50);
    }

    void relativeTime_data()
    {
        QTest::addColumn<double>("age");
        QTest::addColumn<QString>("text");
        // The rows sit on each boundary. Anything under 60 s, including 59.9 s, and any date in
        // the future read "just now". Minutes and hours are floored, so 3599 s gives 59m. The
        // range from 86400 s to 172799 s reads "yesterday".
        QTest::newRow("59 s") << 59.0 << "just now";
        QTest::newRow("59.9 s") << 59.9 << "just now";
        QTest::newRow("future") << -3600.0 << "just now";
        QTest::newRow("60 s") << 60.0 << "1m ago";
        QTest::newRow("3599 s") << 3599.0 << "59m ago";
        QTest::newRow("3600 s") << 3600.0 << "1h ago";
        QTest::newRow("86399 s") << 86399.0 << "23h ago";
        QTest::newRow("86400 s") << 86400.0 << "yesterday";
        QTest::newRow("172799 s") << 172799.0 << "yesterday";
    }
    void relativeTime()
    {
        QFETCH(double, age);
        QFETCH(QString, text);
        // The age becomes milliseconds before it is subtracted. For example, 59.9 s is 59900 ms
        // before editorNow.
        const QDateTime date = editorNow.addMSecs(qint64(-age * 1000));
        QCOMPARE(AgentSoulEditorController::relativeTime(date, editorNow), text);
        // The second check uses the one-argument overload, which must take "now" from the clock
        // installed here.
        AgentSoulEditorController::setClock([] { return editorNow; });
        QCOMPARE(AgentSoulEditorController::relativeTime(date), text);
    }

    void olderDatesUseTheLocalesMonthAndDay()
    {
        const QDateTime date(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);
        // 172800 s is exactly two days, the first age past "yesterday", so the date is printed as
        // a local month and day.
        const QString text = AgentSoulEditorController::relativeTime(date, date.addSecs(172800));
        QCOMPARE(text, QLocale::system().toString(date.toLocalTime(), "MMM d"));
        // The literal text is known only in English or the C locale, so other locales check just
        // the format.
        if (QLocale::system().language() == QLocale::English || QLocale::system().language() == QLocale::C)
            QCOMPARE(text, QStringLiteral("Mar 4"));
    }

    void chipFollowsOverrideAndHistory()
    {
        AgentSoulEditorController::setClock([] { return editorNow; });
        auto editor = openEditor();
        QCOMPARE(editor->content(), designerSoul);
        QVERIFY(!editor->hasOverride());
        QCOMPARE(editor->statusChipText(), "Bundled default");
        QCOMPARE(editor->resetTooltip(), "Already bundled default — nothing to reset");

        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Mine.").toUtf8());
        editor->loadCurrent();
        QVERIFY(editor->hasOverride());
        QCOMPARE(editor->content(), namedSoulText("designer", "Mine."));
        QCOMPARE(editor->statusChipText(), "User override active");
        QCOMPARE(editor->resetTooltip(), "Delete your custom soul and restore the bundled default");

        // Ninety seconds before the pinned now floors to "1m ago".
        writeHistory("designer", editorNow.addSecs(-90));
        // The spy is attached after the first two loads, so a count of one means this reload
        // emitted the chip change exactly once.
        QSignalSpy chip(editor.get(), &AgentSoulEditorController::statusChipTextChanged);
        editor->loadCurrent();
        QCOMPARE(editor->statusChipText(), "User override active · edited 1m ago");
        QCOMPARE(chip.count(), 1);
    }

    void saveIsDisabledOnlyForAnUnchangedOverride()
    {
        auto builtIn = openEditor();
        // Saving stays enabled even on unchanged built-in text, because saving it creates an
        // override (see savingTheBuiltInTextMakesAnOverride).
        QVERIFY(builtIn->saveEnabled());

        // The override has the same bytes as the built-in soul, but it is still an override, so
        // unchanged content disables Save.
        writeFile(userSoulFile("designer.md"), designerSoul.toUtf8());
        auto editor = openEditor();
        QVERIFY(!editor->saveEnabled());
        QSignalSpy saveEnabled(editor.get(), &AgentSoulEditorController::saveEnabledChanged);
        editor->setContent(editor->content() + "x");
        QVERIFY(editor->saveEnabled());
        QVERIFY(editor->dirty());
        editor->setContent(editor->content().chopped(1));
        QVERIFY(!editor->saveEnabled());
        // There are two emissions: Save turns on with the first edit and off again when the text
        // returns to what was loaded.
        QCOMPARE(saveEnabled.count(), 2);
    }

    void followsChangesOfItsAgentWhileClean()
    {
        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "First.").toUtf8());
        auto editor = openEditor();
        auto closed = openEditor();
        closed->setActive(false);
        // Posts the soul-change notification as the loader does, so each reload can be triggered
        // one by one without the folder watch.
        const auto post = [](const QVariantMap &info) {
            NotificationCenter::shared().post(SoulLoader::dazerorSoulChanged, info);
        };

        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Second.").toUtf8());
        // Each of these posts is ignored: another agent, no agentID, a non-string agentID, an
        // extra count key beside the ID, and a case that differs from the editor's ID.
        post({{"agentID", "reviewer"}});
        post({});
        post({{"agentID", 7}});
        post({{"agentID", "designer"}, {"count", 1}});
        post({{"agentID", "Designer"}});
        QCOMPARE(editor->content(), namedSoulText("designer", "First."));

        post({{"agentID", "designer"}});
        QCOMPARE(editor->content(), namedSoulText("designer", "Second."));
        // The inactive editor keeps its old text even though its agent changed.
        QCOMPARE(closed->content(), namedSoulText("designer", "First."));

        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Third.").toUtf8());
        // "*" reloads every agent's editor.
        post({{"agentID", "*"}});
        QCOMPARE(editor->content(), namedSoulText("designer", "Third."));
        QVERIFY(!editor->dirty());

        // Once the text is edited, neither a matching post nor "*" replaces it, and initialContent
        // keeps the last loaded text.
        editor->setContent("my edits");
        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Fourth.").toUtf8());
        post({{"agentID", "designer"}});
        post({{"agentID", "*"}});
        QCOMPARE(editor->content(), "my edits");
        QCOMPARE(editor->initialContent(), namedSoulText("designer", "Third."));
    }

    // The real folder watch reaches an open, clean editor on its own.
    void picksUpAFileDroppedIntoTheSoulsFolder()
    {
        // No post is made here: the loader's own folder watch has to notify the editor, and
        // QTRY_COMPARE polls until it does.
        auto editor = openEditor();
        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Dropped in.").toUtf8());
        QTRY_COMPARE(editor->content(), namedSoulText("designer", "Dropped in."));
        QVERIFY(editor->hasOverride());
    }

    void saveWritesTheOverrideAndAsksToClose()
    {
        auto editor = openEditor();
        QSignalSpy dismissed(editor.get(), &AgentSoulEditorController::dismissRequested);
        const QString text = namedSoulText("designer", "Rewritten.");
        editor->setContent(text);
        // A successful save asks the sheet to close once, writes the exact bytes, updates the
        // shared loader at once and records a history entry, which is why the chip reads "edited
        // just now".
        editor->performSave();
        QCOMPARE(dismissed.count(), 1);
        QCOMPARE(readFile(userSoulFile("designer.md")), text.toUtf8());
        QCOMPARE(SoulLoader::shared().byID().value("designer").rawText, text);
        QVERIFY(editor->hasOverride());
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->saveEnabled());
        QCOMPARE(editor->statusChipText(), "User override active · edited just now");

        auto reopened = openEditor();
        QCOMPARE(reopened->content(), text);
        QCOMPARE(reopened->statusChipText(), "User override active · edited just now");
    }

    // Saving the built-in text unchanged turns it into an override.
    void savingTheBuiltInTextMakesAnOverride()
    {
        auto editor = openEditor();
        editor->performSave();
        QCOMPARE(readFile(userSoulFile("designer.md")), designerSoul.toUtf8());
        QVERIFY(editor->hasOverride());
    }

    void failedSaveKeepsTheEdits()
    {
        // A folder at the override's path, with a file inside, makes the write fail.
        QVERIFY(QDir().mkpath(userSoulFile("designer.md")));
        writeFile(userSoulFile("designer.md/keep"), "x");
        auto editor = openEditor();
        QSignalSpy dismissed(editor.get(), &AgentSoulEditorController::dismissRequested);
        editor->setContent("edited");
        editor->performSave();
        QVERIFY(editor->hasSaveError());
        // saveError is an optional, dereferenced here only after hasSaveError has confirmed it
        // holds a value.
        QVERIFY(!editor->saveError()->isEmpty());
        QCOMPARE(dismissed.count(), 0);
        editor->dismissSaveError();
        QVERIFY(!editor->hasSaveError());
        QCOMPARE(editor->content(), "edited");
        QVERIFY(editor->dirty());
    }

    void resetRestoresTheBuiltInSoul()
    {
        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Mine.").toUtf8());
        // The history entry is stamped now so the reset can be seen clearing lastEditedAt.
        writeHistory("designer", QDateTime::currentDateTimeUtc());
        auto editor = openEditor();
        QSignalSpy dismissed(editor.get(), &AgentSoulEditorController::dismissRequested);
        editor->setContent("unsaved");
        QCOMPARE(editor->resetConfirmMessage(),
                 "This deletes your custom soul for Designer and restores the bundled default. "
                 "This can't be undone from here.");

        // requestReset only raises the confirmation. Cancelling it leaves the file, the unsaved
        // text and the override as they were.
        editor->requestReset();
        QVERIFY(editor->showResetConfirm());
        editor->cancelReset();
        QVERIFY(!editor->showResetConfirm());
        QCOMPARE(editor->content(), "unsaved");
        QVERIFY(QFileInfo::exists(userSoulFile("designer.md")));

        editor->requestReset();
        editor->confirmReset();
        QVERIFY(!editor->showResetConfirm());
        QVERIFY(!QFileInfo::exists(userSoulFile("designer.md")));
        QCOMPARE(editor->content(), designerSoul);
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->hasOverride());
        QCOMPARE(editor->statusChipText(), "Bundled default");
        QVERIFY(!editor->lastEditedAt());
        // Unlike a save, a confirmed reset keeps the editor open.
        QCOMPARE(dismissed.count(), 0);

        // Nothing to reset: the confirmation never shows.
        editor->requestReset();
        QVERIFY(!editor->showResetConfirm());
    }

    void failedResetShowsTheErrorAndKeepsTheState()
    {
        // Only a folder exists at the override's path. The editor still counts it as an override,
        // and removing it fails.
        writeFile(userSoulFile("designer.md/keep"), "a folder where the override belongs");
        auto editor = openEditor();
        QVERIFY(editor->hasOverride());
        editor->setContent("unsaved");
        editor->requestReset();
        editor->confirmReset();
        QVERIFY(editor->hasSaveError());
        // The error carries the removal failure, while the unsaved text and the override flag stay
        // as they were before the reset.
        QVERIFY(editor->saveError()->contains("cannot remove"));
        QCOMPARE(editor->content(), "unsaved");
        QVERIFY(editor->hasOverride());
    }

    void warnsWhenTheTextWillNotBecomeThisAgentsSoul_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        // Text without front matter and empty text both get the not-a-soul warning. A soul
        // declaring another id names that id. A soul declaring this agent's id gets no warning.
        QTest::newRow("no front matter") << "# Designer\nJust prose."
                                         << "This text is not a soul — saving it will not change Designer's soul.";
        QTest::newRow("empty") << ""
                               << "This text is not a soul — saving it will not change Designer's soul.";
        QTest::newRow("another id") << namedSoulText("reviewer", "Hi.")
                                    << "This soul declares the id \"reviewer\" — saving it changes that agent, "
                                       "not Designer.";
        QTest::newRow("this agent") << namedSoulText("designer", "Hi.") << "";
    }
    void warnsWhenTheTextWillNotBecomeThisAgentsSoul()
    {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        auto editor = openEditor();
        // A freshly opened editor on the built-in text shows no warning, and returning to valid
        // text clears any earlier one.
        QCOMPARE(editor->contentWarning(), "");
        editor->setContent(text);
        QCOMPARE(editor->contentWarning(), warning);
        editor->setContent(namedSoulText("designer", "Back again."));
        QCOMPARE(editor->contentWarning(), "");
    }

    void badInput()
    {
        // An override that is not UTF-8 shows the built-in text.
        writeFile(userSoulFile("designer.md"), "---\nid: designer\n---\n\xff\xfe broken");
        auto broken = openEditor();
        // The undecodable file still counts as an override, but the content falls back to the
        // built-in text.
        QVERIFY(broken->hasOverride());
        QCOMPARE(broken->content(), designerSoul);

        // No soul anywhere: empty, built-in, nothing to reset, save allowed.
        auto nobody = openEditor("nobody", "Nobody");
        QCOMPARE(nobody->content(), "");
        QCOMPARE(nobody->statusChipText(), "Bundled default");
        QVERIFY(!nobody->hasOverride());
        QVERIFY(nobody->saveEnabled());

        // An id that would leave the souls folder is refused; nothing is written.
        auto unsafe = openEditor("../escape", "Escape");
        QSignalSpy dismissed(unsafe.get(), &AgentSoulEditorController::dismissRequested);
        unsafe->setContent(namedSoulText("designer", "Evil."));
        unsafe->performSave();
        QCOMPARE(unsafe->saveError(), std::optional(AgentId::invalidMessage));
        QCOMPARE(dismissed.count(), 0);
        QVERIFY(!QFileInfo::exists(QDir(AppPaths::appSupport()).filePath("escape.md")));
    }

    void twoMegabyteSoulLoadsAndSaves()
    {
        // The body is 2 × 1024 × 1024 = 2,097,152 characters plus the front matter, and it must
        // survive the save and reload exactly.
        const QString big = namedSoulText("designer", QString(2 * 1024 * 1024, 'b'));
        auto editor = openEditor();
        editor->setContent(big);
        editor->performSave();
        QVERIFY(!editor->hasSaveError());
        auto reopened = openEditor();
        QCOMPARE(reopened->content().size(), big.size());
        QCOMPARE(reopened->content(), big);
    }
};

DZ_TEST(AgentSoulEditorControllerTest)

// The sheet itself, over the real loader and files in the temporary home.
class AgentSoulEditorSheetTest : public QObject
{
    Q_OBJECT

    // Popups live in the window's overlay, outside the scene's root item.
    static QObject *findInWindow(QmlScene &scene, const QString &name)
    {
        // The search checks the item's own name first, then its QObject children (findChild
        // searches recursively), then recurses into visual childItems, which need not be QObject
        // children. It returns the first match in that order.
        std::function<QObject *(QQuickItem *)> search = [&](QQuickItem *item) -> QObject * {
            if (item->objectName() == name)
                return item;
            if (QObject *child = item->findChild<QObject *>(name))
                return child;
            for (QQuickItem *child : item->childItems())
                if (QObject *found = search(child))
                    return found;
            return nullptr;
        };
        // Starting at the window's content item rather than the scene root lets the search reach
        // items parented outside the root.
        return search(scene.window().contentItem());
    }
    static QQuickItem *item(QmlScene &scene, const QString &name)
    {
        return qobject_cast<QQuickItem *>(findInWindow(scene, name));
    }
    static QString textOf(QmlScene &scene, const QString &name)
    {
        QQuickItem *found = item(scene, name);
        // A missing item yields "<no name>" instead of a null dereference, so the failed
        // comparison names what was absent.
        return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(name);
    }
    static void open(QObject *sheet)
    {
        // The sheet is opened by method name, and the helper waits until it reports opened, since
        // opening need not finish at once.
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
    }

    static QByteArray sheetScene()
    {
        // The scene fills the same 900×700 window the tests create, with the sheet bound to the
        // designer agent.
        return "Item { width: 900; height: 700\n"
               "  AgentSoulEditor { objectName: 'sheet'; agentID: 'designer'; displayTitle: 'Designer';"
               " accent: '#ff2d55' } }";
    }

private slots:
    void initTestCase()
    {
        useFixtureBundle();
        // Registering the souls QML types makes the AgentSoulEditor type resolve in sheetScene.
        registerSoulsQmlTypes();
    }
    void cleanupTestCase() { ResourceBundle::setRoot({}); }
    void init() { clearSouls(); }
    void cleanup() { QTest::qWait(50); }

    void savesThroughTheSheetAndClosesOnEscape()
    {
        QmlScene scene(sheetScene(), {900, 700});
        QVERIFY_SCENE(scene);
        QObject *sheet = scene.find<QObject>("sheet");
        QVERIFY(sheet);
        open(sheet);

        QCOMPARE(textOf(scene, "titleText"), "Designer");
        QCOMPARE(textOf(scene, "statusChipText"), "Bundled default");
        QCOMPARE(textOf(scene, "infoText"), "Changes take effect immediately on next chat.");
        QCOMPARE(textOf(scene, "soulEditor"), designerSoul);
        QQuickItem *reset = item(scene, "resetButton");
        QVERIFY(!reset->isEnabled());
        QCOMPARE(reset->property("tooltip").toString(), "Already bundled default — nothing to reset");
        QCOMPARE(item(scene, "closeButton")->property("tooltip").toString(), "Close without saving");
        QVERIFY(item(scene, "saveButton")->isEnabled());
        // These are minimum layout sizes: a sheet at least 720 wide and an editor within 20 of 380
        // tall.
        QVERIFY(sheet->property("width").toDouble() >= 720);
        QVERIFY(item(scene, "soulEditor")->height() >= 380 - 20);

        // Typing goes into the editor, markup stays as typed.
        QQuickItem *editor = item(scene, "soulEditor");
        QTRY_VERIFY(editor->hasActiveFocus());
        // Ctrl+End puts the caret at the end, so the typed text is appended after the soul.
        QTest::keyClick(&scene.window(), Qt::Key_End, Qt::ControlModifier);
        typeText(scene.window(), "<b>x</b>");
        // The editor holds plain text, so the tags stay as typed characters.
        QCOMPARE(textOf(scene, "soulEditor"), designerSoul + "<b>x</b>");

        const QString shots = QDir(QCoreApplication::applicationDirPath()).filePath("screenshots");
        QDir().mkpath(shots);
        // The screenshot goes to a screenshots folder beside the test binary, and a failed save of
        // the image fails the case.
        QVERIFY(scene.window().grabWindow().save(QDir(shots).filePath("AgentSoulEditor.png")));

        scene.click(QmlScene::centreOf(item(scene, "saveButton")));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(readFile(userSoulFile("designer.md")), (designerSoul + "<b>x</b>").toUtf8());

        open(sheet);
        QCOMPARE(textOf(scene, "soulEditor"), designerSoul + "<b>x</b>");
        QCOMPARE(textOf(scene, "statusChipText"), "User override active · edited just now");
        QVERIFY(item(scene, "resetButton")->isEnabled());
        // After reopening, the text equals the saved override, so Save is disabled and Reset is
        // enabled.
        QVERIFY(!item(scene, "saveButton")->isEnabled());

        // Escape drops unsaved edits without a question.
        QTRY_VERIFY(editor->hasActiveFocus());
        typeText(scene.window(), "more");
        QVERIFY(item(scene, "saveButton")->isEnabled());
        // Escape closes the sheet without asking, and the file keeps the earlier save without the
        // "more" edit.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(readFile(userSoulFile("designer.md")), (designerSoul + "<b>x</b>").toUtf8());
    }

    // Two points between the editor's lines: on the text it opens with, on a
    // line typed after it and on a text set anew.
    void linesAreSpacedTwoPointsApart()
    {
        QmlScene scene(sheetScene(), {900, 700});
        QVERIFY_SCENE(scene);
        QObject *sheet = scene.find<QObject>("sheet");
        open(sheet);
        QQuickItem *editor = item(scene, "soulEditor");
        auto *document = editor->property("textDocument").value<QQuickTextDocument *>();
        QVERIFY(document);
        QTextDocument *text = document->textDocument();
        // More than three blocks makes the per-block check cover several lines.
        QVERIFY(text->blockCount() > 3);
        for (int block = 0; block < text->blockCount(); ++block)
            QCOMPARE(EditorLineSpacing::blockSpacing(text, block), 2.0);
        // The spacing shows: the text stands taller than its lines alone.
        const int lines = text->blockCount();
        const qreal line = QFontMetricsF(editor->property("font").value<QFont>()).lineSpacing();
        // Expected minimum height is lines × lineSpacing + 2 per gap, minus 1 of tolerance. For
        // example, 6 lines at 16 px give 96 + 10 − 1 = 105. The check retries because layout may
        // finish later.
        QTRY_VERIFY2(editor->property("contentHeight").toReal() >= lines * line + 2 * (lines - 1) - 1,
                     qPrintable(QString::number(editor->property("contentHeight").toReal())));

        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(&scene.window(), Qt::Key_End, Qt::ControlModifier);
        const int blocks = text->blockCount();
        // Return adds a block whose index equals the old block count, so the new line is checked
        // at index blocks.
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        typeText(scene.window(), "a new line");
        QCOMPARE(text->blockCount(), blocks + 1);
        QCOMPARE(EditorLineSpacing::blockSpacing(text, blocks), 2.0);
        QCOMPARE(textOf(scene, "soulEditor"), designerSoul + "\na new line");

        // Setting content through the controller replaces the whole document. The spacing must be
        // applied again to all three new blocks.
        sheet->property("controller").value<QObject *>()->setProperty("content", "one\ntwo\nthree");
        QTRY_COMPARE(text->blockCount(), 3);
        for (int block = 0; block < 3; ++block)
            QCOMPARE(EditorLineSpacing::blockSpacing(text, block), 2.0);
        QVERIFY(scene.window().grabWindow().save(screenshotPath("AgentSoulEditor-line-spacing.png")));
    }

    void resetConfirmationAndErrorAlert()
    {
        writeFile(userSoulFile("designer.md"), namedSoulText("designer", "Mine.").toUtf8());
        QmlScene scene(sheetScene(), {900, 700});
        QVERIFY_SCENE(scene);
        QObject *sheet = scene.find<QObject>("sheet");
        open(sheet);
        QCOMPARE(textOf(scene, "statusChipText"), "User override active");
        QCOMPARE(item(scene, "resetButton")->property("tooltip").toString(),
                 "Delete your custom soul and restore the bundled default");

        // Cancelled: nothing changes.
        scene.click(QmlScene::centreOf(item(scene, "resetButton")));
        // The confirmation is a popup, so it is found through the window search rather than
        // scene.find.
        QObject *confirm = findInWindow(scene, "resetConfirm");
        QTRY_VERIFY(confirm->property("opened").toBool());
        QCOMPARE(textOf(scene, "resetConfirmMessage"),
                 "This deletes your custom soul for Designer and restores the bundled default. "
                 "This can't be undone from here.");
        // Escape closes only the confirmation: the sheet stays visible and the override file
        // remains.
        QTest::keyClick(&scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(sheet->property("visible").toBool());
        QVERIFY(QFileInfo::exists(userSoulFile("designer.md")));

        // Confirmed: the built-in soul is back and the sheet stays.
        scene.click(QmlScene::centreOf(item(scene, "resetButton")));
        QTRY_VERIFY(confirm->property("opened").toBool());
        scene.click(QmlScene::centreOf(item(scene, "resetConfirmButton")));
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(!QFileInfo::exists(userSoulFile("designer.md")));
        QCOMPARE(textOf(scene, "soulEditor"), designerSoul);
        QCOMPARE(textOf(scene, "statusChipText"), "Bundled default");
        QVERIFY(!item(scene, "resetButton")->isEnabled());
        // A confirmed reset restores the built-in text and disables Reset, but the sheet stays
        // open.
        QVERIFY(sheet->property("visible").toBool());

        // A failing save shows its alert; "OK" leaves the edits in place.
        QVERIFY(QDir().mkpath(userSoulFile("designer.md")));
        writeFile(userSoulFile("designer.md/keep"), "x");
        sheet->property("controller").value<QObject *>()->setProperty("content", "edited <i>text</i>");
        scene.click(QmlScene::centreOf(item(scene, "saveButton")));
        QObject *alert = findInWindow(scene, "errorAlert");
        QTRY_VERIFY(alert->property("opened").toBool());
        QVERIFY(!textOf(scene, "errorMessage").isEmpty());
        scene.click(QmlScene::centreOf(item(scene, "errorOkButton")));
        QTRY_VERIFY(!alert->property("visible").toBool());
        QVERIFY(sheet->property("visible").toBool());
        QCOMPARE(textOf(scene, "soulEditor"), "edited <i>text</i>");
        // The edited text has no front matter, so the content warning stays visible after the
        // alert is dismissed.
        QVERIFY(item(scene, "contentWarning")->isVisible());
    }
};

DZ_TEST(AgentSoulEditorSheetTest)
#include "tst_AgentSoulEditor.moc"
