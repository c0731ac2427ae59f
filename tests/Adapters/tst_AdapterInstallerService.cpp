/*
 * Tests AdapterInstallerService in three classes built into one binary. AdapterRecordsTest covers
 * the two JSON record files: keys, file mode, dates, unreadable files and the newest install per
 * agent. AdapterScanTest covers the pass over the training folders and the learning-lane gate.
 * AdapterInstallStepTest covers single installs through installFrom against a fake tool and a fake
 * catalog server. Each test builds an AdapterRig first, which empties the training folders and
 * record files, then builds the service; scan tests attach it, switch learning on and run one
 * scanOnce to completion. fixedNow is injected with setClock wherever written times are compared.
 */
#include "AdapterRig.h"

#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Models/OllamaCatalogService.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QJsonArray>
#include <QTest>

using namespace std::chrono_literals;
using Step = AdapterInstallerService::InstallOutcome;

namespace {

// Set to a whole second so that a sub-second offset added by a test shows whether a written time
// drops it.
const QDateTime fixedNow(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);

QJsonObject manifestNaming(const QString &modelName, const QJsonObject &more = {})
{
    QJsonObject object = more;
    object.insert(QStringLiteral("model_name"), modelName);
    return object;
}

QJsonArray fileArray(const QString &name)
{
    // A missing or unparsable file yields an empty array, so size checks read zero instead of
    // failing here.
    return QJsonDocument::fromJson(readFile(AdapterRig::appSupportFile(name))).array();
}

InstallRecord installRecord(const QString &modelName)
{
    // Only name, time and folder are set and the last three fields stay empty. That is why such a
    // record is expected to be saved with just three keys.
    return {modelName, fixedNow, QStringLiteral("/adapters/") + modelName, {}, {}, {}};
}

// The names of the records, in list order.
template<typename Record>
QStringList namesOf(const QList<Record> &records)
{
    QStringList names;
    for (const Record &each : records)
        names << each.modelName;
    return names;
}

void scan(AdapterInstallerService &service)
{
    // Blocks in a nested event loop until one pass has finished, so the checks after it see that
    // pass's records and calls.
    QCoro::waitFor(service.scanOnce());
}

// An installer linked to the rig's profile, its attach pass already over,
// then with the learning lane switched on.
void attachLearning(AdapterInstallerService &service, AdapterRig &rig, OllamaCatalogService *catalog = nullptr)
{
    service.attach(&rig.profileStore, catalog);
    // Lets the pass queued by attach run while learning is still off, so the gate keeps it idle.
    // The test's own scans are then the ones that act.
    QCoreApplication::processEvents();
    rig.setLearning(true);
}

} // namespace

