/*
 * Tests the tags service, which appends each conversation turn as one JSON line to a per-day file
 * named by a slug of the tags, and the text helpers of the tag sheet. Each test builds a Tagger,
 * which clears the learning folder and gives the service a clock that reads the Tagger's now
 * field, so a test moves time by assigning to it. Turns go in through recordTurn, and the written
 * file is read back as raw lines or as parsed JSON objects. A second class runs under the Auckland
 * zone to show that the file name follows the local date while "ts" stays in UTC.
 */
#include "support/FileAssertions.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Capture/TagCaptureSheetText.h"
#include "Capture/VoiceCaptureTagsService.h"
#include "Core/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <ctime>

namespace {

// The folder the service is expected to write into; tests compare the folder of lastCaptureURL
// against it, and put a file or folder in its way to make writes fail.
QString taggedFolder()
{
    return QDir::homePath() + QStringLiteral("/.claude/data/lora-train/learning");
}

// The tags service over the temporary home, with a clock the test moves.
struct Tagger
{
    VoiceCaptureTagsService service;
    // The start instant is 2025-03-01 11:30 UTC, so the expected file names carry 2025-03-01 and
    // "ts" reads "2025-03-01T11:30:00Z", except under the Auckland zone.
    QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(11, 30, 0), Qt::UTC);

    Tagger()
    {
        // Both removals run so each test starts with nothing at the folder's path, whether a plain
        // file or a folder was left there.
        QFile::remove(taggedFolder()); // left by a test that blocks the folder
        QDir(taggedFolder()).removeRecursively();
        // The lambda captures this, so every call reads the current now; assigning to tagger.now
        // between turns moves the service's clock.
        service.setClock([this] { return now; });
    }

    // The speaker defaults to "user" and the agent to none, which the records then show as an
    // absent "agent_id" key.
    void turn(const QString &text, const QString &speaker = QStringLiteral("user"),
              const std::optional<QString> &agent = std::nullopt)
    {
        service.recordTurn(speaker, agent, text, QStringLiteral("typed"));
    }

    // Splits the raw bytes on newline and drops only the empty piece after a final newline, so the
    // count equals the records written; a file that cannot be opened gives an empty list.
    static QList<QByteArray> physicalLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }

    // A line that does not parse as a JSON object still yields an empty object, so there is always
    // one entry per physical line.
    static QList<QJsonObject> records(const QString &path)
    {
        QList<QJsonObject> objects;
        for (const QByteArray &line : physicalLines(path))
            objects << QJsonDocument::fromJson(line).object();
        return objects;
    }
};

// A time zone for the whole test class, put back afterwards.
struct ZoneScope
{
    // Keeps whether TZ was set as well as its value, so the destructor can unset a variable that
    // was absent instead of leaving it empty.
    QByteArray previous = qgetenv("TZ");
    bool hadZone = qEnvironmentVariableIsSet("TZ");

    explicit ZoneScope(const char *zone)
    {
        // tzset makes the C library reread TZ at once, so local dates taken afterwards use the new
        // zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (hadZone)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        ::tzset();
    }
};

} // namespace

