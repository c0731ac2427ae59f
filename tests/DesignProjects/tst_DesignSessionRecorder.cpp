/*
 * Drives DesignSessionRecorder, which keeps one open design session at a time and writes each
 * finished session to a capture as a JSON line. RecorderRig links a recorder to a RecordingCapture
 * and an optional ProfileStore, and gives it a clock the test sets by hand, so elapsed times and
 * stamps come out exact. The tests walk the begin, accept and reject transitions and check hashing
 * and the token-manifest parser. They also check the session fields the record calls fill in, the
 * exact layout of a captured line, and what happens when the partners are missing or destroyed
 * mid-session.
 */
#include "RecordingCapture.h"

#include "support/TestMain.h"

#include "Core/ProfileStore.h"
#include "DesignProjects/DesignSessionRecorder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The SHA-256 of no bytes, as sha256OfText asserts; it is also the hash of an empty accepted page.
const QString emptySha = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
const QUuid projectA = QUuid::fromString(QStringLiteral("aaaaaaaa-1111-4111-8111-111111111111"));
const QUuid projectB = QUuid::fromString(QStringLiteral("bbbbbbbb-2222-4222-8222-222222222222"));
// The recorder stores project IDs as upper-case text without braces, so comparisons use these
// forms, while projectA and projectB are parsed from lower case.
const QString textA = QStringLiteral("AAAAAAAA-1111-4111-8111-111111111111");
const QString textB = QStringLiteral("BBBBBBBB-2222-4222-8222-222222222222");

// A recorder linked to a recording capture, on a clock the test moves.
struct RecorderRig
{
    // Declared before the recorder, so the recorder is destroyed first and never outlives its
    // capture.
    RecordingCapture capture;
    DesignSessionRecorder recorder;
    // The clock reads this on every call, so assigning it between steps moves the recorder's time.
    QDateTime now = QDateTime(QDate(2026, 12, 10), QTime(10, 0), Qt::UTC);

    // Leaving profiles null makes the captured userHash empty.
    explicit RecorderRig(ProfileStore *profiles = nullptr)
    {
        recorder.setClock([this] { return now; });
        recorder.attach(&capture, profiles);
    }

    // "A" or "B" for the open session's project, "idle" without one.
    QString state() const
    {
        if (!recorder.inFlight())
            return QStringLiteral("idle");
        // Any project other than A reads as "B".
        return recorder.inFlight()->projectID == textA ? QStringLiteral("A") : QStringLiteral("B");
    }

    // What reached the capture, as "A accepted", "B rejected".
    QStringList captured() const
    {
        QStringList list;
        for (const Session &session : capture.sessions)
            list << (session.projectID == textA ? "A " : "B ") + QString(session.accepted ? "accepted" : "rejected");
        return list;
    }

    // Maps the table's event names to recorder calls; an unknown name aborts the test.
    void run(const QString &event)
    {
        if (event == "begin A")
            recorder.beginSession(projectA, "brief A");
        else if (event == "begin B")
            recorder.beginSession(projectB, "brief B");
        else if (event == "accept")
            recorder.markAccepted("<p>page</p>");
        else if (event == "reject")
            recorder.closeSessionAsRejected();
        else
            qFatal("unknown event %s", qPrintable(event));
    }
};

