/*
 * Checks GapTrackerService against real files under the temporary home: its paths, a first scan
 * deferred to a later event-loop turn, folding repeated findings into one gap, which files and
 * lines are read, the sort order and the status line. Resolving is checked through the log: one
 * compact line appended per call, the hashed fields that keep a finding hidden, distinct-hash
 * counting and writes that fail. The last tests feed huge and malformed findings and junk logs to
 * show the scan still ends and nothing already in the log is rewritten.
 */
#include "GapRig.h"

#include "support/TestMain.h"

#include "Growth/GapTrackerService.h"
#include "Platform/Graphemes.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace GapRig;

namespace {

// A service on the fixed clock, after its first scan.
std::unique_ptr<GapTrackerService> loadedService()
{
    // The clock is set before the deferred first scan, so undated rows and resolve times use
    // GapRig::now.
    auto service = std::make_unique<GapTrackerService>();
    service->setClock([] { return GapRig::now; });
    if (!waitLoaded(*service))
        qWarning("the first scan never ran");
    return service;
}

// Empty parts are skipped, so the trailing line feed does not count as a line.
QStringList logLines()
{
    return QString::fromUtf8(readAll(logPath())).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The gap tracker over real files in the temporary home: findings folded into
// gaps, resolved ones hidden, and the resolved log only ever appended to.
class GapTrackerServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearJury(); }

    // The paths come from the home folder. Construction makes the findings folder but no log, and
    // the status stays notLoaded until the deferred scan.
    void startsUnloadedAndScansOnTheNextTurn()
    {
        GapTrackerService service;
        QCOMPARE(service.findingsDir(), QDir::homePath() + "/.claude/data/jury/findings");
        QCOMPARE(service.resolvedLog(), QDir::homePath() + "/.claude/data/jury/gap-tracker.jsonl");
        QVERIFY(QFileInfo(findingsDir()).isDir());
        QCOMPARE(service.statusLine(), notLoaded);
        QCOMPARE(service.gaps()->count(), 0);
        QVERIFY(!service.isRefreshing());
        QVERIFY(waitLoaded(service));
        QCOMPARE(service.statusLine(), QStringLiteral("P0:0 · P1:0 · P2:0 · P3:0 · 0 resolved"));
        // A scan only reads; the log appears only when a gap is resolved.
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    // The first scan is the service's own: a page closed at once takes it along.
    void aServiceGoneBeforeItsScanScansNothing()
    {
        { GapTrackerService service; }
        // Gives a scan that was queued at construction time to run; the destroyed service must
        // leave nothing behind.
        QTest::qWait(50);
        QVERIFY(!QFileInfo::exists(logPath()));
    }

    // The same finding in a.jsonl and b.jsonl is one gap: the count and the
    // newest time of both, every other field from the first read (a.jsonl).
    void foldsRepeatedFindings()
    {
        // Three occurrences of one finding: two in a.jsonl, one in b.jsonl.
        QJsonObject first = finding("Low contrast on the primary button");
        first["ts"] = "2026-03-01T09:00:00Z";
        first["suggested_fix"] = "Darken it";
        QJsonObject second = first;
        second["ts"] = "2026-03-01T10:00:00Z";
        second["suggested_fix"] = "Lighten it";
        QJsonObject older = first;
        older["ts"] = "2026-03-01T08:00:00Z";
        // b.jsonl is written first, so the a.jsonl result shows files are read by name, not by the
        // order they were written.
        writeFindings("b.jsonl", {second});
        writeFindings("a.jsonl", {first, older});
        auto service = loadedService();
        QCOMPARE(service->gaps()->count(), 1);
        const Gap &gap = service->gaps()->at(0);
        // Count 3 across both files; the time is the newest, which is the one from b.jsonl.
        QCOMPARE(gap.occurrenceCount, 3);
        QCOMPARE(gap.ts, QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate));
        QCOMPARE(gap.sourceFile, QStringLiteral("a.jsonl"));
        // The suggested fix is the first one read, from a.jsonl, although b.jsonl's row is newer.
        QCOMPARE(gap.suggestedFix, std::optional<QString>("Darken it"));
    }