class VoiceCaptureTagsTest : public QObject
{
    Q_OBJECT
private slots:
    // Commas, "&", "+" and lower-case "and" separate tags, and a text with none of these splits on
    // spaces. An upper-case "AND" stays a tag, a tab does not split, empty pieces are dropped and
    // repeats are kept. The slug lower-cases the tags and keeps only a-z, 0-9 and "-", so "Café"
    // gives "caf", and "!!!" leaves nothing and gives "untagged".
    void typedTagsSplitAndNameTheFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("slug");
        QTest::newRow("comma, ampersand, and") << "brand, onboarding & pricing and launch"
                                               << QStringList{"brand", "onboarding", "pricing", "launch"}
                                               << "brand-onboarding-pricing-launch";
        QTest::newRow("one phrase") << "design review" << QStringList{"design", "review"} << "design-review";
        QTest::newRow("phrase and another") << "design review, ux" << QStringList{"design review", "ux"}
                                            << "design-review-ux";
        QTest::newRow("upper-case AND") << "cats AND dogs" << QStringList{"cats", "AND", "dogs"} << "cats-and-dogs";
        QTest::newRow("empty pieces") << "a,,b" << QStringList{"a", "b"} << "a-b";
        QTest::newRow("punctuation only") << "!!!" << QStringList{"!!!"} << "untagged";
        QTest::newRow("accented letter") << "Café" << QStringList{"Café"} << "caf";
        QTest::newRow("accent as combining mark") << QString::fromUtf8("Cafe\u0301 bar")
                                                  << QStringList{QString::fromUtf8("Cafe\u0301"), "bar"} << "caf-bar";
        QTest::newRow("plus signs keep case") << "Acme + iOS" << QStringList{"Acme", "iOS"} << "acme-ios";
        QTest::newRow("tab does not split a phrase") << "a\tb" << QStringList{"a\tb"} << "a-b";
        QTest::newRow("repeats kept") << "x, x" << QStringList{"x", "x"} << "x-x";
    }

    // Each row also checks that a non-empty tag list starts capturing.
    void typedTagsSplitAndNameTheFile()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tags);
        QFETCH(QString, slug);
        Tagger tagger;
        tagger.service.setTagsFromString(typed);
        QCOMPARE(tagger.service.tags(), tags);
        QCOMPARE(tagger.service.fileSlug(), slug);
        QVERIFY(tagger.service.isCapturing());
    }

    // Inputs that leave no tag after splitting: spaces, separators alone, or nothing at all.
    void blankTextEndsTheSession_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("spaces") << "   ";
        QTest::newRow("separators only") << "+ , & and";
        QTest::newRow("empty") << "";
    }

    // "acme" first opens a session for the blank text to end. The spy is made after that, so its
    // single signal is the stop alone, and the session id and start time must both go back to
    // absent.
    void blankTextEndsTheSession()
    {
        QFETCH(QString, typed);
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("acme"));
        QSignalSpy capturing(&tagger.service, &VoiceCaptureTagsService::isCapturingChanged);
        tagger.service.setTagsFromString(typed);
        QVERIFY(!tagger.service.isCapturing());
        QVERIFY(tagger.service.tags().isEmpty());
        QVERIFY(!tagger.service.sessionID());
        QVERIFY(!tagger.service.sessionStartedAt());
        QCOMPARE(capturing.count(), 1);
    }

    // The cut to 60 comes after trimming. 70 a's give 60. Joining 59 b's, "-" and "cc" gives 62
    // characters, and cutting at 60 keeps the dash and drops both c's. Runs of dashes and dropped
    // punctuation collapse to one "-", and dashes are trimmed from both ends, so "--x--" gives
    // "x".
    void slugIsCutAtSixtyAfterTheTrim()
    {
        QCOMPARE(VoiceCaptureTagsService::slugFor({QString(70, u'a')}), QString(60, u'a'));
        // The 60th character is the "-" between the two tags: kept.
        const QString cut = VoiceCaptureTagsService::slugFor({QString(59, u'b'), QStringLiteral("cc")});
        QCOMPARE(cut, QString(59, u'b') + u'-');
        QCOMPARE(VoiceCaptureTagsService::slugFor({QStringLiteral("a -- !! -b")}), QStringLiteral("a-b"));
        QCOMPARE(VoiceCaptureTagsService::slugFor({QStringLiteral("--x--")}), QStringLiteral("x"));
    }

    // Rows cover very long input, emoji, right-to-left scripts, control and escape characters,
    // line breaks, and "..", "/" and "~" in tags.
    void hostileTagTextsGiveSafeSlugs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("10,000 characters") << QString(10000, u'q');
        QTest::newRow("10 KB of mixed words") << QStringLiteral("Alpha beta, ").repeated(900);
        QTest::newRow("emoji only") << QString::fromUtf8("🎨🇫🇷👩‍💻");
        QTest::newRow("right-to-left") << QString::fromUtf8("שלום, مرحبا");
        QTest::newRow("control characters") << QStringLiteral("a\x01b\x7f, \x1b[31mred");
        QTest::newRow("line breaks") << QStringLiteral("one\ntwo,\r\nthree");
        QTest::newRow("path tricks") << QStringLiteral("../../etc/passwd, ~/x");
    }

    // Whatever the tags, the slug is at most 60 characters and is either "untagged" or only
    // lower-case letters, digits and dashes, and the written file lands directly in the learning
    // folder.
    void hostileTagTextsGiveSafeSlugs()
    {
        QFETCH(QString, typed);
        Tagger tagger;
        tagger.service.setTagsFromString(typed);
        QVERIFY(!tagger.service.tags().isEmpty());
        const QString slug = tagger.service.fileSlug();
        QVERIFY2(slug.size() <= 60, qPrintable(slug));
        static const QRegularExpression safe(QStringLiteral("^(untagged|[a-z0-9-]+)$"));
        QVERIFY2(safe.match(slug).hasMatch(), qPrintable(slug));

        tagger.turn(QStringLiteral("kept"));
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 1);
        QCOMPARE(QFileInfo(tagger.service.lastCaptureURL()->toLocalFile()).absolutePath(), taggedFolder());
    }

    // setTags trims each tag. A list that is equal after Unicode normalization keeps the session
    // id, start time, turn count and error. A list that differs only in case opens a new session.
    void sameTagsKeepTheSessionAndNewTagsStartOne()
    {
        Tagger tagger;
        tagger.service.setTags({QStringLiteral(" Café "), QStringLiteral("retail")});
        QCOMPARE(tagger.service.tags(), (QStringList{QStringLiteral("Café"), QStringLiteral("retail")}));
        const QString id = *tagger.service.sessionID();
        // The session id is upper-case hex in 8-4-4-4-12 groups, 36 characters in all.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                     .match(id)
                     .hasMatch(),
                 qPrintable(id));
        QCOMPARE(*tagger.service.sessionStartedAt(), tagger.now);
        tagger.turn(QStringLiteral("one"));
        const QUrl firstFile = *tagger.service.lastCaptureURL();

        // A failed write leaves an error that the same tags do not clear.
        QDir(taggedFolder()).removeRecursively();
        // A regular file at the folder's path makes the next write fail and sets lastError.
        writeFile(taggedFolder(), "a file where the folder belongs");
        tagger.turn(QStringLiteral("lost"));
        QVERIFY(tagger.service.lastError());

        // A minute later, a kept session still shows the old start time and a new session shows
        // the new one.
        tagger.now = tagger.now.addSecs(60);
        // "é" as "e" and a combining accent is the same tag.
        tagger.service.setTags({QString::fromUtf8("Cafe\u0301"), QStringLiteral("retail")});
        QCOMPARE(*tagger.service.sessionID(), id);
        QCOMPARE(*tagger.service.sessionStartedAt(), tagger.now.addSecs(-60));
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 1);
        QVERIFY(tagger.service.lastError());

        // Case counts: a different list opens a new session.
        tagger.service.setTags({QStringLiteral("café"), QStringLiteral("retail")});
        // A new session resets the count to 0 and clears the error, while lastCaptureURL still
        // names the first file because nothing has been written since.
        QVERIFY(*tagger.service.sessionID() != id);
        QCOMPARE(tagger.service.sessionID()->size(), 36);
        QCOMPARE(*tagger.service.sessionStartedAt(), tagger.now);
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 0);
        QVERIFY(!tagger.service.lastError());
        QCOMPARE(*tagger.service.lastCaptureURL(), firstFile);

        // Ending the session keeps where the last write went.
        tagger.service.clear();
        QVERIFY(!tagger.service.isCapturing());
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 0);
        QCOMPARE(*tagger.service.lastCaptureURL(), firstFile);
    }

    // Turns are written only while capturing, and text that is only whitespace is skipped. Text is
    // trimmed at both ends but keeps inner newlines, which are stored escaped inside one physical
    // line of voice-capture-<slug>-<date>.jsonl, a file with mode 0600.
    void turnsAreWrittenAsOneLineEach()
    {
        Tagger tagger;
        // While idle nothing is written, not even the folder.
        tagger.turn(QStringLiteral("while idle"));
        QVERIFY(!QFileInfo::exists(taggedFolder()));

        tagger.service.setTagsFromString(QStringLiteral("acme, retail"));
        tagger.turn(QStringLiteral(" \n "));
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 0);
        QVERIFY(!tagger.service.lastCaptureURL());

        QSignalSpy count(&tagger.service, &VoiceCaptureTagsService::capturedTurnsThisSessionChanged);
        tagger.turn(QStringLiteral("  hello\nworld \n"));
        // An empty agent string counts as no agent: neither this record nor the first has
        // "agent_id".
        tagger.turn(QStringLiteral("a reply"), QStringLiteral("assistant"), QString());
        tagger.turn(QStringLiteral("a designer reply"), QStringLiteral("assistant"), QStringLiteral("designer"));
        // One change signal for each of the three written turns; the skipped whitespace turn came
        // before the spy existed and counted nothing.
        QCOMPARE(count.count(), 3);
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 3);

        const QString path = taggedFolder() + QStringLiteral("/voice-capture-acme-retail-2025-03-01.jsonl");
        QCOMPARE(tagger.service.lastCaptureURL()->toLocalFile(), path);
        QCOMPARE(fileMode(path), 0600);
        const QList<QByteArray> lines = Tagger::physicalLines(path);
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).contains(R"("hello\nworld")"));

        const QList<QJsonObject> records = Tagger::records(path);
        const QJsonObject first = records.at(0);
        QCOMPARE(first.value("ts").toString(), QStringLiteral("2025-03-01T11:30:00Z"));
        QCOMPARE(first.value("session_id").toString(), *tagger.service.sessionID());
        QCOMPARE(first.value("tags").toArray(), (QJsonArray{"acme", "retail"}));
        QCOMPARE(first.value("speaker").toString(), QStringLiteral("user"));
        QCOMPARE(first.value("text").toString(), QStringLiteral("hello\nworld"));
        QCOMPARE(first.value("source").toString(), QStringLiteral("typed"));
        QVERIFY(!first.contains("agent_id"));
        QVERIFY(!records.at(1).contains("agent_id"));
        QCOMPARE(records.at(2).value("agent_id").toString(), QStringLiteral("designer"));
        // QJsonObject returns its keys sorted, so this checks the exact set of seven fields, not
        // their order in the file.
        QCOMPARE(records.at(2).keys(), (QStringList{"agent_id", "session_id", "source", "speaker", "tags", "text", "ts"}));
    }

    // A folder the service creates gets mode 0700, while a folder that already exists keeps its
    // mode, 0755 here, and is not tightened.
    void aFolderMadeHereIsPrivateAndAnOuterOneKeepsItsMode()
    {
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("acme"));
        tagger.turn(QStringLiteral("first"));
        QCOMPARE(fileMode(taggedFolder()), 0700);

        QDir(taggedFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(taggedFolder()));
        QVERIFY(QFile::setPermissions(taggedFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
        tagger.turn(QStringLiteral("second"));
        QCOMPARE(fileMode(taggedFolder()), 0755);
    }

    // The text is 400000 "word " pieces trimmed to 1999999 characters, plus a newline and a quoted
    // word, 2000005 in all. Written twice, it must come back as exactly two lines, and the second
    // must parse back equal, so no length cap or line splitting applies.
    void megabyteTurnsAreStoredWhole()
    {
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("big"));
        const QString text = QStringLiteral("word ").repeated(400000).trimmed() + QStringLiteral("\n\"end\"");
        tagger.turn(text);
        tagger.turn(text);
        const QString path = tagger.service.lastCaptureURL()->toLocalFile();
        const QList<QJsonObject> records = Tagger::records(path);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(1).value("text").toString(), text);
    }

    // A failed write sets an error starting "capture: ", does not count the turn and does not end
    // the session. Once the folder is back, the next turn clears the error and appends to the same
    // file, leaving two lines.
    void aFailedWriteIsReportedAndTheNextTurnGoesOn()
    {
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("acme"));
        tagger.turn(QStringLiteral("kept"));
        const QString path = tagger.service.lastCaptureURL()->toLocalFile();

        // A regular file where the learning folder belongs (tests run as root,
        // so a read-only folder would not stop a write).
        QVERIFY(QFile::rename(taggedFolder(), taggedFolder() + QStringLiteral(".moved")));
        writeFile(taggedFolder(), "in the way");
        tagger.turn(QStringLiteral("lost"));
        QVERIFY(tagger.service.lastError());
        QVERIFY2(tagger.service.lastError()->startsWith(QStringLiteral("capture: ")), qPrintable(*tagger.service.lastError()));
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 1);
        QVERIFY(tagger.service.isCapturing());

        QVERIFY(QFile::remove(taggedFolder()));
        QVERIFY(QFile::rename(taggedFolder() + QStringLiteral(".moved"), taggedFolder()));
        tagger.turn(QStringLiteral("back"));
        QVERIFY(!tagger.service.lastError());
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 2);
        QCOMPARE(Tagger::physicalLines(path).size(), 2);
    }

    // A day later the turn targets a new dated file, but a folder sits at that path. The write
    // fails and leaves yesterday's file, the URL and the count as they were.
    void aFolderWhereTodaysFileBelongsLosesNoEarlierLine()
    {
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("acme"));
        tagger.turn(QStringLiteral("yesterday's"));
        const QString yesterday = tagger.service.lastCaptureURL()->toLocalFile();
        tagger.now = tagger.now.addDays(1);
        const QString today = taggedFolder() + QStringLiteral("/voice-capture-acme-2025-03-02.jsonl");
        QVERIFY(QDir().mkpath(today));

        tagger.turn(QStringLiteral("blocked"));
        QVERIFY(tagger.service.lastError()->startsWith(QStringLiteral("capture: ")));
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 1);
        QCOMPARE(tagger.service.lastCaptureURL()->toLocalFile(), yesterday);
        QCOMPARE(Tagger::physicalLines(yesterday).size(), 1);
        QVERIFY(QFileInfo(today).isDir());
    }
};