// The two record files: their form on disk, what survives a bad file, and
// what the records tell.
class AdapterRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void installRecordsUseFieldNamesWholeSecondsAndPrivateMode()
    {
        AdapterRig rig;
        AdapterInstallerService service;
        // The time is 640 ms past fixedNow. The saved installedAt must still read as the whole
        // second, so fractions are dropped on write.
        InstallRecord full{QStringLiteral("dazerordesigner-mac-20250107-1432"), fixedNow.addMSecs(640),
                           QStringLiteral("/t/a"), QStringLiteral("2025-01-07"), 12, QStringLiteral("zode1")};
        service.appendRecord(full);
        service.appendRecord(installRecord(QStringLiteral("bare")));

        const QString path = AdapterRig::appSupportFile(QStringLiteral("installed-adapters.json"));
        // 0600 means readable and writable by the owner only.
        QCOMPARE(fileMode(path), 0600);
        const QJsonArray saved = fileArray(QStringLiteral("installed-adapters.json"));
        QCOMPARE(saved.size(), 2);
        // QJsonObject keeps its keys sorted, so this list pins all six fields and no others.
        QCOMPARE(saved[0].toObject().keys(), (QStringList{"installedAt", "modelName", "sampleCount", "sourceDir",
                                                          "trainer", "trainingDate"}));
        QCOMPARE(saved[0]["installedAt"].toString(), QStringLiteral("2025-03-14T09:26:53Z"));
        QCOMPARE(saved[0]["sampleCount"].toInteger(), 12);
        QCOMPARE(saved[1].toObject().keys(), (QStringList{"installedAt", "modelName", "sourceDir"}));
        // A four-space indent before an element's brace is the indented form of
        // QJsonDocument::toJson.
        QVERIFY(readFile(path).contains("\n    {\n")); // pretty-printed
        QCOMPARE(service.installedCount(), 2);
        // bare is reported as latest even though its time is not later than the first record's.
        QCOMPARE(service.latestInstall()->modelName, QStringLiteral("bare"));
    }

    void macRecordsUseSnakeCaseKeys()
    {
        AdapterRig rig;
        AdapterRig::writeMacAdapter(
            QStringLiteral("designer-mlx"),
            manifestNaming(QStringLiteral("designer-mlx"), {{"kind", "lora-mlx"}, {"training_date", "2025-01-07"},
                                                      {"sample_count", 40}, {"base_model", "qwen2.5:3b"}}));
        AdapterInstallerService service;
        service.setClock([] { return fixedNow; });
        attachLearning(service, rig);
        scan(service);

        const QString path = AdapterRig::appSupportFile(QStringLiteral("discovered-mac-adapters.json"));
        QCOMPARE(fileMode(path), 0600);
        const QJsonArray saved = fileArray(QStringLiteral("discovered-mac-adapters.json"));
        QCOMPARE(saved.size(), 1);
        // A whole-object compare: exactly these six snake_case keys are saved. The manifest's kind
        // is dropped and discovered_at comes from the injected clock.
        QCOMPARE(saved[0].toObject(),
                 (QJsonObject{{"adapter_path", AdapterRig::macDir(QStringLiteral("designer-mlx"))},
                              {"base_model", "qwen2.5:3b"},
                              {"discovered_at", "2025-03-14T09:26:53Z"},
                              {"model_name", "designer-mlx"},
                              {"sample_count", 40},
                              {"training_date", "2025-01-07"}}));
    }

    // The studio's folder is not this service's to make: the records stay
    // in memory and the next good save writes them all.
    void aSaveIntoAMissingFolderKeepsTheRecordsForTheNextSave()
    {
        AdapterRig rig;
        // The support folder is removed after the rig made it, so the first save has nowhere to
        // go.
        QVERIFY(QDir(AppPaths::appSupport()).removeRecursively());
        AdapterInstallerService service;
        service.appendRecord(installRecord(QStringLiteral("first")));
        QVERIFY2(service.lastError().startsWith(QStringLiteral("save installed-adapters.json: ")),
                 qPrintable(service.lastError()));
        // The record is kept in memory even though its save failed.
        QCOMPARE(service.installedCount(), 1);

        QVERIFY(QDir().mkpath(AppPaths::appSupport()));
        service.appendRecord(installRecord(QStringLiteral("second")));
        // Once the folder exists again, the next save writes both records in order, including the
        // one that failed to save.
        QCOMPARE(namesOf(*AdapterRecords::installRecords(fileArray(QStringLiteral("installed-adapters.json")))),
                 (QStringList{"first", "second"}));
    }

    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("truncated JSON") << QByteArray("[{\"modelName\": \"m\", \"installedAt\": \"2025-");
        QTest::newRow("an object, not a list") << QByteArray(R"({"modelName": "m"})");
        QTest::newRow("a wrong type") << QByteArray(
            R"([{"modelName": 5, "installedAt": "2025-03-14T09:26:53Z", "sourceDir": "/x"}])");
        QTest::newRow("a date of another form") << QByteArray(
            R"([{"modelName": "m", "installedAt": "14 March 2025", "sourceDir": "/x"}])");
        // 50 × 1024 × 1024 bytes of one letter, far larger than any record list.
        QTest::newRow("50 MB of junk") << QByteArray(50 * 1024 * 1024, 'j');
    }
    // The list starts empty and the file, which may still hold the history,
    // is set aside before the first save instead of being overwritten.
    void unusableFiles()
    {
        QFETCH(QByteArray, contents);
        AdapterRig rig;
        const QString path = AdapterRig::appSupportFile(QStringLiteral("installed-adapters.json"));
        writeFile(path, contents);
        // The same bytes go into the mac file so both loaders face each case.
        writeFile(AdapterRig::appSupportFile(QStringLiteral("discovered-mac-adapters.json")), contents);
        AdapterInstallerService service;
        service.setClock([] { return fixedNow; });
        service.attach(&rig.profileStore, nullptr);
        QCOMPARE(service.installedCount(), 0);
        QVERIFY(service.allMacRecords().isEmpty());
        // attach only reads, so the bad file is still byte for byte as written.
        QCOMPARE(readFile(path), contents); // nothing is touched before a save

        service.appendRecord(installRecord(QStringLiteral("after")));
        // The set-aside name is the file name plus .corrupt- and the injected clock in compact UTC
        // form, so fixedNow fixes it exactly.
        const QString aside = path + QStringLiteral(".corrupt-20250314T092653Z");
        QCOMPARE(readFile(aside), contents);
        QCOMPARE(fileMode(aside), 0600);
        QCOMPARE(fileArray(QStringLiteral("installed-adapters.json")).size(), 1);
        // isNull, not just isEmpty: the save after the set-aside leaves no error at all.
        QVERIFY(service.lastError().isNull());
    }

    void readsDatesWithFractionsAndWritesWholeSeconds()
    {
        AdapterRig rig;
        writeFile(AdapterRig::appSupportFile(QStringLiteral("installed-adapters.json")),
                  R"([{"modelName": "m", "installedAt": "2025-03-14T09:26:53.512Z", "sourceDir": "/x"}])");
        AdapterInstallerService service;
        service.attach(&rig.profileStore, nullptr);
        QCOMPARE(service.installedCount(), 1);
        // The fraction is kept in memory: 512 ms past fixedNow.
        QCOMPARE(service.latestInstall()->installedAt, fixedNow.addMSecs(512));
        service.appendRecord(installRecord(QStringLiteral("n")));
        QCOMPARE(fileArray(QStringLiteral("installed-adapters.json")).at(0).toObject().value("installedAt").toString(),
                 QStringLiteral("2025-03-14T09:26:53Z"));
        // A readable file with fractional seconds is not treated as unusable, so nothing is set
        // aside.
        QVERIFY(QDir(AppPaths::appSupport()).entryList({QStringLiteral("*.corrupt-*")}, QDir::AllEntries).isEmpty());
    }

    void newestInstallOfAnAgent_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("modelName");
        // For child designer, only dazerordesigner- names count, so the builder record is
        // excluded. Of the two designer versions, the later by text order wins, and the version is
        // what follows the prefix.
        QTest::newRow("the later stamp")
            << QStringList{"dazerordesigner-mac-20250107-1432", "dazerordesigner-mac-20250108-0900",
                           "dazerorbuilder-mac-20250109-0000"}
            << "designer" << "mac-20250108-0900" << "dazerordesigner-mac-20250108-0900";
        // Versions compare as text, so "9" ranks above "10" because '9' comes after '1'.
        QTest::newRow("text order: 9 above 10")
            << QStringList{"dazerordesigner-9", "dazerordesigner-10"} << "designer" << "9" << "dazerordesigner-9";
        QTest::newRow("letter case of the prefix ignored, of the version kept")
            << QStringList{"DazerorDesigner-x"} << "Designer" << "x" << "DazerorDesigner-x";
        // Of two records with equal versions, the one appended first is returned.
        QTest::newRow("the earliest of equal versions")
            << QStringList{"dazerordesigner-v1", "DAZERORDESIGNER-v1"} << "designer" << "v1" << "dazerordesigner-v1";
        // An extra character before the dash and another agent's prefix both fail to match, so
        // there is no value.
        QTest::newRow("no match") << QStringList{"dazerordesigner2-x", "rodozizuvezirer-mac-1"} << "designer"
                                  << QString() << QString();
    }
    void newestInstallOfAnAgent()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, child);
        QFETCH(QString, version);
        QFETCH(QString, modelName);
        AdapterRig rig;
        AdapterInstallerService service;
        for (const QString &name : names)
            service.appendRecord(installRecord(name));
        const auto newest = service.installedForChild(child);
        QCOMPARE(newest.has_value(), !modelName.isNull());
        if (newest)
            QCOMPARE(*newest, (AdapterInstallerService::ChildInstall{version, modelName}));
    }
};

