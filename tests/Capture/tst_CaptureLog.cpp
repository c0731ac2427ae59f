/*
 * Checks the capture service's day files for chat turns through a CaptureRig, whose clock and
 * profile store the tests set directly. Each turn appends one compact JSON line with sorted keys
 * to a per-UTC-day file in a private folder. When the linked profile consents, an identical line
 * also goes to a corpus file. The tests cover file modes, hashed identities, consent read at every
 * write, midnight rollover, the newest-first reader over today and yesterday, lenient decoding,
 * and write failures reported through lastError.
 */
#include "CaptureRig.h"

#include "support/FileAssertions.h"
#include "support/StdoutCapture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using Record = CaptureService::CaptureRecord;

// Chat turns: the day files, the line format, consent, the reader and the counter.
class CaptureLogTest : public QObject
{
    Q_OBJECT

private slots:
    void firstTurnOfADayMakesAPrivateFileAndTheNextAppends()
    {
        CaptureRig rig;
        const QString file = rig.today();
        // The rig's fixed clock decides the file name from its UTC date.
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("2026-03-04.jsonl"));
        // turn returns the path it wrote. The same value on both calls shows the second turn
        // appended to the same file.
        QCOMPARE(rig.turn(QStringLiteral("first")), std::optional(file));
        const QByteArray once = readFile(file);
        QVERIFY(once.endsWith('\n'));
        QCOMPARE(once.count('\n'), 1);
        // The first turn creates the file readable and writable by the owner only, and its folder
        // owner-only.
        QCOMPARE(fileMode(file), 0600);
        QCOMPARE(fileMode(CaptureService::localCapturesDir()), 0700);