// The file is named by the local day while "ts" stays in UTC.
class VoiceCaptureLocalDateTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ZoneScope> m_zone;
private slots:
    // The zone is set once for the whole class and put back in cleanupTestCase.
    void initTestCase() { m_zone = std::make_unique<ZoneScope>("Pacific/Auckland"); }
    void cleanupTestCase() { m_zone.reset(); }

    // 11:30 UTC on 1 March is 00:30 on 2 March in Auckland at UTC+13, so the first file is dated
    // 2025-03-02 while "ts" keeps the UTC time.
    void theLocalDateNamesTheFileAndMidnightStartsTheNext()
    {
        Tagger tagger;
        tagger.service.setTagsFromString(QStringLiteral("acme"));
        tagger.turn(QStringLiteral("late morning in UTC"));
        const QString first = taggedFolder() + QStringLiteral("/voice-capture-acme-2025-03-02.jsonl");
        QCOMPARE(tagger.service.lastCaptureURL()->toLocalFile(), first);
        QCOMPARE(Tagger::records(first).at(0).value("ts").toString(), QStringLiteral("2025-03-01T11:30:00Z"));

        // 11:00 UTC is past midnight in Auckland (UTC+13 in March).
        tagger.now = QDateTime(QDate(2025, 3, 2), QTime(11, 0, 0), Qt::UTC);
        tagger.turn(QStringLiteral("after local midnight"));
        const QString second = taggedFolder() + QStringLiteral("/voice-capture-acme-2025-03-03.jsonl");
        QCOMPARE(tagger.service.lastCaptureURL()->toLocalFile(), second);
        QCOMPARE(Tagger::physicalLines(first).size(), 1);
        QCOMPARE(Tagger::physicalLines(second).size(), 1);
        QCOMPARE(tagger.service.capturedTurnsThisSession(), 2);
    }
};