// The pass over the training folders, without the install step's details.
class AdapterScanTest : public QObject
{
    Q_OBJECT
private slots:
    void gate_data()
    {
        QTest::addColumn<int>("learning"); // -1: no such lane
        QTest::newRow("lane missing") << -1;
        QTest::newRow("lane off") << 0;
        QTest::newRow("lane on") << 1;
    }
    // Both files load whatever the lane; only a lane that is on lets a pass run.
    void gate()
    {
        QFETCH(int, learning);
        AdapterRig rig;
        // -1 leaves the lane absent, while 0 and 1 set it off and on.
        rig.setLearning(learning < 0 ? std::nullopt : std::optional<bool>(learning == 1));
        writeFile(AdapterRig::appSupportFile(QStringLiteral("installed-adapters.json")),
                  R"([{"modelName": "m", "installedAt": "2025-03-14T09:26:53Z", "sourceDir": "/x"}])");
        writeFile(AdapterRig::appSupportFile(QStringLiteral("discovered-mac-adapters.json")),
                  R"([{"model_name": "x", "adapter_path": "/x", "discovered_at": "2025-03-14T09:26:53Z"}])");
        AdapterRig::writeOllamaAdapter(QStringLiteral("a"), manifestNaming(QStringLiteral("a")));
        rig.installOllama();
        AdapterInstallerService service;
        service.attach(&rig.profileStore, nullptr);
        QCOMPARE(service.installedCount(), 1);
        QCOMPARE(service.discoveredMacAdaptersForScreens().size(), 1);
        QVERIFY(!service.lastScanAt().isValid()); // the pass comes after attach returns

        if (learning == 1) {
            // Only with the lane on does a pass run by itself after attach. It creates adapter a,
            // so the count rises from 1 to 2.
            QTRY_COMPARE_WITH_TIMEOUT(service.installedCount(), 2, 20000);
            QVERIFY(service.lastScanAt().isValid());
        } else {
            // Waits 300 ms to give a queued pass the chance to run, then checks that none did and
            // that the tool was never called.
            QTest::qWait(300);
            QVERIFY(!service.lastScanAt().isValid());
            QVERIFY(rig.tools->calls(QStringLiteral("ollama")).isEmpty());
        }
    }

