/*
 * Checks the capture service's work beyond plain turns. That covers spotting capability gaps and
 * their domains, writing gaps to their own day files, rewriting feedback and removing records in
 * place, and writing design sessions. Rewrites go line by line through today's file (today and
 * yesterday for removal) and the matching corpus file. Lines they cannot decode are left as they
 * were, and lines appended during a rewrite are kept. The installed gap function is process-wide,
 * so cleanup resets it after each test.
 */
#include "CaptureRig.h"

#include "support/FileAssertions.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Capture/Session.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using Record = CaptureService::CaptureRecord;

namespace {

QList<QJsonObject> objects(const QString &path)
{
    // A line that does not parse yields an empty object rather than being skipped, so positions
    // still match the file's lines.
    QList<QJsonObject> found;
    for (const QByteArray &line : readFile(path).split('\n')) {
        if (!line.isEmpty())
            found << QJsonDocument::fromJson(line).object();
    }
    return found;
}

} // namespace

// Gaps, feedback, removal and design sessions over the same day files.
class CaptureRewritesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { CaptureService::setCapabilityGapFunction({}); }

    void gapsAndTheirDomains_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("gap");
        QTest::addColumn<QString>("domain");
        // The built-in check ignores case but needs the ASCII apostrophe; the typographic one is
        // not a gap. The domain is inferred from the prompt even when the reply is no gap.
        QTest::newRow("any case") << "make me a slide deck" << "I'M UNABLE TO do that" << true << "pptx";
        QTest::newRow("typographic apostrophe") << "make me a slide deck" << "I’m unable to do that" << false
                                                << "pptx";
        QTest::newRow("can only provide") << "summarise this" << "I can only provide text" << true << "general";
        QTest::newRow("pdf") << "export my report" << "i cannot create a PDF" << true << "pdf";
        // When a prompt mentions both a deck and pdf, pdf wins.
        QTest::newRow("pdf before deck") << "a deck, and also as pdf" << "i'm not able to" << true << "pdf";
        QTest::newRow("reminders") << "remind me at five" << "that is outside my capabilities" << true
                                   << "reminders";
        // Without a known keyword the domain falls back to "general".
        QTest::newRow("no marker") << "hello" << "Here you are." << false << "general";
    }
    void gapsAndTheirDomains()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, reply);
        QFETCH(bool, gap);
        QFETCH(QString, domain);
        QCOMPARE(CaptureService::looksLikeCapabilityGap(reply), gap);
        QCOMPARE(CaptureService::inferGapDomain(prompt, reply), domain);
    }

    void anInstalledGapFunctionWins()
    {
        // A set function replaces the built-in markers; setting an empty one restores them.
        CaptureService::setCapabilityGapFunction([](const QString &reply) { return reply == "scripted"; });
        QVERIFY(CaptureService::looksLikeCapabilityGap("scripted"));
        QVERIFY(!CaptureService::looksLikeCapabilityGap("i'm unable to"));
        CaptureService::setCapabilityGapFunction({});
        QVERIFY(CaptureService::looksLikeCapabilityGap("i'm unable to"));
    }

    void aGapIsItsOwnFileAndNoTurn()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        rig.turn(QStringLiteral("a turn"));
        // Five seconds later, still the same UTC day as the turn.
        rig.now = rig.now.addSecs(5);
        const std::optional<QString> file =
            rig.capture.recordGap("designer", "make me a slide deck", "I'm unable to do that", "c1");
        // Gaps go to their own day file. The turn count stays at 1 below, so a gap is not counted
        // as a turn.
        QCOMPARE(file, std::optional(CaptureService::localGapPath(rig.now)));
        QCOMPARE(QFileInfo(*file).fileName(), QStringLiteral("gaps-2026-03-04.jsonl"));
        QCOMPARE(fileMode(*file), 0600);
        const QJsonObject gap = objects(*file).value(0);
        // The source carries the inferred domain. A gap is stored as a thumbs-down with weight 3.0
        // held as a double, no artifact, and marked trainable.
        QCOMPARE(gap.value("source").toString(), QStringLiteral("capability-gap:pptx"));
        QCOMPARE(gap.value("feedback").toString(), QStringLiteral("down"));
        QVERIFY(gap.value("weight").isDouble());
        QCOMPARE(gap.value("weight").toDouble(), 3.0);
        // The default of true makes a missing key fail this check.
        QCOMPARE(gap.value("artifact_present").toBool(true), false);
        QCOMPARE(gap.value("trainable_signal").toBool(), true);
        const QString userHash = CaptureRig::sha256("ann@example.com");
        QCOMPARE(gap.value("conversation_id").toString(), CaptureRig::sha256(userHash + ":c1"));
        QCOMPARE(rig.capture.lastWriteAt(), std::optional(rig.now));
        QCOMPARE(rig.capture.capturesTodayCount(), 1);
        // A contributing profile also gets an identical gap line in the corpus gap file.
        QCOMPARE(readFile(CaptureService::corpusGapPath(rig.now)), readFile(*file));
    }

    void feedbackMarksTodaysMatchesOnly()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        // Yesterday's copy of the same reply.
        rig.now = rig.now.addDays(-1);
        rig.turn(QStringLiteral("the reply"), "c1", 2.5);
        const QByteArray yesterday = readFile(rig.today());
        rig.now = rig.now.addDays(1);
        rig.turn(QStringLiteral("the reply"), "c1", 2.5);
        rig.turn(QStringLiteral("other reply"), "c1", 2.5);
        rig.turn(QStringLiteral("the reply"), "c2", 2.5);
        rig.turn(QStringLiteral("the reply"), "c1", 2.5);
        SignalRecorder recorder(&rig.capture);

        // A match needs both the conversation id and the reply text, and only today's files are
        // touched.
        rig.capture.updateFeedback("c1", "the reply", "up");
        QStringList local;
        for (const QJsonObject &object : objects(rig.today()))
            local << object.value("feedback").toString() + "/" + QString::number(object.value("weight").toDouble());
        // Marked local lines keep weight 2.5. The marked corpus lines read back with weight 1,
        // while the unmarked ones stay at 2.5.
        QCOMPARE(local, (QStringList{"up/2.5", "none/2.5", "none/2.5", "up/2.5"}));
        QStringList corpus;
        for (const QJsonObject &object : objects(rig.corpusToday()))
            corpus << object.value("feedback").toString() + "/" + QString::number(object.value("weight").toDouble());
        QCOMPARE(corpus, (QStringList{"up/1", "none/2.5", "none/2.5", "up/1"}));
        QCOMPARE(readFile(rig.yesterday()), yesterday);
        QCOMPARE(fileMode(rig.today()), 0600);
        // A feedback rewrite emits no signals.
        QCOMPARE(recorder.names(), QStringList());
    }

    void feedbackThatMatchesNothingChangesNothing()
    {
        CaptureRig rig;
        rig.turn(QStringLiteral("the reply"), "c1");
        const QByteArray before = readFile(rig.today());
        SignalRecorder recorder(&rig.capture);
        rig.capture.updateFeedback("c1", "a reply never captured", "up");
        // An empty reply or an empty feedback value matches nothing.
        rig.capture.updateFeedback("c1", QString(), "up");
        rig.capture.updateFeedback("c1", "the reply", QString());
        // Another user's hash: the stored id no longer matches.
        rig.profiles.update([](Profile &profile) { profile.email = QStringLiteral("bob@example.com"); });
        rig.capture.updateFeedback("c1", "the reply", "down");
        // Removal needs the exact timestamp and response; a timestamp from another day finds
        // nothing.
        rig.capture.deleteCapture("2020-01-01T00:00:00Z", "the reply");
        rig.capture.deleteCapture(QString(), QString());
        QCOMPARE(readFile(rig.today()), before);
        QCOMPARE(recorder.names(), QStringList());

        // Without any files, nothing is made.
        QVERIFY(QDir(CaptureService::localCapturesDir()).removeRecursively());
        rig.capture.updateFeedback("c1", "the reply", "up");
        rig.capture.deleteCapture("2026-03-04T10:00:00Z", "the reply");
        QVERIFY(!QFileInfo::exists(CaptureService::localCapturesDir()));
    }

    void removalDropsEveryExactMatchFromTodayOrYesterday()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        rig.turn(QStringLiteral("only"));
        const QByteArray corpus = readFile(rig.corpusToday());
        // Removing the only line leaves an empty file in place with a count of 0. The corpus copy
        // is not changed by removal.
        rig.capture.deleteCapture("2026-03-04T10:00:00Z", "only");
        QCOMPARE(readFile(rig.today()), QByteArray());
        QVERIFY(QFileInfo::exists(rig.today()));
        QCOMPARE(rig.capture.capturesTodayCount(), 0);
        QCOMPARE(readFile(rig.corpusToday()), corpus);

        const QString ts = QStringLiteral("2026-03-03T12:00:00Z");
        // Both exact "twin" lines go, but "twin " with its trailing space and "keep" stay, in
        // order.
        writeFile(rig.yesterday(), CaptureRig::line(ts, "twin") + CaptureRig::line(ts, "twin ")
                                       + CaptureRig::line(ts, "twin") + CaptureRig::line(ts, "keep"));
        rig.capture.deleteCapture(ts, "twin");
        QStringList left;
        for (const QJsonObject &object : objects(rig.yesterday()))
            left << object.value("response").toString();
        QCOMPARE(left, (QStringList{"twin ", "keep"}));
    }

    void linesNotDecodedSurviveARewriteInPlace()
    {
        CaptureRig rig;
        rig.turn(QStringLiteral("the reply"));
        const QByteArray good = readFile(rig.today());
        // Each kept line fails differently: cut off, not JSON, a weight given as a string, or a
        // byte that is not valid UTF-8.
        const QByteArray truncated = "{\"agent\":\"designer\",\"artifact_pre";
        const QByteArray notJson = "not json at all";
        QJsonObject stringWeight = QJsonDocument::fromJson(good).object();
        stringWeight.insert("weight", "1");
        const QByteArray wrongType = QJsonDocument(stringWeight).toJson(QJsonDocument::Compact);
        const QByteArray invalid = "{\"response\":\"\xff\"}";
        // The file ends without a line feed. The rewrite adds one, hence the empty seventh piece
        // below.
        writeFile(rig.today(), truncated + "\n" + good + notJson + "\n" + wrongType + "\n" + good + invalid);

        rig.capture.updateFeedback("c1", "the reply", "saved");
        const QByteArrayList lines = readFile(rig.today()).split('\n');
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines.at(0), truncated);
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value("feedback").toString(), QStringLiteral("saved"));
        QCOMPARE(lines.at(2), notJson);
        // The line with a string weight survives byte for byte, even though its response matches.
        QCOMPARE(lines.at(3), wrongType);
        QCOMPARE(QJsonDocument::fromJson(lines.at(4)).object().value("feedback").toString(), QStringLiteral("saved"));
        QCOMPARE(lines.at(5), invalid);
        QCOMPARE(lines.at(6), QByteArray());
    }

    void aLineAppendedDuringARewriteSurvives()
    {
        CaptureRig rig(CaptureRig::Profile::contributing);
        rig.turn(QStringLiteral("the reply"));
        const QByteArray outsider = CaptureRig::line("2026-03-04T10:00:01Z", "written by an outside tool");
        QStringList hooked;
        // The hook runs during each file's rewrite. Appending there imitates another writer, once
        // for the local file and once for the corpus file.
        rig.capture.setRewriteHook([&](const QString &path) {
            hooked << QFileInfo(path).fileName();
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            file.write(outsider);
        });
        rig.capture.updateFeedback("c1", "the reply", "down");
        QCOMPARE(hooked, (QStringList{"2026-03-04.jsonl", "learning-coding-pairs-2026-03-04.jsonl"}));
        for (const QString &path : {rig.today(), rig.corpusToday()}) {
            const QList<QJsonObject> records = objects(path);
            // Each file holds the rewritten record followed by the outsider line, intact.
            QCOMPARE(records.size(), 2);
            QCOMPARE(records.at(0).value("feedback").toString(), QStringLiteral("down"));
            QVERIFY(readFile(path).endsWith(outsider));
        }
    }

    void designSessionsAreOneSortedLine()
    {
        Session session;
        // Fixed ids and a fixed UTC start time make the line deterministic.
        session.sessionID = QStringLiteral("5B0D7A8E-0000-4000-8000-000000000001");
        session.projectID = QStringLiteral("5B0D7A8E-0000-4000-8000-000000000002");
        session.startedAt = QDateTime(QDate(2026, 3, 4), QTime(9, 15, 30), Qt::UTC);
        session.brief = QStringLiteral("A calm\nlanding page");
        session.designTokensUsed = {QStringLiteral("color.primary")};
        session.variants = {{QStringLiteral("local"), QStringLiteral("abc"), true}};
        session.comments = {{10, 20, QStringLiteral("tighter")}};
        session.userHash = CaptureRig::sha256("ann@example.com");

        CaptureRig rig(CaptureRig::Profile::contributing);
        const std::optional<QString> file = rig.capture.captureDesignSession(session);
        QCOMPARE(file, std::optional(CaptureService::designSessionLocalPath(rig.now)));
        QCOMPARE(QFileInfo(*file).fileName(), QStringLiteral("design-sessions-2026-03-04.jsonl"));
        const QByteArray bytes = readFile(*file);
        // The file holds exactly the session's own serialised line, ending in one line feed.
        QCOMPARE(bytes, session.toJsonLine());
        QCOMPARE(bytes.count('\n'), 1);
        QCOMPARE(readFile(CaptureService::designSessionCorpusPath(rig.now)), bytes);
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(object.value("startedAt").toString(), QStringLiteral("2026-03-04T09:15:30Z"));
        // Keys are sorted, so "accepted" comes first both in the object and in the raw bytes.
        QCOMPARE(object.keys().first(), QStringLiteral("accepted"));
        QVERIFY(bytes.indexOf("\"accepted\"") < bytes.indexOf("\"brief\""));
        QCOMPARE(rig.capture.lastWriteAt(), std::optional(rig.now));
        // Design sessions set lastWriteAt but do not count toward today's turns.
        QCOMPARE(rig.capture.capturesTodayCount(), 0);

        CaptureRig local;
        // A profile without contribute still gets the local file but no corpus copy. With no
        // profile store, nothing is written and nullopt comes back.
        QVERIFY(local.capture.captureDesignSession(session));
        QVERIFY(!QFileInfo::exists(CaptureService::designSessionCorpusPath(local.now)));
        local.capture.attachProfileStore(nullptr);
        QCOMPARE(local.capture.captureDesignSession(session), std::nullopt);
    }
};

DZ_TEST(CaptureRewritesTest)
#include "tst_CaptureRewrites.moc"
