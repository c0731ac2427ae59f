/*
 * Unit tests for AnnotationLayerController, driven through LayerRig with no window. Each slot
 * builds a fresh rig, stages or opens a note through placeAt or openPin, then checks what the
 * controller presents, what AppAnnotationStore holds and what SourceEditorService reports. A run
 * goes from applyNow through bundling and the inbox handoff to a confirmation, and only
 * confirmApply writes into the fake checkout. AnswerWriter or AnsweringThread answers the inbox,
 * WatchedPipe notices any opening of a named pipe, and GuiLatencyProbe checks that the event loop
 * kept up while a run worked.
 */
#include "LayerRig.h"

#include "support/GuiLatency.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Status = SourceEditorService::RebuildStatus;
using Presented = AnnotationLayerController::Presented;
using Setup = std::function<void(const FakeCheckout &)>;

namespace {

// A named pipe whose writing end waits in a thread of its own: it gets
// through only once something opens the pipe for reading.
struct WatchedPipe
{
    // Encoded with QFile::encodeName so the POSIX calls below get the file-system form of the
    // path.
    QByteArray path;
    std::atomic<bool> openedForReading{false};
    std::thread writer;

    // If mkfifo fails, no writer thread is started, so openedForReading stays false and the
    // destructor has nothing to join.
    explicit WatchedPipe(const QString &where) : path(QFile::encodeName(where))
    {
        if (::mkfifo(path.constData(), 0600) != 0)
            return;
        // Opening a FIFO for writing without O_NONBLOCK blocks until some reader opens it, so this
        // thread waits inside open; the flag is set as soon as open returns, whether or not it
        // succeeded.
        writer = std::thread([this] {
            const int end = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            openedForReading = true;
            if (end >= 0)
                ::close(end);
        });
    }
    // The writer must be released before it is joined, or join would wait forever on the blocked
    // open.
    ~WatchedPipe()
    {
        if (!writer.joinable())
            return;
        // Lets the writer through; then the pipe goes with the checkout.
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The non-blocking read open above returns at once on a FIFO and lets the writer's open
        // complete, so this join cannot hang. The flag turns true here too, so tests must read
        // openedForReading while the pipe is still in scope.
        writer.join();
        if (reader >= 0)
            ::close(reader);
    }
};

// Plays the outside coding session on a thread of its own, so that its
// reading of a large request is not counted against the studio's window:
// answers the first request with `answer`, without reading it.
struct AnsweringThread
{
    // Checked once per poll, so a thread that never saw a request ends within one 20 ms sleep
    // after the destructor sets it.
    std::atomic<bool> stop{false};
    std::thread thread;

