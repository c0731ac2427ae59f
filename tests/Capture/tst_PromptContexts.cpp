/*
 * Tests the two services that turn recent capture into a text block placed ahead of prompts.
 * CameraContextService keeps the latest trimmed caption and offers it for 90 seconds of its
 * injected clock. GlassesContextService reads JSON lines from glasses-realtime-*.jsonl files in
 * the learning folder. It folds records of kind realtime-glasses into a Context of topic, digest,
 * session folder and capped lists of transcript chunks and frame captions, and renders that for 60
 * seconds after its stamp. Reads finish asynchronously and report through rescanned, so each case
 * calls refresh and waits; attach adds a file watcher that triggers the same reads on changes.
 */
#include "support/FileAssertions.h"
#include "support/GuiLatency.h"
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Capture/CameraContextService.h"
#include "Capture/GlassesContextService.h"
#include "Core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QDateTime base = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

const QString cameraLeadIn =
    QStringLiteral("## Recent camera context (device camera)\nThe camera vision lane most recently saw:\n- ");
// Header line of the glasses block; a context with no fields renders as this line plus a line
// feed.
const QString glassesHeader = QStringLiteral("## Recent glasses context (zoruviz's first-person view, last 60s)");

QByteArray line(const QJsonObject &record)
{
    // One record per line, kept compact so the record has no inner line feeds to break the
    // line-based reader.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

QJsonObject glasses(QJsonObject fields = {})
{
    // Records without this kind, or with a kind that is not a string, are not folded in, as
    // foldsOnlyGlassesRecords checks.
    fields.insert(QStringLiteral("kind"), QStringLiteral("realtime-glasses"));
    return fields;
}

} // namespace

class CameraContextTest : public QObject
{
    Q_OBJECT
private slots:
    void offersAFreshCaptionFor90Seconds()
    {
        CameraContextService camera;
        QDateTime now = base;
        camera.setClock([&] { return now; });
        QCOMPARE(camera.contextPrefix(), QString());
        QVERIFY(!camera.isRecent());

        // White space at both ends, the line feed included, is trimmed before the caption is
        // stored.
        camera.update(QStringLiteral("  a desk lamp \n"));
        QCOMPARE(camera.latestCaption(), std::optional<QString>("a desk lamp"));
        QCOMPARE(camera.updatedAt(), std::optional(base));
        const QString block = QStringLiteral("## Recent camera context (device camera)\n"
                                             "The camera vision lane most recently saw:\n- a desk lamp\n");
        // Pins the lead-in's length so that a change to its wording shows up here first.
        QCOMPARE(cameraLeadIn.size(), 85);
        QCOMPARE(camera.contextPrefix(), block);
        // At 89 seconds the caption is still offered and at 90 it is not, so freshness means under
        // 90 seconds, not up to and including 90.
        now = base.addSecs(89);
        QCOMPARE(camera.contextPrefix(), block);
        now = base.addSecs(90);
        QCOMPARE(camera.contextPrefix(), QString());
        QVERIFY(!camera.isRecent());
        // Expiry hides the prefix but keeps the caption and its stamp.
        QCOMPARE(camera.latestCaption(), std::optional<QString>("a desk lamp"));
        // A stamp 30 seconds ahead of the clock still counts as recent.
        now = base.addSecs(-30); // a stamp in the future
        QVERIFY(camera.isRecent());

        now = base.addSecs(200);
        camera.update(QStringLiteral("a cup"));
        // A new caption restarts the window: 289 s is 89 s after the update at 200 s.
        now = base.addSecs(289);
        QCOMPARE(camera.contextPrefix(), cameraLeadIn + "a cup\n");
    }

    void aBlankCaptionChangesNothing()
    {
        CameraContextService camera;
        QDateTime now = base;
        camera.setClock([&] { return now; });
        camera.update(QStringLiteral("a desk lamp"));
        now = base.addSecs(120);
        SignalRecorder recorder(&camera);
        // A caption of only white space trims to nothing, so it emits no signal and leaves the old
        // stamp, which at 120 s is already stale.
        camera.update(QStringLiteral(" \n\t "));
        QVERIFY(recorder.names().isEmpty());
        QCOMPARE(camera.updatedAt(), std::optional(base));
        QVERIFY(!camera.isRecent());
    }