    // Folders one and two levels deep, never three, each before its own
    // subfolders; the listing is by name.
    void findsAdaptersOneAndTwoLevelsDeep()
    {
        AdapterRig rig;
        AdapterRig::writeOllamaAdapter(QStringLiteral("b-outer"), manifestNaming(QStringLiteral("b-outer")));
        AdapterRig::writeOllamaAdapter(QStringLiteral("b-outer/inner"), manifestNaming(QStringLiteral("b-inner")));
        AdapterRig::writeOllamaAdapter(QStringLiteral("a/inner/deeper"), manifestNaming(QStringLiteral("too-deep")));
        AdapterRig::writeOllamaAdapter(QStringLiteral("a/inner2"), manifestNaming(QStringLiteral("a-inner2")));
        AdapterRig::writeOllamaAdapter(QStringLiteral("c"), manifestNaming(QStringLiteral("c")));
        rig.installOllama();
        AdapterInstallerService service;
        attachLearning(service, rig);
        scan(service);
        // Listing by name puts a before b-outer before c. b-outer is created before its subfolder
        // b-outer/inner. a itself has no manifest, and a/inner/deeper is three levels down, so it
        // is never created.
        QCOMPARE(rig.creates(), (QList<QStringList>{{"create", "a-inner2", "-f", "Modelfile"},
                                                    {"create", "b-outer", "-f", "Modelfile"},
                                                    {"create", "b-inner", "-f", "Modelfile"},
                                                    {"create", "c", "-f", "Modelfile"}}));
        // Records are appended in the same order as the creates.
        QCOMPARE(namesOf(service.allRecords()), (QStringList{"a-inner2", "b-outer", "b-inner", "c"}));
    }

