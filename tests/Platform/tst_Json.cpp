/*
 * Covers four ISO 8601 parsers of increasing leniency, Json::Reader's typed field access with
 * first-problem reporting, parseObject's errors, and file output. writeFileAtomically must produce
 * sorted, indented, owner-only files and leave the old file and no stray files behind when the
 * write fails; appendLine adds one compact record per line. The atomic-write failure is forced
 * with a file-size limit and restored immediately after the call.
 */
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Platform/Json.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class JsonTest : public QObject
{
    Q_OBJECT
private slots:
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<bool>("withOffset");
        QTest::addColumn<bool>("anyForm");
        // Columns: parse takes whole seconds with Z only; parseWithFractions also takes a fraction
        // before Z; parseWithOffset takes whole seconds with Z or ±hh:mm; parseAnyForm takes a
        // fraction together with an offset. Every form needs seconds and a zone.
        QTest::newRow("whole seconds") << "2025-03-01T09:30:00Z" << true << true << true << true;
        QTest::newRow("fraction") << "2025-03-01T09:30:00.5Z" << false << true << false << true;
        QTest::newRow("long fraction") << "2025-03-01T09:30:00.123456Z" << false << true << false << true;
        QTest::newRow("no seconds") << "2025-03-01T09:30" << false << false << false << false;
        QTest::newRow("date only") << "2025-03-01" << false << false << false << false;
        QTest::newRow("no zone") << "2025-03-01T09:30:00" << false << false << false << false;
        QTest::newRow("offset") << "2025-03-01T09:30:00+01:00" << false << false << true << true;
        QTest::newRow("offset and fraction") << "2025-03-01T09:30:00.5-05:30" << false << false << false << true;
        // +24:00 is outside the offset range, and an empty fraction, a lower-case z, 30 February,
        // hour 24 and minute 60 are refused by every parser.
        QTest::newRow("offset of 24 hours") << "2025-03-01T09:30:00+24:00" << false << false << false << false;
        QTest::newRow("empty fraction") << "2025-03-01T09:30:00.Z" << false << false << false << false;
        QTest::newRow("lower-case z") << "2025-03-01T09:30:00z" << false << false << false << false;
        QTest::newRow("impossible day") << "2025-02-30T09:30:00Z" << false << false << false << false;
        QTest::newRow("hour 24") << "2025-03-01T24:00:00Z" << false << false << false << false;
        QTest::newRow("minute 60") << "2025-03-01T09:60:00+01:00" << false << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(bool, strict);
        QFETCH(bool, lenient);
        QFETCH(bool, withOffset);
        QFETCH(bool, anyForm);
        QCOMPARE(Iso8601::parse(text).has_value(), strict);
        QCOMPARE(Iso8601::parseWithFractions(text).has_value(), lenient);
        QCOMPARE(Iso8601::parseWithOffset(text).has_value(), withOffset);
        QCOMPARE(Iso8601::parseAnyForm(text).has_value(), anyForm);
    }

    void dateRoundTrip()
    {
        const auto instant = Iso8601::parse("2025-03-01T09:30:00Z");
        QVERIFY(instant);
        QCOMPARE(instant->timeSpec(), Qt::UTC);
        QCOMPARE(Iso8601::format(*instant), QStringLiteral("2025-03-01T09:30:00Z"));
        const auto fraction = Iso8601::parseWithFractions("2025-03-01T09:30:00.5Z");
        // ".5" reads as 500 milliseconds.
        QCOMPARE(fraction->time().msec(), 500);
    }

    void offsetsReadAsTheSameInstantInUtc()
    {
        // 10:30 at +01:00 is 09:30 UTC, and the result is held in UTC.
        const auto ahead = Iso8601::parseWithOffset("2025-03-01T10:30:00+01:00");
        QVERIFY(ahead);
        QCOMPARE(ahead->timeSpec(), Qt::UTC);
        QCOMPARE(Iso8601::format(*ahead), QStringLiteral("2025-03-01T09:30:00Z"));
        // Across midnight, and digits past milliseconds dropped rather than rounded.
        const auto behind = Iso8601::parseAnyForm("2025-02-28T23:00:00.1239-10:30");
        QVERIFY(behind);
        // 23:00 at -10:30 adds 10 h 30 m, giving 09:30 on 1 March since 2025 is not a leap year;
        // .1239 becomes 123 ms.
        QCOMPARE(Iso8601::formatWithMilliseconds(*behind), QStringLiteral("2025-03-01T09:30:00.123Z"));
    }

    void integers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("whole") << QByteArray(R"({"n": 1})") << true;
        // 1.0 is accepted because its value is whole; the string "1" and true are refused rather
        // than converted.
        QTest::newRow("written 1.0") << QByteArray(R"({"n": 1.0})") << true;
        QTest::newRow("fraction") << QByteArray(R"({"n": 1.5})") << false;
        QTest::newRow("text") << QByteArray(R"({"n": "1"})") << false;
        QTest::newRow("bool") << QByteArray(R"({"n": true})") << false;
    }
    void integers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, accepted);
        // The second argument prefixes field paths in errors, giving 'record.n'.
        Json::Reader reader(*Json::parseObject(json), "record");
        const auto value = reader.optInteger("n");
        QCOMPARE(value.has_value(), accepted);
        // A wrong-typed value both returns no value and marks the reader not ok.
        QCOMPARE(reader.ok(), accepted);
        if (!accepted)
            QCOMPARE(reader.error(), QStringLiteral("'record.n' must be a whole number"));
    }

    void readerTreatsNullAsAbsentAndReportsFirstProblem()
    {
        // null counts as absent, so reading it leaves the reader ok and string() returns the
        // fallback.
        Json::Reader reader(*Json::parseObject(R"({"name": null, "age": "x", "when": "2025-03-01"})"));
        QVERIFY(!reader.optString("name"));
        QVERIFY(reader.ok());
        QCOMPARE(reader.string("name", "fallback"), QStringLiteral("fallback"));
        reader.requireString("missing");
        reader.optInteger("age");
        // The later wrong-typed age does not replace the first error; with no context name the
        // path is just the key.
        QCOMPARE(reader.error(), QStringLiteral("'missing' is missing"));

        Json::Reader dates(*Json::parseObject(R"({"when": "2025-03-01"})"));
        // optDate wants a full timestamp, so a date alone fails and marks the reader.
        QVERIFY(!dates.optDate("when"));
        QVERIFY(!dates.ok());
    }

    void malformedInputGivesAnError_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << QByteArray("{\"a\": ");
        // A top-level array is valid JSON but not an object, so it is refused like broken input.
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("garbage") << QByteArray("\x01\x02not json");
        QTest::newRow("empty") << QByteArray();
    }
    void malformedInputGivesAnError()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!Json::parseObject(bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    void writesSortedPrettyPrivateFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("record.json");
        QJsonObject inner{{"zeta", 1}, {"alpha", 2}};
        // Keys are out of order at every depth, including inside an object held in an array.
        QJsonObject outer{{"b", inner}, {"a", QJsonArray{QJsonObject{{"y", 1}, {"x", 2}}}}};
        QVERIFY(Json::writeFileAtomically(path, outer));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.indexOf("\"a\"") < text.indexOf("\"b\""));
        QVERIFY(text.indexOf("\"alpha\"") < text.indexOf("\"zeta\""));
        QVERIFY(text.indexOf("\"x\"") < text.indexOf("\"y\""));
        QVERIFY(text.contains("\n    ")); // indented
        QCOMPARE(fileMode(path), 0600);
    }

    void failedAtomicWriteLeavesOldFile_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("padding");
        // Row one overruns the 4096-byte limit while writing 20000 bytes of padding; row two fits
        // in the buffer and fails only at the final flush, so both failure points are covered.
        QTest::newRow("past the write buffer") << 4096 << 20000;
        // Small enough to wait in the buffer until the final flush.
        QTest::newRow("within the write buffer") << 64 << 2000;
    }
    void failedAtomicWriteLeavesOldFile()
    {
        QFETCH(int, limit);
        QFETCH(int, padding);
        QTemporaryDir dir;
        const QString path = dir.filePath("record.json");
        QVERIFY(Json::writeFileAtomically(path, QJsonObject{{"version", 1}}));
        // A file-size limit makes the write fail halfway, whatever our rights.
        struct rlimit old = {};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Ignoring SIGXFSZ makes an oversized write return an error instead of killing the
        // process.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit stays, so the old limit can be restored.
        struct rlimit small = {rlim_t(limit), old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &small);
        QString error;
        const bool written = Json::writeFileAtomically(
            path, QJsonObject{{"version", 2}, {"padding", QString(padding, 'x')}}, &error);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // The first version is still readable.
        QCOMPARE(Json::readObjectFile(path)->value("version").toInt(), 1);
        // No temporary file is left beside the record.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"record.json"}));
    }

    void failedWriteIntoMissingFolderReportsIt()
    {
        QString error;
        // The error names the path that could not be written.
        QVERIFY(!Json::writeFileAtomically("/nonexistent-folder/x.json", QJsonObject{}, &error));
        QVERIFY(error.contains("/nonexistent-folder/x.json"));
    }

    void appendingKeepsRecordsOnTheirOwnLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.jsonl");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"turn":1})"); // no final newline
        }
        // The existing record lacks a final newline, so appendLine must start a fresh line before
        // writing.
        QVERIFY(Json::appendLine(path, QJsonObject{{"turn", 2}}));
        QVERIFY(Json::appendLine(path, QJsonObject{{"turn", 3}}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"turn\":1}\n{\"turn\":2}\n{\"turn\":3}\n"));
    }

    void appendCreatesPrivateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("new.jsonl");
        QVERIFY(Json::appendLine(path, QJsonObject{{"a", 1}}));
        // A file that appendLine creates is owner-only from the start.
        QCOMPARE(fileMode(path), 0600);
    }
};

DZ_TEST(JsonTest)
#include "tst_Json.moc"
