/*
 * Tests LocalKnowledgeService, which walks a chosen folder and writes a Markdown page for each
 * area it finds, listing each area as a JSON line in an index. It asks a local chat server for a
 * summary when one answers and uses a metadata line otherwise; a model summary is also recorded in
 * the capture log. Rig points the server endpoint either at a loopback FakeHttpServer or at an
 * address with no fake behind it. It also clears the pages and state folders, fixes the clock,
 * shortens the timeouts and installs a fake picker and revealer. Tests start a scan, poll the
 * phase until done, and then read pages, index and capture log.
 */
#include "FolderFixtures.h"

#include "Capture/CaptureRig.h"
#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/TempHome.h"
#include "support/TestMain.h"

#include "Knowledge/LocalKnowledgeService.h"
#include "Platform/Endpoints.h"
#include "Platform/FileRevealer.h"
#include "Platform/FolderPicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Kind = LocalKnowledgeService::Phase::Kind;

namespace {

// Records each request and keeps the latest callback, so a test can cancel with
// pending(std::nullopt) or confirm with pending(path) later. A new call overwrites the earlier
// callback.
struct FakePicker : FolderPicker
{
    QList<Request> requests;
    Done pending;
    void chooseFolder(const Request &request, QObject *, Done done) override
    {
        requests.append(request);
        pending = std::move(done);
    }
};

// Records revealed paths in call order so a test can compare the whole sequence.
struct FakeRevealer : FileRevealer
{
    QStringList revealed;
    void reveal(const QString &path) override { revealed.append(path); }
};

// Builds a tag-listing body whose models array keeps the given order, which modelChoice relies on.
QJsonObject tags(const QStringList &names)
{
    QJsonArray models;
    for (const QString &name : names)
        models.append(QJsonObject{{"name", name}, {"size", 1}});
    return {{"models", models}};
}

// Builds a finished, non-streaming chat reply. content is a QJsonValue so a test can send a number
// in place of text.
QJsonObject chatReply(const QJsonValue &content)
{
    return {{"model", "m"}, {"message", QJsonObject{{"role", "assistant"}, {"content", content}}}, {"done", true}};
}

// The metadata summary for makeNotes' folder: seven files, five .md and two .txt.
const QString notesFallback = QStringLiteral("Folder ~/Notes: 7 files (md×5, txt×2).");

// The service over the temporary home, the real capture log, and this
// machine's Ollama played by a loopback fake (or by nothing at all).
struct Rig
{
    enum class Server { fake, none };

    // ollama is declared before service, so it is built before the service and outlives it.
    // service is a unique_ptr so a test can destroy it mid-walk.
    FakeHttpServer ollama;
    CaptureRig capture;
    std::unique_ptr<LocalKnowledgeService> service;
    // These pointers do not own anything: the service owns both fakes after the setters, and the
    // pointers dangle once service is reset.
    FakePicker *picker = nullptr;
    FakeRevealer *revealer = nullptr;

