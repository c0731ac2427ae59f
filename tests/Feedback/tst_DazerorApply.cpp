/*
 * Exercises DazerorApplyService, which hands a note to another process through folders: it writes
 * a request JSON into inbox, polls outbox for a matching .res.md answer, and files both into
 * processed once the answer is read. AnswerWriter from the rig plays the answering side, and
 * Handoff bundles the service with its folder paths and a blocking submit. The cases check the
 * polling and pending-count signals, the request's fields and file modes, answers written in
 * parts, timeouts and late answers, cancellation, answers that are unreadable, and requests that
 * cannot be written.
 */
#include "FeedbackRig.h"

#include "support/FileAssertions.h"
#include "support/GuiLatency.h"
#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Feedback/DazerorApplyService.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using Dazeror::Expected;

namespace {

// The expected opening paragraph of responseFormat for the default route, which is also used for
// any route that is not exactly "o".
const QString claudeNote =
    QStringLiteral("ROUTED TO: Claude (the zoruviz) — handle directly via Anthropic API session.");
// The expected opening paragraph of responseFormat for the "o" route.
const QString oNote = QStringLiteral("ROUTED TO: O (Claude's Apprentice) — process this via Zode1 Ollama "
                                     "(o-sage:latest or qwen3.6:latest). Or if O isn't available, Claude handles it.");

// Holds one service together with the handoff folders under the apply inbox, so a case can inspect
// the inbox, outbox and processed folders.
struct Handoff
{
    DazerorApplyService service;
    QString base = AppPaths::dazerorApplyInbox() + QStringLiteral("/inbox-dazeror-design");

    // With no name these return the folder path itself, ending in a slash.
    QString inbox(const QString &name = {}) const { return base + QStringLiteral("/inbox/") + name; }
    QString outbox(const QString &name = {}) const { return base + QStringLiteral("/outbox/") + name; }
    QString processed(const QString &name = {}) const { return base + QStringLiteral("/processed/") + name; }
    // Lists only files, so the folders nested under base are not counted.
    QStringList names(const QString &folder) const { return QDir(folder).entryList(QDir::Files); }

    // timeout and poll are in seconds, and an empty CancelToken never cancels.
    Expected<QString> submit(const QString &route, double timeout, double poll = 0.1,
                             Dazeror::CancelToken cancel = {})
    {
        // QCoro::waitFor spins an event loop until the coroutine ends, so timers such as those of
        // AnswerWriter keep firing while the case blocks here.
        return QCoro::waitFor(service.submitAndAwait(QStringLiteral("fix the padding"), route, 0.25, 0.75,
                                                     QStringLiteral("bundle"), QStringLiteral("/src"),
                                                     QStringLiteral("/project"), timeout, poll, cancel));
    }
};

} // namespace

class DazerorApplyServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { clearFeedbackFiles(); }

    void answeredCallReturnsTheTextAndFilesBothAway_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Rows cover one file block, an empty answer that still counts as an answer, and a 20 MB
        // answer.
        QTest::newRow("text") << QByteArray("===" "FILE: a.cpp===\nint a;\n===" "END===\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("20 MB") << QByteArray(20 * 1024 * 1024, 'z');
    }
    void answeredCallReturnsTheTextAndFilesBothAway()
    {
        QFETCH(QByteArray, answer);
        Handoff handoff;
        // A stale request of an earlier run is not counted before this process opens the inbox.
        writeFile(handoff.inbox("STALE.req.json"), "{}");
        // The leftover request is not counted yet, because the service has not opened the inbox.
        QCOMPARE(handoff.service.pendingCount(), 0);
        handoff.service.setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC); });

        QList<bool> polling;
        QList<int> pendingSeen;
        QObject::connect(&handoff.service, &DazerorApplyService::isPollingChanged, &handoff.service,
                         [&] { polling << handoff.service.isPolling(); });
        QObject::connect(&handoff.service, &DazerorApplyService::pendingCountChanged, &handoff.service,
                         [&] { pendingSeen << handoff.service.pendingCount(); });
        AnswerWriter writer(handoff.base, [&](const QJsonObject &) { return answer; });
        // The writer must not answer the leftover request; otherwise it would be filed away as
        // well.
        writer.skip(QStringLiteral("STALE.req.json"));
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 60);

        QVERIFY2(result, qPrintable(result.error().description));
        QCOMPARE(result.value().toUtf8(), answer);
        // Polling turns on for the wait and off again after the answer is read.
        QCOMPARE(polling, QList<bool>({true, false}));
        // Two pending requests means the new one plus the leftover once the inbox is read; filing
        // the new one leaves one.
        QCOMPARE(pendingSeen, QList<int>({2, 1}));
        QCOMPARE(handoff.names(handoff.inbox()), QStringList{"STALE.req.json"});
        QVERIFY(handoff.names(handoff.outbox()).isEmpty());
        const QString id = writer.requests().first().value("id").toString();
        // Both the request and the answer move to processed under the request id, and the outbox
        // is left empty.
        QCOMPARE(handoff.names(handoff.processed()), QStringList({id + ".req.json", id + ".res.md"}));
        QCOMPARE(readFile(handoff.processed(id + ".res.md")), answer);
        QVERIFY(handoff.service.lastResponseAt().isValid());
    }

    void requestCarriesTheNoteTheSourcesAndTheRules_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("note");
        QTest::newRow("o") << "o" << oNote;
        QTest::newRow("claude") << "claude" << claudeNote;
        // Route matching is case-sensitive: "O" and an empty route get the default note, but
        // routedTo still keeps the route as given.
        QTest::newRow("upper-case O") << "O" << claudeNote;
        QTest::newRow("empty") << "" << claudeNote;
    }
    void requestCarriesTheNoteTheSourcesAndTheRules()
    {
        QFETCH(QString, route);
        QFETCH(QString, note);
        Handoff handoff;
        handoff.service.setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC); });
        QByteArray requestText;
        QString requestName;
        int requestMode = -1;
        // The request is read from inbox inside the callback, before the service files it away.
        AnswerWriter writer(handoff.base, [&](const QJsonObject &request) {
            requestName = request.value("id").toString() + ".req.json";
            requestText = readFile(handoff.inbox(requestName));
            requestMode = fileMode(handoff.inbox(requestName));
            return QByteArray("ok");
        });
        QVERIFY(handoff.submit(route, 60));

        // The request file must be readable and writable by its owner only.
        QCOMPARE(requestMode, 0600);
        const QJsonObject request = QJsonDocument::fromJson(requestText).object();
        // QJsonObject::keys is sorted, so this pins the exact set of 13 keys and nothing more.
        QCOMPARE(request.keys(), QStringList({"appName", "appPath", "buildScript", "createdAt", "feedback", "id",
                                              "markerX", "markerY", "projectRoot", "responseFormat", "routedTo",
                                              "sourceBundle", "sourceRoot"}));
        QCOMPARE(request.value("appName").toString(), QStringLiteral("RodozizUvezir"));
        // appPath is projectRoot joined with build/bin and the app name.
        QCOMPARE(request.value("appPath").toString(), QStringLiteral("/project/build/bin/RodozizUvezir"));
        QCOMPARE(request.value("buildScript").toString(), QStringLiteral("scripts/build"));
        QCOMPARE(request.value("createdAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
        QCOMPARE(request.value("id").toString() + ".req.json", requestName);
        QCOMPARE(request.value("id").toString().size(), 36);
        // The id is 36 characters long and upper-case, the hyphenated UUID form used for file
        // names.
        QCOMPARE(request.value("id").toString(), request.value("id").toString().toUpper());
        QCOMPARE(request.value("markerX").toDouble(), 0.25);
        QCOMPARE(request.value("markerY").toDouble(), 0.75);
        QCOMPARE(request.value("feedback").toString(), QStringLiteral("fix the padding"));
        QCOMPARE(request.value("routedTo").toString(), route);
        QCOMPARE(request.value("sourceBundle").toString(), QStringLiteral("bundle"));
        QCOMPARE(request.value("sourceRoot").toString(), QStringLiteral("/src"));
        QCOMPARE(request.value("projectRoot").toString(), QStringLiteral("/project"));
        const QString format = request.value("responseFormat").toString();
        // The route note comes first, followed by a blank line and then the block format the
        // answer must follow.
        QVERIFY(format.startsWith(note + "\n\nEmit ONE OR MORE blocks in this exact shape — nothing else:\n\n"
                                         "===" "FILE: <relative path under sourceRoot>===\n"
                                         "<complete new file contents>\n===" "END==="));
        QVERIFY(format.endsWith("- Trust existing imports; don't add unused ones."));
        // Every handoff folder, including base, is created owner-only.
        for (const QString &folder : {handoff.base, handoff.inbox(), handoff.outbox(), handoff.processed()})
            QCOMPARE(fileMode(folder), 0700);
    }

    void existingFoldersAreTightened()
    {
        Handoff handoff;
        QDir().mkpath(handoff.outbox());
        // These permission flags leave the outbox open to group and others, so the service must
        // tighten it back to 0700.
        QFile::setPermissions(handoff.outbox(), QFileDevice::Permissions(0x7775));
        AnswerWriter writer(handoff.base, [](const QJsonObject &) { return QByteArray("ok"); });
        QVERIFY(handoff.submit(QStringLiteral("claude"), 60));
        QCOMPARE(fileMode(handoff.outbox()), 0700);
    }

    void anAnswerWrittenInPartsIsReturnedWhole()
    {
        Handoff handoff;
        // The answer is 4036 bytes, and the split at 3000 falls inside the run of 'x'.
        const QByteArray answer = QByteArray("first half of the answer | ") + QByteArray(4000, 'x') + "| the end";
        AnswerWriter writer(handoff.base, [&](const QJsonObject &) { return answer; });
        // The first half is there at the first poll after the request; the
        // rest arrives after that poll and before the next but one.
        writer.writeInParts(3000);
        // A poll interval of 2 seconds spaces the polls so that the parts arrive between them as
        // the comment above describes.
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 60, 2);
        QVERIFY(result);
        // Getting the full text back shows the first 3000 bytes alone were not returned as the
        // answer.
        QCOMPARE(result.value().toUtf8(), answer);
    }

    void timesOutAndFilesTheRequestAway_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("who");
        QTest::newRow("claude") << "claude" << "Claude";
        QTest::newRow("o") << "o" << "O";
    }
    void timesOutAndFilesTheRequestAway()
    {
        QFETCH(QString, route);
        QFETCH(QString, who);
        Handoff handoff;
        // Nothing answers here, so a 1 second timeout always expires.
        const Expected<QString> result = handoff.submit(route, 1);
        QVERIFY(!result);
        QCOMPARE(result.error().domain, QStringLiteral("DazerorApply"));
        QCOMPARE(result.error().code, 1);
        // The description names who the route is for and gives the timeout in whole seconds.
        QCOMPARE(result.error().description,
                 who + " didn't respond within 1s. Is a Claude Code session running and checking the "
                       "RodozizUvezir inbox?");
        QVERIFY(!handoff.service.isPolling());
        QVERIFY(handoff.names(handoff.inbox()).isEmpty());
        const QStringList filed = handoff.names(handoff.processed());
        QCOMPARE(filed.size(), 1);
        // On timeout the request leaves inbox and is filed in processed with a .req.timeout.json
        // suffix.
        QVERIFY(filed.first().endsWith(".req.timeout.json"));

        // An answer that arrives afterwards is never taken.
        const QString id = filed.first().chopped(int(QStringLiteral(".req.timeout.json").size()));
        writeFile(handoff.outbox(id + ".res.md"), "late");
        QTest::qWait(300);
        // After the wait the late answer is still in outbox, so nothing is polling for it any
        // more.
        QCOMPARE(handoff.names(handoff.outbox()), QStringList{id + ".res.md"});
    }

    void timeoutTextCutsTheFractionAndZeroNeverLooks()
    {
        // The timeout 90.9 gives "90s", so the fraction is cut off and not rounded.
        QVERIFY(DazerorApplyService::timeoutDescription(QStringLiteral("claude"), 90.9)
                    .startsWith(QStringLiteral("Claude didn't respond within 90s.")));

        Handoff handoff;
        // An answer already waiting is not looked at with no time at all.
        AnswerWriter writer(handoff.base, [](const QJsonObject &) { return QByteArray("ok"); });
        QElapsedTimer clock;
        clock.start();
        // With a zero timeout and a 5 second poll, the call fails at once even though a writer is
        // ready to answer.
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 0, 5);
        QVERIFY(!result);
        QCOMPARE(result.error().code, 1);
        // Ending well under the 5 second poll shows no poll wait happened before failing.
        QVERIFY(clock.elapsed() < 4000);
    }

    void elapsedSecondsCountWhileWaitingAndStay()
    {
        Handoff handoff;
        QList<int> seen;
        QObject::connect(&handoff.service, &DazerorApplyService::elapsedSecondsChanged, &handoff.service,
                         [&] { seen << handoff.service.elapsedSeconds(); });
        // A 3.5 second timeout with no writer gives time for at least two ticks of the counter.
        QVERIFY(!handoff.submit(QStringLiteral("claude"), 3.5));
        // The counter starts at 1 and steps by whole seconds.
        QVERIFY2(seen.size() >= 2 && seen.mid(0, 2) == QList<int>({1, 2}), qPrintable(QString::number(seen.size())));
        const int last = handoff.service.elapsedSeconds();
        QVERIFY(last >= 2);
        QTest::qWait(1500);
        // After the call ends, the counter keeps its last value and is not reset or advanced.
        QCOMPARE(handoff.service.elapsedSeconds(), last);
    }

    void cancellingLeavesTheRequestWhichLaterCallsCount()
    {
        Handoff handoff;
        Dazeror::CancelToken cancel;
        // The token is cancelled from a timer after 300 ms, while the call is still waiting.
        QTimer::singleShot(300, [cancel] { cancel.cancel(); });
        const Expected<QString> cancelled = handoff.submit(QStringLiteral("claude"), 60, 0.1, cancel);
        QVERIFY(!cancelled);
        QVERIFY(DazerorApplyService::isCancellation(cancelled.error()));
        // Cancelling leaves the request in inbox, unlike a timeout, which files it away.
        QCOMPARE(handoff.names(handoff.inbox()).size(), 1);
        const QString left = handoff.names(handoff.inbox()).first();

        AnswerWriter writer(handoff.base, [](const QJsonObject &) { return QByteArray("ok"); });
        // The writer skips the leftover request, so only the new one is answered.
        writer.skip(left);
        QVERIFY(handoff.submit(QStringLiteral("claude"), 60));
        QVERIFY(handoff.names(handoff.inbox()).contains(left));
        // The leftover cancelled request now counts as pending for this service.
        QCOMPARE(handoff.service.pendingCount(), 1);
        QVERIFY(!handoff.names(handoff.processed()).contains(left));
    }

    void anAnswerThatIsNotUtf8IsAReadErrorAndStays()
    {
        Handoff handoff;
        // The explicit length of 10 keeps the invalid bytes and the embedded NUL in the answer.
        AnswerWriter writer(handoff.base, [](const QJsonObject &) { return QByteArray("ok \xff\xfe\x00 junk", 10); });
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 60);
        QVERIFY(!result);
        QCOMPARE(result.error().domain, QStringLiteral("DazerorApply"));
        QVERIFY(!DazerorApplyService::isCancellation(result.error()));
        // A read error files nothing: the request stays in inbox and the answer stays in outbox.
        QCOMPARE(handoff.names(handoff.inbox()).size(), 1);
        QCOMPARE(handoff.names(handoff.outbox()).size(), 1);
        QVERIFY(handoff.names(handoff.processed()).isEmpty());
    }

    // An answer that is a named pipe is not waited on: the call ends with a
    // read error while the window keeps serving events.
    void anAnswerThatIsAPipeIsAReadError()
    {
        Handoff handoff;
        QTimer answerer;
        // Every 20 ms, a FIFO is created at the answer path of each request in inbox, unless a
        // file is already there.
        connect(&answerer, &QTimer::timeout, this, [&handoff] {
            for (const QString &request : handoff.names(handoff.inbox())) {
                const QString answer = handoff.outbox(request.chopped(int(qstrlen(".req.json"))) + ".res.md");
                // The outbox may not exist yet when the timer fires, so it is created first.
                QDir().mkpath(handoff.outbox());
                if (!QFileInfo::exists(answer))
                    ::mkfifo(QFile::encodeName(answer).constData(), 0600);
            }
        });
        answerer.start(20);
        // The probe measures whether the event loop stayed responsive during the call.
        GuiLatencyProbe latency;
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 60);
        QVERIFY(!result);
        // A pipe gives the dedicated unreadable-answer code, not the timeout code.
        QCOMPARE(result.error().code, DazerorApplyService::answerUnreadableCode);
        QVERIFY(result.error().description.startsWith(QStringLiteral("could not read the answer ")));
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
    }

    void aRequestThatCannotBeWrittenFailsAtOnce()
    {
        Handoff handoff;
        // The tests run as root, so only a file where the folder belongs stops the write.
        QDir().mkpath(handoff.base);
        // A plain file at the inbox path makes creating the folder, and so writing the request,
        // fail.
        writeFile(handoff.base + "/inbox", "not a folder");
        QSignalSpy polling(&handoff.service, &DazerorApplyService::isPollingChanged);
        QSignalSpy pending(&handoff.service, &DazerorApplyService::pendingCountChanged);
        QElapsedTimer clock;
        clock.start();
        const Expected<QString> result = handoff.submit(QStringLiteral("claude"), 60);
        QVERIFY(!result);
        QCOMPARE(result.error().domain, QStringLiteral("DazerorApply"));
        // The call fails well before its 60 second timeout, so it does not wait after a failed
        // write.
        QVERIFY(clock.elapsed() < 10000);
        // No polling or pending-count signal fires when the request never reaches inbox.
        QCOMPARE(polling.count(), 0);
        QCOMPARE(pending.count(), 0);
    }
};

DZ_TEST(DazerorApplyServiceTest)

#include "tst_DazerorApply.moc"