    // inboxBase and answer are captured by value because the thread keeps running after the
    // constructor's arguments are gone.
    AnsweringThread(const QString &inboxBase, const QByteArray &answer)
        : thread([this, inboxBase, answer] {
            while (!stop) {
                const QStringList names =
                    QDir(inboxBase + "/inbox").entryList({QStringLiteral("*.req.json")}, QDir::Files);
                if (!names.isEmpty()) {
                    // The request id is the file name without its ".req.json" suffix:
                    // "abc.req.json" gives "abc", and the answer goes to outbox/abc.res.md.
                    const QString id = names.first().chopped(int(qstrlen(".req.json")));
                    const QString target = inboxBase + "/outbox/" + id + ".res.md";
                    QFile part(target + ".part");
                    // The answer is written under a ".part" name and renamed only once all of it
                    // was written, so a watcher of the outbox never picks up half an answer.
                    if (part.open(QIODevice::WriteOnly) && part.write(answer) == answer.size()) {
                        part.close();
                        QFile::rename(target + ".part", target);
                    }
                    // Returns after the first request whether or not the write worked; later
                    // requests get no answer.
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~AnsweringThread()
    {
        stop = true;
        thread.join();
    }
};

// Builds one answer block in the form the tests feed to the apply parser: a "===FILE: path==="
// line, the content, a newline, then an "===END===" line. Path "a.cpp" with content "int a = 2;"
// gives three lines, the last ending in a newline.
QByteArray fileBlock(const QByteArray &path, const QByteArray &content)
{
    return "===" "FILE: " + path + "===\n" + content + "\n===" "END===\n";
}

} // namespace

// Lets the std::function Setup type be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Setup)

class AnnotationLayerControllerTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every slot, so each test starts without stored notes or inbox files left by an
    // earlier one.
    void init() { clearFeedbackFiles(); }

    void aClickStagesANoteThatCancelDiscards()
    {
        LayerRig rig;
        // The rig's layer is 1280 by 800; with annotate mode off, a click stages nothing.
        rig.controller.placeAt(640, 14);
        QCOMPARE(rig.controller.presented(), Presented::None); // annotate mode is off
        rig.store.setAnnotateMode(true);
        rig.store.setDefaultRoute("o");
        rig.controller.placeAt(640, 14);
        QCOMPARE(rig.controller.presented(), Presented::Staged);
        // x is 640 / 1280 = 0.5. y is not 14 / 800 but 0.0625, which is 50 / 800: a click this
        // high is staged as if it were 50 pixels down.
        QCOMPARE(rig.controller.presentedNote().x, 0.5);
        QCOMPARE(rig.controller.presentedNote().y, 0.0625);
        // A staged note takes the store's default route, and the draft route starts from it.
        QCOMPARE(rig.controller.presentedNote().routedTo, QStringLiteral("o"));
        QCOMPARE(rig.controller.draftRoute(), QStringLiteral("o"));
        QCOMPARE(rig.controller.editorTitle(), QStringLiteral("New app feedback"));
        // Percentages are cut rather than rounded: y 0.0625 shows as 6%.
        QCOMPARE(rig.controller.positionText(), QStringLiteral("(50%, 6%)"));
        QVERIFY(rig.store.annotations().isEmpty());

        rig.controller.cancel();
        QCOMPARE(rig.controller.presented(), Presented::None);
        QVERIFY(rig.store.annotations().isEmpty());
        // Cancelling a staged note writes nothing; the store's file is not even created.
        QVERIFY(!QFileInfo::exists(rig.store.filePath()));

        // A layer no taller than the top band has no catcher.
        rig.controller.setLayerHeight(30);
        QVERIFY(!rig.controller.catcherVisible());
        rig.controller.placeAt(10, 0);
        QCOMPARE(rig.controller.presented(), Presented::None);
    }

    void savingTrimsAndABlankTextSavesNothing()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        rig.controller.placeAt(100, 100);
        rig.controller.setDraftText(" \n  \n");
        // A draft of only spaces and newlines can be neither saved nor applied; commitSave then
        // returns an empty optional and the editor stays staged.
        QVERIFY(!rig.controller.canSave());
        QVERIFY(!rig.controller.canApply());
        QVERIFY(!rig.controller.commitSave(false));
        QCOMPARE(rig.controller.presented(), Presented::Staged);

        rig.controller.setDraftText("  fix the padding \n");
        QVERIFY(rig.controller.canSave());
        const std::optional<AppAnnotation> saved = rig.controller.commitSave(false);
        QVERIFY(saved);
        // Spaces and the newline at both ends are removed before the note is stored.
        QCOMPARE(saved->body, QStringLiteral("fix the padding"));
        QCOMPARE(rig.store.annotations(), QList<AppAnnotation>{*saved});
        // A save that succeeds closes the editor.
        QCOMPARE(rig.controller.presented(), Presented::None);
    }

    void anOpenedPinTakesItsNoteAndARouteChangeWritesTwice()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        const AppAnnotation note = rig.store.add(0.257, 0.409, "bigger title", "claude");
        // openPin takes the note's id in text form.
        rig.controller.openPin(note.idText());
        QCOMPARE(rig.controller.presented(), Presented::Editing);
        QCOMPARE(rig.controller.editorTitle(), QStringLiteral("App feedback"));
        // 0.257 and 0.409 show as 25% and 40%; rounding would have given 26% and 41%, so both are
        // cut.
        QCOMPARE(rig.controller.positionText(), QStringLiteral("(25%, 40%)"));
        QCOMPARE(rig.controller.draftText(), QStringLiteral("bigger title"));
        // The header symbol follows the draft route, changing as soon as setDraftRoute is called,
        // before any save.
        QCOMPARE(rig.controller.headerSymbol(), QStringLiteral("bubble.left.fill"));

        rig.controller.setDraftRoute("o");
        QCOMPARE(rig.controller.headerSymbol(), QStringLiteral("circle.hexagongrid.fill"));
        QVERIFY(rig.controller.routeHelp().startsWith("O routes via Zode1 Ollama"));
        QSignalSpy writes(&rig.store, &AppAnnotationStore::annotationsChanged);
        const std::optional<AppAnnotation> saved = rig.controller.commitSave(false);
        // Saving a route change on an existing note emits annotationsChanged twice for this one
        // commit.
        QCOMPARE(writes.count(), 2);
        QVERIFY(saved);
        QCOMPARE(saved->id, note.id);
        QCOMPARE(saved->routedTo, QStringLiteral("o"));
        // A fresh store reading the same file sees the new route, so the change reached the disk.
        QCOMPARE(AppAnnotationStore().annotations().first().routedTo, QStringLiteral("o"));
    }