    explicit Rig(Server server = Server::fake)
    {
        // Without the fake, the endpoint is a loopback address where no server is expected, so
        // every request fails and the metadata summary is used.
        TempHome::overrideEndpoint(Endpoints::ollamaMac, server == Server::fake ? ollama.baseUrl().toString()
                                                                                 : QStringLiteral("http://127.0.0.1:9"));
        const LocalKnowledgePages::Locations where = LocalKnowledgeService::locations();
        QDir(where.pagesDir).removeRecursively();
        QDir(where.stateDir).removeRecursively();
        service = std::make_unique<LocalKnowledgeService>();
        // The scanned date on each page comes from this fixed clock.
        service->setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(23, 59, 0), Qt::UTC); });
        // Short timeouts keep the silent-server cases within the elapsed-time checks of 10 s and
        // 15 s.
        service->setTimeouts(1s, 1s);
        auto fakePicker = std::make_unique<FakePicker>();
        picker = fakePicker.get();
        service->setFolderPicker(std::move(fakePicker));
        auto fakeRevealer = std::make_unique<FakeRevealer>();
        revealer = fakeRevealer.get();
        service->setFileRevealer(std::move(fakeRevealer));
        // Model summaries go to the real capture log that capture.today() names.
        service->attachCapture(&capture.capture);
    }

    static LocalKnowledgePages::Locations where() { return LocalKnowledgeService::locations(); }
    static QString page(const QString &slug) { return where().pagesDir + QLatin1Char('/') + slug + ".md"; }
    static QList<QJsonObject> index() { return jsonLines(where().indexPath); }

    // Returns false if the walk is not done within waitDone's timeout.
    bool scanToEnd(const QString &root, int maxFolders = 20)
    {
        service->scan(root, maxFolders);
        return waitDone();
    }
    // Polls every 20 ms. qWait runs the event loop, so the service's network replies and queued
    // steps can progress during the wait.
    bool waitDone(int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (service->phase().kind != Kind::done && timer.elapsed() < timeoutMs)
            QTest::qWait(20);
        return service->phase().kind == Kind::done;
    }
    // The summary line of a page: the tenth line.
    static QString summaryOf(const QString &slug)
    {
        return QString::fromUtf8(readFile(page(slug))).split(QLatin1Char('\n')).value(9);
    }
};

// Five Markdown files and two text files in ~/Notes.
void makeNotes(const FolderFixture &notes)
{
    // The empty first argument puts the files directly in the folder's root, each with the same
    // body.
    notes.files({}, {"a1.md", "a2.md", "a3.md", "a4.md", "a5.md", "b1.txt", "b2.txt"}, "meeting notes");
}

} // namespace

class LocalKnowledgeServiceTest : public QObject
{
    Q_OBJECT

private slots:
    // The phase starts idle with no areas. lastLine announces the read while the walk runs. The
    // page gets mode 0600 and the exact layout shown, including the metadata summary. The index
    // line is marked summarized false and no capture file appears. Fresh services read both counts
    // back from disk.
    void withoutAServerEveryAreaGetsTheMetadataPage()
    {
        Rig rig(Rig::Server::none);
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        QCOMPARE(rig.service->phase().kind, Kind::idle);
        QCOMPARE(rig.service->indexedAreas(), 0);

        rig.service->scan(notes.root(), 20);
        QVERIFY(rig.service->isScanning());
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Reading Notes — distilling a private summary…"));
        QVERIFY(rig.waitDone());

        // A done phase carries the number of areas learned.
        QCOMPARE(rig.service->phase(), (LocalKnowledgeService::Phase{Kind::done, 1, {}}));
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Learned 1 area in Notes."));
        QCOMPARE(rig.service->indexedAreas(), 1);
        const QString page = Rig::page(QStringLiteral("notes"));
        QCOMPARE(QString::fromUtf8(readFile(page)),
                 QStringLiteral("---\ntype: local-knowledge\nsource_path: \"~/Notes\"\nfile_count: 7\n"
                                "scanned: 2025-03-01\n---\n\n# ~/Notes\n\nFolder ~/Notes: 7 files (md×5, txt×2)."
                                "\n\nFiles: 7 · md×5, txt×2"));
        QCOMPARE(fileMode(page), 0600);

        const QList<QJsonObject> index = Rig::index();
        QCOMPARE(index.size(), 1);
        // Listed, not summarised: no model answered, so it is no good example either.
        QCOMPARE(index.first(), (QJsonObject{{"path", "~/Notes"}, {"files", 7}, {"summarized", false}, {"page", page}}));
        QCOMPARE(fileMode(Rig::where().indexPath), 0600);
        QCOMPARE(rig.service->summarizedAreas(), 0);
        QVERIFY(!QFileInfo::exists(rig.capture.today()));

        // A new service counts what earlier ones learned.
        QCOMPARE(LocalKnowledgeService().indexedAreas(), 1);
        QCOMPARE(LocalKnowledgeService().summarizedAreas(), 0);
    }

    // A model's summary is indexed as such and kept as a good example.
    void aModelsSummaryIsCapturedAsAGoodExample()
    {
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("Meeting notes and plans."));
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        QVERIFY(rig.scanToEnd(notes.root()));
        QCOMPARE(Rig::index().first().value("summarized").toBool(), true);
        QCOMPARE(rig.service->indexedAreas(), 1);
        QCOMPARE(rig.service->summarizedAreas(), 1);

