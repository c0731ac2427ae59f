/*
 * Tests the service that reads adapter record files, per-day capture logs, evaluation files and a
 * designer adapter folder, and turns them into a status label, counts, a recent-adapters list and
 * agent tiers. Each test makes a StatusFixture, often creates the adapter folder, writes inputs
 * through the fixture helpers, then gets the service from StatusFixture::service and reads its
 * values. Capture counting runs away from the window, so tests wait until isCountingCaptures is
 * false before reading the count. refresh makes the service read the files again after a test
 * changes them.
 */
#include "StatusFixture.h"

#include "support/GuiLatency.h"
#include "support/TestMain.h"

#include "Adapters/DesignerAdapterStatusService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

namespace {

using Setup = std::function<void()>;

// Writes a file of this name in adaptersDir and sets its modification time, which the label's age
// comes from. If the time cannot be set, the whole run aborts instead of letting rows fail in
// confusing ways.
void designerEntry(const QString &name, const QDateTime &modified)
{
    const QString path = DesignerAdapterStatusService::adaptersDir() + "/" + name;
    writeFile(path, "weights");
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

} // namespace

// Registers Setup so a lambda can travel in a test data column.
Q_DECLARE_METATYPE(Setup)

class DesignerAdapterStatusTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives whether the adapter folder exists, a setup that writes inputs, the on-device
    // model state and the label expected. Without the folder, the label is "no training yet" even
    // with records and the on-device model. Installed records are shown ahead of Mac records, and
    // both kinds add up to "2 trained". One installed record shows its name.
    void statusLabel_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QString>("label");
        using F = StatusFixture;
        QTest::newRow("folder missing") << false << Setup([] {
            F::writeInstalled({F::installed("a"), F::installed("b")});
        }) << true << "Designer · no training yet";
        QTest::newRow("on-device only") << true << Setup([] {}) << true << "Designer · ACTIVE · on-device model";
        QTest::newRow("on-device and a record") << true << Setup([] { F::writeInstalled({F::installed("a")}); })
                                                << true << "Designer · ACTIVE · on-device model + trained adapter";
        QTest::newRow("one installed") << true << Setup([] { F::writeInstalled({F::installed("M")}); }) << false
                                       << "Designer · ACTIVE · M";
        QTest::newRow("two installed") << true << Setup([] {
            F::writeInstalled({F::installed("first"), F::installed("second")});
        }) << false << "Designer · ACTIVE · 2 trained";
        QTest::newRow("installed and Mac") << true << Setup([] {
            F::writeInstalled({F::installed("first")});
            F::writeMac({F::mac("m")});
        }) << false << "Designer · ACTIVE · 2 trained";
        QTest::newRow("one Mac") << true << Setup([] {
            F::writeMac({F::mac("m", {{"training_date", "2025-03-09T10:00:00Z"}})});
        }) << false << "Designer · trained 1 adapter · last 1 day ago";
        QTest::newRow("two Mac") << true << Setup([] {
            F::writeMac({F::mac("m", {{"training_date", "2025-03-09T10:00:00Z"}}),
                         F::mac("n", {{"training_date", "2025-03-03T10:00:00Z"}})});
        }) << false << "Designer · trained 2 adapters · last 1 day ago";
        QTest::newRow("designer entry only") << true << Setup([] {
            designerEntry("designer-a1", QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC));
        }) << false << "Designer · trained on 0 · 3 days ago";
        // Only 5 captures are pending: 3 + 2 lines from the two newer day files, while the 8 lines
        // of the oldest file are not counted.
        QTest::newRow("captures") << true << Setup([] {
            F::writeCaptures("2025-03-10", "{}\n{}\n{}\n");
            F::writeCaptures("2025-03-07", "{}\n{}\n");
            F::writeCaptures("2025-03-02", QByteArray("{}\n").repeated(8));
        }) << false << "Designer · 5 captures pending training";
        // A score of 0.8 gives tier 3, shown with two decimals.
        QTest::newRow("designer evaluation") << true << Setup([] { F::writeEval("designer", R"({"score": 0.8})"); })
                                             << false << "Designer · Tier 3 · 0.80";
        QTest::newRow("nothing") << true << Setup([] {}) << false << "Designer · no training yet";
    }
    // The folder is made before setup so the setup can write into it. The on-device state is set
    // before the wait, so the label compared is the one after both inputs.
    void statusLabel()
    {
        QFETCH(bool, folder);
        QFETCH(Setup, setup);
        QFETCH(bool, onDevice);
        QFETCH(QString, label);
        StatusFixture fixture;
        if (folder)
            StatusFixture::makeAdapterFolder();
        setup();
        auto status = StatusFixture::service();
        status->updateAppleAIState(onDevice);
        QTRY_VERIFY(!status->isCountingCaptures());
        QCOMPARE(status->statusLabel(), label);
    }

    // Counts and the recent list follow the records while the folder is
    // missing; the capture count keeps what the last full read found.
    void missingFolderKeepsTheCaptureCount()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeCaptures("2025-03-10", "{}\n{}\n");
        auto status = StatusFixture::service();
        QTRY_COMPARE(status->trainingSampleCount(), 2);

        // The folder is removed after a full count of 2. The day file then shrinks to one line,
        // but after refresh the count stays 2, while the record-based values follow the new files:
        // two installed, active "b" (the later record), two recent and no folder entries.
        QDir(DesignerAdapterStatusService::adaptersDir()).removeRecursively();
        StatusFixture::writeCaptures("2025-03-10", "{}\n");
        StatusFixture::writeInstalled({StatusFixture::installed("a"), StatusFixture::installed("b")});
        status->refresh();
        QCOMPARE(status->statusLabel(), QStringLiteral("Designer · no training yet"));
        QCOMPARE(status->trainingSampleCount(), 2);
        QCOMPARE(status->ollamaAdapterCount(), 2);
        QCOMPARE(status->activeAdapter(), std::optional<QString>("b"));
        QCOMPARE(status->recentlyDiscovered().size(), 2);
        QCOMPARE(status->adapterCount(), 0);
    }

    // The label follows the on-device model's availability both ways, and
    // only a change re-reads the files.
    void onDeviceModelState()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        auto status = StatusFixture::service();
        QSignalSpy published(status.get(), &DesignerAdapterStatusService::statusChanged);
        status->updateAppleAIState(true);
        QVERIFY(status->appleAIAvailable());
        QCOMPARE(status->statusLabel(), QStringLiteral("Designer · ACTIVE · on-device model"));
        // Setting the same state again emits no statusChanged, so the count stays at 1.
        status->updateAppleAIState(true);
        QCOMPARE(published.size(), 1);
        status->updateAppleAIState(false);
        QVERIFY(!status->appleAIAvailable());
        QCOMPARE(status->statusLabel(), QStringLiteral("Designer · no training yet"));
        QCOMPARE(published.size(), 2);
    }

    // Blank lines are not counted and a last line without a line feed is. A single byte that is
    // not valid UTF-8 makes the whole file count 0.
    void captureCounting_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("count");
        QTest::newRow("blank lines") << QByteArray("{}\n\n\n{}\n") << 2;
        QTest::newRow("no final line feed") << QByteArray("{}\n{}") << 2;
        QTest::newRow("not UTF-8") << QByteArray("{}\n\xff\xfe\n") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        // Read a piece at a time: a character may span two pieces, and one
        // cut off at the end is not UTF-8.
        QTest::newRow("a character across pieces")
            << QByteArray(256 * 1024 - 1, 'x') + "\xc3\xa9\n{}\n" << 2;
        // A lead byte with no continuation at the end of the file makes the file invalid, so it
        // counts 0.
        QTest::newRow("a character cut off") << QByteArray("{}\n\xc3") << 0;
    }
    void captureCounting()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, count);
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeCaptures("2025-03-04", bytes);
        auto status = StatusFixture::service();
        QTRY_VERIFY(!status->isCountingCaptures());
        QCOMPARE(status->trainingSampleCount(), count);
    }

    // The day logs come from outside and grow with every session: they are
    // counted away from the window, a piece at a time up to a cap, and a
    // pipe where a log should be is passed over, never waited on.
    void captureLogsAreCountedAwayFromTheWindow()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeCaptures("2025-03-10", "{}\n");
        QDir().mkpath(DesignerAdapterStatusService::learningDir());
        // mkfifo must return 0, so a named pipe really sits where a day log is looked for.
        QCOMPARE(::mkfifo(QFile::encodeName(DesignerAdapterStatusService::learningDir()
                                            + "/design-sessions-2025-03-09.jsonl").constData(), 0600), 0);
        // Past the cap: only its first part is counted.
        const QByteArray line = QByteArray(1023, 'x') + "\n";
        // Lines of 1024 bytes, 100 more than fit in maxCaptureFileBytes, so part of the file lies
        // past the cap.
        StatusFixture::writeCaptures("2025-03-08",
                                     line.repeated(DesignerAdapterStatusService::maxCaptureFileBytes / line.size() + 100));
        GuiLatencyProbe latency;
        QElapsedTimer clock;
        clock.start();
        auto status = StatusFixture::service();
        status->refresh();
        // Building the service and refresh must return within 1 s, because the counting happens
        // elsewhere. The latency probe then checks that the window's event loop kept up while it
        // ran.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!status->isCountingCaptures(), 30000);
        QVERIFY2(latency.keptUp(), qPrintable(latency.report()));
        // The single line from the newest file, plus only the whole lines that fit under the cap
        // in the long file. The pipe adds nothing.
        const int expected = 1 + int(DesignerAdapterStatusService::maxCaptureFileBytes / line.size());
        QCOMPARE(status->trainingSampleCount(), expected);
        QCOMPARE(status->statusLabel(), QStringLiteral("Designer · %1 captures pending training").arg(expected));
    }

    // The limits are: below 0.65 is tier 1, and so is a negative score. 0.65, 0.75 and 0.85 each
    // start the next tier, and 0.95 and above, up to 1e308, is tier 5. With no score, the tier is
    // 0 "Untrained". The tier keeps the score it came from.
    void tiers_data()
    {
        QTest::addColumn<std::optional<double>>("score");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("title");
        QTest::newRow("absent") << std::optional<double>() << 0 << "Untrained";
        QTest::newRow("0.6499") << std::optional(0.6499) << 1 << "Apprentice";
        QTest::newRow("0.65") << std::optional(0.65) << 2 << "Journeyman";
        QTest::newRow("0.75") << std::optional(0.75) << 3 << "Specialist";
        QTest::newRow("0.85") << std::optional(0.85) << 4 << "Master";
        QTest::newRow("0.95") << std::optional(0.95) << 5 << "State of the Art";
        QTest::newRow("1.0") << std::optional(1.0) << 5 << "State of the Art";
        QTest::newRow("huge") << std::optional(1e308) << 5 << "State of the Art";
        QTest::newRow("negative") << std::optional(-3.0) << 1 << "Apprentice";
    }
    void tiers()
    {
        QFETCH(std::optional<double>, score);
        QFETCH(int, number);
        QFETCH(QString, title);
        QCOMPARE(DesignerAdapterStatusService::tierFor(score), (AgentTier{number, title, score}));
    }

    // Looking up an agent ignores case, since "Designer" finds the "designer" file. An integer
    // score of 1 is read as 1.0. Agents with no evaluation file get tier 0 with no score.
    void tierForAgent()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeEval("designer", R"({"score": 0.9})");
        StatusFixture::writeEval("reviewer", R"({"score": 1})");
        auto status = StatusFixture::service();
        QCOMPARE(status->tierForAgent("Designer"), (AgentTier{4, "Master", 0.9}));
        QCOMPARE(status->tierForAgent("reviewer"), (AgentTier{5, "State of the Art", 1.0}));
        QCOMPARE(status->tierForAgent("o"), (AgentTier{0, "Untrained", std::nullopt}));
        QCOMPARE(status->tierForAgent("builder"), (AgentTier{0, "Untrained", std::nullopt}));
    }

    // A "ts" stamp is used only when it has fractional seconds. A whole-second stamp falls back to
    // local midnight of "date", and "date" must be zero-padded, or there is no date. A score given
    // as text is dropped while the date is still used. An array or text that is not JSON yields
    // neither.
    void evaluationFiles_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<double>>("score");
        QTest::addColumn<QDateTime>("date"); // invalid: none
        const QDateTime day(QDate(2025, 3, 8), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("fractional stamp") << QByteArray(R"({"score": 0.7, "ts": "2025-03-09T08:00:00.250Z", "date": "2025-03-08"})")
                                          << std::optional(0.7) << QDateTime(QDate(2025, 3, 9), QTime(8, 0, 0, 250), Qt::UTC);
        QTest::newRow("whole seconds fall back to the day")
            << QByteArray(R"({"score": 0.7, "ts": "2025-03-09T08:00:00Z", "date": "2025-03-08"})") << std::optional(0.7) << day;
        QTest::newRow("score as text") << QByteArray(R"({"score": "0.9", "date": "2025-03-08"})") << std::optional<double>() << day;
        QTest::newRow("NaN-like text") << QByteArray(R"({"score": "NaN"})") << std::optional<double>() << QDateTime();
        QTest::newRow("null score, bad day") << QByteArray(R"({"score": null, "date": "2025-3-8"})")
                                             << std::optional<double>() << QDateTime();
        QTest::newRow("array") << QByteArray(R"([{"score": 0.9}])") << std::optional<double>() << QDateTime();
        QTest::newRow("not JSON") << QByteArray("score: 0.9") << std::optional<double>() << QDateTime();
        QTest::newRow("huge score") << QByteArray(R"({"score": 1e308})") << std::optional(1e308) << QDateTime();
    }
    void evaluationFiles()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<double>, score);
        QFETCH(QDateTime, date);
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeEval("builder", json);
        auto status = StatusFixture::service();
        const auto &scores = status->perChildEvalScore();
        // A missing score and a present one are told apart through contains, not through the
        // value's default.
        QCOMPARE(scores.contains("builder") ? std::optional(scores.value("builder")) : std::nullopt, score);
        QCOMPARE(status->perChildEvalDate().value("builder"), date);
    }

    // When the evaluation file is gone, refresh removes the agent from both maps, not just from
    // the scores.
    void vanishedEvaluationLeavesBothMaps()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        StatusFixture::writeEval("companion", R"({"score": 0.5, "date": "2025-03-01"})");
        auto status = StatusFixture::service();
        QVERIFY(status->perChildEvalScore().contains("companion"));
        QVERIFY(status->perChildEvalDate().contains("companion"));
        QFile::remove(DesignerAdapterStatusService::evalDir() + "/companion-last.json");
        status->refresh();
        QVERIFY(status->perChildEvalScore().isEmpty());
        QVERIFY(status->perChildEvalDate().isEmpty());
    }

    // Fifteen records of both lanes, dated so that ties and fall-backs show.
    void recentlyDiscovered()
    {
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        using F = StatusFixture;
        QJsonArray installed;
        QJsonArray mac;
        for (int day = 1; day <= 6; ++day)
            installed.append(F::installed(QString("i%1").arg(day),
                                          {{"trainingDate", QString("2025-02-%1T09:00:00Z").arg(day, 2, 10, QChar('0'))}}));
        for (int day = 1; day <= 6; ++day)
            mac.append(F::mac(QString("m%1").arg(day),
                              {{"training_date", QString("2025-02-%1T09:00:00Z").arg(day, 2, 10, QChar('0'))}}));
        // Same date as i6 and m6: the installed one first, each lane in file order.
        installed.append(F::installed("tie", {{"trainingDate", "2025-02-06T09:00:00Z"}}));
        // An unparseable training date falls back to the install date.
        installed.append(QJsonObject{{"modelName", "no-source"}, {"installedAt", "2025-02-20T10:00:00Z"},
                                     {"trainingDate", "last Tuesday"}, {"sampleCount", 7}});
        // No date at all: last.
        mac.append(QJsonObject{{"model_name", "undated"}, {"adapter_path", "/mac/undated"}});
        F::writeInstalled(installed);
        F::writeMac(mac);

        auto status = F::service();
        // All 15 records are counted, but the recent list holds 12, newest first. i1, m1 and the
        // undated record fall off the end.
        QCOMPARE(status->ollamaAdapterCount() + status->macAdapterCount(), 15);
        QStringList ids;
        for (const AdapterEntry &entry : status->recentlyDiscovered())
            ids << entry.id;
        // "no-source" comes first because its unparseable training date falls back to its later
        // install time. Ids are "zode1:" name ":" source path, and "mac:" adapter path.
        QCOMPARE(ids, (QStringList{"zode1:no-source:", "zode1:i6:/adapters/i6", "zode1:tie:/adapters/tie", "mac:/mac/m6",
                                   "zode1:i5:/adapters/i5", "mac:/mac/m5", "zode1:i4:/adapters/i4", "mac:/mac/m4",
                                   "zode1:i3:/adapters/i3", "mac:/mac/m3", "zode1:i2:/adapters/i2", "mac:/mac/m2"}));
        const AdapterEntry &first = status->recentlyDiscovered().constFirst();
        QCOMPARE(first.adapterPath, QString());
        QCOMPARE(first.trainingDate, std::optional(QDateTime(QDate(2025, 2, 20), QTime(10, 0), Qt::UTC)));
        // The unparsed text is kept raw next to the date that was used.
        QCOMPARE(first.trainingDateRaw, std::optional<QString>("last Tuesday"));
        QCOMPARE(first.sampleCount, std::optional<qint64>(7));
        QCOMPARE(first.lane, AdapterEntry::Lane::zode1);
        QCOMPARE(AdapterEntry::laneRawValue(AdapterEntry::Lane::mac), QStringLiteral("mac"));
        QCOMPARE(AdapterEntry::laneRawValue(AdapterEntry::Lane::zode1), QStringLiteral("zode1"));
    }

    // Each file must be a JSON array of objects only, or none of it counts. Within such an array,
    // a record without a string name (and, for the Mac file, without an adapter path) is skipped.
    // Fields of the wrong type (installedAt 3, sampleCount "many", sample_count 1.5) leave the
    // record in but empty those fields, so the last row keeps 1 of each.
    void unusableRecordFiles_data()
    {
        QTest::addColumn<QByteArray>("installedBytes");
        QTest::addColumn<QByteArray>("macBytes");
        QTest::addColumn<int>("installed");
        QTest::addColumn<int>("mac");
        QTest::newRow("not JSON") << QByteArray("nope") << QByteArray("{") << 0 << 0;
        QTest::newRow("an object") << QByteArray(R"({"modelName": "a"})") << QByteArray("{}") << 0 << 0;
        QTest::newRow("not all objects") << QByteArray(R"([{"modelName": "a"}, 3])") << QByteArray("[null]") << 0 << 0;
        QTest::newRow("missing and mistyped keys")
            << QByteArray(R"([{"modelName": 5}, {"sourceDir": "/x"}, {"modelName": "ok", "installedAt": 3, "sampleCount": "many"}])")
            << QByteArray(R"([{"model_name": "a"}, {"adapter_path": "/a"}, {"model_name": "b", "adapter_path": "/b", "sample_count": 1.5}])")
            << 1 << 1;
    }
    void unusableRecordFiles()
    {
        QFETCH(QByteArray, installedBytes);
        QFETCH(QByteArray, macBytes);
        QFETCH(int, installed);
        QFETCH(int, mac);
        StatusFixture fixture;
        StatusFixture::makeAdapterFolder();
        writeFile(StatusFixture::installedFile(), installedBytes);
        writeFile(StatusFixture::macFile(), macBytes);
        auto status = StatusFixture::service();
        QCOMPARE(status->ollamaAdapterCount(), installed);
        QCOMPARE(status->macAdapterCount(), mac);
        QCOMPARE(status->recentlyDiscovered().size(), installed + mac);
        // No kept entry may carry a sample count or training date taken from a field of the wrong
        // type.
        for (const AdapterEntry &entry : status->recentlyDiscovered()) {
            QVERIFY(!entry.sampleCount);
            QVERIFY(!entry.trainingDate);
        }
    }

    // Large or odd trees end in neutral values.
    void oddTrees()
    {
        StatusFixture fixture;
        // A file where the folder should be: the short path.
        writeFile(DesignerAdapterStatusService::adaptersDir(), "not a folder");
        QCOMPARE(StatusFixture::service()->statusLabel(), QStringLiteral("Designer · no training yet"));

        QFile::remove(DesignerAdapterStatusService::adaptersDir());
        StatusFixture::makeAdapterFolder();
        // Ten thousand unrelated names must not be counted.
        for (int i = 0; i < 10000; ++i)
            writeFile(DesignerAdapterStatusService::adaptersDir() + QString("/other-%1").arg(i), "");
        designerEntry("designer-b", QDateTime(QDate(2025, 3, 9), QTime(12, 0), Qt::UTC));
        designerEntry("Designer-capital", QDateTime(QDate(2025, 3, 10), QTime(11, 0), Qt::UTC));
        designerEntry(".designer-hidden", QDateTime(QDate(2025, 3, 10), QTime(11, 0), Qt::UTC));
        QDir().mkpath(DesignerAdapterStatusService::adaptersDir() + "/designer-folder");
        // Many megabytes of one capture file.
        StatusFixture::writeCaptures("2025-03-10", QByteArray(40 * 1024 * 1024, 'x') + "\n{}\n");
        auto status = StatusFixture::service();
        // Of the four designer-like names (two cased differently, one hidden, one a folder),
        // exactly two are counted.
        QCOMPARE(status->adapterCount(), 2);
        // The count still reaches 2: the long line of x and the "{}" line.
        QTRY_COMPARE(status->trainingSampleCount(), 2);
        QCOMPARE(status->statusLabel().left(26), QStringLiteral("Designer · trained on 2 · "));
    }
};

DZ_TEST(DesignerAdapterStatusTest)
#include "tst_DesignerAdapterStatus.moc"