    void saveFindsTheLatestNoteAtTheSpotOrKeepsTheCarriedOne()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        const AppAnnotation note = rig.store.add(0.3, 0.3, "same", "claude");
        rig.controller.openPin(note.idText());
        // The note is removed from the store while its editor is still open.
        rig.store.remove(note.id);
        rig.controller.setDraftText("same");
        QSignalSpy writes(&rig.store, &AppAnnotationStore::annotationsChanged);
        // With commitSave(true), the same text and the note no longer stored, nothing is written
        // and the carried note comes back with its old id; the editor stays open.
        const std::optional<AppAnnotation> carried = rig.controller.commitSave(true);
        QCOMPARE(writes.count(), 0);
        QCOMPARE(carried->id, note.id);
        QCOMPARE(rig.controller.presented(), Presented::Editing); // Apply now keeps the editor for its caller

        // These lie 0.0004, 0.0005 and 0.01 from the carried spot (0.3, 0.3). The result is
        // "newer" rather than the note at 0.31, which was added last, so 0.01 is outside the spot
        // while 0.0005 is inside, and the latest note inside wins.
        const AppAnnotation older = rig.store.add(0.3, 0.3004, "same", "claude");
        const AppAnnotation newer = rig.store.add(0.3005, 0.3, "same", "o");
        rig.store.add(0.31, 0.3, "same", "claude");
        QCOMPARE(rig.controller.commitSave(true)->id, newer.id);
        Q_UNUSED(older);
    }