    void manifestDefaults_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QVariant>("trainer");
        QTest::addColumn<QVariant>("sampleCount");
        // With no trainer, a folder ending in -dera2 gives dera2 and any other folder gives zode1.
        // A trainer that is not text falls back the same way. A count is kept only when it is a
        // whole JSON number.
        QTest::newRow("no trainer, a folder of the second machine")
            << "run-dera2" << QJsonObject{{"sample_count", 12}} << QVariant("dera2") << QVariant(qint64(12));
        QTest::newRow("no trainer elsewhere") << "run" << QJsonObject{} << QVariant("zode1") << QVariant();
        QTest::newRow("a trainer that is not text") << "run-dera2" << QJsonObject{{"trainer", 5}} << QVariant("dera2")
                                                   << QVariant();
        QTest::newRow("the manifest's trainer") << "run" << QJsonObject{{"trainer", "lab"}} << QVariant("lab")
                                               << QVariant();
        QTest::newRow("a count written as text") << "run" << QJsonObject{{"sample_count", "12"}} << QVariant("zode1")
                                                << QVariant();
        QTest::newRow("a fractional count") << "run" << QJsonObject{{"sample_count", 12.5}} << QVariant("zode1")
                                           << QVariant();
    }
    void manifestDefaults()
    {
        QFETCH(QString, folder);
        QFETCH(QJsonObject, fields);
        QFETCH(QVariant, trainer);
        QFETCH(QVariant, sampleCount);
        AdapterRig rig;
        AdapterRig::writeOllamaAdapter(folder, manifestNaming(QStringLiteral("m"), fields));
        rig.installOllama();
        AdapterInstallerService service;
        attachLearning(service, rig);
        scan(service);
        QCOMPARE(service.installedCount(), 1);
        const InstallRecord installed = service.allRecords().constFirst();
        QCOMPARE(installed.trainerValue(), trainer);
        // An absent count compares as an invalid QVariant.
        QCOMPARE(installed.sampleCountValue(), sampleCount);
    }

    // "lora-gguf" is assumed, any other kind installs alike, and
    // "manifest-only" never does.
    void kindsAndModelfiles()
    {
        // Folders 1 to 4 check that any kind but manifest-only installs, that a folder without a
        // Modelfile waits, and that a name already recorded is not created again.
        AdapterRig rig;
        AdapterRig::writeOllamaAdapter(QStringLiteral("1"), manifestNaming(QStringLiteral("mlx-kind"), {{"kind", "lora-mlx"}}));
        AdapterRig::writeOllamaAdapter(QStringLiteral("2"), manifestNaming(QStringLiteral("only"), {{"kind", "manifest-only"}}));
        const QString waiting = AdapterRig::writeOllamaAdapter(QStringLiteral("3"), manifestNaming(QStringLiteral("later")), false);
        AdapterRig::writeOllamaAdapter(QStringLiteral("4"), manifestNaming(QStringLiteral("recorded")));
        rig.installOllama();
        AdapterInstallerService service;
        service.appendRecord(installRecord(QStringLiteral("recorded")));
        attachLearning(service, rig);
        scan(service);
        // recorded stays first as the earlier append, and mlx-kind is the only new record. only
        // and later are both absent.
        QCOMPARE(namesOf(service.allRecords()), (QStringList{"recorded", "mlx-kind"}));
        scan(service);
        // Across both scans the tool is called twice in all, so the second pass, with nothing new
        // to install, makes no call.
        QCOMPARE(rig.tools->calls(QStringLiteral("ollama")).size(), 2); // list and create, once

        // Once its Modelfile appears, the waiting folder installs on the next pass and is appended
        // after the rest.
        writeFile(waiting + QStringLiteral("/Modelfile"), "FROM x\n");
        scan(service);
        QCOMPARE(namesOf(service.allRecords()), (QStringList{"recorded", "mlx-kind", "later"}));
        QVERIFY(!namesOf(service.allRecords()).contains(QStringLiteral("only")));
    }

    // A name from a manifest becomes an argument of the tool only when it
    // cannot read as an option or hold separators.
    void refusesNamesThatCannotBeArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("an option") << "--help";
        QTest::newRow("white space") << "m1 m2";
        QTest::newRow("a control character") << "m1\x07";
    }
    void refusesNamesThatCannotBeArguments()
    {
        QFETCH(QString, name);
        AdapterRig rig;
        const QString dir = AdapterRig::writeOllamaAdapter(QStringLiteral("bad"), manifestNaming(name));
        AdapterRig::writeOllamaAdapter(QStringLiteral("good"), manifestNaming(QStringLiteral("fine")));
        rig.installOllama();
        AdapterInstallerService service;
        attachLearning(service, rig);
        scan(service);
        // Only the good folder reaches create; the refused name never becomes an argument.
        QCOMPARE(rig.creates(), (QList<QStringList>{{"create", "fine", "-f", "Modelfile"}}));
        QCOMPARE(namesOf(service.allRecords()), QStringList{"fine"});
        // The good one's success clears the error; alone, the refusal shows.
        QDir(AdapterRig::ollamaDir(QStringLiteral("good"))).removeRecursively();
        scan(service);
        // The error names the refused folder by its full path.
        QCOMPARE(service.lastError(), QStringLiteral("refused model name in ") + dir);
    }

    // Whatever the folders hold, the pass ends and takes what it can use.
    void unusableFoldersAreSkipped()
    {
        AdapterRig rig;
        // Each folder below breaks in its own way: text that is not JSON, a JSON array, no
        // model_name, a name that is not text, a manifest.json that is a folder, a Modelfile that
        // is a folder, a plain file where a folder belongs, and a symlink loop.
        writeFile(AdapterRig::ollamaDir(QStringLiteral("not-json/manifest.json")), "{ model_name: m");
        writeFile(AdapterRig::ollamaDir(QStringLiteral("array/manifest.json")), R"([{"model_name": "m"}])");
        writeFile(AdapterRig::ollamaDir(QStringLiteral("no-name/manifest.json")), R"({"model": "m"})");
        writeFile(AdapterRig::ollamaDir(QStringLiteral("name-not-text/manifest.json")), R"({"model_name": 3})");
        QVERIFY(QDir().mkpath(AdapterRig::ollamaDir(QStringLiteral("unreadable/manifest.json"))));
        const QString folderModelfile =
            AdapterRig::writeOllamaAdapter(QStringLiteral("modelfile-folder"), manifestNaming(QStringLiteral("mf")), false);
        QVERIFY(QDir().mkpath(folderModelfile + QStringLiteral("/Modelfile")));
        writeFile(AdapterRig::ollamaDir(QStringLiteral("a-file")), "not a folder");
        // loop-a and loop-b point at each other, so a walk that follows links would never end.
        QVERIFY(QFile::link(AdapterRig::ollamaDir(QStringLiteral("loop-b")), AdapterRig::ollamaDir(QStringLiteral("loop-a"))));
        QVERIFY(QFile::link(AdapterRig::ollamaDir(QStringLiteral("loop-a")), AdapterRig::ollamaDir(QStringLiteral("loop-b"))));
        // 10,000 empty subfolders, none with a manifest. The pass must still get through them and
        // reach zz-usable, which is named to list last.
        for (int i = 0; i < 10000; ++i)
            QVERIFY(QDir().mkpath(AdapterRig::ollamaDir(QStringLiteral("many/%1").arg(i))));
        AdapterRig::writeOllamaAdapter(QStringLiteral("zz-usable"), manifestNaming(QStringLiteral("usable")));
        // The MLX folder takes the same knocks.
        writeFile(AdapterRig::macDir(QStringLiteral("not-json/manifest.json")), "nope");
        writeFile(AdapterRig::macDir(QStringLiteral("a-file")), "x");
        rig.installOllama();
        AdapterInstallerService service;
        attachLearning(service, rig);
        scan(service);
        // Of all these folders, only usable is created, and the broken MLX folders add no record.
        QCOMPARE(rig.creates(), (QList<QStringList>{{"create", "usable", "-f", "Modelfile"}}));
        QVERIFY(service.allMacRecords().isEmpty());
    }

    void macAdapters()
    {
        AdapterRig rig;
        const auto mlx = [](const QString &name, const QJsonObject &more) { return manifestNaming(name, more); };
        // Of folders a to i, only lora-mlx and lora-mlx-q4 folders that have weights and sit one
        // level down are expected to be recorded. Empty, absent and lora-gguf kinds are not, nor
        // is the folder missing adapters.safetensors or the one in h/deeper.
        AdapterRig::writeMacAdapter(QStringLiteral("a"), mlx("undated", {{"kind", "lora-mlx"}}));
        AdapterRig::writeMacAdapter(QStringLiteral("b"), mlx("old", {{"kind", "lora-mlx"}, {"training_date", "2025-01-01"}}));
        AdapterRig::writeMacAdapter(QStringLiteral("c"), mlx("new-q4", {{"kind", "lora-mlx-q4"}, {"training_date", "2025-02-01"}}));
        AdapterRig::writeMacAdapter(QStringLiteral("d"), mlx("empty-kind", {{"kind", ""}}));
        AdapterRig::writeMacAdapter(QStringLiteral("e"), mlx("no-kind", {}));
        AdapterRig::writeMacAdapter(QStringLiteral("f"), mlx("gguf", {{"kind", "lora-gguf"}}));
        const QString unfinished =
            AdapterRig::writeMacAdapter(QStringLiteral("g"), mlx("unfinished", {{"kind", "lora-mlx"}, {"training_date", "2025-03-01"}}), false);
        AdapterRig::writeMacAdapter(QStringLiteral("h/deeper"), mlx("too-deep", {{"kind", "lora-mlx"}}));
        AdapterRig::writeMacAdapter(QStringLiteral("i"), mlx("also-undated", {{"kind", "lora-mlx"}}));

        AdapterInstallerService service;
        QStringList told;
        // The second observer is told of each new mac record. The first, for installs, is left
        // empty.
        service.setObservers({}, [&](const MacAdapterRecord &found) {
            // Told after the save.
            QVERIFY(readFile(AdapterRig::appSupportFile("discovered-mac-adapters.json")).contains(found.adapterPath.toUtf8()));
            told << found.modelName;
        });
        attachLearning(service, rig);
        scan(service);
        // Told in folder order: a, b, c, then i.
        QCOMPARE(told, (QStringList{"undated", "old", "new-q4", "also-undated"}));
        // Stored by training date, newest first, with undated records after them in folder order.
        QCOMPARE(namesOf(service.allMacRecords()), (QStringList{"new-q4", "old", "undated", "also-undated"}));
        QCOMPARE(service.discoveredMacAdaptersForScreens().size(), 4);

        writeFile(unfinished + QStringLiteral("/adapters.safetensors"), "weights");
        // With its weights written, unfinished is found. Having the newest training date, it goes
        // to the front.
        scan(service);
        QCOMPARE(told.size(), 5);
        QCOMPARE(namesOf(service.allMacRecords()), (QStringList{"unfinished", "new-q4", "old", "undated", "also-undated"}));
        // A third scan tells nothing new, so each folder is reported only once.
        scan(service);
        QCOMPARE(told.size(), 5);
    }
};