// What the tag sheet shows, from its inputs alone.
class TagCaptureSheetTextTest : public QObject
{
    Q_OBJECT
private slots:
    // Only a count of exactly 1 takes "turn"; 0 and larger counts take "turns".
    void countLineSaysTurnOrTurns_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << 0 << "0 turns captured so far";
        QTest::newRow("one") << 1 << "1 turn captured so far";
        QTest::newRow("two") << 2 << "2 turns captured so far";
        QTest::newRow("many") << 1000 << "1000 turns captured so far";
    }

    void countLineSaysTurnOrTurns()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        QCOMPARE(TagCaptureSheetText::countLine(count), line);
    }

    // A path shows as "~" only when it starts with the home folder followed by a separator:
    // "/home/anna" does not match home "/home/ann", home text further into the path does not
    // count, and an empty variant shows as an empty string.
    void pathShowsTheHomeFolderAsTilde_data()
    {
        QTest::addColumn<QVariant>("url");
        QTest::addColumn<QString>("shown");
        const QString file = QStringLiteral("/.claude/data/lora-train/learning/voice-capture-a-2025-03-01.jsonl");
        QTest::newRow("absent") << QVariant() << QString();
        QTest::newRow("under home") << QVariant(QUrl::fromLocalFile("/home/ann" + file)) << "~" + file;
        QTest::newRow("outside home") << QVariant(QUrl::fromLocalFile("/srv/x.jsonl")) << "/srv/x.jsonl";
        QTest::newRow("another user's home that starts alike")
            << QVariant(QUrl::fromLocalFile("/home/anna/x.jsonl")) << "/home/anna/x.jsonl";
        QTest::newRow("home text further in") << QVariant(QUrl::fromLocalFile("/srv/home/ann/x.jsonl"))
                                              << "/srv/home/ann/x.jsonl";
    }

    void pathShowsTheHomeFolderAsTilde()
    {
        QFETCH(QVariant, url);
        QFETCH(QString, shown);
        QCOMPARE(TagCaptureSheetText::displayPath(url, QStringLiteral("/home/ann")), shown);
    }

    // The label depends only on whether tags exist, and mayApply turns down drafts of whitespace
    // alone, newlines and tabs included.
    void mainButtonFollowsTheTagsAndTheDraft()
    {
        QCOMPARE(TagCaptureSheetText::mainButtonLabel({}), QStringLiteral("Start capturing"));
        QCOMPARE(TagCaptureSheetText::mainButtonLabel({QStringLiteral("a")}), QStringLiteral("Update tags"));
        QVERIFY(!TagCaptureSheetText::mayApply(QStringLiteral("  ")));
        QVERIFY(!TagCaptureSheetText::mayApply(QStringLiteral(" \n\t ")));
        QVERIFY(TagCaptureSheetText::mayApply(QStringLiteral(" a ")));
    }
};

DZ_TEST(VoiceCaptureTagsTest)
DZ_TEST(TagCaptureSheetTextTest)
DZ_TEST(VoiceCaptureLocalDateTest)

#include "tst_VoiceCaptureTags.moc"
