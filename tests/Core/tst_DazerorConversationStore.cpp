/*
 * Checks how DazerorConversationStore keeps chat history as JSONL session files in a conversations
 * folder under XDG_DATA_HOME. A fixed clock pins every store's time, so file names and record
 * timestamps can be checked exactly. Records are appended as one compact JSON line each, and
 * message and session counts come from the store's own writes, construction or refreshCounts. The
 * first class's slots share the real conversations folder and run in order: files left by one slot
 * are counted and listed by later ones. The second class puts a plain file where that folder
 * should be and checks the store keeps working quietly.
 */
#include "support/FileAssertions.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Core/DazerorConversationStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The 481 ms show up in record timestamps, while session file names keep only whole seconds
// ("09-15-02Z").
const QDateTime launch(QDate(2025, 3, 4), QTime(9, 15, 2, 481), Qt::UTC);

// Every store built with this clock sees the same instant, so only the random hex suffix tells two
// session names apart.
DazerorConversationStore::Clock fixedClock()
{
    return [] { return launch; };
}

QString conversations()
{
    return AppPaths::appConversationsDir();
}

// A line that does not decode gives a default MessageRecord, so the comparison that follows fails
// instead of crashing.
MessageRecord parseLine(const QByteArray &line)
{
    const auto record = MessageRecord::fromJson(QJsonDocument::fromJson(line).object());
    return record.value_or(MessageRecord{});
}

// An effective UID of 0 ignores permission bits, so tests that rely on them skip.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Lowers the open-file limit so that the next open fails, whatever our rights.
class NoFreeFileHandles
{
public:
    // dup(0) yields the lowest free descriptor number, which is closed again at once; setting the
    // soft limit to that number means the next open would need a descriptor at or above the limit
    // and fails. For example, with 0–5 busy, dup gives 6, the limit becomes 6, and no new
    // descriptor fits. The hard maximum is kept so the destructor may raise the limit again.
    NoFreeFileHandles()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        const struct rlimit tight = {rlim_t(lowestFree), m_old.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeFileHandles() { ::setrlimit(RLIMIT_NOFILE, &m_old); }

private:
    struct rlimit m_old = {};
};

} // namespace

class DazerorConversationStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // The test harness must set XDG_DATA_HOME; the folder is that path plus
    // RodozizUvezir/conversations.
    void folderComesFromTheStudioDataFolder()
    {
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(!dataHome.isEmpty());
        QCOMPARE(DazerorConversationStore::baseDir(), QDir(dataHome).filePath("RodozizUvezir/conversations"));
        QCOMPARE(DazerorConversationStore::baseDir(), conversations());
    }

    // Of the files placed beforehand, only the one shaped like a session name counts; the
    // upper-case suffix, the extra ".bak" and the ".txt" are ignored, so the total is that file
    // plus this store's own, 2.
    void freshStoreStartsAnEmptyPrivateFile()
    {
        QVERIFY(QDir().mkpath(conversations()));
        writeFile(conversations() + "/session-2020-01-01T00-00-00Z-AAAAAAAA.jsonl", "{}\n");
        for (const char *other : {"a.JSONL", "a.jsonl.bak", "notes.txt"})
            writeFile(conversations() + '/' + other, "x\n");

        DazerorConversationStore store(fixedClock());
        const QFileInfo session(store.sessionPath());
        QCOMPARE(session.absolutePath(), conversations());
        // The name is "session-", the clock time with colons turned into hyphens, "Z", eight
        // upper-case hex digits and ".jsonl".
        QVERIFY2(QRegularExpression("^session-2025-03-04T09-15-02Z-[0-9A-F]{8}\\.jsonl$")
                     .match(session.fileName()).hasMatch(), qPrintable(session.fileName()));
        QCOMPARE(store.sessionURL(), QUrl::fromLocalFile(store.sessionPath()));
        QCOMPARE(store.activeSessionID() + ".jsonl", session.fileName());
        QVERIFY(session.exists());
        QCOMPARE(session.size(), 0);
        // The session file is owner read/write only and the folder owner-only.
        QCOMPARE(fileMode(store.sessionPath()), 0600);
        QCOMPARE(fileMode(conversations()), 0700);
        QCOMPARE(store.totalMessages(), 0);
        QCOMPARE(store.totalSessions(), 2);

        // A second store in the same second still gets its own file through the hex suffix, and
        // its count of 3 includes the first store's file.
        DazerorConversationStore sameSecond(fixedClock());
        QVERIFY(sameSecond.sessionPath() != store.sessionPath());
        QCOMPARE(sameSecond.totalSessions(), 3);
        QCOMPARE(store.totalSessions(), 2); // counts are taken at start and on refresh only
    }

    // Relies on files left by earlier slots; a clock one year later makes this store's name sort
    // first and the 2020 file last, since names compare by their fixed-width timestamp.
    void listsSessionsNewestFirst()
    {
        const QDateTime later = launch.addYears(1);
        DazerorConversationStore newest([later] { return later; });
        const QList<QUrl> sessions = newest.listSessions();
        QCOMPARE(sessions.size(), newest.totalSessions());
        QCOMPARE(sessions.first(), newest.sessionURL());
        QVERIFY(sessions.last().fileName().startsWith("session-2020-"));
        for (qsizetype i = 1; i < sessions.size(); ++i)
            QVERIFY(sessions[i - 1].fileName() > sessions[i].fileName());
        for (const QUrl &url : sessions)
            QVERIFY(url.fileName().endsWith(".jsonl"));
    }

    void recordsAreOneCompactLineEach()
    {
        DazerorConversationStore store(fixedClock());
        // Line breaks, quotes, a tab, non-Latin text, an emoji and a slash must all be escaped or
        // kept so the record stays on one line.
        const QString body = QStringLiteral("line one\nline \"two\"\r\n\tاردو 😀 see a/b");
        store.record("user", body, false, QString("designer"), QString("llama3/8b"));
        store.record("system", "oops", true);

        const QByteArray bytes = readFile(store.sessionPath());
        QVERIFY(bytes.endsWith('\n'));
        const QList<QByteArray> lines = bytes.chopped(1).split('\n');
        QCOMPARE(lines.size(), 2);
        // The slash is written escaped as "\/", so the raw "a/b" never appears in the line.
        QVERIFY(lines[0].contains("\"llmTarget\":\"llama3\\/8b\""));
        QVERIFY(!lines[0].contains(QByteArray("a/b")));

        const MessageRecord first{"2025-03-04T09:15:02.481Z", "user", body, false, "designer", "llama3/8b"};
        QCOMPARE(parseLine(lines[0]), first);
        QCOMPARE(parseLine(lines[1]), (MessageRecord{"2025-03-04T09:15:02.481Z", "system", "oops", true,
                                                     std::nullopt, std::nullopt}));
        // Absent optional targets are left out of the JSON entirely, never written as null.
        QVERIFY(!lines[1].contains("agentTarget"));
        QVERIFY(!lines[1].contains("llmTarget"));
        QVERIFY(!lines[1].contains("null"));
        QCOMPARE(store.totalMessages(), 2);
    }

    void awkwardTextsStayOneValidLine()
    {
        DazerorConversationStore store(fixedClock());
        // NUL, ESC, DEL and U+2028 must not split the line or break the JSON.
        const QString control = QStringLiteral("a") + QChar(0) + QChar(0x1b) + QChar(0x7f) + "\u2028b";
        const QString huge(1000000, QLatin1Char('z'));
        store.record(control, "body", false, control, std::nullopt);
        store.record("user", huge, false, huge, huge);
        // An empty agent target is stored as "" and stays distinct from an absent one.
        store.record("user", "", false, QString(""), std::nullopt);

        const QList<QByteArray> lines = readFile(store.sessionPath()).chopped(1).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(parseLine(lines[0]).author, control);
        QCOMPARE(parseLine(lines[0]).agentTarget, std::optional<QString>(control));
        QCOMPARE(parseLine(lines[1]).llmTarget, std::optional<QString>(huge));
        QCOMPARE(parseLine(lines[2]).agentTarget, std::optional<QString>(""));
    }

    // Each record holds a lone surrogate (a high without its low, a lone low, another high), so
    // none can be encoded; each is dropped whole, the file keeps only "kept" and the count stays
    // 1.
    void unencodableRecordIsDroppedAlone()
    {
        DazerorConversationStore store(fixedClock());
        store.record("user", "kept", false);
        const QByteArray before = readFile(store.sessionPath());
        store.record("user", QStringLiteral("bad ") + QChar(0xD800) + "x", false);
        store.record(QString(QChar(0xDC00)), "bad author", false);
        store.record("user", "x", false, QString(QChar(0xDBFF)));
        QCOMPARE(readFile(store.sessionPath()), before);
        QCOMPARE(store.totalMessages(), 1);
    }

    void countingSplitsAtLineFeedsOnly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("count");
        QTest::newRow("carriage return is no separator") << QByteArray("a\r\nb\n\n") << 2;
        QTest::newRow("last line unterminated") << QByteArray("a\nb") << 2;
        QTest::newRow("only line feeds") << QByteArray("\n\n\n") << 0;
        QTest::newRow("not UTF-8") << QByteArray("a\n\xff\xfe\n") << 0;
    }
    void countingSplitsAtLineFeedsOnly()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        DazerorConversationStore store(fixedClock());
        writeFile(store.sessionPath(), content);
        // The file was rewritten behind the store's back, so the count is taken afresh from disk.
        store.refreshCounts();
        QCOMPARE(store.totalMessages(), count);
    }

    void removedFileIsRecreatedWithTheNextLine()
    {
        DazerorConversationStore store(fixedClock());
        store.record("user", "one", false);
        store.record("user", "two", false);
        // The running count is not reread after the file vanishes: the next record recreates the
        // file with mode 0600 holding one line, while totalMessages reaches 3.
        QVERIFY(QFile::remove(store.sessionPath()));
        store.record("user", "three", false);
        const QList<QByteArray> lines = readFile(store.sessionPath()).chopped(1).split('\n');
        QCOMPARE(lines.size(), 1);
        QCOMPARE(parseLine(lines[0]).body, QString("three"));
        QCOMPARE(fileMode(store.sessionPath()), 0600);
        QCOMPARE(store.totalMessages(), 3);
    }

    void lineAfterACutShortLineStartsAfresh()
    {
        DazerorConversationStore store(fixedClock());
        // The file ends mid-record without a line feed; the store must start the next record on a
        // new line, giving two lines.
        writeFile(store.sessionPath(), "{\"author\":\"cut");
        store.record("user", "next", false);
        const QList<QByteArray> lines = readFile(store.sessionPath()).chopped(1).split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(parseLine(lines[1]).body, QString("next"));
    }

    void failedOpenKeepsEveryEarlierLine_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("read-only file") << true;
        QTest::newRow("no free file handles") << false;
    }
    void failedOpenKeepsEveryEarlierLine()
    {
        QFETCH(bool, readOnly);
        // Root can still write a read-only file, so that case would not fail.
        if (readOnly && runningAsRoot())
            QSKIP("root writes to read-only files");
        DazerorConversationStore store(fixedClock());
        store.record("user", "one", false);
        store.record("user", "two", false);
        const QByteArray before = readFile(store.sessionPath());
        if (readOnly) {
            QVERIFY(QFile::setPermissions(store.sessionPath(), QFileDevice::ReadOwner));
            store.record("user", "three", false);
            // Write access is restored so the store can append "four".
            QFile::setPermissions(store.sessionPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            NoFreeFileHandles limit;
            store.record("user", "three", false);
        }
        QCOMPARE(readFile(store.sessionPath()), before);
        store.record("user", "four", false);
        // A failed open loses only "three" and leaves the store usable: one, two and four give
        // three line feeds.
        QCOMPARE(readFile(store.sessionPath()).count('\n'), 3);
    }

    void unlistableFolderCountsNothing()
    {
        if (runningAsRoot())
            QSKIP("root lists any folder");
        DazerorConversationStore store(fixedClock());
        // Without read permission the folder cannot be listed, so the store sees no sessions at
        // all.
        QVERIFY(QFile::setPermissions(conversations(), QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        store.refreshCounts();
        const QList<QUrl> sessions = store.listSessions();
        // Read access returns before the checks so a failing check cannot leave the folder
        // unusable for later runs.
        QFile::setPermissions(conversations(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                   | QFileDevice::ExeOwner);
        QCOMPARE(store.totalSessions(), 0);
        QVERIFY(sessions.isEmpty());
    }
};

// The conversations folder cannot be made: a file stands in its place.
class ConversationStoreWithoutFolderTest : public QObject
{
    Q_OBJECT
private slots:
    void storeWorksQuietlyWithoutItsFolder()
    {
        QVERIFY(QDir().mkpath(QFileInfo(conversations()).absolutePath()));
        // A file stands at the folder's path, so the folder cannot be created.
        writeFile(conversations(), "not a folder");

        DazerorConversationStore store(fixedClock());
        store.record("user", "lost", false);
        // The record is dropped silently: no session file appears and the blocking file keeps its
        // bytes.
        QVERIFY(!QFileInfo::exists(store.sessionPath()));
        QCOMPARE(readFile(conversations()), QByteArray("not a folder"));
        QVERIFY(store.listSessions().isEmpty());
        QCOMPARE(store.totalSessions(), 0);
        // The session ID is still built from the clock even though no file exists.
        QVERIFY(store.activeSessionID().startsWith("session-2025-03-04T09-15-02Z-"));
        QFile::remove(conversations());
    }
};

DZ_TEST(DazerorConversationStoreTest)
DZ_TEST(ConversationStoreWithoutFolderTest)
#include "tst_DazerorConversationStore.moc"