        const QList<QJsonObject> records = jsonLines(rig.capture.today());
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first();
        QCOMPARE(record.value("agent").toString(), QStringLiteral("local-knowledge"));
        QCOMPARE(record.value("prompt").toString(), QStringLiteral("What is in the folder ~/Notes?"));
        QCOMPARE(record.value("response").toString(), QStringLiteral("Meeting notes and plans."));
        QCOMPARE(record.value("feedback").toString(), QStringLiteral("up"));
        QCOMPARE(record.value("weight").toDouble(), 1.5);
        QCOMPARE(record.value("source").toString(), QStringLiteral("local-knowledge"));
        QCOMPARE(record.value("artifact_present").toBool(), false);
        const QString userHash = CaptureRig::sha256(QStringLiteral("ann@example.com"));
        QCOMPARE(record.value("conversation_id").toString(),
                 CaptureRig::sha256(userHash + QStringLiteral(":local-knowledge-notes")));
    }

    // Names containing "embed" or "cloud" are skipped. A name the service prefers wins even when
    // it is listed later, while between two preferred names the list order decides. With no usable
    // name, a malformed body or no answer, no chat request is made and the metadata summary stays.
    void modelChoice_data()
    {
        QTest::addColumn<QByteArray>("tagsBody");
        QTest::addColumn<QString>("model");
        const auto body = [](const QStringList &names) { return QJsonDocument(tags(names)).toJson(); };
        QTest::newRow("only embeddings") << body({"nomic-embed-text", "mxbai-embed-large"}) << QString();
        QTest::newRow("list order decides") << body({"llama3.2:3b", "qwen2.5:7b-instruct"}) << "llama3.2:3b";
        QTest::newRow("preferred later") << body({"phi3", "gemma2:2b"}) << "gemma2:2b";
        QTest::newRow("first without embed") << body({"phi3", "nomic-embed-text"}) << "phi3";
        QTest::newRow("cloud preferred skipped") << body({"qwen2.5:7b-cloud", "phi3"}) << "phi3";
        QTest::newRow("cloud tag skipped") << body({"gemma3:cloud", "llama3.2:1b"}) << "llama3.2:1b";
        QTest::newRow("cloud only") << body({"gpt-oss:120b-cloud"}) << QString();
        QTest::newRow("models not a list") << QByteArray(R"({"models": "x"})") << QString();
        QTest::newRow("not JSON") << QByteArray("<html>") << QString();
        QTest::newRow("silent") << QByteArray() << QString();
    }
    void modelChoice()
    {
        QFETCH(QByteArray, tagsBody);
        QFETCH(QString, model);
        Rig rig;
        // The empty row stands for a server that never answers the tag request, so the scan has to
        // wait for the timeout.
        if (tagsBody.isEmpty())
            rig.ollama.on("GET", "/api/tags").neverAnswer();
        else
            rig.ollama.on("GET", "/api/tags").respond(200, tagsBody);
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("Notes of meetings."));
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(rig.scanToEnd(notes.root()));
        QVERIFY(timer.elapsed() < 10000);
        const QList<FakeHttpServer::Request> chats = rig.ollama.requestsTo("/api/chat");
        // Exactly one tag request is made per scan, even when it fails, so there is no retry.
        QCOMPARE(rig.ollama.requestsTo("/api/tags").size(), 1);
        if (model.isEmpty()) {
            QCOMPARE(chats.size(), 0);
            QCOMPARE(Rig::summaryOf("notes"), notesFallback);
        } else {
            QCOMPARE(chats.size(), 1);
            QCOMPARE(chats.first().json().value("model").toString(), model);
            QCOMPARE(Rig::summaryOf("notes"), QStringLiteral("Notes of meetings."));
        }
        // No request reached a route the test did not register.
        QVERIFY(rig.ollama.unexpected().isEmpty());
    }

    // What the model is told, and what it is never told.
    void theChatRequest()
    {
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("ok"));
        FolderFixture project(QStringLiteral("Project"));
        // The secret-looking files are .env.local, id_rsa and team-tokens.csv, plus two .md files
        // whose bodies match key patterns. The two .md files are still counted among the six
        // Markdown files, but no marker text may appear anywhere in a raw request body. The four
        // 1900-byte notes add up to 7600 characters, so the samples are cut to 5000. The bin
        // folder has no readable text and becomes its own area, which is why two chats are
        // expected.
        project.files({}, {".env.local"}, "ENVMARK");
        project.files({}, {"id_rsa"}, "IDRSAMARK");
        project.files({}, {"team-tokens.csv"}, "TOKENMARK");
        project.files({}, {"keys.md"}, "api_key = APIKEYMARK");
        project.files({}, {"rsa.md"}, "BEGIN RSA RSAMARK");
        for (const char *name : {"notes.md", "plan.md", "todo.md", "readme.md"})
            project.files({}, {name}, QByteArray(1900, name[0]));
        project.files("bin", {"a.bin", "b.bin"});
        project.touch("bin", 10);
        QVERIFY(rig.scanToEnd(project.root()));

        const QList<FakeHttpServer::Request> chats = rig.ollama.requestsTo("/api/chat");
        QCOMPARE(chats.size(), 2);
        for (const FakeHttpServer::Request &chat : chats) {
            QCOMPARE(chat.headers.value("content-type"), QByteArray("application/json"));
            const QJsonObject body = chat.json();
            QCOMPARE(body.value("model").toString(), QStringLiteral("llama3.2"));
            // Each request asks for a single non-streamed answer at temperature 0.3, with one user
            // message.
            QCOMPARE(body.value("stream"), QJsonValue(false));
            QCOMPARE(body.value("options").toObject(), (QJsonObject{{"temperature", 0.3}}));
            const QJsonArray messages = body.value("messages").toArray();
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().toObject().value("role").toString(), QStringLiteral("user"));
            const QString content = messages.first().toObject().value("content").toString();
            QVERIFY(content.startsWith(
                QLatin1String("You are building a private profile of one user from their own files")));
            for (const char *mark : {"ENVMARK", "IDRSAMARK", "TOKENMARK", "APIKEYMARK", "RSAMARK"})
                QVERIFY2(!QString::fromUtf8(chat.body).contains(QLatin1String(mark)), mark);
            const QString samples = content.section(QStringLiteral("Content samples:\n"), 1);
            if (content.contains(QLatin1String("Folder: ~/Project/bin\n"))) {
                QCOMPARE(samples, QStringLiteral("(no readable text files)"));
            } else {
                QVERIFY(content.contains(QStringLiteral("\nFolder: ~/Project\nFiles: 6 (md×6)\n\n")));
                QCOMPARE(samples.size(), 5000);
                QVERIFY(samples.startsWith(QLatin1String("--- notes.md ---\nnnn")));
            }
        }
    }

    // The integer kind picks a branch of the switch below. Only the first case yields a model
    // summary, trimmed of surrounding spaces; every other reply leaves the metadata summary.
    void replies_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("summary");
        QTest::newRow("trimmed") << 0 << "A folder of notes.";
        QTest::newRow("blank") << 1 << notesFallback;
        QTest::newRow("error object") << 2 << notesFallback;
        QTest::newRow("number as content") << 3 << notesFallback;
        QTest::newRow("garbage") << 4 << notesFallback;
        QTest::newRow("HTTP 500") << 5 << notesFallback;
        QTest::newRow("closed") << 6 << notesFallback;
        QTest::newRow("silent") << 7 << notesFallback;
        QTest::newRow("50 MB") << 8 << notesFallback;
        QTest::newRow("a token in the summary") << 9 << notesFallback;
    }
    void replies()
    {
        QFETCH(int, kind);
        QFETCH(QString, summary);
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        FakeHttpServer::Route &chat = rig.ollama.on("POST", "/api/chat");
        switch (kind) {
        case 0: chat.respondJson(chatReply("  A folder of notes.  ")); break;
        case 1: chat.respondJson(chatReply(" \n")); break;
        case 2: chat.respondJson({{"error", "x"}}); break;
        case 3: chat.respondJson(chatReply(5)); break;
        case 4: chat.garbage("\x01\x02 not http"); break;
        case 5: chat.respond(500, R"({"error": "model crashed"})"); break;
        case 6: chat.closeWithoutAnswer(); break;
        case 7: chat.neverAnswer(); break;
        // The 50 MB body is rejected and the metadata summary is used instead.
        case 8: chat.respond(200, "{\"message\": {\"content\": \"" + QByteArray(50 * 1024 * 1024, 'x') + "\"}}"); break;
        // A reply containing a token-shaped string is discarded rather than written to the page.
        case 9: chat.respondJson(chatReply("Notes; the deploy uses ghp_" + QString(36, u'a') + ".")); break;
        }
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(rig.scanToEnd(notes.root()));
        QVERIFY(timer.elapsed() < 15000);
        QCOMPARE(Rig::summaryOf("notes"), summary);
        // The summarized flag and the single capture record both follow whether the model's
        // summary was accepted.
        QCOMPARE(Rig::index().first().value("summarized").toBool(), summary != notesFallback);
        QCOMPARE(jsonLines(rig.capture.today()).size(), summary != notesFallback ? 1 : 0);
    }

    // A redirect from the local server is an answer of its own: the folder's
    // excerpts are never sent on to where it points.
    void aRedirectTakesTheExcerptsNowhere()
    {
        Rig rig;
        FakeHttpServer elsewhere;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        // The client does not follow the 307. The 200 ms wait gives a forwarded request time to
        // reach the other server, which must still see nothing.
        rig.ollama.on("POST", "/api/chat")
            .respond(307, "{}")
            .header("Location", elsewhere.url(QStringLiteral("/api/chat")).toEncoded());
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        QVERIFY(rig.scanToEnd(notes.root()));
        QCOMPARE(Rig::summaryOf("notes"), notesFallback);
        QTest::qWait(200);
        QVERIFY(elsewhere.requests().isEmpty());
        QCOMPARE(rig.ollama.requestsTo("/api/chat").size(), 1);
    }

    // A folder holding only one zip yields no area. The pages and state folders are still created,
    // but no index file is. The closing line uses "areas" for zero.
    void noAreaEndsInDoneWithZero()
    {
        Rig rig(Rig::Server::none);
        FolderFixture downloads(QStringLiteral("Downloads"));
        downloads.files({}, {"one.zip"});
        QVERIFY(rig.scanToEnd(downloads.root()));
        QCOMPARE(rig.service->phase(), (LocalKnowledgeService::Phase{Kind::done, 0, {}}));
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Learned 0 areas in Downloads."));
        QVERIFY(QFileInfo(Rig::where().pagesDir).isDir());
        QVERIFY(QFileInfo(Rig::where().stateDir).isDir());
        QVERIFY(!QFileInfo::exists(Rig::where().indexPath));
        QVERIFY(!QFileInfo::exists(rig.capture.today()));
    }

    // The walk covers 22 subfolders of text files and stops at the twenty-folder limit. Cancelling
    // emits no phaseChanged and leaves lastLine empty. A folder confirmed while the walk runs is
    // ignored: the line still names Many, and after another 300 ms the index still has twenty
    // lines.
    void thePickerStartsAScanOfTwenty()
    {
        Rig rig(Rig::Server::none);
        FolderFixture many(QStringLiteral("Many"));
        for (int i = 0; i < 22; ++i)
            many.files(QStringLiteral("f%1").arg(i), {"a.txt", "b.txt"});

        rig.service->chooseFolderAndScan();
        QCOMPARE(rig.picker->requests.size(), 1);
        QCOMPARE(rig.picker->requests.first().title,
                 QStringLiteral("Choose a folder for your agents to learn from"));
        QCOMPARE(rig.picker->requests.first().message,
                 QStringLiteral("A private summary of this folder is added to your agents' knowledge. "
                                "Nothing leaves this machine."));
        QCOMPARE(rig.picker->requests.first().confirmLabel, QStringLiteral("Grant + Scan"));
        QSignalSpy phases(rig.service.get(), &LocalKnowledgeService::phaseChanged);
        rig.picker->pending(std::nullopt); // cancelled
        QCOMPARE(phases.size(), 0);
        QCOMPARE(rig.service->lastLine(), QString());

        rig.service->chooseFolderAndScan();
        rig.picker->pending(many.root());
        QVERIFY(rig.service->isScanning());
        // A second folder confirmed while the walk runs changes nothing.
        rig.service->chooseFolderAndScan();
        FolderFixture other(QStringLiteral("Other"));
        makeNotes(other);
        rig.picker->pending(other.root());
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Reading Many — distilling a private summary…"));
        QVERIFY(rig.waitDone());
        QCOMPARE(rig.service->phase().areas, 20);
        QCOMPARE(Rig::index().size(), 20);
        QTest::qWait(300);
        QCOMPARE(Rig::index().size(), 20);
    }

    // "Work Notes" and "work_notes" map to the same slug, so they share one page, which ends up
    // holding work_notes, while the index keeps a line for each. A rescan appends two more lines,
    // and indexedAreas counts all four lines rather than distinct pages.
    void oneSlugOnePageAndEveryLineCounts()
    {
        Rig rig(Rig::Server::none);
        FolderFixture root(QStringLiteral("R"));
        root.files("Work Notes", {"a.md", "b.md"});
        root.files("work_notes", {"a.md", "b.md", "c.md"});
        root.touch("Work Notes", 200);
        root.touch("work_notes", 100);
        QVERIFY(rig.scanToEnd(root.root()));
        QCOMPARE(QDir(Rig::where().pagesDir).entryList(QDir::Files), QStringList{"r-work-notes.md"});
        QVERIFY(readFile(Rig::page("r-work-notes")).contains("# ~/R/work_notes\n"));
        QList<QJsonObject> index = Rig::index();
        QCOMPARE(index.size(), 2);
        QCOMPARE(index.at(0).value("page"), index.at(1).value("page"));
        QCOMPARE(index.at(0).value("path").toString(), QStringLiteral("~/R/Work Notes"));

        QVERIFY(rig.scanToEnd(root.root()));
        QCOMPARE(Rig::index().size(), 4);
        QCOMPARE(rig.service->indexedAreas(), 4);
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Learned 2 areas in R."));
    }

    void forgetAllAndReveal()
    {
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("Meeting notes."));
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        // With no index yet, revealIndex shows the state folder, as the first entry of the
        // expected list confirms.
        rig.service->revealIndex();
        QVERIFY(rig.scanToEnd(notes.root()));
        rig.service->revealIndex();
        // Removes the pages folder and the index but keeps the state folder. It also returns the
        // phase to idle and leaves the capture log untouched.
        rig.service->forgetAll();
        QVERIFY(!QFileInfo::exists(Rig::where().pagesDir));
        QVERIFY(!QFileInfo::exists(Rig::where().indexPath));
        QVERIFY(QFileInfo(Rig::where().stateDir).isDir());
        QCOMPARE(rig.service->indexedAreas(), 0);
        QCOMPARE(rig.service->phase().kind, Kind::idle);
        QCOMPARE(rig.service->lastLine(), QStringLiteral("Cleared — your agents no longer remember those folders."));
        QCOMPARE(jsonLines(rig.capture.today()).size(), 1); // the capture log keeps what it has
        rig.service->revealIndex();
        QCOMPARE(rig.revealer->revealed,
                 (QStringList{Rig::where().stateDir, Rig::where().indexPath, Rig::where().stateDir}));
    }

    // Forgetting lets a new walk start, but it waits for the running one:
    // the two never write the index at once.
    void aWalkAfterForgetAllWaitsForTheRunningOne()
    {
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        // The 700 ms delay keeps the first walk's chat open while forgetAll and the second scan
        // are called.
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("slow answer")).after(700ms);
        rig.service->setTimeouts(5s, 5s);
        FolderFixture first(QStringLiteral("First"));
        first.files("x", {"a.md", "b.md"});
        first.files("y", {"a.md", "b.md"});
        FolderFixture second(QStringLiteral("Second"));
        second.files({}, {"a.md", "b.md"});
        QStringList lines;
        connect(rig.service.get(), &LocalKnowledgeService::lastLineChanged, this,
                [&] { lines << rig.service->lastLine(); });

        rig.service->scan(first.root(), 20);
        // The two requests are the tag list and the first area's chat.
        QVERIFY(rig.ollama.waitForRequests(2, 10s)); // the walk is at its first summary
        rig.service->forgetAll();
        rig.service->scan(second.root(), 20);
        // The first walk's two lines are written after forgetAll and stay, followed by Second's
        // line.
        QTRY_COMPARE_WITH_TIMEOUT(Rig::index().size(), 3, 30000);
        QVERIFY(rig.waitDone());
        QTRY_COMPARE_WITH_TIMEOUT(lines.last(), QStringLiteral("Learned 1 area in Second."), 30000);
        QVERIFY(lines.contains(QStringLiteral("Learned 2 areas in First.")));
        QCOMPARE(lines.indexOf(QStringLiteral("Learned 2 areas in First.")), 3);
        const QList<QJsonObject> index = Rig::index();
        QVERIFY(index.at(0).value("path").toString().startsWith(QLatin1String("~/First/")));
        QVERIFY(index.at(1).value("path").toString().startsWith(QLatin1String("~/First/")));
        QCOMPARE(index.at(2).value("path").toString(), QStringLiteral("~/Second"));
        // The two walks never had more than one request open at the same time.
        QCOMPARE(rig.ollama.peakOpenRequests(), 1);
    }

    void aServiceGoneDuringTheWalkStillLeavesItsPages()
    {
        Rig rig;
        rig.ollama.on("GET", "/api/tags").respondJson(tags({"llama3.2"}));
        rig.ollama.on("POST", "/api/chat").respondJson(chatReply("late answer")).after(500ms);
        rig.service->setTimeouts(5s, 5s);
        FolderFixture notes(QStringLiteral("Notes"));
        makeNotes(notes);
        rig.service->scan(notes.root(), 20);
        // The service is destroyed after its first chat request went out but before the delayed
        // answer.
        QVERIFY(rig.ollama.waitForRequests(1, 10s));
        rig.service.reset();
        // The walk still writes the page and index line with the late answer, but it records
        // nothing in the capture log.
        QTRY_COMPARE_WITH_TIMEOUT(Rig::index().size(), 1, 30000);
        QTest::qWait(300);
        QCOMPARE(Rig::summaryOf("notes"), QStringLiteral("late answer"));
        QVERIFY(!QFileInfo::exists(rig.capture.today()));
    }

    // The desktop's own dialog, as the user meets it.
    void theRealPickerAsksAndCancels()
    {
        // No picker is injected, so the desktop's own folder dialog opens; the test needs a
        // QApplication for it.
        LocalKnowledgeService service;
        service.chooseFolderAndScan();
        QTRY_VERIFY_WITH_TIMEOUT(DialogFolderPicker::openDialog() && DialogFolderPicker::openDialog()->isVisible(),
                                 10000);
        QFileDialog *dialog = DialogFolderPicker::openDialog();
        // The dialog's window title carries both the request's title and its message.
        QVERIFY(dialog->windowTitle().startsWith(QLatin1String("Choose a folder for your agents to learn from")));
        QVERIFY(dialog->windowTitle().contains(QLatin1String("Nothing leaves this machine.")));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QStringList buttons;
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            buttons << button->text();
        QVERIFY2(buttons.contains(QStringLiteral("Grant + Scan")), qPrintable(buttons.join(", ")));
        // Rejecting the dialog must close it without starting a scan or setting a line.
        dialog->reject();
        QTRY_VERIFY(!DialogFolderPicker::openDialog());
        QCOMPARE(service.phase().kind, Kind::idle);
        QCOMPARE(service.lastLine(), QString());
    }
};

DZ_TEST(LocalKnowledgeServiceTest)
#include "tst_LocalKnowledgeService.moc"