        QCOMPARE(rig.turn(QStringLiteral("second")), std::optional(file));
        const QByteArray twice = readFile(file);
        // Appending leaves the first line's bytes as they were.
        QVERIFY(twice.startsWith(once));
        QCOMPARE(twice.count('\n'), 2);
        QCOMPARE(rig.capture.capturesTodayCount(), 2);
        // lastWriteAt takes the rig clock's time, not wall time.
        QCOMPARE(rig.capture.lastWriteAt(), std::optional(rig.now));
        QVERIFY(!rig.capture.lastError());
    }

    void lineHoldsTheSortedKeysAndHashedIdentities()
    {
        CaptureRig rig;
        // The prompt keeps its newline, true becomes artifact_present, session-7 feeds
        // conversation_id and 2.5 is the weight.
        rig.capture.record(QStringLiteral("designer"), QStringLiteral("Make\na hero"), QStringLiteral("Here"), true,
                           QStringLiteral("session-7"), QStringLiteral("none"), QStringLiteral("voice-mode"), 2.5);
        const QByteArray line = readFile(rig.today()).trimmed();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // QJsonObject::keys() returns keys sorted, so this is every field in alphabetical order.
        QCOMPARE(object.keys(), (QStringList{"agent", "artifact_present", "conversation_id", "feedback", "prompt",
                                             "response", "source", "trainable_signal", "ts", "user_hash", "weight"}));
        QStringList inFileOrder;
        // Pulls the keys out of the raw line in written order. Equality with the sorted list
        // proves the writer emits the keys sorted.
        static const QRegularExpression key(QStringLiteral("\"([a-z_]+)\":"));
        for (const QRegularExpressionMatch &match : key.globalMatch(QString::fromUtf8(line)))
            inFileOrder << match.captured(1);
        QCOMPARE(inFileOrder, object.keys());

        // user_hash is the SHA-256 of the profile's email. conversation_id is the SHA-256 of that
        // hash, a colon and the session id.
        const QString userHash = CaptureRig::sha256(QStringLiteral("ann@example.com"));
        QCOMPARE(object.value("user_hash").toString(), userHash);
        QCOMPARE(object.value("conversation_id").toString(), CaptureRig::sha256(userHash + ":session-7"));
        QCOMPARE(object.value("trainable_signal").toBool(), true);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                    .match(object.value("ts").toString())
                    .hasMatch());
        // The rig's time, in whole seconds with a Z suffix.
        QCOMPARE(object.value("ts").toString(), QStringLiteral("2026-03-04T10:00:00Z"));
        QCOMPARE(object.value("prompt").toString(), QStringLiteral("Make\na hero"));
        QCOMPARE(object.value("artifact_present").toBool(), true);
        QCOMPARE(object.value("weight").toDouble(), 2.5);
        QCOMPARE(object.value("source").toString(), QStringLiteral("voice-mode"));
    }

    void consentAndLinks_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("corpus");
        using P = CaptureRig::Profile;
        // The local file is written whenever a profile store is linked, even when it holds no
        // profile. The corpus copy is written only for a profile with contribute on.
        QTest::newRow("contributing") << int(P::contributing) << true << true;
        QTest::newRow("contribute absent") << int(P::local) << true << false;
        QTest::newRow("no profile") << int(P::none) << true << false;
        QTest::newRow("not linked") << int(P::contributing) << false << false;
    }
    void consentAndLinks()
    {
        QFETCH(int, profile);
        QFETCH(bool, linked);
        QFETCH(bool, corpus);
        CaptureRig rig{CaptureRig::Profile(profile)};
        // Without a linked store nothing is written, not even the local file, and lastError stays
        // empty.
        if (!linked)
            rig.capture.attachProfileStore(nullptr);
        const std::optional<QString> written = rig.turn(QStringLiteral("reply"), QStringLiteral("c9"));
        QCOMPARE(written.has_value(), linked);
        QCOMPARE(QFileInfo::exists(rig.today()), linked);
        QVERIFY(!rig.capture.lastError());
        QCOMPARE(QFileInfo::exists(rig.corpusToday()), corpus);
        if (corpus) {
            QCOMPARE(QFileInfo(rig.corpusToday()).fileName(), QStringLiteral("learning-coding-pairs-2026-03-04.jsonl"));
            // The corpus line is byte-identical to the local line.
            QCOMPARE(readFile(rig.corpusToday()), readFile(rig.today()));
            QCOMPARE(fileMode(rig.corpusToday()), 0600);
            QCOMPARE(fileMode(CaptureService::corpusDir()), 0700);
        }
        // With no profile the user hash is empty, so conversation_id is the hash of just ":c9".
        if (linked && profile == int(CaptureRig::Profile::none)) {
            const QJsonObject object = QJsonDocument::fromJson(readFile(rig.today())).object();
            QCOMPARE(object.value("user_hash").toString(), QString());
            QCOMPARE(object.value("conversation_id").toString(), CaptureRig::sha256(":c9"));
        }
        // Consent is read at every write.
        rig.profiles.setLane(QStringLiteral("contribute"), false);
        // With contribute now off, this turn skips the corpus. The corpus still holds only the
        // first line, or nothing.
        rig.turn(QStringLiteral("later"));
        QCOMPARE(readFile(rig.corpusToday()).count('\n'), corpus ? 1 : 0);
    }

    void daysChangeAtMidnightUtc()
    {
        CaptureRig rig;
        // One second before midnight UTC; adding two seconds lands on the next day's file.
        rig.now = QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59), Qt::UTC);
        const QString first = *rig.turn(QStringLiteral("late"));
        QCOMPARE(rig.capture.capturesTodayCount(), 1);
        rig.now = rig.now.addSecs(2);
        const QString second = *rig.turn(QStringLiteral("early"));
        QVERIFY(first != second);
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("2026-03-05.jsonl"));
        // The count follows today's file, so it restarts at 1 in the new one.
        QCOMPARE(rig.capture.capturesTodayCount(), 1);
        QCOMPARE(rig.capture.lastWriteAt(), std::optional(rig.now));
        // Yesterday is one day of seconds back in UTC, whatever the local zone does.
        QCOMPARE(rig.capture.recentCaptures(5).size(), 2);
    }

    void recentCapturesNewestFirstFromTodayThenYesterday()
    {
        CaptureRig rig;
        // A limit of 0 returns an empty list, even before any file exists.
        QCOMPARE(rig.capture.recentCaptures(0), QList<Record>());
        QByteArray today, yesterday;
        // Thirty lines per day, one minute apart, in ascending time.
        for (int i = 0; i < 30; ++i) {
            today += CaptureRig::line(QStringLiteral("2026-03-04T08:%1:00Z").arg(i, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("t%1").arg(i));
            yesterday += CaptureRig::line(QStringLiteral("2026-03-03T08:%1:00Z").arg(i, 2, 10, QLatin1Char('0')),
                                          QStringLiteral("y%1").arg(i));
        }
        writeFile(rig.today(), today);
        writeFile(rig.yesterday(), yesterday);
        const QList<Record> records = rig.capture.recentCaptures(50);
        // Of the 50 asked for, the first 30 are today's, newest first, and the next 20 are
        // yesterday's newest, y29 down to y10.
        QCOMPARE(records.size(), 50);
        QCOMPARE(records.at(0).response, QStringLiteral("t29"));
        QCOMPARE(records.at(29).response, QStringLiteral("t0"));
        QCOMPARE(records.at(30).response, QStringLiteral("y29"));
        QCOMPARE(records.at(49).response, QStringLiteral("y10"));

        // Equal times keep the order of reading: today's file, then line order.
        const QString same = QStringLiteral("2026-03-04T09:00:00Z");
        writeFile(rig.today(), CaptureRig::line(same, "a") + CaptureRig::line(same, "b"));
        writeFile(rig.yesterday(), CaptureRig::line(same, "c"));
        QStringList order;
        for (const Record &record : rig.capture.recentCaptures(10))
            order << record.response;
        QCOMPARE(order, (QStringList{"a", "b", "c"}));
    }

    void readerSkipsWhatDoesNotDecodeAndTheCounterCountsLines()
    {
        CaptureRig rig;
        // A complete line with feedback "up" and weight 2.5.
        const QByteArray full = CaptureRig::line(QStringLiteral("2026-03-04T09:00:00Z"), "full", "up", 2.5);
        // The variants are: no weight plus an unknown extra key; the same without feedback; and a
        // boolean field given a string.
        QJsonObject noWeight = QJsonDocument::fromJson(full).object();
        noWeight.remove("weight");
        noWeight.insert("response", "no weight");
        noWeight.insert("extra", 1);
        QJsonObject noFeedback = noWeight;
        noFeedback.remove("feedback");
        QJsonObject wrongType = QJsonDocument::fromJson(full).object();
        wrongType.insert("artifact_present", "yes");
        writeFile(rig.today(), full + QJsonDocument(noWeight).toJson(QJsonDocument::Compact) + "\n"
                                   + QJsonDocument(noFeedback).toJson(QJsonDocument::Compact) + "\n"
                                   + QJsonDocument(wrongType).toJson(QJsonDocument::Compact) + "\n"
                                   + "garbage\n{\"ts\":\n\n");
        rig.capture.refreshTodayCount();
        QCOMPARE(rig.capture.capturesTodayCount(), 6);
        const QList<Record> records = rig.capture.recentCaptures(10);
        // Only the full line and the one without weight decode. A missing feedback or a wrong type
        // rejects a line, while an extra key does not.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0).weight, 2.5);
        QCOMPARE(records.at(0).feedback, QStringLiteral("up"));
        QCOMPARE(records.at(1).response, QStringLiteral("no weight"));
        // A missing weight reads back as 1.0.
        QCOMPARE(records.at(1).weight, 1.0);

        // Undecodable bytes make today's count 0; the reader still finds the good lines.
        writeFile(rig.today(), full + "\xff\xfe\n");
        rig.capture.refreshTodayCount();
        QCOMPARE(rig.capture.capturesTodayCount(), 0);
        QCOMPARE(rig.capture.recentCaptures(10).size(), 1);
    }

    void appendAfterALineWithoutItsLineFeedStartsANewLine()
    {
        CaptureRig rig;
        // chopped(1) drops the trailing line feed, leaving the old line unterminated.
        writeFile(rig.today(), CaptureRig::line(QStringLiteral("2026-03-04T09:00:00Z"), "old").chopped(1));
        rig.turn(QStringLiteral("new"));
        // The writer supplies the missing line feed before its own line, so both lines decode.
        QCOMPARE(readFile(rig.today()).count('\n'), 2);
        QCOMPARE(rig.capture.recentCaptures(10).size(), 2);
    }

    void failedWritesAreState()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        rig.turn(QStringLiteral("ok"));
        const std::optional<QDateTime> lastWrite = rig.capture.lastWriteAt();
        // A plain file standing where the captures folder belongs makes the next local write fail.
        QVERIFY(QDir(CaptureService::localCapturesDir()).removeRecursively());
        writeFile(CaptureService::localCapturesDir(), "a file where the folder belongs");
        rig.capture.refreshTodayCount();
        const int count = rig.capture.capturesTodayCount();
        rig.now = rig.now.addSecs(60);
        // A failed write returns nullopt, sets lastError, and leaves both the count and
        // lastWriteAt as they were. A gap write fails the same way.
        QCOMPARE(rig.turn(QStringLiteral("lost")), std::nullopt);
        QVERIFY2(rig.capture.lastError().value_or(QString()).startsWith("capture write failed: "),
                 qPrintable(rig.capture.lastError().value_or("<none>")));
        QCOMPARE(rig.capture.capturesTodayCount(), count);
        QCOMPARE(rig.capture.lastWriteAt(), lastWrite);
        QCOMPARE(rig.capture.recordGap("designer", "p", "i'm unable to", "c1"), std::nullopt);

        // The next good write clears the message; a corpus failure then only prints.
        QVERIFY(QFile::remove(CaptureService::localCapturesDir()));
        QVERIFY(QDir(CaptureService::corpusDir()).removeRecursively());
        writeFile(CaptureService::corpusDir(), "a file where the corpus folder belongs");
        StdoutCapture output;
        QCOMPARE(rig.turn(QStringLiteral("kept")), std::optional(rig.today()));
        QVERIFY(!rig.capture.lastError());
        // A corpus failure is only printed to standard output. lastError stays empty and the local
        // path is still returned.
        QVERIFY2(output.text().contains("[Capture] corpus write failed: "), "no diagnostic line");

        // A folder standing where today's file belongs.
        rig.now = rig.now.addDays(1);
        // mkpath on the file's own path puts a folder in its place.
        QVERIFY(QDir().mkpath(rig.today()));
        QCOMPARE(rig.turn(QStringLiteral("lost")), std::nullopt);
        QVERIFY(rig.capture.lastError());
        rig.capture.refreshTodayCount();
        // Refreshing over a folder gives a count of 0.
        QCOMPARE(rig.capture.capturesTodayCount(), 0);
    }

    void largeTextsStayOnOneLineAndReadBackEqual()
    {
        CaptureRig rig;
        QString prompt;
        // At least 2 Mi characters of quotes, CRLF, accented letters and an emoji, all of which
        // must be escaped to stay on one line and read back equal.
        while (prompt.size() < 2 * 1024 * 1024)
            prompt += QStringLiteral("line with \"quotes\" and ünïcode 🙂\r\n");
        rig.capture.record("designer", prompt, "ok", false, "c1", "none", "dazeror-design-app", 1.0);
        const QByteArray bytes = readFile(rig.today());
        QCOMPARE(bytes.count('\n'), 1);
        QCOMPARE(rig.capture.recentCaptures(1).value(0).prompt, prompt);

        // Ten megabytes of lines are counted and read without trouble.
        const QByteArray one = CaptureRig::line(QStringLiteral("2026-03-04T09:00:00Z"), QString(1000, 'x'));
        // About ten MiB of identical lines; the count must equal the number of repeats.
        writeFile(rig.today(), one.repeated(10 * 1024 * 1024 / one.size()));
        rig.capture.refreshTodayCount();
        QCOMPARE(rig.capture.capturesTodayCount(), int(10 * 1024 * 1024 / one.size()));
        QCOMPARE(rig.capture.recentCaptures(50).size(), 50);
    }
};

DZ_TEST(CaptureLogTest)
#include "tst_CaptureLog.moc"