    void quotesHugeCaptionsWhole()
    {
        CameraContextService camera;
        // 200 000 copies of a multi-code-point emoji: the caption must pass through whole, with no
        // cut and no split sequence.
        const QString emoji = QStringLiteral("👩🏽‍💻").repeated(200'000);
        camera.update(emoji);
        QCOMPARE(camera.contextPrefix(), cameraLeadIn + emoji + u'\n');
    }
};
DZ_TEST(CameraContextTest)

// The real learning folder of the temporary home, and the real file watcher.
class GlassesContextTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each case starts from an empty learning folder in the temporary home and a new service
        // on it.
        QDir(AppPaths::learningDir()).removeRecursively();
        QVERIFY(QDir().mkpath(AppPaths::learningDir()));
        // An hour after base, so records stamped at base fall outside the 60-second window unless
        // a case moves the clock.
        m_now = base.addSecs(3600);
        m_service = std::make_unique<GlassesContextService>(AppPaths::learningDir());
        m_service->setClock([this] { return m_now; });
    }
    void cleanup()
    {
        // The service goes first, so no read of the folder runs while it is being deleted.
        m_service.reset();
        QDir(AppPaths::learningDir()).removeRecursively();
    }

    void foldsARecordInOnce()
    {
        append("glasses-realtime-a.jsonl",
               line(glasses({{"ts", "2025-03-01T09:30:00Z"}, {"topic", "kitchen"}})));
        // A single line is read, so the total becomes 1.
        refreshed();
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("kitchen"));
        QCOMPARE(m_service->context().updatedAt, std::optional(base));
        QCOMPARE(m_service->context().totalIngested, 1);
        SignalRecorder recorder(m_service.get());
        // A second refresh with no new bytes still emits rescanned but folds nothing again,
        // because the read position for the file carries over between refreshes.
        refreshed();
        QCOMPARE(recorder.names(), QStringList{"rescanned"});
    }

    void readsTheTimeStamp_data()
    {
        QTest::addColumn<QJsonValue>("ts");
        QTest::addColumn<bool>("kept");
        // Only whole-second ISO stamps with a zone are taken; 11:30 at +02:00 is the same instant
        // as 09:30Z, so both give base.
        QTest::newRow("Z") << QJsonValue("2025-03-01T09:30:00Z") << true;
        QTest::newRow("offset") << QJsonValue("2025-03-01T11:30:00+02:00") << true;
        // A fraction, a missing zone, a number or no ts at all leave the stamp at the clock's time
        // of reading, m_now.
        QTest::newRow("fraction") << QJsonValue("2025-03-01T09:30:00.5Z") << false;
        QTest::newRow("no zone") << QJsonValue("2025-03-01T09:30:00") << false;
        QTest::newRow("number") << QJsonValue(1740821400) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void readsTheTimeStamp()
    {
        QFETCH(QJsonValue, ts);
        QFETCH(bool, kept);
        QJsonObject record = glasses();
        if (!ts.isUndefined())
            record.insert(QStringLiteral("ts"), ts);
        append("glasses-realtime-a.jsonl", line(record));
        refreshed();
        QCOMPARE(m_service->context().updatedAt, std::optional(kept ? base : m_now));
    }

    void foldsOnlyGlassesRecords()
    {
        append("glasses-realtime-a.jsonl",
               line({{"kind", "other"}, {"topic", "x"}}) + line({{"topic", "y"}})
                   + line({{"kind", 3}, {"topic", "z"}}));
        SignalRecorder recorder(m_service.get());
        refreshed();
        QCOMPARE(recorder.names(), QStringList{"rescanned"});
        // Three lines with the wrong kind or none leave the context equal to a default one, its
        // total included.
        QCOMPARE(m_service->context(), GlassesContextService::Context());
    }

    void keepsOrReplacesTexts()
    {
        // The second record's empty topic and digest keep the first record's values, but its empty
        // session_dir replaces "/s/1"; the third record's non-string values change nothing, yet
        // all three lines count toward totalIngested.
        append("glasses-realtime-a.jsonl",
               line(glasses({{"topic", "kitchen"}, {"synthesis", "cooking"}, {"session_dir", "/s/1"}}))
                   + line(glasses({{"topic", ""}, {"synthesis", ""}, {"session_dir", ""}}))
                   + line(glasses({{"topic", 5}, {"synthesis", QJsonArray{"x"}}, {"session_dir", true}})));
        refreshed();
        const GlassesContextService::Context &context = m_service->context();
        QCOMPARE(context.lastTopic, std::optional<QString>("kitchen"));
        QCOMPARE(context.lastSessionDigest, std::optional<QString>("cooking"));
        QCOMPARE(context.lastSessionDir, std::optional<QString>(""));
        QCOMPARE(context.totalIngested, 3);
    }

    void chunksTranscripts_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QStringList>("chunks");
        // The three kinds of end mark become full stops, and up to three sentences share one
        // chunk.
        QTest::newRow("three marks") << "One. Two? Three!" << QStringList{"One. Two. Three."};
        // A fourth sentence starts a new chunk.
        QTest::newRow("four sentences") << "A. B. C. D." << QStringList{"A. B. C.", "D."};
        // A string of marks alone is kept as it stands.
        QTest::newRow("only marks") << "?!." << QStringList{"?!."};
        // White space alone gives no chunks.
        QTest::newRow("white space") << "  \n " << QStringList{};
        // A line feed becomes a space inside the chunk.
        QTest::newRow("line feed") << "Line one\nline two." << QStringList{"Line one line two."};
        // Text with no end mark is trimmed and given a full stop.
        QTest::newRow("no mark") << "  just words  " << QStringList{"just words."};
    }
    void chunksTranscripts()
    {
        QFETCH(QString, transcript);
        QFETCH(QStringList, chunks);
        QCOMPARE(GlassesContextService::chunkTranscript(transcript), chunks);
    }

    void capsChunksAndCaptions()
    {
        QByteArray lines;
        for (int i = 1; i <= 12; ++i)
            lines += line(glasses({{"transcript", QStringLiteral("Chunk %1.").arg(i)}}));
        QJsonArray captions{1, "", QJsonObject()};
        for (int i = 1; i <= 25; ++i)
            captions.append(QStringLiteral("scene %1").arg(i));
        // 28 entries in all, three of them not plain captions; the last 20 kept run from scene 6
        // to scene 25.
        lines += line(glasses({{"frame_captions", captions}}));
        append("glasses-realtime-a.jsonl", lines);
        refreshed();
        const GlassesContextService::Context &context = m_service->context();
        QCOMPARE(context.lastTranscriptChunks.size(), 10);
        QCOMPARE(context.lastTranscriptChunks.first(), QStringLiteral("Chunk 3."));
        QCOMPARE(context.lastFrameCaptions.size(), 20);
        QCOMPARE(context.lastFrameCaptions.first(), QStringLiteral("scene 6"));
        QCOMPARE(context.lastFrameCaptions.last(), QStringLiteral("scene 25"));
    }

    void rendersTheBlock()
    {
        QByteArray lines;
        for (int i = 1; i <= 6; ++i)
            lines += line(glasses({{"transcript", QStringLiteral("Chunk %1").arg(i)}}));
        // The seventh chunk: no end mark, so it is kept as written, then cut.
        const QString longChunk = QStringLiteral("👍🏽").repeated(450);
        // 2100 characters, cut to 2000 in the rendered digest.
        const QString digest = QString(2100, u'd');
        lines += line(glasses({{"ts", "2025-03-01T09:30:00Z"},
                               {"topic", "kitchen"},
                               {"synthesis", digest},
                               {"transcript", longChunk},
                               {"frame_captions", QJsonArray{"a", "b", "c", "d", "e", "f"}}}));
        append("glasses-realtime-a.jsonl", lines);
        // 59 seconds after the record's stamp, still inside the 60-second window.
        m_now = base.addSecs(59);
        refreshed();
        // The block lists the five latest spoken chunks and the five latest scene captions, newest
        // first. The spoken list is the long chunk cut to 400 of its 450 emoji, then Chunk 6 down
        // to Chunk 3. The scene list runs from f to b, with a dropped.
        const QString expected = glassesHeader + "\n**topic:** kitchen\n**session digest:**\n" + QString(2000, u'd')
                                 + "\n**recent spoken (latest first):**\n- " + QStringLiteral("👍🏽").repeated(400)
                                 + "\n- Chunk 6.\n- Chunk 5.\n- Chunk 4.\n- Chunk 3.\n"
                                 + "**recent scene (latest first):**\n- f\n- e\n- d\n- c\n- b\n";
        QCOMPARE(m_service->contextPrefix(), expected);
        // At 60 seconds the block is gone.
        m_now = base.addSecs(60);
        QCOMPARE(m_service->contextPrefix(), QString());
        QVERIFY(!m_service->isRecent());
    }

    void aBareRecentContextIsTheHeaderAlone()
    {
        append("glasses-realtime-a.jsonl", line(glasses()));
        refreshed();
        // No topic, digest or lists, and no ts, so the record is stamped at reading and is fresh;
        // the block is the header alone.
        QCOMPARE(m_service->contextPrefix(), glassesHeader + "\n");
    }

    void readsFilesInNameOrderOnly()
    {
        // b is written first and a 20 ms later, yet files are read in name order, so a's record
        // comes first and b's topic is the last one folded in.
        append("glasses-realtime-b.jsonl", line(glasses({{"topic", "from b"}})));
        QTest::qWait(20);
        append("glasses-realtime-a.jsonl", line(glasses({{"topic", "from a"}})));
        // A .json ending, an old- prefix and a folder named like a data file are all passed over;
        // only the two matching files count, giving 2.
        append("glasses-realtime-x.json", line(glasses({{"topic", "wrong ending"}})));
        append("old-glasses-realtime-1.jsonl", line(glasses({{"topic", "wrong start"}})));
        QVERIFY(QDir().mkpath(AppPaths::learningDir() + "/glasses-realtime-z.jsonl"));
        refreshed();
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("from b"));
        QCOMPARE(m_service->context().totalIngested, 2);
    }

    // A line still being written is read once it is whole.
    void readsALineWrittenInTwoParts()
    {
        const QByteArray whole = line(glasses({{"topic", "kitchen – ☕"}}));
        // The cut falls one byte into a multibyte sequence, leaving both an incomplete character
        // and no line feed.
        const qsizetype cut = whole.indexOf("\xe2\x98\x95") + 1; // inside the cup's bytes
        append("glasses-realtime-a.jsonl", whole.left(cut));
        refreshed();
        // A line without its line feed is not consumed; after the rest arrives it is read whole,
        // with its text intact.
        QCOMPARE(m_service->context().totalIngested, 0);
        append("glasses-realtime-a.jsonl", whole.mid(cut));
        refreshed();
        QCOMPARE(m_service->context().totalIngested, 1);
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("kitchen – ☕"));
    }

    void rereadsAFileThatBecameShorter()
    {
        // The long digest makes the first contents longer than the rewrite, so the stored read
        // position lies past the new end of the file.
        append("glasses-realtime-a.jsonl",
               line(glasses({{"topic", "first"}, {"synthesis", QString(300, u's')}})) + line(glasses()));
        refreshed();
        QFile file(AppPaths::learningDir() + "/glasses-realtime-a.jsonl");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(line(glasses({{"topic", "rewritten"}})));
        file.close();
        refreshed();
        // A file shorter than its read position is read again from the start: the two earlier
        // lines plus one gives 3.
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("rewritten"));
        QCOMPARE(m_service->context().totalIngested, 3);
    }

    void skipsBadLines()
    {
        // Seven lines: plain text, an array, a string, a record whose topic holds an invalid byte,
        // a broken object, one with a 512 KiB digest and a valid one; only two are folded in, and
        // the last topic is "after".
        append("glasses-realtime-a.jsonl",
               "not json\n[1,2]\n\"text\"\n{\"kind\":\"realtime-glasses\",\"topic\":\"\xff\"}\n{broken\n"
                   + line(glasses({{"synthesis", QString(512 * 1024, u'x')}}))
                   + line(glasses({{"topic", "after"}})));
        refreshed();
        QCOMPARE(m_service->context().totalIngested, 2);
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("after"));
        // Bad lines are passed over once: the position moves beyond them, so the second read adds
        // nothing.
        refreshed();
        QCOMPARE(m_service->context().totalIngested, 2);
    }

    void followsTheFolderThroughTheWatcher()
    {
        // With the folder gone, attach has to create it, owner-only, as the 0700 mode check shows.
        QDir(AppPaths::learningDir()).removeRecursively();
        QSignalSpy attached(m_service.get(), &GlassesContextService::isAttachedChanged);
        m_service->attach();
        // A repeated attach does nothing more: there is still one isAttachedChanged.
        m_service->attach();
        QCOMPARE(attached.size(), 1);
        QVERIFY(m_service->isAttached());
        QVERIFY(QFileInfo(AppPaths::learningDir()).isDir());
        QCOMPARE(fileMode(AppPaths::learningDir()), 0700);

        QSignalSpy changed(m_service.get(), &GlassesContextService::contextChanged);
        append("glasses-realtime-new.jsonl", line(glasses({{"topic", "created"}})));
        // Watching the folder picks up a file that did not exist before.
        QTRY_VERIFY_WITH_TIMEOUT(m_service->context().lastTopic == std::optional<QString>("created"), 10000);
        // A line appended to a file already listed arrives without any other entry changing.
        append("glasses-realtime-new.jsonl", line(glasses({{"topic", "appended"}})));
        QTRY_VERIFY_WITH_TIMEOUT(m_service->context().lastTopic == std::optional<QString>("appended"), 10000);
        QCOMPARE(m_service->context().totalIngested, 2);

        m_service->detach();
        QVERIFY(!m_service->isAttached());
        // A line written while detached is not read until attach, which then picks up what was
        // written in the meantime.
        append("glasses-realtime-new.jsonl", line(glasses({{"topic", "unwatched"}})));
        QTest::qWait(500);
        QCOMPARE(m_service->context().totalIngested, 2);
        m_service->attach();
        QTRY_COMPARE_WITH_TIMEOUT(m_service->context().lastTopic, std::optional<QString>("unwatched"), 10000);
        append("glasses-realtime-new.jsonl", line(glasses({{"topic", "watched again"}})));
        QTRY_VERIFY_WITH_TIMEOUT(m_service->context().lastTopic == std::optional<QString>("watched again"), 10000);
    }

    void toldWhenFreshnessTurnsOnAndRunsOut()
    {
        // A fresh service with no injected clock, so freshness runs on real time; the record has
        // no ts and is stamped when read.
        m_service = std::make_unique<GlassesContextService>(AppPaths::learningDir());
        m_service->setFreshness(600ms);
        // One change when the record arrives and a second when the 600 ms freshness runs out,
        // driven by a timer with no later query needed.
        QSignalSpy recent(m_service.get(), &GlassesContextService::isRecentChanged);
        append("glasses-realtime-a.jsonl", line(glasses({{"topic", "now"}})));
        refreshed();
        QCOMPARE(recent.size(), 1);
        QVERIFY(m_service->isRecent());
        QTRY_COMPARE_WITH_TIMEOUT(recent.size(), 2, 5000);
        QVERIFY(!m_service->isRecent());
        QCOMPARE(m_service->contextPrefix(), QString());
    }

    void contextRoundTripsThroughJson()
    {
        append("glasses-realtime-a.jsonl", line(glasses({{"ts", "2025-03-01T09:30:00Z"},
                                                         {"topic", "kitchen"},
                                                         {"transcript", "One. Two."},
                                                         {"frame_captions", QJsonArray{"a"}}})));
        refreshed();
        const GlassesContextService::Context &context = m_service->context();
        // toJson and fromJson must carry every field, the optional ones and the lists included, so
        // the context compares equal after the round trip.
        QCOMPARE(GlassesContextService::Context::fromJson(context.toJson()), context);
    }

    // A history of 50 MB: the studio starts at once, the window keeps up,
    // and only the newest part is read, which is where the context comes from.
    void aHugeHistoryIsReadOffTheWindowAndOnlyItsNewestPart()
    {
        const QByteArray old = line(glasses({{"topic", "old"}, {"transcript", "Nothing to see here."}}));
        // About 50 MB of identical old records ahead of one newest record at the very end.
        append("glasses-realtime-a.jsonl", old.repeated(50'000'000 / old.size()));
        append("glasses-realtime-a.jsonl", line(glasses({{"topic", "newest"}, {"frame_captions", QJsonArray{"a mug"}}})));
        QSignalSpy rescanned(m_service.get(), &GlassesContextService::rescanned);
        // Resident memory before the read, in KiB from /proc, to bound how much the read holds at
        // once.
        const qint64 before = residentKiB();
        GuiLatencyProbe latency;
        m_service->attach();
        QVERIFY(m_service->isAttached());
        // The probe, started before attach, checks that the event loop kept responding while the
        // large read ran.
        QVERIFY(rescanned.wait(30000));
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("newest"));
        QCOMPARE(m_service->context().lastFrameCaptions, QStringList{"a mug"});
        // Still ten chunks, because the tail holds plenty of old transcript lines.
        QCOMPARE(m_service->context().lastTranscriptChunks.size(), 10);
        // At most maxReadBytes is read from the end, so the count is bounded by how many old lines
        // fit in that many bytes, plus one.
        QVERIFY(m_service->context().totalIngested <= GlassesContextService::maxReadBytes / old.size() + 1);
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
#ifndef DZ_UNDER_SANITIZER
        // The address sanitizer holds freed blocks back from reuse, so every
        // chunk read stays resident there; the figure means something only
        // with the ordinary allocator.
        QVERIFY2(residentKiB() - before < 20 * 1024, qPrintable(QString::number(residentKiB() - before)));