    // Only regular files directly in the folder with a lower-case .jsonl suffix are read; the
    // upper-case suffix, .json, a subfolder, no suffix, a folder named .jsonl and a pipe are all
    // passed over.
    void readsOnlyJsonlFilesOfTheFolderItself()
    {
        writeFindings("x.JSONL", {finding("capital suffix")});
        writeFindings("x.json", {finding("json")});
        writeFindings("sub/y.jsonl", {finding("below")});
        writeFindings("noext", {finding("no suffix")});
        // A valid first line followed by invalid UTF-8: the result holds only "kept", so the whole
        // file is dropped, its good line too.
        writeFile(findingsDir() + "/bad.jsonl", line(finding("bad bytes")) + "{\"finding\":\"\xff\"}\n");
        QVERIFY(QDir().mkpath(findingsDir() + "/folder.jsonl"));
        // A pipe is never read: a reader would wait for a writer forever.
        QCOMPARE(::mkfifo(QFile::encodeName(findingsDir() + "/pipe.jsonl").constData(), 0600), 0);
        writeFindings("good.jsonl", {finding("kept")});
        auto service = loadedService();
        QCOMPARE(findingsOf(*service->gaps()), QStringList{"kept"});
    }

    void skipsBadLinesAndKeepsTheRest()
    {
        // An empty or missing finding drops the line; a numeric rule keeps the line but reads as
        // no rule.
        QByteArray bytes = line(finding("first"));
        bytes += line(QJsonObject{{"finding", ""}});
        bytes += line(QJsonObject{{"juror", "qa"}});
        bytes += line(QJsonObject{{"finding", "numbered rule"}, {"rule", 5}});
        // Blank lines, JSON that is not an object and non-JSON are skipped.
        bytes += "\n   \n\t\r\n[1,2]\n\"text\"\nnot json\n";
        // Blanks around a line and a CRLF ending are tolerated.
        bytes += "  " + line(finding("padded")).trimmed() + "  \r\n";
        // A torn last line without its closing is dropped.
        bytes += "{\"finding\":\"torn";
        writeFile(findingsDir() + "/a.jsonl", bytes);
        auto service = loadedService();
        QStringList found = findingsOf(*service->gaps());
        found.sort();
        QCOMPARE(found, (QStringList{"first", "numbered rule", "padded"}));
        for (const Gap &gap : service->gaps()->gaps())
            QVERIFY(!gap.rule);
    }

    // By severity rank, then newest first; an undated row takes the time of
    // reading, so it leads its severity; "p1" and "P4" come after every P3.
    void ordersBySeverityThenNewestFirst()
    {
        const auto dated = [](const QString &text, const QString &severity, const QString &ts) {
            QJsonObject row = finding(text, severity);
            row["ts"] = ts;
            return row;
        };
        writeFindings("a.jsonl", {dated("P3 old", "P3", "2026-01-01T00:00:00Z"),
                                  dated("p1", "p1", "2026-05-01T00:00:00Z"),
                                  dated("P2 new", "P2", "2026-05-01T00:00:00Z"),
                                  dated("P2 fraction", "P2", "2026-05-20T00:00:00.5Z"),
                                  dated("P4", "P4", "2026-05-30T00:00:00Z"),
                                  dated("P2 old", "P2", "2026-02-01T00:00:00+01:00"),
                                  finding("P2 undated", "P2"),
                                  dated("P0", "P0", "2025-01-01T00:00:00Z"),
                                  dated("P3 new", "P3", "2026-05-31T09:15:00+02:00")});
        auto service = loadedService();
        const QStringList found = findingsOf(*service->gaps());
        QCOMPARE(found.value(0), QStringLiteral("P0"));
        // Both undated rows are read at the same instant: either may come first.
        QCOMPARE(QSet<QString>(found.begin() + 1, found.begin() + 3), (QSet<QString>{"P2 undated", "P2 fraction"}));
        // Within P2 newest comes first, with the +01:00 offset taken into account; the expected
        // tail puts P4 before p1.
        QCOMPARE(found.mid(3), (QStringList{"P2 new", "P2 old", "P3 new", "P3 old", "P4", "p1"}));
        // Index 1 is one of the two undated rows, so either way its time is the fixed clock.
        QCOMPARE(service->gaps()->at(1).ts, GapRig::now);
        // Index 5 is "P3 new": its +02:00 time becomes UTC two hours earlier, 09:15 becoming
        // 07:15.
        QCOMPARE(service->gaps()->at(5).ts, QDateTime::fromString("2026-05-31T07:15:00Z", Qt::ISODate));
    }

