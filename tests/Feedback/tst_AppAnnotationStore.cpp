/*
 * Drives AppAnnotationStore against its JSON file in the app-support folder, covering the first
 * write, the key order and layout of that file, and reloads through a second store on the same
 * file. The cases also cover pruning of blank notes when a store loads, updates by id, and
 * unreadable files that are moved aside on the first write. Every case starts with no feedback
 * files, so each store reads whatever the case has just written and nothing older. Stores opened
 * after another store's writes stand in for a later start of the app.
 */
#include "FeedbackRig.h"

#include "support/PatientWaits.h"
#include "support/StdoutCapture.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/AppPaths.h"
#include "Feedback/AppAnnotationStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

namespace {

// Path of the store's file, so cases can read or replace it directly.
QString storeFile()
{
    return QDir(AppPaths::appSupport()).filePath(QStringLiteral("app-feedback.json"));
}

// One note as the file holds it, compact, so a case can edit its text.
QByteArray noteJson(const QString &body)
{
    const QJsonObject note{{"body", body},
                           {"createdAt", "2025-03-01T09:30:00Z"},
                           {"id", "0F8F2C57-6E43-4A4B-9C61-2B3B3C1D4E5F"},
                           {"routedTo", "claude"},
                           {"x", 0.25},
                           {"y", 0.5}};
    return QJsonDocument(note).toJson(QJsonDocument::Compact);
}

// Lists the copies that the store makes of unreadable content, which are matched by name pattern
// in the app-support folder.
QStringList asideFiles()
{
    return QDir(AppPaths::appSupport()).entryList({QStringLiteral("app-feedback.json.unreadable-*")}, QDir::Files);
}

} // namespace

class AppAnnotationStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so no case sees files from the one before it.
    void init() { clearFeedbackFiles(); }

    void startsFreshWithoutAFileAndCreatesItAtTheFirstChange()
    {
        AppAnnotationStore store;
        QVERIFY(store.annotations().isEmpty());
        QVERIFY(!store.annotateMode());
        QCOMPARE(store.defaultRoute(), QStringLiteral("claude"));
        QVERIFY(!QFileInfo::exists(storeFile()));

        // The clock carries 750 ms, but the saved createdAt further down has none, so fractions of
        // a second are dropped.
        store.setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(9, 30, 0, 750), Qt::UTC); });
        // Coordinates outside 0 to 1 and a route other than the default are passed in to show they
        // are saved exactly as given.
        store.add(1.3, -0.2, QStringLiteral("fix the padding"), QStringLiteral("o"));
        const QByteArray written = readFile(storeFile());
        const QJsonArray array = QJsonDocument::fromJson(written).array();
        QCOMPARE(array.size(), 1);
        const QJsonObject note = array.first().toObject();
        // QJsonObject::keys always returns sorted keys, so this checks which keys are present; the
        // text checks below check their order on disk.
        QCOMPARE(note.keys(), QStringList({"body", "createdAt", "id", "routedTo", "x", "y"}));
        // Keys in that order in the text too, pretty-printed.
        QVERIFY(written.startsWith("[\n    {\n        \"body\""));
        QVERIFY(written.indexOf("\"createdAt\"") < written.indexOf("\"id\""));
        QVERIFY(written.indexOf("\"routedTo\"") < written.indexOf("\"x\""));
        QCOMPARE(note.value("createdAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
        // The id must be an upper-case UUID with hyphens and no braces.
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(note.value("id").toString())
                    .hasMatch());
        QCOMPARE(note.value("x").toDouble(), 1.3);
        QCOMPARE(note.value("y").toDouble(), -0.2);

        // Annotate mode and the route are not kept across starts.
        store.setAnnotateMode(true);
        store.setDefaultRoute(QStringLiteral("o"));
        // A second store reads the same file, so this compares what was saved with what is in
        // memory.
        AppAnnotationStore again;
        QVERIFY(!again.annotateMode());
        QCOMPARE(again.defaultRoute(), QStringLiteral("claude"));
        QCOMPARE(again.annotations(), store.annotations());
    }

    void prunesBlankNotesAtStartOnly()
    {
        // A note whose body is only spaces and a newline counts as blank.
        writeFile(storeFile(), "[" + noteJson(" \n ") + "]");
        {
            AppAnnotationStore store;
            QVERIFY(store.annotations().isEmpty());
            // Loading wrote the file back as an empty array, so the pruning is saved and not only
            // done in memory.
            QCOMPARE(QJsonDocument::fromJson(readFile(storeFile())).array(), QJsonArray());
        }

        writeFile(storeFile(), "[" + noteJson("keep me") + "]");
        const QDateTime modified = QFileInfo(storeFile()).lastModified();
        const QByteArray before = readFile(storeFile());
        // The short wait means any rewrite during load would change the modification time checked
        // below.
        QTest::qWait(20);
        {
            AppAnnotationStore store;
            QCOMPARE(store.annotations().size(), 1);
            QCOMPARE(readFile(storeFile()), before);
            QCOMPARE(QFileInfo(storeFile()).lastModified(), modified);
            // A blank body added while running is kept in memory and saved, and only the next load
            // drops it.
            store.add(0.1, 0.1, QStringLiteral("   "), QStringLiteral("claude"));
            QCOMPARE(store.annotations().size(), 2);
        }
        AppAnnotationStore next;
        QCOMPARE(next.annotations().size(), 1);
    }

    void updatesChangeOneFieldInPlaceAndUnknownIdsWriteNothing()
    {
        AppAnnotationStore store;
        const AppAnnotation first = store.add(0.1, 0.2, QStringLiteral("one"), QStringLiteral("claude"));
        const AppAnnotation second = store.add(0.3, 0.4, QStringLiteral("two"), QStringLiteral("claude"));

        store.updateBody(first.id, QStringLiteral("one, better"));
        store.updateRoute(first.id, QStringLiteral("o"));
        AppAnnotation expected = first;
        expected.body = QStringLiteral("one, better");
        expected.routedTo = QStringLiteral("o");
        QCOMPARE(store.annotations(), QList<AppAnnotation>({expected, second}));
        // A fresh store reads the file, so both updates were saved.
        QCOMPARE(AppAnnotationStore().annotations(), store.annotations());

        // Unknown ids: updates leave the file alone, a removal rewrites it unchanged.
        QFile::remove(storeFile());
        store.updateBody(QUuid::createUuid(), QStringLiteral("x"));
        store.updateRoute(QUuid::createUuid(), QStringLiteral("o"));
        QVERIFY(!QFileInfo::exists(storeFile()));
        store.remove(QUuid::createUuid());
        // The fresh store finds both notes, so the removal of an unknown id did rewrite the file
        // with its contents unchanged.
        QCOMPARE(AppAnnotationStore().annotations(), QList<AppAnnotation>({expected, second}));

        store.remove(first.id);
        QCOMPARE(store.annotations(), QList<AppAnnotation>({second}));
        store.clear();
        // Clearing writes an empty array and does not delete the file.
        QCOMPARE(QJsonDocument::fromJson(readFile(storeFile())).array(), QJsonArray());
        QVERIFY(store.annotations().isEmpty());
    }

    void unreadableFilesStartEmptyAndAreKeptAsideBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The trailing comma is removed together with the key so the JSON stays valid and only the
        // missing field makes it unreadable.
        QTest::newRow("no routedTo") << "[" + noteJson("a").replace("\"routedTo\":\"claude\",", "") + "]";
        QTest::newRow("fractions in createdAt")
            << "[" + noteJson("a").replace("09:30:00Z", "09:30:00.5Z") + "]";
        QTest::newRow("x as text") << "[" + noteJson("a").replace("\"x\":0.25", "\"x\":\"0.25\"") + "]";
        QTest::newRow("empty") << QByteArray();
        // Cutting at 40 bytes ends the text partway through the first note.
        QTest::newRow("truncated") << ("[" + noteJson("a")).left(40);
        QTest::newRow("an object") << noteJson("a");
        QTest::newRow("nested deep") << QByteArray(10000, '[') + QByteArray(10000, ']');
        // Bytes that are not valid UTF-8 are put inside the body string of an otherwise
        // well-formed note.
        QTest::newRow("invalid UTF-8") << "[" + noteJson("a").replace("\"a\"", "\"\xff\xfe\"") + "]";
        QTest::newRow("10 MB of junk") << QByteArray(10 * 1024 * 1024, 'x');
    }
    void unreadableFilesStartEmptyAndAreKeptAsideBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, content);
        writeFile(storeFile(), content);
        {
            // A store that only reads must leave an unreadable file where it is and not move it
            // aside.
            AppAnnotationStore readOnly;
            QVERIFY(readOnly.annotations().isEmpty());
        }
        QVERIFY(asideFiles().isEmpty());
        QCOMPARE(readFile(storeFile()), content);

        AppAnnotationStore store;
        StdoutCapture output;
        // The first change moves the old content aside, logs the new name to stdout, and writes a
        // file holding only the new note.
        store.add(0.5, 0.5, QStringLiteral("new"), QStringLiteral("claude"));
        const QString log = output.text();
        const QStringList aside = asideFiles();
        QCOMPARE(aside.size(), 1);
        // The aside name ends in a compact UTC timestamp, for example 20250301T093000Z.
        QVERIFY(aside.first().contains(QRegularExpression(R"(^app-feedback\.json\.unreadable-\d{8}T\d{6}Z$)")));
        QCOMPARE(readFile(QDir(AppPaths::appSupport()).filePath(aside.first())), content);
        QVERIFY2(log.contains(QStringLiteral("[Feedback] unreadable notes kept as ") + aside.first()), qPrintable(log));
        QCOMPARE(QJsonDocument::fromJson(readFile(storeFile())).array().size(), 1);

        // Only the first write moves anything.
        store.add(0.6, 0.6, QStringLiteral("newer"), QStringLiteral("claude"));
        QCOMPARE(asideFiles().size(), 1);
    }

    void bodiesOfAnyKindReadBackEqual_data()
    {
        QTest::addColumn<QString>("body");
        // Rows cover a body of about three million characters, emoji with joiners and a flag, an
        // embedded NUL, and right-to-left text with a direction override.
        QTest::newRow("megabytes") << QString(3 * 1024 * 1024, QLatin1Char('m'));
        QTest::newRow("emoji") << QStringLiteral("make it pop 🎨👩🏽‍💻🇫🇷");
        // The length of 12 UTF-16 units keeps the NUL and the text after it in the string.
        QTest::newRow("NUL") << QString::fromUtf16(u"before\0after", 12);
        QTest::newRow("right to left") << QStringLiteral("اجعل الزر أكبر \u202Eabc");
    }
    void bodiesOfAnyKindReadBackEqual()
    {
        QFETCH(QString, body);
        AppAnnotationStore store;
        store.add(0.2, 0.3, body, QStringLiteral("claude"));
        const AppAnnotationStore reread;
        QCOMPARE(reread.annotations().size(), 1);
        QCOMPARE(reread.annotations().first().body, body);
    }
};

DZ_TEST(AppAnnotationStoreTest)

#include "tst_AppAnnotationStore.moc"