#endif
    }

    // A file that gained more than one read takes between two reads gives
    // its newest part, from its first whole line.
    void aBurstBetweenReadsGivesItsNewestPart()
    {
        append("glasses-realtime-a.jsonl", line(glasses({{"topic", "first"}})));
        refreshed();
        QCOMPARE(m_service->context().totalIngested, 1);
        const QByteArray burst = line(glasses({{"topic", "burst"}}));
        // Three times maxReadBytes of burst lines, so what arrived since the last read exceeds one
        // read.
        append("glasses-realtime-a.jsonl", burst.repeated(3 * GlassesContextService::maxReadBytes / burst.size()));
        append("glasses-realtime-a.jsonl", line(glasses({{"topic", "last"}})));
        refreshed();
        QCOMPARE(m_service->context().lastTopic, std::optional<QString>("last"));
        const int read = m_service->context().totalIngested - 1;
        // Only the last maxReadBytes are read, starting at the first whole line, so the count lies
        // within one of maxReadBytes / burst.size(); the partial line at the cut is dropped.
        QVERIFY(read >= GlassesContextService::maxReadBytes / burst.size() - 1);
        QVERIFY(read <= GlassesContextService::maxReadBytes / burst.size() + 1);
        refreshed();
        // The skipped earlier part is not read on a later refresh.
        QCOMPARE(m_service->context().totalIngested, read + 1);
    }

private:
    static qint64 residentKiB()
    {
        // Works on Linux only: the VmRSS line of /proc/self/status gives the resident size, and
        // the first field after the six-character key is the figure in kB; returns 0 if the line
        // is missing.
        for (const QByteArray &status : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
            if (status.startsWith("VmRSS:"))
                return status.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
        return 0;
    }

    // Starts a read of the folder and waits until it has been folded in.
    void refreshed()
    {
        // The spy is made before refresh, so an emission during the call is not missed.
        QSignalSpy done(m_service.get(), &GlassesContextService::rescanned);
        m_service->refresh();
        QVERIFY(done.wait(10000));
    }

    void append(const char *name, const QByteArray &bytes)
    {
        // The file is reopened on each call and closed when the QFile goes out of scope, so the
        // bytes are on disk before the next refresh.
        QFile file(AppPaths::learningDir() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QDateTime m_now;
    std::unique_ptr<GlassesContextService> m_service;
};
DZ_TEST(GlassesContextTest)

#include "tst_PromptContexts.moc"