// One install step, through the entry the remote updates use, against a fake
// tool and this machine's catalog played by a fake server.
class AdapterInstallStepTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test gets a fresh rig and a fake catalog server whose tag list is empty. The
        // machine's catalog endpoint points at that server.
        m_rig = std::make_unique<AdapterRig>();
        m_server = std::make_unique<FakeHttpServer>();
        m_server->on("GET", "/api/tags").respondJson({{"models", QJsonArray()}});
        TempHome::overrideEndpoint(Endpoints::ollamaMac, m_server->baseUrl().toString());
        m_staging = AdapterRig::trainingRoot() + QStringLiteral("/staging");
        // The staging folder holds a Modelfile and the weights it names, as a trained adapter
        // would arrive.
        writeFile(m_staging + QStringLiteral("/Modelfile"), "FROM qwen2.5:3b\nADAPTER ./adapter.gguf\n");
        writeFile(m_staging + QStringLiteral("/adapter.gguf"), "gguf bytes");
    }
    void cleanup()
    {
        m_server.reset();
        m_rig.reset();
    }

    void installStep_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("createExit");
        QTest::addColumn<QByteArray>("createError");
        QTest::addColumn<bool>("createHangs");
        QTest::addColumn<Step>("outcome");
        QTest::addColumn<bool>("creates");
        QTest::addColumn<QString>("error"); // "<earlier>" when it must stay as it was

        // A header line plus one model listed as m1:latest, in the tool's column layout.
        const QStringList listing{"NAME                ID              SIZE      MODIFIED",
                                  "m1:latest           8d3c1a2b4e5f    2.0 GB    2 days ago"};
        // m1:latest matches the listing exactly, so it counts as already there: no create, and the
        // earlier error stays. Bare m1 does not match the tagged entry and is created.
        QTest::newRow("listed under exactly that name")
            << listing << "m1:latest" << 0 << QByteArray() << false << Step::alreadyInOllama << false << "<earlier>";
        QTest::newRow("listed only with a tag") << listing << "m1" << 0 << QByteArray() << false << Step::created
                                                << true << QString();
        QTest::newRow("created") << QStringList() << "m1" << 0 << QByteArray() << false << Step::created << true
                                 << QString();
        // 300 bytes of error output are cut to 200 characters in the message.
        QTest::newRow("fails with a long error")
            << QStringList() << "m1" << 1 << QByteArray(300, 'e') << false << Step::failed << true
            << "ollama create m1 failed: " + QString(200, 'e');
        QTest::newRow("fails silently") << QStringList() << "m1" << 1 << QByteArray() << false << Step::failed
                                        << true << "ollama create m1 failed: ";
        // Output that does not decode as text is replaced in the message by the exit code.
        QTest::newRow("fails with bytes that are not text")
            << QStringList() << "m1" << 3 << QByteArray("\xff\xfe broken") << false << Step::failed << true
            << "ollama create m1 failed: exit 3";
        QTest::newRow("runs past the deadline") << QStringList() << "m1" << 0 << QByteArray() << true
                                                << Step::failed << true << "ollama create m1: timed out after 5min";
    }
    void installStep()
    {
        QFETCH(QStringList, listing);
        QFETCH(QString, name);
        QFETCH(int, createExit);
        QFETCH(QByteArray, createError);
        QFETCH(bool, createHangs);
        QFETCH(Step, outcome);
        QFETCH(bool, creates);
        QFETCH(QString, error);

        // Adds a create branch to the fake: error output if given, a 60 s sleep if hanging, then
        // the row's exit code.
        m_rig->installOllama(listing, [&](FakeTools::Tool &tool) {
            tool.whenFirstArgument(QStringLiteral("create"));
            if (!createError.isEmpty())
                tool.printErrorBytes(createError);
            if (createHangs)
                tool.sleepFor(60);
            tool.exitNow(createExit).endWhen();
        });
        OllamaCatalogService catalog;
        AdapterInstallerService service;
        service.attach(&m_rig->profileStore, &catalog);
        // A 1 s create deadline keeps the hanging row short.
        service.setCreateDeadline(1s);
        QStringList told;
        int tagsSeenWhenTold = -1;
        service.setObservers(
            [&](const InstallRecord &installed) {
                told << installed.modelName;
                // Records how many tag requests the fake server had seen when the install was
                // announced.
                tagsSeenWhenTold = int(m_server->requestsTo("/api/tags").size());
            },
            {});
        // An earlier failure, to show what a step leaves alone.
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, QStringLiteral("-x"), QStringLiteral("designer"))),
                 Step::failed);
        // The error left by the failed -x step, used to check that a step which skips create
        // leaves it in place.
        const QString earlier = service.lastError();
        // The staging tree and Modelfile are snapshotted so the test can check the step changes
        // nothing in them.
        const QStringList before = treeUnder(m_staging);
        const QByteArray modelfile = readFile(m_staging + QStringLiteral("/Modelfile"));

        QElapsedTimer clock;
        clock.start();
        // inFlight must change exactly twice, on then off, whatever the outcome.
        QSignalSpy inFlight(&service, &AdapterInstallerService::inFlightChanged);
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, name, QStringLiteral("designer"), QStringLiteral("2025-01-07"), 12)),
                 outcome);
        // Under 20 s even in the hanging row, where the tool would otherwise sleep 60 s.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(service.lastError(), error == QLatin1String("<earlier>") ? earlier : error);
        // isNull must match as well, so a cleared error is null rather than an empty string.
        QCOMPARE(service.lastError().isNull(), error.isNull());
        QCOMPARE(inFlight.size(), 2);
        QVERIFY(!service.inFlight());

        const QList<QStringList> calls = m_rig->tools->calls(QStringLiteral("ollama"));
        // The listing always comes first, even when a create follows.
        QCOMPARE(calls.constFirst(), QStringList{"list"});
        const QList<QStringList> expectedCreates{{"create", name, "-f", "Modelfile"}};
        QCOMPARE(m_rig->creates(), creates ? expectedCreates : QList<QStringList>());
        const QList<FakeTools::CallPlace> places = m_rig->tools->callPlaces(QStringLiteral("ollama"));
        for (const FakeTools::CallPlace &place : places)
            QCOMPARE(place.home, AppPaths::home());
        if (creates)
            QCOMPARE(places.constLast().workingDirectory, QFileInfo(m_staging).canonicalFilePath());
        QCOMPARE(treeUnder(m_staging), before);
        QCOMPARE(readFile(m_staging + QStringLiteral("/Modelfile")), modelfile);

        // alreadyInOllama and created both record the install; only failed does not.
        const bool recorded = outcome != Step::failed;
        QCOMPARE(service.installedCount(), recorded ? 1 : 0);
        QCOMPARE(told, recorded ? QStringList{name} : QStringList());
        if (recorded) {
            const InstallRecord installed = service.allRecords().constFirst();
            // The record takes the staging folder as its source and manifest as its trainer, along
            // with the date and count passed in.
            QCOMPARE(installed, (InstallRecord{name, installed.installedAt, m_staging, QStringLiteral("2025-01-07"), 12,
                                               QStringLiteral("manifest")}));
            // Only a create refreshes the catalog, and before anyone is told.
            QCOMPARE(tagsSeenWhenTold, outcome == Step::created ? 1 : 0);
        }
    }

    void noToolAtTheConfiguredPlaces()
    {
        AdapterInstallerService service;
        // Two candidate paths that do not exist; the error lists both, joined by "or".
        service.setToolCandidates({QStringLiteral("/nowhere/a/ollama"), QStringLiteral("/nowhere/b/ollama")});
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, QStringLiteral("m1"), QStringLiteral("designer"))),
                 Step::failed);
        QCOMPARE(service.lastError(),
                 QStringLiteral("ollama binary not found at /nowhere/a/ollama or /nowhere/b/ollama"));
        QVERIFY(!service.inFlight());
        QCOMPARE(service.installedCount(), 0);
    }

    // With no catalog linked a create still records and tells.
    void worksWithoutACatalog()
    {
        m_rig->installOllama();
        AdapterInstallerService service;
        int told = 0;
        // No attach and so no catalog, which means the fake server must see no request.
        service.setObservers([&](const InstallRecord &) { ++told; }, {});
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, QStringLiteral("m1"), QStringLiteral("designer"))),
                 Step::created);
        QCOMPARE(told, 1);
        QVERIFY(m_server->requests().isEmpty());
    }

    // A name still being created is left to the step creating it; the next
    // pass sees its record.
    void overlappingStepsNeverCreateOneNameTwice()
    {
        m_rig->installOllama({}, [](FakeTools::Tool &tool) {
            // create blocks until the gate named go is opened, which holds the first step in
            // flight.
            tool.whenFirstArgument(QStringLiteral("create")).waitFor(QStringLiteral("go")).endWhen();
        });
        AdapterInstallerService service;
        auto first = service.installFrom(m_staging, QStringLiteral("m1"), QStringLiteral("designer"));
        // Waits until the first create has started before starting the second step.
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->creates().size(), 1, 20000);
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, QStringLiteral("m1"), QStringLiteral("designer"))),
                 Step::skippedWhileCreating);
        QVERIFY(service.inFlight());
        m_rig->tools->open(QStringLiteral("go"));
        // Opening go lets the first step finish, and create has still been called only once for
        // the name.
        QCOMPARE(QCoro::waitFor(std::move(first)), Step::created);
        QCOMPARE(m_rig->creates().size(), 1);
        QCOMPARE(service.installedCount(), 1);
        QVERIFY(!service.inFlight());
    }

    // A listing that never ends counts as no listing: the create goes ahead.
    void aHungListingIsCutShort()
    {
        m_rig->installOllama({}, [](FakeTools::Tool &tool) {
            // list sleeps 60 s; setListDeadline(1s) cuts it short and the step creates anyway.
            tool.whenFirstArgument(QStringLiteral("list")).sleepFor(60).endWhen();
        });
        AdapterInstallerService service;
        service.setListDeadline(1s);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(service.installFrom(m_staging, QStringLiteral("m1"), QStringLiteral("designer"))),
                 Step::created);
        QVERIFY(clock.elapsed() < 20000);
    }

    void deadlinesDefaultToTheirDocumentedValues()
    {
        // 300 s between passes, 300 s for a create and 60 s for a listing.
        QCOMPARE(AdapterInstallerService::defaultScanInterval, std::chrono::seconds(300));
        QCOMPARE(AdapterInstallerService::defaultCreateDeadline, std::chrono::seconds(300));
        QCOMPARE(AdapterInstallerService::defaultListDeadline, std::chrono::seconds(60));
    }

private:
    // Rebuilt in init and dropped in cleanup, so each data row gets a fresh rig, fake tool and
    // server.
    std::unique_ptr<AdapterRig> m_rig;
    std::unique_ptr<FakeHttpServer> m_server;
    QString m_staging;
};

DZ_TEST(AdapterRecordsTest)
DZ_TEST(AdapterScanTest)
DZ_TEST(AdapterInstallStepTest)
#include "tst_AdapterInstallerService.moc"
