/*
 * Tests the lineage views: the scope JSON for each agent, the tree JSON built from a LocalScan
 * tree, the calls a page in a view receives, and connecting source folders. Helpers count nodes
 * and depth in parsed tree JSON and build folder trees on disk. FixedPicker answers folder choices
 * from a queue, so connecting runs without a dialog. LineagePageTest relies on the Documents
 * folder because no source is connected. LineageSourcesTest adds roots to the shared
 * SourceRegistry, checks what UserDefaults stores, and finally drives the real QFileDialog.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "BrainPageRig.h"
#include "BrainViews/LineageBridge.h"
#include "BrainViews/LineageSourceConnector.h"
#include "Knowledge/LocalScan.h"
#include "Knowledge/SourceRegistry.h"
#include "Platform/FolderPicker.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Builds the exact script a page call should be: a guarded DAZEROR_setLineage call with the tree
// text and the scope text. The tree text is "null" for a scope-only call.
QString expectedLineageCall(const QString &tree, const QString &scope)
{
    return QStringLiteral("window.DAZEROR_setLineage && window.DAZEROR_setLineage(") + tree + QStringLiteral(", ")
         + scope + QStringLiteral(");");
}

// Counts real nodes recursively; a "more" placeholder counts as zero, but its children, if any,
// are still walked.
int nodesIn(const QJsonObject &node)
{
    int count = node.value("type").toString() == QLatin1String("more") ? 0 : 1;
    for (const QJsonValue &child : node.value("children").toArray())
        count += nodesIn(child.toObject());
    return count;
}

// A node without children has depth 1, and each level of children adds one.
int depthOf(const QJsonObject &node)
{
    int deepest = 0;
    for (const QJsonValue &child : node.value("children").toArray())
        deepest = qMax(deepest, depthOf(child.toObject()));
    return deepest + 1;
}

// A folder of `width` subfolders per level, `depth` levels deep, each level
// holding two files: far more than any node budget.
void buildWideTree(const QString &root, int width, int depth)
{
    // Width 4 and depth 4 give 1 + 4 + 16 + 64 = 85 folders with two files each, 255 nodes per
    // root.
    if (depth == 0)
        return;
    writeFile(root + "/a.md", "a");
    writeFile(root + "/b.py", "b");
    for (int i = 0; i < width; ++i)
        buildWideTree(root + QStringLiteral("/d%1").arg(i), width, depth - 1);
}

// The Documents location is created if it does not exist yet, so the files written into it have
// somewhere to go.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    return documents;
}

// Answers each choice from a list of fixed answers; nothing is a cancel.
struct FixedPicker : FolderPicker
{
    // Answers are taken first in, first out; an empty queue yields nullopt, which the connector
    // treats like a cancelled dialog.
    QList<std::optional<QStringList>> answers;
    QList<Request> requests;
    // Single-folder choice never calls its callback, so these tests exercise only the
    // multiple-folder path.
    void chooseFolder(const Request &, QObject *, Done) override {}
    void chooseFolders(const Request &request, QObject *, DoneMany done) override
    {
        requests.append(request);
        // done runs before chooseFolders returns, so the connector's result is in place as soon as
        // invokeMethod returns.
        done(answers.isEmpty() ? std::nullopt : answers.takeFirst());
    }
};

} // namespace

class LineageScopeTest : public QObject
{
    Q_OBJECT

private slots:
    // Agent names match case-insensitively (DESIGNER gets Designer's categories) but are echoed as
    // given. Unknown agents get no cats key, and an empty name becomes null.
    void scopeOfEachAgent_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("scope");
        QTest::newRow("Designer") << "Designer" << R"({"agent":"Designer","cats":["media","doc","code"]})";
        QTest::newRow("DESIGNER") << "DESIGNER" << R"({"agent":"DESIGNER","cats":["media","doc","code"]})";
        QTest::newRow("builder") << "builder" << R"({"agent":"builder","cats":["code","data","model"]})";
        QTest::newRow("companion") << "companion" << R"({"agent":"companion","cats":["doc","other"]})";
        QTest::newRow("reviewer") << "reviewer" << R"({"agent":"reviewer","cats":["code","doc"]})";
        QTest::newRow("videdi") << "videdi" << R"({"agent":"videdi","cats":["data","doc"]})";
        QTest::newRow("lex") << "lex" << R"({"agent":"lex","cats":["doc","data"]})";
        QTest::newRow("overlord") << "overlord" << R"({"agent":"overlord"})";
        QTest::newRow("o") << "o" << R"({"agent":"o"})";
        QTest::newRow("zoruviz-2") << "zoruviz-2" << R"({"agent":"zoruviz-2"})";
        QTest::newRow("quotes") << "a\"b\\" << "{\"agent\":\"a\\\"b\\\\\"}";
        QTest::newRow("none") << "" << R"({"agent":null})";
    }

    // The comparison is on exact text, so key order, spacing and escaping all have to match.
    void scopeOfEachAgent()
    {
        QFETCH(QString, agent);
        QFETCH(QString, scope);
        QCOMPARE(LineageBridge::optsJSON(agent), scope);
    }

    // Names with quotes, backslashes, line breaks and bytes that are not
    // UTF-8 still make valid JSON; an empty tree goes as null.
    void oddNamesSerialise()
    {
        QTemporaryDir root;
        // The name is built from raw bytes because \xff\xfe is not valid UTF-8 and cannot be
        // expressed as a QString path.
        const QByteArray badBytes = QFile::encodeName(root.path()) + "/bad\xff\xfe.md";
        FILE *raw = ::fopen(badBytes.constData(), "w");
        QVERIFY(raw);
        ::fclose(raw);
        // Qt's listing cannot name this file, so the folder's own clean-up
        // would leave it (and the folder) behind.
        const auto removeBadName = qScopeGuard([&badBytes] { ::unlink(badBytes.constData()); });
        writeFile(root.filePath("q\"uote\\back\nline.txt"), "x");
        // The scan arguments match the ones used elsewhere here: 4 levels, at most 10 entries per
        // folder, 220 nodes.
        const QString json = LineageBridge::treeJSON(LocalScan::tree(QStringList{root.path()}, 4, 10, 220));
        QJsonParseError error;
        // The JSON goes through UTF-8 before parsing, so a bad escape or an unpaired surrogate
        // would surface as a parse error.
        const QJsonObject tree = QJsonDocument::fromJson(json.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QStringList names;
        for (const QJsonValue &child : tree.value("children").toArray())
            names << child.toObject().value("name").toString();
        // Qt's listing may leave out a name it cannot decode; the rest stays whole.
        QVERIFY2(names.contains(QStringLiteral("q\"uote\\back\nline.txt")), qPrintable(json));
        // An empty tree serialises as the literal null, the same text a scope-only call sends.
        QCOMPARE(LineageBridge::treeJSON({}), QStringLiteral("null"));
    }
};

// The page in a view, with no connected folder: the Documents folder, the
// scope of the agent, and scope-only calls on agent changes.
class LineagePageTest : public QObject
{
    Q_OBJECT

private slots:
    void documentsTreeThenScopeOnlyCalls()
    {
        const QString documents = documentsFolder();
        // Two-digit names keep alphabetical order equal to numeric order, so f00.md comes first.
        for (int i = 0; i < 25; ++i)
            writeFile(documents + QStringLiteral("/f%1.md").arg(i, 2, 10, QLatin1Char('0')), "x");
        BrainPageRig rig("LineageWebView { width: 480; height: 360; agent: 'Designer' }");
        QVERIFY_SCENE(*rig.scene);
        QSignalSpy scripts(rig.bridge(), SIGNAL(script(QString)));
        // walkCount is cumulative across tests, so the check compares against this snapshot rather
        // than zero.
        const int walks = LineageBridge::walkCount();
        // Changes before the load: only the load's call, with the newest scope.
        rig.view()->setProperty("agent", "builder");
        QVERIFY(rig.waitForCalls(1));
        QCOMPARE(scripts.size(), 1);
        // However many agent changes came before the load, the tree was walked exactly once.
        QCOMPARE(LineageBridge::walkCount(), walks + 1);
        const QString sent = scripts.first().first().toString();
        QVERIFY2(sent.startsWith("window.DAZEROR_setLineage && window.DAZEROR_setLineage({"), qPrintable(sent));
        QVERIFY(sent.endsWith(R"(, {"agent":"builder","cats":["code","data","model"]});)"));
        const QJsonArray first = rig.calls().first().toArray();
        const QJsonObject tree = first.at(0).toObject();
        QCOMPARE(tree.value("name").toString(), QFileInfo(documents).fileName());
        const QJsonArray children = tree.value("children").toArray();
        // Of 25 files, 10 are listed and the rest fold into one node: 10 + 1 = 11 children, the
        // last reading "+15 more".
        QCOMPARE(children.size(), 11);
        // A file node carries name, type and category; a .md file falls in the doc category.
        QCOMPARE(children.at(0).toObject(), (QJsonObject{{"name", "f00.md"}, {"type", "file"}, {"cat", "doc"}}));
        QCOMPARE(children.last().toObject(), (QJsonObject{{"name", "+15 more"}, {"type", "more"}, {"cat", "more"}}));
        QVERIFY(rig.view()->property("loaded").toBool());
        // The page holds the keyboard after its load.
        QTRY_VERIFY(rig.page()->property("activeFocus").toBool());

        // A change on the loaded page: exactly one scope-only call, no walk.
        rig.view()->setProperty("agent", "reviewer");
        QVERIFY(rig.waitForCalls(2));
        QCOMPARE(scripts.size(), 2);
        // After the load, an agent change sends null for the tree and only the new scope.
        QCOMPARE(scripts.last().first().toString(), expectedLineageCall("null", R"({"agent":"reviewer","cats":["code","doc"]})"));
        QCOMPARE(rig.calls().last().toArray(),
                 (QJsonArray{QJsonValue(), QJsonObject{{"agent", "reviewer"}, {"cats", QJsonArray{"code", "doc"}}}}));
        // The same agent again sends nothing; none after none neither.
        rig.view()->setProperty("agent", "reviewer");
        // Repeating reviewer sends nothing; switching to "" sends one call, and a second "" sends
        // nothing more.
        rig.view()->setProperty("agent", "");
        rig.view()->setProperty("agent", "");
        QVERIFY(rig.waitForCalls(3));
        // The extra wait gives any stray fourth call time to arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(scripts.size(), 3);
        QCOMPARE(scripts.last().first().toString(), expectedLineageCall("null", R"({"agent":null})"));
        // Scope changes never rescan the folder: the walk count is unchanged since the load.
        QCOMPARE(LineageBridge::walkCount(), walks + 1);
    }

    // Without a lineage page in the bundle the overlay is empty and dark, its
    // pills still work.
    void missingPageLeavesAWorkingOverlay()
    {
        QTemporaryDir emptyBundle;
        // An empty bundle folder supplies no lineage page, so the bridge's pageUrl stays an empty
        // QUrl.
        BrainPageRig rig("LineageView { width: 480; height: 360; isOpen: true; frontmost: true }", emptyBundle.path());
        QVERIFY_SCENE(*rig.scene);
        QObject *web = rig.view()->property("webView").value<QObject *>();
        QVERIFY(web);
        QCOMPARE(web->property("bridge").value<QObject *>()->property("pageUrl").toUrl(), QUrl());
        auto *back = rig.scene->find("lineageBack");
        QVERIFY(back);
        // Clicking the back pill still closes the overlay, which shows its controls work without a
        // page.
        QTest::mouseClick(&rig.scene->window(), Qt::LeftButton, {}, QmlScene::centreOf(back));
        QTRY_VERIFY(!rig.view()->property("isOpen").toBool());
    }
};

// Connected folders: their tree shapes, and connecting more from the overlay.
class LineageSourcesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folders;

    // Creates a named subfolder under the class's temporary folder. It lives as long as the test
    // object, so it is shared by all its slots.
    QString folder(const QString &name)
    {
        const QString path = m_folders.filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void severalFoldersShareTheNodeBudget_data()
    {
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("budget");
        // Three roots share 220 nodes as 73 each, the whole share of 220 / 3. Six roots get 40
        // each.
        QTest::newRow("three") << 3 << 73;
        QTest::newRow("six") << 6 << 40;
    }

    void severalFoldersShareTheNodeBudget()
    {
        QFETCH(int, folders);
        QFETCH(int, budget);
        QStringList roots;
        for (int i = 0; i < folders; ++i) {
            roots << folder(QStringLiteral("wide%1").arg(i));
            // Each root holds 255 nodes, far above its share, so the scan has to trim every one.
            buildWideTree(roots.last(), 4, 4);
        }
        const QJsonObject tree =
            QJsonDocument::fromJson(LineageBridge::treeJSON(LocalScan::tree(roots, 4, 10, 220)).toUtf8()).object();
        // With several roots, the tree gets a "Your Sources" node holding one child per connected
        // folder.
        QCOMPARE(tree.value("name").toString(), QStringLiteral("Your Sources"));
        const QJsonArray children = tree.value("children").toArray();
        QCOMPARE(children.size(), folders);
        for (const QJsonValue &child : children) {
            // Every folder is trimmed to the same node count and still reaches all four levels.
            QCOMPARE(nodesIn(child.toObject()), budget);
            QCOMPARE(depthOf(child.toObject()), 4);
        }
    }

    void connectingFolders()
    {
        auto picker = std::make_unique<FixedPicker>();
        FixedPicker *answers = picker.get();
        const QString a = folder("a");
        const QString b = folder("b");
        const QString gone = m_folders.filePath("removed-meanwhile");
        // The queued answers are a cancel, then a and b with a chosen twice, then b again with a
        // path that was never created.
        answers->answers = {std::nullopt, QStringList{a, b, a}, QStringList{b, gone}};
        BrainPageRig rig("LineageView { width: 480; height: 360; isOpen: true; frontmost: true }");
        QVERIFY_SCENE(*rig.scene);
        qobject_cast<LineageSourceConnector *>(rig.view()->property("connector").value<QObject *>())
            ->setFolderPicker(std::move(picker));
        QObject *web = rig.view()->property("webView").value<QObject *>();
        QObject *page = web->property("page").value<QObject *>();
        // The first page must have received its initial call before any connecting starts.
        QVERIFY(rig.probe->waitFor(page, "(window.__calls || []).length >= 1"));
        QSignalSpy posts(&NotificationCenter::shared(), &NotificationCenter::posted);

        // Cancelled: nothing changes and nothing reloads.
        QMetaObject::invokeMethod(rig.view(), "connectSource");
        // The request is recorded synchronously, so it can be checked right after invokeMethod.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.first().message, QStringLiteral("Choose folder(s) to map as data sources"));
        QCOMPARE(answers->requests.first().confirmLabel, QStringLiteral("Connect"));
        // A cancel leaves the reload token at 0, the registry empty, no stored default, the same
        // webView and no notification.
        QCOMPARE(rig.view()->property("reloadToken").toInt(), 0);
        QCOMPARE(SourceRegistry::shared().roots(), QStringList());
        QVERIFY(!UserDefaults::standard().value(QLatin1String(SourceRegistry::key)).isValid());
        QCOMPARE(rig.view()->property("webView").value<QObject *>(), web);
        QCOMPARE(posts.size(), 0);

        // Two new folders (one chosen twice): in order, stored, one post each,
        // one new page carrying both.
        QMetaObject::invokeMethod(rig.view(), "connectSource");
        // The duplicate a is dropped and the chosen order is kept, both in the registry and in the
        // stored default.
        QCOMPARE(SourceRegistry::shared().roots(), (QStringList{a, b}));
        QCOMPARE(UserDefaults::standard().value(QLatin1String(SourceRegistry::key)).toStringList(), (QStringList{a, b}));
        // Exactly one notification is posted per newly added folder, which makes two here.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(rig.view()->property("reloadToken").toInt(), 1);
        // A reload replaces the webView object, so the new page is fetched from the view again.
        QObject *second = rig.view()->property("webView").value<QObject *>();
        QVERIFY(second && second != web);
        QObject *secondPage = second->property("page").value<QObject *>();
        QVERIFY(rig.probe->waitFor(secondPage, "(window.__calls || []).length >= 1"));
        // The first argument of the new page's first call is the tree built from both connected
        // folders.
        const QString tree = rig.probe->run(secondPage, "JSON.stringify(window.__calls[0][0])").toString();
        const QJsonObject root = QJsonDocument::fromJson(tree.toUtf8()).object();
        QCOMPARE(root.value("name").toString(), QStringLiteral("Your Sources"));
        QCOMPARE(root.value("children").toArray().size(), 2);

        // An already connected folder is not added again, but the page
        // reloads; a folder gone from disk is added as given and has no children.
        QMetaObject::invokeMethod(rig.view(), "connectSource");
        // b, already connected, is skipped; the missing path is appended exactly as given.
        QCOMPARE(SourceRegistry::shared().roots(), (QStringList{a, b, gone}));
        // Only the missing path was new, so only one more notification is posted.
        QCOMPARE(posts.size(), 3);
        QCOMPARE(rig.view()->property("reloadToken").toInt(), 2);
        QObject *third = rig.view()->property("webView").value<QObject *>();
        QVERIFY(third && third != second);
        QObject *thirdPage = third->property("page").value<QObject *>();
        QVERIFY(rig.probe->waitFor(thirdPage, "(window.__calls || []).length >= 1"));
        // The third child is the missing folder, listed with an empty children array.
        QVERIFY(rig.probe->run(thirdPage, "window.__calls[0][0].children.length === 3"
                                          " && window.__calls[0][0].children[2].children.length === 0").toBool());
    }

    // The real dialog: several folders selectable, the Part's texts.
    void theDialogOffersSeveralFolders()
    {
        // Without setFolderPicker, connecting uses the real dialog picker, whose open dialog the
        // test then finds.
        LineageSourceConnector connector;
        connector.connectSource();
        // Opening the dialog may be slow, so the wait allows up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(DialogFolderPicker::openDialog() && DialogFolderPicker::openDialog()->isVisible(),
                                 20000);
        QFileDialog *dialog = DialogFolderPicker::openDialog();
        QVERIFY(dialog->windowTitle().endsWith(QLatin1String("Choose folder(s) to map as data sources")));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // The non-native dialog is required for its widgets, listView and fileNameEdit, to be
        // found by object name.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(list);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QStringList buttons;
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            buttons << button->text();
        QVERIFY2(buttons.contains(QStringLiteral("Connect")), qPrintable(buttons.join(", ")));
        const QString x = folder("x");
        const QString y = folder("y");
        dialog->setDirectory(m_folders.path());
        auto *typed = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(typed);
        // Typing quoted names into the file name field selects several folders at once.
        typed->setText(QStringLiteral("\"x\" \"y\""));
        QTRY_COMPARE(dialog->selectedFiles(), (QStringList{x, y}));
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_COMPARE(connector.reloadToken(), 1);
        // The registry is shared and already holds folders from earlier tests, so only the new
        // entries are checked.
        QVERIFY(SourceRegistry::shared().roots().endsWith(y));
        QVERIFY(SourceRegistry::shared().roots().contains(x));
    }
};

// Each class is registered as its own test case; the moc include supplies the meta-object code for
// the classes declared in this file.
DZ_TEST(LineageScopeTest)
DZ_TEST(LineagePageTest)
DZ_TEST(LineageSourcesTest)
#include "tst_LineageViews.moc"