    void statusLineCountsSeveritiesAndResolvedHashes()
    {
        writeFindings("a.jsonl", {finding("zero", "P0"), finding("two a"), finding("two b"), finding("two c"),
                                  finding("three a", "P3"), finding("three b", "P3"), finding("four", "P4"),
                                  finding("hidden one", "P1")});
        // Computes the hash the service gives this P1 row, so the log line hides it.
        const QString hidden = gapHash("claude", "P1", {}, {}, {}, "hidden one");
        writeFile(logPath(), line({{"hash", hidden}}) + line({{"hash", "aaa"}}) + line({{"hash", "bbb"}})
                                 + line({{"hash", "ccc"}}) + line({{"hash", "aaa"}}));
        auto service = loadedService();
        // P1 is 0 as its only row is resolved; the unset severity counts under P2 (three rows); P4
        // has no slot. Resolved counts distinct hashes: hidden, aaa, bbb and ccc make 4, the
        // repeated aaa not counting again.
        QCOMPARE(service->statusLine(), QStringLiteral("P0:1 · P1:0 · P2:3 · P3:2 · 4 resolved"));
        // Eight rows minus the hidden one.
        QCOMPARE(service->gaps()->count(), 7);
    }

    void aMissingFolderAndNoLogCountNothing()
    {
        GapTrackerService service;
        // The folder is removed after construction but before the deferred scan, which then finds
        // nothing and counts zero.
        QVERIFY(QDir(findingsDir()).removeRecursively());
        QVERIFY(waitLoaded(service));
        QCOMPARE(service.statusLine(), QStringLiteral("P0:0 · P1:0 · P2:0 · P3:0 · 0 resolved"));
    }

    void anUnusableFindingsFolderCountsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file") << "file";
        QTest::newRow("a link loop") << "loop";
        QTest::newRow("unreadable") << "unreadable";
    }

    void anUnusableFindingsFolderCountsNothing()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(juryDir()));
        if (kind == "file") {
            writeFile(findingsDir(), line(finding("not a folder")));
        } else if (kind == "loop") {
            QVERIFY(QFile::link(findingsDir(), findingsDir()));
        } else {
            // Root passes permission checks, so the unreadable case cannot be made.
            if (::geteuid() == 0)
                QSKIP("root reads every folder");
            writeFindings("a.jsonl", {finding("unreadable")});
            // Write-only: the folder can be neither listed nor entered.
            QVERIFY(QFile::setPermissions(findingsDir(), QFileDevice::WriteOwner));
        }
        auto service = loadedService();
        // Permissions are restored before any check, so clearing the jury can remove the folder
        // even when a check fails.
        QFile::setPermissions(findingsDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(service->gaps()->count(), 0);
        QCOMPARE(service->statusLine(), QStringLiteral("P0:0 · P1:0 · P2:0 · P3:0 · 0 resolved"));
    }

    // The row leaves at once and exactly one compact line of five keys joins
    // the log, after the bytes already there; no scan runs.
    void resolvingAppendsOneLineAndDropsTheGap()
    {
        const QString emoji = QStringLiteral("👍🏽");
        // The emoji with its tone modifier takes several UTF-16 units; 170 repeats test how the
        // summary is cut.
        writeFindings("a.jsonl", {finding(emoji.repeated(170), "P1", "qa"), finding("stays"), finding("stays too")});
        const QByteArray earlier = "not json\n" + line({{"hash", "aaa"}});
        writeFile(logPath(), earlier);
        auto service = loadedService();
        QCOMPARE(service->gaps()->count(), 3);
        const Gap gap = service->gaps()->at(0);
        QSignalSpy refreshing(service.get(), &GapTrackerService::isRefreshingChanged);

        service->markResolved(gap);
        QCOMPARE(findingsOf(*service->gaps()), (QStringList{"stays", "stays too"}));
        // The resolved count is 2: aaa from the earlier log plus the new hash; the "not json" line
        // counts nothing.
        QCOMPARE(service->statusLine(), QStringLiteral("P0:0 · P1:0 · P2:2 · P3:0 · 2 resolved"));
        QCOMPARE(refreshing.size(), 0);

        const QByteArray log = readAll(logPath());
        QVERIFY(log.startsWith(earlier));
        const QByteArray added = log.mid(earlier.size());
        QVERIFY(added.endsWith('\n'));
        QCOMPARE(added.count('\n'), 1);
        // The added line must equal its own compact re-encoding plus a line feed, so no spaces or
        // pretty printing.
        QCOMPARE(QJsonDocument::fromJson(added).toJson(QJsonDocument::Compact) + '\n', added);
        const QJsonObject entry = QJsonDocument::fromJson(added).object();
        // QJsonObject lists keys in sorted order; exactly these five are written.
        QCOMPARE(entry.keys(), (QStringList{"hash", "juror", "resolved_at", "severity", "summary"}));
        QCOMPARE(entry["hash"].toString(), gap.contentHash);
        // The stamp comes from the fixed clock.
        QCOMPARE(entry["resolved_at"].toString(), QStringLiteral("2026-06-01T12:00:00Z"));
        QVERIFY(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").match(entry["resolved_at"].toString()).hasMatch());
        // The summary is cut to 160 whole emoji, not 160 code units.
        QCOMPARE(entry["summary"].toString(), emoji.repeated(160));
        QCOMPARE(entry["juror"].toString(), QStringLiteral("qa"));
        QCOMPARE(entry["severity"].toString(), QStringLiteral("P1"));
    }

    void theResolvedAtIsUtcWithoutAFraction()
    {
        writeFindings("a.jsonl", {finding("one")});
        GapTrackerService service;
        // The clock can be set after construction because the first scan has not run yet.
        service.setClock([] { return QDateTime::fromString("2026-03-01T11:15:00.750+02:00", Qt::ISODate); });
        QVERIFY(waitLoaded(service));
        service.markResolved(service.gaps()->at(0));
        // 11:15:00.750 at +02:00 becomes 09:15:00Z: converted to UTC and the fraction dropped.
        QCOMPARE(QJsonDocument::fromJson(readAll(logPath())).object()["resolved_at"].toString(),
                 QStringLiteral("2026-03-01T09:15:00Z"));
    }

    void aNewLogIsPrivate()
    {
        writeFindings("a.jsonl", {finding("one")});
        auto service = loadedService();
        service->markResolved(service->gaps()->at(0));
        // 0x0077 covers every group and other bit of QFileDevice permissions; none may be set.
        QCOMPARE(QFileInfo(logPath()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(logLines().size(), 1);
    }

    // Another writer's last line without its line feed would fuse with ours
    // and lose both hashes.
    void aLogWithoutItsLastLineFeedGetsOne()
    {
        writeFindings("a.jsonl", {finding("one"), finding("two")});
        const QString other = gapHash("claude", "P2", {}, {}, {}, "two");
        // The other writer's line has no trailing line feed.
        writeFile(logPath(), QJsonDocument(QJsonObject{{"hash", other}}).toJson(QJsonDocument::Compact));
        auto service = loadedService();
        QCOMPARE(findingsOf(*service->gaps()), QStringList{"one"});
        service->markResolved(service->gaps()->at(0));
        // The service adds the missing line feed first, so each hash sits on its own line.
        QCOMPARE(logLines().size(), 2);
        auto again = loadedService();
        QCOMPARE(again->gaps()->count(), 0);
        // A fresh service reads both hashes back, so both gaps stay hidden.
        QCOMPARE(again->resolvedCount(), 2);
    }

    // A rebuilt page keeps the finding hidden while it is unchanged; any
    // change to what the hash covers lists it again as a new gap.
    void aResolvedFindingStaysHiddenUntilItChanges_data()
    {
        // The hash covers juror, severity, rule, file, line and the first 200 characters of the
        // finding; the time, the suggested fix and later characters are left out. The base text is
        // 200 a's then b: changing the 201st character keeps it hidden, while replacing the 200th
        // with B lists it again.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("listed");
        QTest::newRow("unchanged") << "" << QJsonValue() << false;
        QTest::newRow("time stamp") << "ts" << QJsonValue("2026-05-01T00:00:00Z") << false;
        QTest::newRow("fix") << "suggested_fix" << QJsonValue("another fix") << false;
        QTest::newRow("after 200 characters") << "finding" << QJsonValue(QString(200, 'a') + "c") << false;
        QTest::newRow("rule") << "rule" << QJsonValue("other-rule") << true;
        QTest::newRow("file") << "file" << QJsonValue("other.html") << true;
        QTest::newRow("line") << "line" << QJsonValue(13) << true;
        QTest::newRow("juror") << "juror" << QJsonValue("codex") << true;
        QTest::newRow("severity") << "severity" << QJsonValue("P0") << true;
        QTest::newRow("200th character") << "finding" << QJsonValue(QString(199, 'a') + "Bb") << true;
    }

    void aResolvedFindingStaysHiddenUntilItChanges()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject row{{"juror", "claude"}, {"severity", "P2"}, {"rule", "contrast"}, {"file", "index.html"},
                        {"line", 12},        {"finding", QString(200, 'a') + "b"}};
        writeFindings("a.jsonl", {row});
        {
            auto first = loadedService();
            first->markResolved(first->gaps()->at(0));
        }
        QCOMPARE(loadedService()->gaps()->count(), 0);
        if (!key.isEmpty())
            row[key] = value;
        writeFindings("a.jsonl", {row});
        QTEST(loadedService()->gaps()->count() == 1, "listed");
    }

    void aLogOfRepeatsAndJunkCountsDistinctHashes()
    {
        writeFindings("a.jsonl", {finding("one"), finding("two")});
        const QString one = gapHash("claude", "P2", {}, {}, {}, "one");
        // Two copies of one valid hash and a hash matching no gap.
        QByteArray log = line({{"hash", one}}) + line({{"hash", one}}) + line({{"hash", "feedface"}});
        // Non-JSON, an array, a numeric hash, a missing hash and blank lines count nothing.
        log += "not json\n[\"hash\"]\n{\"hash\":5}\n{\"other\":\"x\"}\n\n\n";
        // Pieces are not trimmed, but JSON allows blanks around a value.
        log += "  {\"hash\":\"cafe\"}\r\n";
        writeFile(logPath(), log);
        auto service = loadedService();
        QCOMPARE(findingsOf(*service->gaps()), QStringList{"two"});
        // Distinct string hashes: one, feedface and cafe make 3.
        QCOMPARE(service->resolvedCount(), 3);
        QVERIFY(service->statusLine().endsWith(" · 3 resolved"));
    }

    void resolvingTwiceAppendsTwiceAndCountsOnce()
    {
        writeFindings("a.jsonl", {finding("one")});
        auto service = loadedService();
        const Gap gap = service->gaps()->at(0);
        service->markResolved(gap);
        // The second call appends again rather than checking the log first.
        service->markResolved(gap);
        QCOMPARE(logLines().size(), 2);
        // Counted once, as resolved hashes are distinct.
        QCOMPARE(service->resolvedCount(), 1);
        QVERIFY(service->statusLine().endsWith(" · 1 resolved"));
    }

    void aLogThatCannotBeWrittenStillHidesTheGap()
    {
        writeFindings("a.jsonl", {finding("one"), finding("two")});
        // A folder at the log's path makes appending fail.
        QVERIFY(QDir().mkpath(logPath()));
        auto service = loadedService();
        const QStringList before = treeUnder(juryDir());
        // The gap is still hidden in memory and counted, while the tree under the jury folder is
        // left as it was, with no new files.
        service->markResolved(service->gaps()->at(0));
        QCOMPARE(service->gaps()->count(), 1);
        QVERIFY(service->statusLine().endsWith(" · 1 resolved"));
        QCOMPARE(treeUnder(juryDir()), before);
        QVERIFY(QFileInfo(logPath()).isDir());
    }

    // Huge, long-lined, binary and deeply nested findings: the scan ends,
    // the bad lines are skipped and the good ones counted.
    void survivesHostileFindings()
    {
        QByteArray bytes;
        // Fifty 1 MiB lines that never close their string, so each fails to parse.
        const QByteArray unterminated = "{\"finding\":\"" + QByteArray(1024 * 1024, 'x') + '\n';
        for (int i = 0; i < 50; ++i)
            bytes += unterminated;
        // A complete 1 MiB line is kept, so lines of that length are read.
        bytes += "{\"finding\":\"" + QByteArray(1024 * 1024, 'y') + "\"}\n";
        const QByteArray repeated = line(finding("repeated"));
        // 100000 copies fold into one gap with that count.
        for (int i = 0; i < 100000; ++i)
            bytes += repeated;
        // NUL bytes inside a line and between lines.
        static const char withNul[] = "{\"finding\":\"nul\0\"}\n\0\0\0\n";
        bytes += QByteArray(withNul, sizeof withNul - 1);
        bytes += "{\"finding\":\"deep\",\"x\":" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}\n";
        // Nesting 5000 deep is rejected, as the check below shows.
        bytes += "{\"finding\":\"deeper\",\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}\n";
        bytes += "<b>not</b> json\n";
        writeFile(findingsDir() + "/big.jsonl", bytes);
        // Over 50 MiB in all.
        QVERIFY(bytes.size() > 50 * 1024 * 1024);
        auto service = loadedService();
        QHash<QString, int> counts;
        for (const Gap &gap : service->gaps()->gaps())
            counts.insert(gap.finding.left(8), gap.occurrenceCount);
        QCOMPARE(counts.value("repeated"), 100000);
        QCOMPARE(counts.value(QString(8, 'y')), 1);
        QVERIFY(!counts.contains(QString(8, 'x')));
        QVERIFY(!counts.contains("deeper"));
    }

    void aLogOfJunkIsReadButNeverRewritten()
    {
        QByteArray junk;
        for (int i = 0; i < 10000; ++i)
            junk += "junk line " + QByteArray::number(i) + '\n';
        writeFile(logPath(), junk);
        writeFindings("a.jsonl", {finding("one")});
        auto service = loadedService();
        // No junk line holds a hash, so nothing counts as resolved.
        QCOMPARE(service->resolvedCount(), 0);
        service->refresh();
        service->markResolved(service->gaps()->at(0));
        const QByteArray log = readAll(logPath());
        QVERIFY(log.startsWith(junk));
        // The 10000 junk lines stay as they were, followed by the one new line.
        QCOMPARE(log.count('\n'), 10001);
    }
};

DZ_TEST(GapTrackerServiceTest)

#include "tst_GapTrackerService.moc"