QJsonObject lineObject(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace

class DesignSessionRecorderTest : public QObject
{
    Q_OBJECT
private slots:
    // Clears any profile a previous test saved, so every test starts without one.
    void init() { ProfileStore().reset(); }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("before"); // brings the recorder to its starting state
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("captured"); // everything the capture got, from the start
        QTest::addColumn<bool>("finishes");        // the event itself finished a session
        QTest::newRow("idle, begin A") << QStringList() << "begin A" << "A" << QStringList() << false;
        // Beginning a different project closes the open one as rejected before opening the new
        // one.
        QTest::newRow("open A, begin B") << QStringList{"begin A"} << "begin B" << "B" << QStringList{"A rejected"}
                                         << true;
        // Beginning the same project again opens a fresh session ID and sends nothing to the
        // capture.
        QTest::newRow("open A, begin A") << QStringList{"begin A"} << "begin A" << "A" << QStringList() << false;
        QTest::newRow("open A, accept") << QStringList{"begin A"} << "accept" << "idle" << QStringList{"A accepted"}
                                        << true;
        QTest::newRow("open A, reject") << QStringList{"begin A"} << "reject" << "idle" << QStringList{"A rejected"}
                                        << true;
        // Accept or reject with nothing open, including right after a close, changes nothing.
        QTest::newRow("idle, accept") << QStringList() << "accept" << "idle" << QStringList() << false;
        QTest::newRow("idle, reject") << QStringList() << "reject" << "idle" << QStringList() << false;
        QTest::newRow("closed, accept") << QStringList{"begin A", "reject"} << "accept" << "idle"
                                        << QStringList{"A rejected"} << false;
    }
    void transitions()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, event);
        QFETCH(QString, state);
        QFETCH(QStringList, captured);
        QFETCH(bool, finishes);
        RecorderRig rig;
        for (const QString &step : before)
            rig.run(step);
        // Kept so the test can show that an opening event yields a different ID and that an event
        // finishing nothing leaves the stamp alone.
        const std::optional<QString> sessionBefore = rig.recorder.activeSessionID();
        const std::optional<QDateTime> recordedBefore = rig.recorder.lastRecordedTS();
        // Moves the clock 30 seconds so a finishing event's stamp differs from any earlier one.
        rig.now = rig.now.addSecs(30);

        rig.run(event);
        QCOMPARE(rig.state(), state);
        QCOMPARE(rig.captured(), captured);
        QCOMPARE(rig.recorder.activeSessionID().has_value(), state != "idle");
        if (state != "idle") {
            QVERIFY(rig.recorder.activeSessionID() != sessionBefore); // always a new session
            QCOMPARE(*rig.recorder.activeSessionID(), rig.recorder.inFlight()->sessionID);
        }
        // Only a finishing event sets lastRecordedTS, and it sets it to the clock's current time.
        QCOMPARE(rig.recorder.lastRecordedTS(), finishes ? std::optional(rig.now) : recordedBefore);
    }

    void elapsedSecondsAreTruncatedAndTheStartIsWholeSeconds()
    {
        RecorderRig rig;
        rig.now = QDateTime(QDate(2026, 12, 10), QTime(10, 0, 0, 900), Qt::UTC);
        // Worked: the session starts 900 ms into a second and ends 100 ms into the fifth second
        // after the minute, 4.2 s later. elapsedSeconds truncates this to 4, and startedAt drops
        // the milliseconds.
        rig.recorder.beginSession(projectA, "brief");
        rig.now = QDateTime(QDate(2026, 12, 10), QTime(10, 0, 5, 100), Qt::UTC);
        QSignalSpy recorded(&rig.recorder, &DesignSessionRecorder::lastRecordedTSChanged);
        rig.recorder.markAccepted(QString());

        QCOMPARE(rig.capture.sessions.size(), 1);
        QCOMPARE(rig.capture.sessions.first().elapsedSeconds, 4);
        const QJsonObject line = lineObject(rig.capture.lines.first());
        QCOMPARE(line.value("startedAt"), QJsonValue("2026-12-10T10:00:00Z"));
        QCOMPARE(line.value("elapsedSeconds"), QJsonValue(4));
        // markAccepted was given an empty page, so the final hash is the hash of nothing.
        QCOMPARE(line.value("finalHTMLHash"), QJsonValue(emptySha));
        QCOMPARE(rig.recorder.lastRecordedTS(), std::optional(rig.now));
        // The stamp signal fires once per finished session.
        QCOMPARE(recorded.size(), 1);
    }

    void sha256OfText()
    {
        QCOMPARE(DesignSessionRecorder::sha256(""), emptySha);
        QCOMPARE(DesignSessionRecorder::sha256("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // The single accented character is hashed as its two UTF-8 bytes.
        QCOMPARE(DesignSessionRecorder::sha256(QStringLiteral("é")), // UTF-8 bytes, not Latin-1
                 QStringLiteral("4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c"));
    }

    void tokensManifest_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("the manifest's example")
            << "<main/>\n<!-- tokens: [color.brand-primary, spacing.4, radius.md, shadow.sm] -->"
            << QStringList{"color.brand-primary", "spacing.4", "radius.md", "shadow.sm"};
        // Empty items are dropped and spaces around items are trimmed.
        QTest::newRow("empty item and spaces") << "<!-- tokens: [a, b,, c ] -->" << QStringList{"a", "b", "c"};
        // Tabs are trimmed, and no spaces are needed around the markers.
        QTest::newRow("tabs trimmed") << "<!--tokens:[\ta\t,b]-->" << QStringList{"a", "b"};
        // Only the first manifest comment counts.
        QTest::newRow("two comments") << "<!-- tokens: [a] --><p/><!-- tokens: [b] -->" << QStringList{"a"};
        // Line breaks are not trimmed: the item after the newline keeps it.
        QTest::newRow("over two lines") << "<!-- tokens: [a,\nb] -->" << QStringList{"a", "\nb"};
        QTest::newRow("duplicates stay") << "<!-- tokens: [a, a] -->" << QStringList{"a", "a"};
        QTest::newRow("no comment") << "<p>tokens: [a]</p>" << QStringList();
        // A comment left unclosed before the next opener is not read; parsing picks up the later,
        // closed one.
        QTest::newRow("unclosed comment first") << "<!-- tokens: [x] <p/> <!-- tokens: [y] -->" << QStringList{"y"};
        // An empty bracket gives an empty list, not one empty item.
        QTest::newRow("empty list") << "<!-- tokens: [] -->" << QStringList();
    }
    void tokensManifest()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, tokens);
        QCOMPARE(DesignSessionRecorder::extractTokensManifest(page), tokens);
    }

    // Pages no model should send still answer at once.
    void tokensManifestOfHostilePages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("tokens");
        // Worked: 10 × 1024 × 1024 = 10,485,760 filler characters come before the only manifest.
        const QString tenMegabytes = QString(10 * 1024 * 1024, QLatin1Char('x'));
        QTest::newRow("ten megabytes, list at the end")
            << tenMegabytes + "<!-- tokens: [a] -->" << QStringList{"a"};
        QTest::newRow("openers only") << QStringLiteral("<!--").repeated(500000) << QStringList();
        // Each of the 300000 repeats opens a comment and a list that never close, and none of them
        // may yield tokens.
        QTest::newRow("lists never closed") << QStringLiteral("<!-- tokens: [a").repeated(300000) << QStringList();
        QTest::newRow("comments never closed")
            << QStringLiteral("<!-- tokens: [a] ").repeated(300000) + "<!-- tokens: [b] -->" << QStringList{"b"};
        QTest::newRow("one far bracket")
            << QStringLiteral("<!-- tokens: [").repeated(300000) + "]" << QStringList();
    }
    void tokensManifestOfHostilePages()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, tokens);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(DesignSessionRecorder::extractTokensManifest(page), tokens);
        // The parse must finish within five seconds; the elapsed time is printed on failure.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void recordOperationsShapeTheOpenSession()
    {
        RecorderRig rig;
        // Nothing open: every operation is a no-op.
        rig.recorder.updateBrief("x");
        rig.recorder.recordCriticIssueCount(9);
        rig.recorder.markVariantPromoted("<p/>", "lane");
        rig.recorder.recordEdit("text", "h1", "a", "b");
        rig.recorder.recordComment(0.1, 0.2, "c");
        rig.recorder.recordVariants({{"l", "h", false}});
        // None of the calls opened a session.
        QVERIFY(!rig.recorder.inFlight());

        rig.recorder.beginSession(projectA, "first brief");
        // updateBrief replaces the brief given at begin.
        rig.recorder.updateBrief("second brief");
        // Worked: the counts 3, 1 and 2 leave criticIssuesRaised at 3, which is neither the last
        // value nor the sum of 6.
        for (qint64 count : {3, 1, 2})
            rig.recorder.recordCriticIssueCount(count);
        const QString seen = DesignSessionRecorder::sha256("<p>seen</p>");
        rig.recorder.recordVariants({{"bold", seen, false}, {"calm", "other", false}});
        // A page whose hash matches a recorded variant marks that variant promoted and keeps its
        // lane; the lane argument goes unused here.
        rig.recorder.markVariantPromoted("<p>seen</p>", "ignored");
        rig.recorder.markVariantPromoted("<p>new</p>", "quick");
        // Promoting the same new page twice adds one variant, not two.
        rig.recorder.markVariantPromoted("<p>new</p>", "quick");
        rig.recorder.recordEdit("text", "h1", "Old", "New");
        rig.recorder.recordComment(0.25, 0.75, "move this");

        const Session &session = *rig.recorder.inFlight();
        QCOMPARE(session.brief, QStringLiteral("second brief"));
        QCOMPARE(session.criticIssuesRaised, 3);
        QCOMPARE(session.variants,
                 (QList<VariantRecord>{{"bold", seen, true},
                                       {"calm", "other", false},
                                       {"quick", DesignSessionRecorder::sha256("<p>new</p>"), true}}));
        QCOMPARE(session.visualEdits, (QList<EditRecord>{{"text", "h1", "Old", "New"}}));
        QCOMPARE(session.comments, (QList<CommentRecord>{{0.25, 0.75, "move this"}}));

        rig.recorder.markAccepted("<main/><!-- tokens: [color.accent] -->");
        const QJsonObject line = lineObject(rig.capture.lines.first());
        // The manifest in the accepted page becomes designTokensUsed.
        QCOMPARE(line.value("designTokensUsed"), QJsonValue(QJsonArray{"color.accent"}));
        // Keys come back in alphabetical order, since QJsonObject keeps them sorted.
        QCOMPARE(line.value("visualEdits").toArray().first().toObject().keys(),
                 (QStringList{"after", "before", "kind", "selector"}));
        QCOMPARE(line.value("variants").toArray().first().toObject().keys(),
                 (QStringList{"htmlHash", "lane", "wasPromoted"}));
        QCOMPARE(line.value("comments").toArray().first().toObject(),
                 (QJsonObject{{"x", 0.25}, {"y", 0.75}, {"body", "move this"}}));
        // Parsing the written line gives back the same session the capture received.
        QCOMPARE(Session::fromJson(line), std::optional(rig.capture.sessions.first()));
    }

    void theCapturedLineOfASwitchedSession()
    {
        ProfileStore profiles;
        // The profile's email is in mixed case; the userHash checked below is the hash of its
        // lower-case form.
        profiles.createProfile(QStringLiteral("Ann@Example.com"), QStringLiteral("email"));
        RecorderRig rig(&profiles);
        rig.recorder.beginSession(projectA, "brief A");
        // Switching project closes A as rejected, so exactly one line is written.
        rig.recorder.beginSession(projectB, "brief B");

        // The clock never moved, so A's line shows elapsedSeconds 0 and the rig's start time.
        QCOMPARE(rig.capture.lines.size(), 1);
        const QByteArray line = rig.capture.lines.first();
        QCOMPARE(line.count('\n'), 1);
        // Keys in order at the top level, as the log line reads.
        const QByteArray head = "{\"accepted\":false,\"brief\":\"brief A\",\"comments\":[],\"criticIssuesRaised\":0,"
                                "\"designTokensUsed\":[],\"elapsedSeconds\":0,\"finalHTMLHash\":\"\",\"projectID\":\""
                                + textA.toUtf8() + "\",\"sessionID\":\"";
        QVERIFY2(line.startsWith(head), line.constData());
        const QByteArray tail = "\",\"startedAt\":\"2026-12-10T10:00:00Z\",\"userHash\":\""
                                + DesignSessionRecorder::sha256("ann@example.com").toUtf8()
                                + "\",\"variants\":[],\"visualEdits\":[]}\n";
        QVERIFY2(line.endsWith(tail), line.constData());
        const QString sessionID = lineObject(line).value("sessionID").toString();
        // Session IDs are written as upper-case UUIDs without braces.
        QVERIFY2(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(sessionID).hasMatch(),
                 qPrintable(sessionID));

        // The new session carries B's brief and project.
        QCOMPARE(rig.recorder.inFlight()->brief, QStringLiteral("brief B"));
        QCOMPARE(rig.recorder.inFlight()->projectID, textB);
    }

    void partnersThatAreMissingOrGoneAreLeftOut()
    {
        // No profile store linked.
        {
            RecorderRig rig;
            rig.run("begin A");
            rig.run("reject");
            // With no profile store, the userHash key is still written, as an empty string.
            QCOMPARE(lineObject(rig.capture.lines.first()).value("userHash"), QJsonValue(""));
        }
        // Both partners destroyed while a session is open.
        auto profiles = std::make_unique<ProfileStore>();
        profiles->createProfile(QStringLiteral("ann@example.com"), QStringLiteral("email"));
        auto capture = std::make_unique<RecordingCapture>();
        DesignSessionRecorder recorder;
        // Linked directly rather than through the rig, so the partners can be destroyed while the
        // recorder lives on.
        recorder.attach(capture.get(), profiles.get());
        recorder.beginSession(projectA, "brief");
        capture.reset();
        profiles.reset();
        // Accepting after both partners are gone still closes the session and stamps the time,
        // with nowhere to write.
        recorder.markAccepted("<p/>");
        // The recorder's links read null once their objects are destroyed.
        QVERIFY(!recorder.captureService() && !recorder.profileStore());
        QVERIFY(recorder.lastRecordedTS());
        QVERIFY(!recorder.activeSessionID());
    }
};

DZ_TEST(DesignSessionRecorderTest)

#include "tst_DesignSessionRecorder.moc"