    void tables_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("tooltip");
        // Only the exact lower-case "o" selects O; "Claude" with a capital and the unknown "x"
        // fall back to the same label, symbol and tooltip as "claude".
        QTest::newRow("o") << "o" << "O (Zode1 Ollama)" << "circle.hexagongrid.fill" << "[O] fix it";
        QTest::newRow("claude") << "claude" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
        QTest::newRow("Claude") << "Claude" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
        QTest::newRow("x") << "x" << "Claude" << "bubble.left.fill" << "[Claude] fix it";
    }
    void tables()
    {
        QFETCH(QString, route);
        QTEST(AnnotationLayerController::routeLabel(route), "label");
        QTEST(AnnotationLayerController::routeSymbol(route), "symbol");
        QTEST(AnnotationLayerController::tooltip("fix it", route), "tooltip");
        // An empty body gets a placeholder tooltip whatever the route.
        QCOMPARE(AnnotationLayerController::tooltip("", route), QStringLiteral("(empty — click to write)"));
        // The help text has just two values: one for "o" and one for every other route.
        QCOMPARE(AnnotationLayerController::routeHelpText(route),
                 route == "o" ? QStringLiteral("O routes via Zode1 Ollama (o-sage / qwen3.6). Claude Code session "
                                               "forwards. Falls back to Claude if O unreachable.")
                              : QStringLiteral("Claude routes via the Anthropic API session running in the "
                                               "bot-inbox watcher. Fast + frontier reasoning."));
        QCOMPARE(AnnotationLayerController::oRouteColour(), QColor::fromRgbF(0.55f, 0.55f, 0.62f));
    }

    void banner_data()
    {
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("lines");
        // Every busy state has no symbol and one line of text; success allows two lines and
        // failure three.
        QTest::newRow("bundling") << Status{Status::Bundling, {}} << true << "" << "bundling source…"
                                  << "textSecondary" << 1;
        // The waiting text names the route and a count of seconds, 0s here because the status was
        // just set.
        QTest::newRow("waiting") << Status{Status::AwaitingZoruviz1, {}} << true << "" << "waiting on Claude · 0s"
                                 << "purple" << 1;
        QTest::newRow("parsing") << Status{Status::Parsing, {}} << true << "" << "parsing FILE blocks…"
                                 << "textSecondary" << 1;
        QTest::newRow("applying") << Status{Status::Applying, {}} << true << "" << "writing files…"
                                  << "textSecondary" << 1;
        QTest::newRow("rebuilding") << Status{Status::Rebuilding, {}} << true << "" << "rebuilding…"
                                    << "textSecondary" << 1;
        QTest::newRow("relaunching") << Status{Status::Relaunching, {}} << true << "" << "relaunching…" << "success"
                                     << 1;
        QTest::newRow("success") << Status::success("done") << false << "checkmark.circle.fill" << "done" << "success"
                                 << 2;
        QTest::newRow("failure") << Status::failure("broke") << false << "xmark.octagon.fill" << "broke" << "error"
                                 << 3;
    }
    void banner()
    {
        QFETCH(Status, status);
        LayerRig rig;
        // With no status set the banner is hidden and the layer takes no clicks; each status row
        // makes both true.
        QVERIFY(!rig.controller.bannerVisible());
        QVERIFY(!rig.controller.takesClicks());
        rig.editor.setStatus(status);
        QVERIFY(rig.controller.bannerVisible());
        QVERIFY(rig.controller.takesClicks());
        QTEST(rig.controller.bannerBusy(), "busy");
        QTEST(rig.controller.bannerSymbol(), "symbol");
        QTEST(rig.controller.bannerText(), "text");
        QTEST(rig.controller.bannerTextRole(), "role");
        QTEST(rig.controller.bannerMaxLines(), "lines");
    }

    void aRunSendsTheNoteAndAppliesOnlyOnceAgreed()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        // AnswerWriter answers each request by calling this lambda with the request's JSON; here
        // the answer edits a.cpp and adds a new ui/b.qml.
        AnswerWriter writer(rig.inboxBase(), [](const QJsonObject &) {
            return QByteArray("Sure.\n===" "FILE: a.cpp===\nint a = 2;\n===" "END===\n"
                              "===" "FILE: ui/b.qml===\nItem {}\n===" "END===\n");
        });
        rig.controller.placeAt(320, 164);
        rig.controller.setDraftText("  make a two \n");
        rig.controller.setDraftRoute("o");
        // applyNow from a staged draft stores the trimmed note and then starts a run on the
        // draft's route.
        rig.controller.applyNow();
        // Stored first, then sent.
        QCOMPARE(rig.store.annotations().size(), 1);
        QCOMPARE(rig.store.annotations().first().body, QStringLiteral("make a two"));
        QCOMPARE(rig.controller.presented(), Presented::None);
        // The checkout is packed away from the window first.
        QCOMPARE(rig.editor.status().kind, Status::Bundling);
        QTRY_COMPARE(rig.editor.status().kind, Status::AwaitingZoruviz1);
        // The banner names the route of the draft, O, not the store's default.
        QCOMPARE(rig.controller.bannerText(), QStringLiteral("waiting on O · 0s"));
        // A second run is refused while one is under way.
        rig.controller.placeAt(100, 100);
        rig.controller.setDraftText("another");
        // While a run is active canApply is false and applyNow does nothing; cancel drops this
        // second draft, so only one request ever arrives.
        QVERIFY(!rig.controller.canApply());
        rig.controller.applyNow();
        rig.controller.cancel();

        QTRY_VERIFY(rig.controller.confirmationVisible());
        QCOMPARE(writer.requests().size(), 1);
        const QJsonObject request = writer.requests().first();
        QCOMPARE(request.value("feedback").toString(), QStringLiteral("make a two"));
        QCOMPARE(request.value("routedTo").toString(), QStringLiteral("o"));
        // markerX is 320 / 1280 = 0.25.
        QCOMPARE(request.value("markerX").toDouble(), 0.25);
        QCOMPARE(request.value("markerY").toDouble(), 0.25);
        // The bundle carries the checkout as it was before the run.
        QVERIFY(request.value("sourceBundle").toString().contains("int a = 1;"));
        QCOMPARE(rig.controller.confirmationTitle(), QStringLiteral("Apply 2 changed files and rebuild?"));
        // a.cpp has one line replaced, so "+1 −1 lines"; ui/b.qml does not exist yet, so "new
        // file"; neither is a build file.
        QCOMPARE(rig.controller.confirmationFiles(),
                 QVariantList({QVariantMap{{"path", "a.cpp"}, {"summary", "+1 −1 lines"}, {"changesBuild", false}},
                               QVariantMap{{"path", "ui/b.qml"}, {"summary", "new file"}, {"changesBuild", false}}}));
        // Nothing is written before the user agrees.
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));

        rig.controller.confirmApply();
        QTRY_COMPARE(rig.editor.status().kind, Status::Success);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 2;\n"));
        // After a successful apply the relaunch calls the rig's quit hook exactly once.
        QTRY_COMPARE(rig.quits, 1);
    }

    void aDeclinedAnswerChangesNothing()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        AnswerWriter writer(rig.inboxBase(), [](const QJsonObject &) {
            return QByteArray("===" "FILE: a.cpp===\nint a = 3;\n===" "END===\n");
        });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("three");
        rig.controller.applyNow();
        QTRY_VERIFY(rig.controller.confirmationVisible());
        QCOMPARE(rig.controller.confirmationTitle(), QStringLiteral("Apply 1 changed file and rebuild?"));
        // Declining marks the run as failed, drops the pending changes, leaves the source
        // untouched and lets a new run start.
        rig.controller.declineApply();
        QCOMPARE(rig.editor.status().kind, Status::Failure);
        QVERIFY(rig.editor.pendingChanges().isEmpty());
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        QVERIFY(rig.controller.canApply());
    }

    void failedRunsSayWhy_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // Each row gives the route, the answer bytes ("-" means no answer is written at all) and
        // the status text expected.
        QTest::newRow("claude, no blocks") << "claude" << QByteArray("I'd rather not.")
                                           << "Claude emitted no FILE blocks. Response saved to processed/. Refine "
                                              "feedback and retry.";
        QTest::newRow("o, no blocks") << "o" << QByteArray("")
                                      << "O emitted no FILE blocks. Response saved to processed/. Refine feedback "
                                         "and retry.";
        QTest::newRow("no answer") << "claude" << QByteArray("-")
                                   << "Queue error: Claude didn't respond within 1s. Is a Claude Code session "
                                      "running and checking the RodozizUvezir inbox?";
    }
    void failedRunsSayWhy()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        // The handoff timeout of one second is what the no-answer message reports as "within 1s".
        rig.controller.setHandoffTimeout(1);
        std::unique_ptr<AnswerWriter> writer;
        // No AnswerWriter exists for the "-" row, so the request waits unanswered until the
        // timeout.
        if (answer != "-")
            writer = std::make_unique<AnswerWriter>(rig.inboxBase(), [answer](const QJsonObject &) { return answer; });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.setDraftRoute(route);
        rig.controller.applyNow();
        QTRY_COMPARE(rig.editor.status().kind, Status::Failure);
        QCOMPARE(rig.statusText(), expected);
        // The note was stored before sending and stays after the run fails.
        QCOMPARE(rig.store.annotations().size(), 1);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        QVERIFY(rig.controller.bannerVisible());
        rig.store.setAnnotateMode(false);
        // Turning annotate mode off still leaves takesClicks true, because the failure banner is
        // still shown.
        QVERIFY(rig.controller.takesClicks());
    }

    // Every path is checked before anything is read: an unsafe one ends the
    // run at once, with no confirmation, while the window keeps serving
    // events and no file outside the source folder (nor the pipe) is opened.
    void unsafeAnswersEndBeforeAnythingIsRead_data()
    {
        // Setup prepares the checkout before the run; the row named none leaves it as the rig made
        // it.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("expected");
        const Setup none = [](const FakeCheckout &) {};
        QTest::newRow("absolute") << none << QByteArray("/etc/passwd") << "apply error: unsafe path /etc/passwd";
        QTest::newRow("device") << none << QByteArray("/dev/zero") << "apply error: unsafe path /dev/zero";
        QTest::newRow("up and out") << none << QByteArray("../scripts/build")
                                    << "apply error: unsafe path ../scripts/build";
        // pipe.cpp is the WatchedPipe the slot creates for every row, not something setup makes.
        QTest::newRow("named pipe") << none << QByteArray("pipe.cpp") << "apply error: unsafe path pipe.cpp";
        QTest::newRow("link leading out") << Setup([](const FakeCheckout &checkout) {
            writeFile(checkout.root + "/outside.cpp", "int secret = 1;\n");
            QVERIFY(QFile::link(checkout.root + "/outside.cpp", checkout.source("link.cpp")));
        }) << QByteArray("link.cpp") << "apply error: unsafe path link.cpp";
        QTest::newRow("folder linked out") << Setup([](const FakeCheckout &checkout) {
            QDir().mkpath(checkout.root + "/elsewhere");
            QVERIFY(QFile::link(checkout.root + "/elsewhere", checkout.source("ui")));
        }) << QByteArray("ui/x.qml") << "apply error: unsafe path ui/x.qml";
        // 50 MiB, against the 4 MiB limit named in the message.
        QTest::newRow("50 MB file") << Setup([](const FakeCheckout &checkout) {
            writeFile(checkout.source("big.cpp"), QByteArray(50 * 1024 * 1024, 'x'));
        }) << QByteArray("big.cpp") << "apply error: unsafe path big.cpp (larger than 4 MiB)";
    }
    void unsafeAnswersEndBeforeAnythingIsRead()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, path);
        QFETCH(QString, expected);
        LayerRig rig;
        setup(rig.checkout);
        // Made for every row, so each row also shows that the pipe stays unopened even when
        // another path is the bad one.
        WatchedPipe pipe(rig.checkout.source("pipe.cpp"));
        rig.store.setAnnotateMode(true);
        // A safe file first: the whole answer goes, not just its bad part.
        AnswerWriter writer(rig.inboxBase(), [path](const QJsonObject &) {
            return fileBlock("a.cpp", "int a = 2;") + fileBlock(path, "int pwned = 1;");
        });
        // Must stay empty: no confirmation appeared at any moment of the run.
        QSignalSpy confirmation(&rig.controller, &AnnotationLayerController::confirmationChanged);
        // The probe covers the event loop from here until keptUp, so the whole run is measured.
        GuiLatencyProbe latency;
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.applyNow();
        QTRY_COMPARE(rig.editor.status().kind, Status::Failure);
        QCOMPARE(rig.statusText(), expected);
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
        QVERIFY(confirmation.isEmpty());
        QVERIFY(!rig.controller.confirmationVisible());
        QVERIFY(rig.editor.pendingChanges().isEmpty());
        // Read before WatchedPipe's destructor, which opens the pipe itself.
        QVERIFY(!pipe.openedForReading);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        QCOMPARE(rig.store.annotations().size(), 1);
        // A run that ends in failure frees the controller for the next one.
        QVERIFY(rig.controller.canApply());
    }

    // The confirmation lists each file once, with the text that will stay,
    // marks CMake files and lets each new text be read before agreeing.
    void theConfirmationShowsEachFileAndItsNewText()
    {
        LayerRig rig;
        rig.store.setAnnotateMode(true);
        // "// long\n" is 8 characters, times 10000 gives 80000, the total in the preview note.
        const QByteArray longText = QByteArray("// long\n").repeated(10000);
        AnswerWriter writer(rig.inboxBase(), [longText](const QJsonObject &) {
            // a.cpp comes twice: it is listed once, in its first place, and keeps the text of the
            // later block.
            return fileBlock("a.cpp", "int a = 2;") + fileBlock("CMakeLists.txt", "add_subdirectory(x)")
                 + fileBlock("a.cpp", "int a = 3;") + fileBlock("ui/long.qml", longText);
        });
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.applyNow();
        QTRY_VERIFY(rig.controller.confirmationVisible());
        // Four blocks but three distinct paths, so "3 changed files".
        QCOMPARE(rig.controller.confirmationTitle(), QStringLiteral("Apply 3 changed files and rebuild?"));
        QCOMPARE(rig.controller.confirmationFiles(),
                 QVariantList({QVariantMap{{"path", "a.cpp"}, {"summary", "+1 −1 lines"}, {"changesBuild", false}},
                               QVariantMap{{"path", "CMakeLists.txt"}, {"summary", "new file"}, {"changesBuild", true}},
                               QVariantMap{{"path", "ui/long.qml"}, {"summary", "new file"}, {"changesBuild", false}}}));
        QVERIFY(!rig.controller.previewVisible());
        rig.controller.openPreview(0);
        QVERIFY(rig.controller.previewVisible());
        QCOMPARE(rig.controller.previewPath(), QStringLiteral("a.cpp"));
        // The preview shows the text that would be written: the later block's, with the newline
        // the block adds.
        QCOMPARE(rig.controller.previewText(), QStringLiteral("int a = 3;\n"));
        QCOMPARE(rig.controller.previewNote(), QString());
        rig.controller.openPreview(2);
        // The text is cut to previewLimit, and the note reports 65536 of the 80000 characters.
        QCOMPARE(rig.controller.previewText().size(), AnnotationLayerController::previewLimit);
        QCOMPARE(rig.controller.previewNote(), QStringLiteral("Showing the first 65536 of 80000 characters."));
        rig.controller.closePreview();
        QVERIFY(!rig.controller.previewVisible());
        // Reading changes nothing; agreeing applies what was shown.
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 1;\n"));
        // Agreeing writes the text that was previewed, "int a = 3;".
        rig.controller.confirmApply();
        QTRY_COMPARE(rig.editor.status().kind, Status::Success);
        QCOMPARE(readFile(rig.checkout.source("a.cpp")), QByteArray("int a = 3;\n"));
    }

    // The checkout is read away from the window, and a pipe or an oversized
    // file named like a source is left out of the bundle, not waited on.
    void theBundleIsReadAwayFromTheWindow()
    {
        LayerRig rig;
        WatchedPipe pipe(rig.checkout.source("pipe.cpp"));
        // 5 MiB, over the 4 MiB limit, so this file must be left out of the bundle.
        rig.checkout.writeSource("big.cpp", QByteArray(5 * 1024 * 1024, 'x'));
        // Two hundred files of 11 × 2000 = 22000 bytes, about 4.4 MB in all, every one expected in
        // the bundle.
        for (int i = 0; i < 200; ++i)
            rig.checkout.writeSource(QStringLiteral("many/f%1.cpp").arg(i), QByteArray("int f = 0;\n").repeated(2000));
        rig.store.setAnnotateMode(true);
        // "No changes." holds no FILE blocks, so the run ends in failure after the request was
        // read on this thread rather than the GUI thread.
        AnsweringThread writer(rig.inboxBase(), "No changes.");
        GuiLatencyProbe latency;
        rig.controller.placeAt(10, 10);
        rig.controller.setDraftText("note");
        rig.controller.applyNow();
        QTRY_COMPARE(rig.editor.status().kind, Status::Failure);
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
        // After the run the request sits in processed/, and exactly one was sent.
        const QStringList sent =
            QDir(rig.inboxBase() + "/processed").entryList({QStringLiteral("*.req.json")}, QDir::Files);
        QCOMPARE(sent.size(), 1);
        const QString bundle = QJsonDocument::fromJson(readFile(rig.inboxBase() + "/processed/" + sent.first()))
                                   .object()
                                   .value("sourceBundle")
                                   .toString();
        QVERIFY(bundle.contains("===" "FILE: a.cpp==="));
        // The last of the generated files is there, so the bundle's large total did not cut it
        // short.
        QVERIFY(bundle.contains("===" "FILE: many/f199.cpp==="));
        QVERIFY(!bundle.contains("big.cpp"));
        QVERIFY(!bundle.contains("pipe.cpp"));
        QVERIFY(!pipe.openedForReading);
    }
};

DZ_TEST(AnnotationLayerControllerTest)

#include "tst_AnnotationLayer.moc"
