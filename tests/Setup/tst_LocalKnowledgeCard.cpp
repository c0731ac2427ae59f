/*
 * Tests the local knowledge card over a real LocalKnowledgeService writing under the temporary
 * home. It uses a folder picker that answers at once and a revealer that only records paths. Each
 * test starts from empty pages and state folders and a fresh service exposed to QML. Tests needing
 * a stored index write it first, then rebuild the service so it reads it. knowledgeCardRows is
 * checked as a pure mapping, and the page tests read the same rows back from named items through
 * shown().
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "SetupPage.h"
#include "SetupRig.h"
#include "../Knowledge/FolderFixtures.h"

#include "Knowledge/LocalKnowledgeService.h"
#include "Platform/FileRevealer.h"
#include "Platform/FolderPicker.h"
#include "Setup/KnowledgeCardModel.h"

#include <QDir>
#include <QJsonArray>

using namespace SetupTesting;
using namespace std::chrono_literals;
using Phase = LocalKnowledgeService::Phase;

Q_DECLARE_METATYPE(LocalKnowledgeService::Phase)
Q_DECLARE_METATYPE(KnowledgeCardRows)

namespace {

// Answers every request with the folder it was given, or a cancel.
struct AnsweringPicker : FolderPicker
{
    // An empty answer stands for a cancel. The done callback runs before chooseFolder returns.
    std::optional<QString> answer;
    // Counts calls, so tests can show that a press was ignored or that merely showing the page
    // asked nothing.
    int requests = 0;
    void chooseFolder(const Request &, QObject *, Done done) override
    {
        ++requests;
        done(answer);
    }
};

struct RecordingRevealer : FileRevealer
{
    // Every path the service asks to reveal, in order.
    QStringList revealed;
    void reveal(const QString &path) override { revealed.append(path); }
};

// Notes with three busy sub-folders: three areas.
void layOutNotes(const FolderFixture &notes)
{
    // Three sub-folders of three files each, which the tests expect to be read as three areas.
    for (const char *area : {"drafts", "journal", "recipes"})
        notes.files(area, {"a.md", "b.md", "c.txt"});
}

// Writes count JSON lines into the index file, creating its folder first. A service built
// afterwards reports count areas listed and none summarised.
void writeIndexLines(int count)
{
    const QString path = LocalKnowledgeService::locations().indexPath;
    QDir().mkpath(QFileInfo(path).path());
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += R"({"path":"~/Area)" + QByteArray::number(i) + R"("})" "\n";
    writeFile(path, lines);
}

} // namespace

// The local knowledge card over the real knowledge service in the temporary
// home, its folder picker and file revealer faked, this machine's Ollama a
// slow loopback fake so a scan can be watched.
class LocalKnowledgeCardTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<SetupServices> m_services;
    std::unique_ptr<LocalKnowledgeService> m_knowledge;
    // Owned by the service; these raw pointers are valid only until m_knowledge is reset or
    // replaced.
    AnsweringPicker *m_picker = nullptr;
    RecordingRevealer *m_revealer = nullptr;

    // A fresh service over whatever the index holds now.
    void makeService()
    {
        // Replacing the service destroys the old one along with its picker and revealer, which is
        // why both raw pointers are taken again below.
        m_knowledge = std::make_unique<LocalKnowledgeService>();
        m_knowledge->setTimeouts(10s, 10s);
        auto picker = std::make_unique<AnsweringPicker>();
        m_picker = picker.get();
        m_knowledge->setFolderPicker(std::move(picker));
        auto revealer = std::make_unique<RecordingRevealer>();
        m_revealer = revealer.get();
        m_knowledge->setFileRevealer(std::move(revealer));
        QmlEnvironment::expose(*m_knowledge, "LocalKnowledgeService");
    }

    // Removes the pages and state folders so nothing learned carries into the next test.
    static void forgetEverything()
    {
        const auto where = LocalKnowledgeService::locations();
        QDir(where.pagesDir).removeRecursively();
        QDir(where.stateDir).removeRecursively();
    }

    // A snapshot of what the card shows; buttons is true only when both Review and Forget are
    // visible.
    struct Shown
    {
        QString dot;
        QString count;
        bool buttons;
        bool status;
        bool spinner;
        QString statusText;
        QString folderLabel;
        bool folderEnabled;
    };

    static Shown shown(PageScene &page)
    {
        auto visible = [&](const char *name) { return page.find(name)->isVisible(); };
        return {page.find("knowledgeDot")->property("role").toString(),
                page.find("knowledgeCount")->property("text").toString(),
                visible("knowledgeReviewButton") && visible("knowledgeForgetButton"),
                visible("knowledgeStatusRow"),
                visible("knowledgeSpinner"),
                page.find("knowledgeStatusText")->property("text").toString(),
                page.find("knowledgeFolderLabel")->property("text").toString(),
                page.find("knowledgeFolderButton")->isEnabled()};
    }

    static void press(PageScene &page, const char *button)
    {
        // Revealing may scroll, so the centre is taken only after the layout settles; taken
        // earlier, the click could land elsewhere.
        page.reveal(page.find(button));
        QVERIFY(page.scene.waitForLayout());
        page.scene.click(QmlScene::centreOf(page.find(button)));
    }

private slots:
    void initTestCase()
    {
        m_services = exposedPageServices();
        // The chat reply waits 1.5 s, which keeps a scan in its scanning phase long enough to
        // inspect the page.
        m_services->ollama.on("POST", "/api/chat")
            .respondJson(QJsonObject{{"model", "qwen2.5:7b"},
                                     {"message", QJsonObject{{"role", "assistant"}, {"content", "A private summary."}}},
                                     {"done", true}})
            .after(1500ms);
    }

    void init()
    {
        forgetEverything();
        makeService();
    }

    void cleanup()
    {
        // The service goes before its folders are deleted. The reset does nothing when a test
        // already dropped it.
        m_knowledge.reset();
        forgetEverything();
    }

    void rowsFollowTheService_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("areas");
        QTest::addColumn<int>("summarized");
        QTest::addColumn<KnowledgeCardRows>("rows");
        const QString choose = QStringLiteral("Choose a folder to learn from");
        const QString reading = QStringLiteral("Reading Notes — distilling a private summary…");
        // Rows worth noting: "forgotten, line kept" hides the status once no areas remain, even
        // with a last line. "scanning, no line yet" already makes the folder button busy. A
        // negative area count reads as none, and one area is singular.
        QTest::newRow("fresh") << Phase{} << QString() << 0 << 0
                               << KnowledgeCardRows{false, "No folders learned yet", false, false, {}, false, choose};
        QTest::newRow("one area") << Phase{} << QString() << 1 << 1
                                  << KnowledgeCardRows{true, "1 area listed, 1 summarised", false, false, {}, false, choose};
        QTest::newRow("two areas") << Phase{} << QString() << 2 << 2
                                   << KnowledgeCardRows{true, "2 areas listed, 2 summarised", false, false, {}, false,
                                                        choose};
        QTest::newRow("no model answered") << Phase{} << QString() << 3 << 0
                                           << KnowledgeCardRows{true, "3 areas listed, 0 summarised", false, false, {},
                                                                false, choose};
        QTest::newRow("scanning") << Phase{Phase::Kind::scanning} << reading << 1 << 1
                                  << KnowledgeCardRows{true, "1 area listed, 1 summarised", true, true, reading, true,
                                                       "Learning…"};
        QTest::newRow("done")
            << Phase{Phase::Kind::done, 3} << "Learned 3 areas in Notes." << 3 << 1
            << KnowledgeCardRows{true, "3 areas listed, 1 summarised", true, false, "Learned 3 areas in Notes.", false,
                                 choose};
        QTest::newRow("forgotten, line kept") << Phase{} << "Learned 3 areas in Notes." << 0 << 0
                                              << KnowledgeCardRows{false, "No folders learned yet", false, false, {},
                                                                   false, choose};
        QTest::newRow("failed") << Phase{Phase::Kind::failed, 0, "x"} << "x" << 2 << 0
                                << KnowledgeCardRows{true, "2 areas listed, 0 summarised", true, false, "x", false,
                                                     choose};
        QTest::newRow("scanning, no line yet") << Phase{Phase::Kind::scanning} << QString() << 0 << 0
                                               << KnowledgeCardRows{false, "No folders learned yet", false, false, {},
                                                                    true, "Learning…"};
        QTest::newRow("below zero") << Phase{} << QString() << -1 << 0
                                    << KnowledgeCardRows{false, "No folders learned yet", false, false, {}, false,
                                                         choose};
    }

    void rowsFollowTheService()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, lastLine);
        QFETCH(int, areas);
        QFETCH(int, summarized);
        QFETCH(KnowledgeCardRows, rows);
        QCOMPARE(knowledgeCardRows(phase, lastLine, areas, summarized), rows);
    }

    // One learning cycle on the page: fresh, scanning Notes, done with
    // three areas, forgotten.
    void aLearningCycleOnThePage()
    {
        PageScene page({480, 900});
        QVERIFY_SCENE(page.scene);
        Shown now = shown(page);
        QCOMPARE(now.dot, QStringLiteral("grey"));
        QCOMPARE(now.count, QStringLiteral("No folders learned yet"));
        QVERIFY(!now.buttons && !now.status);
        QCOMPARE(now.folderLabel, QStringLiteral("Choose a folder to learn from"));
        QVERIFY(now.folderEnabled);

        FolderFixture notes(QStringLiteral("Notes"));
        layOutNotes(notes);
        m_picker->answer = notes.root();
        press(page, "knowledgeFolderButton");
        QTRY_VERIFY(m_knowledge->isScanning());
        now = shown(page);
        QVERIFY(now.status && now.spinner);
        QCOMPARE(now.statusText, QStringLiteral("Reading Notes — distilling a private summary…"));
        QCOMPARE(now.folderLabel, QStringLiteral("Learning…"));
        QVERIFY(!now.folderEnabled);
        // A press while scanning must not reach the picker: the request count stays at 1.
        press(page, "knowledgeFolderButton"); // ignored while scanning
        QCOMPARE(m_picker->requests, 1);

        // Up to 60 s are allowed because each chat reply is held back 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!m_knowledge->isScanning(), 60000);
        now = shown(page);
        QCOMPARE(now.dot, QStringLiteral("green"));
        QCOMPARE(now.count, QStringLiteral("3 areas listed, 3 summarised"));
        QVERIFY(now.buttons && now.status && !now.spinner);
        QCOMPARE(now.statusText, QStringLiteral("Learned 3 areas in Notes."));
        QVERIFY(now.folderEnabled);

        press(page, "knowledgeReviewButton");
        // With an index present, Review reveals the index file itself.
        QCOMPARE(m_revealer->revealed, QStringList{LocalKnowledgeService::locations().indexPath});

        press(page, "knowledgeForgetButton");
        QTRY_COMPARE(shown(page).count, QStringLiteral("No folders learned yet"));
        now = shown(page);
        QCOMPARE(now.dot, QStringLiteral("grey"));
        QVERIFY(!now.buttons && !now.status);
        // Forget clears the counts, but the service keeps its last line, which the card then
        // hides, matching the "forgotten, line kept" row.
        QVERIFY(!m_knowledge->lastLine().isEmpty());
        m_knowledge->forgetAll(); // twice is harmless
        QCOMPARE(m_knowledge->indexedAreas(), 0);
    }

    // A stored index counts from the start; a cancelled picker changes
    // nothing; "Review" without an index shows the folder.
    void storedCountsCancelAndReview()
    {
        writeIndexLines(1);
        // Rebuilt after the index is written, so the new service counts it from the start.
        makeService();
        {
            PageScene page({480, 900});
            QVERIFY_SCENE(page.scene);
            Shown now = shown(page);
            QCOMPARE(now.dot, QStringLiteral("green"));
            QCOMPARE(now.count, QStringLiteral("1 area listed, 0 summarised"));
            QVERIFY(now.buttons && !now.status && now.folderEnabled);
            QVERIFY(m_revealer->revealed.isEmpty() && m_picker->requests == 0); // nothing called when shown

            // An empty answer is a cancel: the picker is asked once and the phase stays idle.
            m_picker->answer.reset();
            press(page, "knowledgeFolderButton");
            QCOMPARE(m_picker->requests, 1);
            QCOMPARE(m_knowledge->phase().kind, Phase::Kind::idle);
            QCOMPARE(shown(page).count, QStringLiteral("1 area listed, 0 summarised"));
        }
        // With the index file gone, revealIndex reveals the state folder instead.
        QFile::remove(LocalKnowledgeService::locations().indexPath);
        m_knowledge->revealIndex();
        QCOMPARE(m_revealer->revealed, QStringList{LocalKnowledgeService::locations().stateDir});
    }

    // A scan started on the page goes on when the page goes; the next page
    // shows its result.
    void aScanOutlivesThePage()
    {
        FolderFixture notes(QStringLiteral("Notes"));
        layOutNotes(notes);
        m_picker->answer = notes.root();
        {
            PageScene page({480, 900});
            QVERIFY_SCENE(page.scene);
            press(page, "knowledgeFolderButton");
            QTRY_VERIFY(m_knowledge->isScanning());
        }
        // The first page is destroyed mid-scan while the service, held by the test, keeps
        // scanning. The new page shows the spinner, then the result.
        PageScene again({480, 900});
        QVERIFY_SCENE(again.scene);
        QVERIFY(shown(again).spinner);
        QTRY_VERIFY_WITH_TIMEOUT(!m_knowledge->isScanning(), 60000);
        QTRY_COMPARE(shown(again).statusText, QStringLiteral("Learned 3 areas in Notes."));
    }

    // A page built where the studio has no knowledge service: the header and
    // blurb only.
    void withoutTheServiceOnlyTheHeader()
    {
        // The service is dropped before the page is built, so the card has none to show.
        m_knowledge.reset();
        PageScene page;
        QVERIFY_SCENE(page.scene);
        QQuickItem *card = page.find("localKnowledgeCard");
        QVERIFY(QmlScene::itemBelow(card, "cardBlurb")->isVisible());
        for (const char *row : {"knowledgeCountRow", "knowledgeStatusRow", "knowledgeFolderButton"})
            QVERIFY2(!page.find(row)->isVisible(), row);
    }

    // The three cards with three learned areas: every text reads on what is
    // behind it, and a picture of each for a person to look at.
    void threeCardsReadable()
    {
        writeIndexLines(3);
        makeService();
        PageScene page({560, 900});
        QVERIFY_SCENE(page.scene);
        for (const char *name : {"localBrainCard", "localKnowledgeCard", "soulsCard"}) {
            QList<QQuickItem *> texts;
            collectShownTexts(page.find(name), texts);
            // At least three texts per card, so a card showing nothing cannot pass the readability
            // check.
            QVERIFY(texts.size() >= 3);
            const QStringList unreadable = page.unreadable(texts);
            QVERIFY2(unreadable.isEmpty(), qPrintable(QString(name) + ": " + unreadable.join(" | ")));
        }
        // The three stored lines count as listed areas, none as summarised.
        QCOMPARE(shown(page).count, QStringLiteral("3 areas listed, 0 summarised"));
        // Each picture scrolls its slot to 10 pixels below the top before grabbing the window.
        page.flickable()->setProperty("contentY", page.find("localBrainSlot")->y() - 10);
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-local-brain.png"));
        page.flickable()->setProperty("contentY", page.find("localKnowledgeSlot")->y() - 10);
        QVERIFY(page.scene.waitForLayout());
        QVERIFY(page.scene.window().grabWindow().save(artifactsDir() + "/SetupView-knowledge-and-souls.png"));
    }
};

DZ_TEST(LocalKnowledgeCardTest)
#include "tst_LocalKnowledgeCard.moc"
