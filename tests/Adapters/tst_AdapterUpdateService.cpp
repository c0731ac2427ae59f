/*
 * Tests the adapter manifest decoder and the update service that fetches a published manifest,
 * downloads and verifies each adapter's weights, stages them with a Modelfile and asks the
 * installer to create the model. An UpdateRig joins a loopback publisher, an installer over a fake
 * tool and the service; each test scripts the publisher's answers, attaches the service and then
 * checks the error text, the staged files, the tool calls and the requests the publisher saw.
 * Staging is cleared at rig construction, so every test starts from an empty staging root.
 */
#include "AdapterRig.h"

#include "support/FakeHttpServer.h"
#include "support/FileAssertions.h"
#include "support/TestMain.h"

#include "Adapters/AdapterInstallerService.h"
#include "Adapters/AdapterManifest.h"
#include "Adapters/AdapterUpdateService.h"
#include "Platform/Json.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <QTimer>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {

const QString designerVersion = QStringLiteral("20250301-0900");
// Matches the name entry() builds for the designer child at designerVersion: "dazeror" +
// "designer" + "-" + "20250301-0900".
const QString designerModel = QStringLiteral("dazerordesigner-20250301-0900");

// Bytes that differ from block to block, so a piece read twice or skipped shows in the digest.
QByteArray weightsOf(qsizetype size, char seed = 'a')
{
    // Every byte is overwritten by the loop, so the uninitialised buffer is never read.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + (i >> 12) + seed) & 0xff);
    return bytes;
}

QString digestOf(const QByteArray &bytes)
{
    // Lower-case hex; installsAVerifiedAdapter upper-cases it to show the digest comparison
    // ignores case.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject manifestOf(const QJsonArray &entries)
{
    // Wraps entries in the fixed top-level fields; tests only vary the adapters array.
    return {{"schema_version", 1}, {"published_at", "2025-03-01T09:00:00Z"}, {"publisher", "loopback"},
            {"adapters", entries}};
}

QString stagingRoot()
{
    return AppPaths::appSupport() + QStringLiteral("/adapter-staging");
}

QString stagingFolder(const QString &child = QStringLiteral("designer"), const QString &version = designerVersion)
{
    // For the defaults this is <appSupport>/adapter-staging/designer/20250301-0900, the folder the
    // service stages into.
    return stagingRoot() + QLatin1Char('/') + child + QLatin1Char('/') + version;
}

// A publisher on loopback, the installer over a fake `ollama`, and the
// service linked to both with polling off.
struct UpdateRig : AdapterRig
{
    FakeHttpServer publisher;
    AdapterInstallerService installer;
    AdapterUpdateService service;

    UpdateRig()
    {
        // Clears what an earlier test staged so file listings and link checks see only this test's
        // work.
        QDir(stagingRoot()).removeRecursively();
        installOllama();
        installer.attach(&profileStore, nullptr);
        // Points the profile at the loopback publisher, so the manifest URL is accepted unless a
        // test overrides it.
        profileStore.setAdapterManifestURL(publisher.url(QStringLiteral("/manifest.json")).toString());
    }

    QJsonObject entry(const QString &child, const QString &version, const QByteArray &weights)
    {
        // Each child and version gets its own route, so two entries never share a weights URL.
        const QString path = QStringLiteral("/weights/%1-%2.gguf").arg(child, version);
        publisher.on("GET", path).respond(200, weights, "application/octet-stream");
        // Size and digest are taken from the weights served, so the entry verifies unless a test
        // alters a field afterwards.
        return {{"child", child},
                {"version", version},
                {"base_model", "llama3.2:3b"},
                {"ollama_model_name", "dazeror" + child + "-" + version},
                {"download_url", publisher.url(path).toString()},
                {"size_bytes", weights.size()},
                {"sha256", digestOf(weights)}};
    }

    // Re-registers the manifest route; tests that need successive answers chain respondJson on the
    // route instead.
    void publish(const QJsonArray &entries) { publisher.on("GET", "/manifest.json").respondJson(manifestOf(entries)); }

    // Links the service (whose first check runs at once), stops its timer and
    // waits for that check.
    void attach(bool withInstaller = true)
    {
        service.attach(&profileStore, withInstaller ? &installer : nullptr);
        service.stopPolling();
        check();
    }
    // Blocks with a running event loop until the check's task completes, so requests and the fake
    // tool's process can progress meanwhile.
    void check() { QCoro::waitFor(service.checkNow()); }

    int weightsRequests() const
    {
        int count = 0;
        for (const FakeHttpServer::Request &request : publisher.requests())
            count += request.path.startsWith(QLatin1String("/weights/"));
        return count;
    }
    QStringList createdModels() const
    {
        QStringList names;
        for (const QStringList &call : creates()) {
            // Keeps only "create" calls and returns their model-name argument.
            if (call.value(0) == QLatin1String("create"))
                names << call.value(1);
        }
        return names;
    }
};

// A caller that awaits a check and notes its end.
QCoro::Task<> checkAndNote(AdapterUpdateService &service, bool &ended)
{
    // When called, the coroutine runs up to this await, so the check is already in progress when
    // it returns to the caller.
    co_await service.checkNow();
    ended = true;
}

} // namespace

class AdapterManifestTest : public QObject
{
    Q_OBJECT
private slots:
    // Missing required keys and mistyped values are refused, an unknown key is tolerated, and a
    // numeric training_samples is accepted.
    void decodesStrictly_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("size_bytes missing") << "size_bytes" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("size_bytes as text") << "size_bytes" << QJsonValue("12") << false;
        QTest::newRow("sha256 as a number") << "sha256" << QJsonValue(12) << false;
        QTest::newRow("training_samples as text") << "training_samples" << QJsonValue("many") << false;
        QTest::newRow("eval_score as text") << "eval_score" << QJsonValue("high") << false;
        QTest::newRow("an unknown key") << "colour" << QJsonValue("blue") << true;
        QTest::newRow("training_samples") << "training_samples" << QJsonValue(40) << true;
    }
    void decodesStrictly()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        QJsonObject entry{{"child", "designer"},    {"version", "1"},       {"base_model", "llama3.2:3b"},
                          {"ollama_model_name", "m"}, {"download_url", "u"}, {"size_bytes", 12},
                          {"sha256", "ab"}};
        // An undefined value means the row removes the key instead of overwriting it.
        if (value.isUndefined())
            entry.remove(key);
        else
            entry.insert(key, value);
        const QJsonObject good{{"child", "reviewer"},  {"version", "1"},       {"base_model", "llama3.2:3b"},
                               {"ollama_model_name", "m"}, {"download_url", "u"}, {"size_bytes", 12},
                               {"sha256", "ab"}};
        // One bad entry refuses the whole manifest, good ones beside it included.
        QString problem;
        const auto manifest = AdapterManifest::fromJson(manifestOf({good, entry}), &problem);
        QCOMPARE(manifest.has_value(), accepted);
        // A refusal must come with a problem text and an acceptance with none.
        QCOMPARE(problem.isEmpty(), accepted);
    }

    void encodesWithAbsentOptionalsLeftOut()
    {
        // Of the three trailing optional fields only eval_score (0.5) is set, so the other two
        // must not appear as keys.
        AdapterManifestEntry entry{"designer", "1", "llama3.2:3b", "m", "https://a/w", 12, "AB", std::nullopt, 0.5,
                                   std::nullopt};
        const QJsonObject json = entry.toJson();
        // QJsonObject keeps keys sorted, hence the alphabetical expectation.
        QCOMPARE(json.keys(), (QStringList{"base_model", "child", "download_url", "eval_score", "ollama_model_name",
                                           "sha256", "size_bytes", "version"}));
        // Decoding the encoded entry must give it back unchanged, the upper-case "AB" digest
        // included; the manifest round-trip below does the same with schema version 2.
        QCOMPARE(AdapterManifestEntry::fromJson(json), std::optional(entry));
        const AdapterManifest manifest{2, "today", "us", {entry}};
        QCOMPARE(AdapterManifest::fromJson(manifest.toJson()), std::optional(manifest));
    }

    void acceptsOrdinaryNames_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("model");
        // Underscores, a colon tag and inner dots are ordinary; whole-dot names like "." and ".."
        // are refused in hostileEntriesAreRefused.
        QTest::newRow("dated") << "designer" << "20250301-0900" << "dazerordesigner-20250301-0900";
        QTest::newRow("tagged model, dotted version") << "data_designer" << "v1.2" << "dazeror:latest";
        QTest::newRow("inner dots") << "a..b" << "1" << "x..y";
    }
    void acceptsOrdinaryNames()
    {
        QFETCH(QString, child);
        QFETCH(QString, version);
        QFETCH(QString, model);
        const AdapterManifestEntry entry{child, version, "llama3.2:3b", model, "https://a/w", 1, "ab", {}, {}, {}};
        // A null refusedKey means no field of the entry is rejected.
        QCOMPARE(entry.refusedKey(), std::nullopt);
    }
};

class AdapterUpdateServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void fixedValues()
    {
        // Pins the defaults other tests shorten through the setters, and the five-minute floor on
        // the poll interval.
        QCOMPARE(AdapterUpdateService::defaultManifestTimeout, 10s);
        QCOMPARE(AdapterUpdateService::defaultDownloadInactivity, 60s);
        QCOMPARE(AdapterUpdateService::defaultMinuteLength, 60s);
        QCOMPARE(AdapterUpdateService::minimumIntervalMinutes, 5);
    }

    void installsAVerifiedAdapter()
    {
        UpdateRig rig;
        // Three MiB spans 768 distinct 4096-byte blocks, so a piece written twice or skipped
        // changes the digest.
        const QByteArray weights = weightsOf(3 * 1024 * 1024);
        QJsonObject entry = rig.entry("designer", designerVersion, weights);
        // The service must still accept the digest written in upper case.
        entry.insert("sha256", entry.value("sha256").toString().toUpper());
        rig.publish({entry});
        QList<QPair<bool, QString>> installing;
        connect(&rig.service, &AdapterUpdateService::currentInstallChanged, this,
                [&] { installing.append({rig.service.isInstalling(), rig.service.currentInstall()}); });

        rig.attach();

        QCOMPARE(rig.service.lastError(), QString());
        const QString folder = stagingFolder();
        // Hidden and system entries are listed too, so a leftover partial file would show up.
        QStringList staged = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        staged.sort();
        QCOMPARE(staged, (QStringList{"Modelfile", designerModel + ".gguf", "manifest.json"}));
        // The folder and the staged files must be private to the owner: 0700 and 0600.
        QCOMPARE(fileMode(folder), 0700);
        QCOMPARE(fileMode(folder + "/" + designerModel + ".gguf"), 0600);
        QCOMPARE(fileMode(folder + "/Modelfile"), 0600);
        QFile weightsFile(folder + "/" + designerModel + ".gguf");
        QVERIFY(weightsFile.open(QIODevice::ReadOnly));
        QVERIFY(weightsFile.readAll() == weights);
        QFile modelfile(folder + "/Modelfile");
        QVERIFY(modelfile.open(QIODevice::ReadOnly));
        QCOMPARE(modelfile.readAll(),
                 QByteArray("FROM llama3.2:3b\nADAPTER ./dazerordesigner-20250301-0900.gguf\nPARAMETER temperature 0.6"));
        const std::optional<QJsonObject> stagedManifest = Json::readObjectFile(folder + "/manifest.json");
        QVERIFY(stagedManifest);
        QCOMPARE(*stagedManifest, (QJsonObject{{"base_model", "llama3.2:3b"},
                                       {"child", "designer"},
                                       {"kind", "lora-gguf"},
                                       {"model_name", designerModel},
                                       {"sample_count", 0},
                                       {"sha256", entry.value("sha256")},
                                       {"source_url", entry.value("download_url")},
                                       {"trainer", "manifest-update"},
                                       {"training_date", designerVersion}}));

        QCOMPARE(rig.creates(), (QList<QStringList>{{"create", designerModel, "-f", "Modelfile"}}));
        // The create runs with the staging folder as its working directory, so the relative
        // ADAPTER path resolves; canonical paths make the comparison hold through symlinked
        // temporary directories.
        QCOMPARE(QFileInfo(rig.tools->callPlaces("ollama").constLast().workingDirectory).canonicalFilePath(),
                 QFileInfo(folder).canonicalFilePath());
        QCOMPARE(rig.installer.installedCount(), 1);
        // The installer's record carries trainer "manifest" and the entry's version as its
        // training date.
        QCOMPARE(rig.installer.allRecords().constFirst().trainer, std::optional<QString>("manifest"));
        QCOMPARE(rig.installer.allRecords().constFirst().trainingDate, std::optional(designerVersion));
        QCOMPARE(rig.service.newAdaptersThisSession().size(), 1);
        QCOMPARE(rig.service.newAdaptersThisSession().constFirst().ollamaModelName, designerModel);
        QCOMPARE(installing, (QList<QPair<bool, QString>>{{true, "designer 20250301-0900"}, {false, QString()}}));
        QVERIFY(!rig.service.isChecking());
        QCOMPARE(rig.service.availableAdapters().size(), 1);
        QVERIFY(rig.service.lastCheck().isValid());
    }

    // The manifest itself fails: nothing is installed.
    void manifestFailures_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("checked");
        // answer: 0 none, 1 status 404, 2 a 50 MB body, 3 nesting 5000 deep, 4 silence
        QTest::newRow("not a url") << "not a url" << 0 << "invalid manifest URL: not a url" << false;
        QTest::newRow("plain http elsewhere")
            << "http://example.invalid/m.json" << 0 << "invalid manifest URL: http://example.invalid/m.json" << false;
        QTest::newRow("another scheme") << "file:///etc/passwd" << 0 << "invalid manifest URL: file:///etc/passwd"
                                        << false;
        QTest::newRow("404") << "" << 1 << "manifest HTTP 404" << true;
        // Port 9 on loopback is expected to refuse the connection.
        QTest::newRow("refused connection") << "http://127.0.0.1:9/manifest.json" << 0 << "fetch failed: " << true;
        QTest::newRow("huge") << "" << 2 << "fetch failed: response larger than 4 MiB" << true;
        QTest::newRow("nested deep") << "" << 3 << "fetch failed: " << true;
        QTest::newRow("silent publisher") << "" << 4 << "fetch failed: timed out" << true;
    }
    void manifestFailures()
    {
        QFETCH(QString, address);
        QFETCH(int, answer);
        QFETCH(QString, error);
        QFETCH(bool, checked);
        UpdateRig rig;
        // An empty address keeps the rig's loopback manifest URL.
        if (!address.isEmpty())
            rig.profileStore.setAdapterManifestURL(address);
        auto &route = rig.publisher.on("GET", "/manifest.json");
        if (answer == 1)
            route.respond(404, "{}");
        else if (answer == 2)
            route.respond(200, "{\"adapters\": \"" + QByteArray(50'000'000, 'x') + "\"}");
        else if (answer == 3)
            route.respond(200, QByteArray("{\"a\":").repeated(5000) + "1" + QByteArray(5000, '}'));
        else if (answer == 4)
            route.neverAnswer();
        // Shortens the manifest timeout from the 10 s default so the silent publisher fails
        // quickly.
        rig.service.setManifestTimeout(500ms);

        rig.attach();

        // startsWith allows the transport's own wording after the fixed prefix; the full text is
        // printed on failure.
        QVERIFY2(rig.service.lastError().startsWith(error), qPrintable(rig.service.lastError()));
        QCOMPARE(rig.service.lastCheck().isValid(), checked);
        QVERIFY(!rig.service.isChecking());
        QVERIFY(rig.service.availableAdapters().isEmpty());
        if (!checked)
            QVERIFY(rig.publisher.requests().isEmpty());
    }

    void anUndecodableManifestKeepsTheLastList()
    {
        UpdateRig rig;
        QJsonObject good = rig.entry("designer", designerVersion, weightsOf(64));
        // Records the designer at the offered version as installed, so neither check downloads
        // weights.
        rig.installer.appendRecord({designerModel, QDateTime::currentDateTimeUtc(), "dir", designerVersion, {}, {}});
        QJsonObject broken = good;
        broken.remove("size_bytes");
        // The route answers in order: the good manifest first, then one whose second entry lacks
        // size_bytes.
        rig.publisher.on("GET", "/manifest.json")
            .respondJson(manifestOf({good}))
            .respondJson(manifestOf({good, broken}));
        rig.attach();
        QCOMPARE(rig.service.availableAdapters().size(), 1);
        QCOMPARE(rig.service.lastError(), QString());

        rig.check();

        // A manifest refused by the decoder is reported as a fetch failure, and the adapter list
        // from the earlier check is kept.
        QVERIFY2(rig.service.lastError().startsWith("fetch failed: "), qPrintable(rig.service.lastError()));
        QCOMPARE(rig.service.availableAdapters().size(), 1);
        QCOMPARE(rig.weightsRequests(), 0);
    }

    // The designer's entry fails; the reviewer's after it still installs, and
    // the designer's failure stays the check's error.
    void entryFailures_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("error");
        // 0 folder blocked, 1 weights 404, 2 digest differs, 3 larger than announced,
        // 4 larger, streamed unannounced, 5 Modelfile blocked, 6 cut off half-way,
        // 7 garbage, 8 silent, 9 redirect, 10 download address elsewhere
        QTest::newRow("staging folder blocked by a file") << 0 << "stage dir create failed: ";
        QTest::newRow("weights 404") << 1 << "download HTTP 404 for designer";
        QTest::newRow("digest differs") << 2 << "sha256 mismatch for designer 20250301-0900 — refused";
        QTest::newRow("20 bytes over size_bytes") << 3 << "download designer failed: larger than size_bytes";
        QTest::newRow("over size_bytes, streamed") << 4 << "download designer failed: larger than size_bytes";
        QTest::newRow("Modelfile blocked by a folder") << 5 << "Modelfile write failed: ";
        QTest::newRow("cut off half-way") << 6 << "sha256 mismatch for designer 20250301-0900 — refused";
        QTest::newRow("garbage") << 7 << "download designer failed: ";
        QTest::newRow("silent after the headers") << 8 << "download designer failed: timed out waiting for data";
        QTest::newRow("redirect") << 9 << "download HTTP 302 for designer";
        QTest::newRow("download address elsewhere") << 10 << "invalid download URL for designer 20250301-0900";
    }
    void entryFailures()
    {
        QFETCH(int, failure);
        QFETCH(QString, error);
        UpdateRig rig;
        const QByteArray weights = weightsOf(256 * 1024);
        QJsonObject designer = rig.entry("designer", designerVersion, weights);
        // The cases that play a publisher's answer get a route of their own.
        auto &route = rig.publisher.on("GET", "/broken/designer.gguf");
        // Only these cases are served by the /broken route; the rest keep the entry's own weights
        // route.
        if (QList<int>{1, 3, 4, 6, 7, 8, 9}.contains(failure))
            designer.insert("download_url", rig.publisher.url("/broken/designer.gguf").toString());
        // A raw response head with Connection: close and no Content-Length, so a body cut short
        // looks complete and only the digest can catch it.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
        switch (failure) {
        // A plain file where the staging folder should be makes the folder creation fail.
        case 0: writeFile(stagingFolder(), "in the way"); break;
        case 1: route.respond(404, "not here"); break;
        case 2: designer.insert("sha256", digestOf("other")); break;
        case 3: route.respond(200, weights + QByteArray(20, 'x'), "application/octet-stream"); break;
        // Streamed in two chunks 10 ms apart, so the size limit has to be enforced while reading,
        // not from a header.
        case 4: route.stream({weights, QByteArray(20, 'x')}, 10ms, "application/octet-stream"); break;
        // A directory named Modelfile makes that write fail after the weights were verified.
        case 5: QDir().mkpath(stagingFolder() + "/Modelfile"); break;
        case 6: route.garbage(head + weights.left(weights.size() / 2)); break;
        case 7: route.garbage("not http at all\r\n\r\n"); break;
        case 8:
            // The first 1000 bytes arrive and the rest only after 60 s; the inactivity limit is
            // cut to 500 ms so the download times out first.
            route.stream({weights.left(1000), weights.mid(1000)}, 60s, "application/octet-stream");
            rig.service.setDownloadInactivity(500ms);
            break;
        // The redirect must not be followed; the check at the end confirms /elsewhere was never
        // requested.
        case 9: route.respond(302, "").header("Location", rig.publisher.url("/elsewhere").toString().toLatin1()); break;
        case 10: designer.insert("download_url", "http://example.invalid/w.gguf"); break;
        }
        // The reviewer follows the designer in the manifest, so its success shows one failed entry
        // does not stop the check.
        rig.publish({designer, rig.entry("reviewer", "20250302-1000", weightsOf(1000, 'r'))});

        rig.attach();

        QVERIFY2(rig.service.lastError().startsWith(error), qPrintable(rig.service.lastError()));
        QCOMPARE(rig.createdModels(), QStringList{"dazerorreviewer-20250302-1000"});
        QCOMPARE(rig.service.newAdaptersThisSession().size(), 1);
        const QStringList left = QDir(stagingFolder()).entryList(QDir::Files | QDir::Hidden);
        // Only a Modelfile that could not be written leaves verified weights behind.
        QCOMPARE(left.contains(designerModel + ".gguf"), failure == 5);
        // No file with ".part" in its name may be left by any failure.
        QVERIFY2(left.filter(".part").isEmpty(), qPrintable(left.join(' ')));
        QVERIFY(!rig.service.isInstalling());
        QVERIFY(rig.service.currentInstall().isNull());
        QVERIFY(rig.publisher.requestsTo("/elsewhere").isEmpty());
    }

    void theNextCheckClearsTheError()
    {
        UpdateRig rig;
        QJsonObject designer = rig.entry("designer", designerVersion, weightsOf(100));
        // Any digest other than the served weights' causes a mismatch on the first check.
        designer.insert("sha256", digestOf("other"));
        rig.publisher.on("GET", "/manifest.json").respondJson(manifestOf({designer})).respondJson(manifestOf({}));
        rig.attach();
        QVERIFY(!rig.service.lastError().isNull());
        rig.check();
        // The error is null again, not merely empty, after a clean check.
        QVERIFY(rig.service.lastError().isNull());
    }

    void hostileEntriesAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Each row overrides one key of a valid entry; the service must refuse the entry before
        // touching the disk, the network or the tool.
        QTest::newRow("child climbs out") << "child" << QJsonValue("../x");
        QTest::newRow("child is dot-dot") << "child" << QJsonValue("..");
        QTest::newRow("child reads as an option") << "child" << QJsonValue("-rf");
        QTest::newRow("version holds a separator") << "version" << QJsonValue("a/b");
        QTest::newRow("version is a dot") << "version" << QJsonValue(".");
        QTest::newRow("model reads as an option") << "ollama_model_name" << QJsonValue("-x");
        QTest::newRow("model climbs out") << "ollama_model_name" << QJsonValue("x/../../y");
        QTest::newRow("base model adds a directive") << "base_model" << QJsonValue("llama3\nSYSTEM evil");
        // U+2028 is a Unicode line separator, refused like a newline.
        QTest::newRow("base model with a line separator") << "base_model" << QJsonValue(QString::fromUtf8("llama3\u2028SYSTEM evil"));
        QTest::newRow("empty base model") << "base_model" << QJsonValue("");
        QTest::newRow("negative size") << "size_bytes" << QJsonValue(-1);
        QTest::newRow("no size") << "size_bytes" << QJsonValue(0);
    }
    void hostileEntriesAreRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        UpdateRig rig;
        QJsonObject entry = rig.entry("designer", designerVersion, weightsOf(100));
        entry.insert(key, value);
        rig.publish({entry});
        // Snapshot of the whole home tree, so even creating the staging root would fail the
        // comparison.
        const QStringList before = treeUnder(AppPaths::home());

        rig.attach();

        // Entries are numbered from 1 and the refused key is named.
        QCOMPARE(rig.service.lastError(), "refused manifest entry 1: " + key);
        QCOMPARE(treeUnder(AppPaths::home()), before);
        QVERIFY(rig.tools->calls("ollama").isEmpty());
        QCOMPARE(rig.weightsRequests(), 0);
    }

    void aLinkOutOfTheStagingFolderIsRefused_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("key");
        QTest::newRow("the child's folder") << "designer" << "child";
        QTest::newRow("the version's folder") << "designer/" + designerVersion << "version";
        // With the staging root itself a link, the refusal names the child key.
        QTest::newRow("the staging root") << QString() << "child";
    }
    void aLinkOutOfTheStagingFolderIsRefused()
    {
        QFETCH(QString, link);
        QFETCH(QString, key);
        UpdateRig rig;
        const QString outside = AppPaths::home() + "/outside";
        QDir(outside).removeRecursively();
        QVERIFY(QDir().mkpath(outside));
        // The link is made at the staging root or at a folder below it, pointing outside home's
        // staging area.
        const QString linkPath = link.isEmpty() ? stagingRoot() : stagingRoot() + "/" + link;
        QVERIFY(QDir().mkpath(QFileInfo(linkPath).path()));
        QVERIFY(QFile::link(outside, linkPath));
        // The second entry's error comes after, so the first is checked alone.
        rig.publish({rig.entry("designer", designerVersion, weightsOf(100))});

        rig.attach();

        QCOMPARE(rig.service.lastError(), "refused manifest entry 1: " + key);
        // Nothing may be written through the link into the outside folder.
        QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(rig.tools->calls("ollama").isEmpty());
        // Removes the outside folder and the link so later tests see a normal staging root.
        QDir(outside).removeRecursively();
        QFile::remove(linkPath);
    }

    // An offered version installs only when it sorts after the installed one as text.
    void versionRule_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("installs");
        QTest::newRow("nothing installed") << QString() << designerVersion << true;
        QTest::newRow("equal") << designerVersion << designerVersion << false;
        QTest::newRow("later stamp") << "20250214-1200" << designerVersion << true;
        QTest::newRow("earlier stamp") << "20250401-0900" << designerVersion << false;
        // As text "10" sorts before "9", so the offered version is not later and nothing installs.
        QTest::newRow("9 then 10, as text") << "9" << "10" << false;
    }
    void versionRule()
    {
        QFETCH(QString, installed);
        QFETCH(QString, offered);
        QFETCH(bool, installs);
        UpdateRig rig;
        // The record uses the dazeror<child>-<version> name, the form the service matches against.
        if (!installed.isNull())
            rig.installer.appendRecord({"dazerordesigner-" + installed, QDateTime::currentDateTimeUtc(), "dir",
                                        installed, {}, {}});
        rig.publish({rig.entry("designer", offered, weightsOf(100))});
        rig.attach();
        QCOMPARE(rig.weightsRequests(), installs ? 1 : 0);
        QCOMPARE(rig.createdModels().size(), installs ? 1 : 0);
        // Skipping an entry that is not newer is not an error.
        QVERIFY(rig.service.lastError().isNull());
    }

    void withoutTheInstallerEveryEntryIsSkipped()
    {
        UpdateRig rig;
        QJsonObject hostile = rig.entry("designer", designerVersion, weightsOf(100));
        // Without an installer even a hostile entry is only listed: no refusal error, no download
        // and no staging root.
        hostile.insert("child", "../x");
        rig.publish({rig.entry("reviewer", "1", weightsOf(100)), hostile});
        rig.attach(false);
        QCOMPARE(rig.service.availableAdapters().size(), 2);
        QVERIFY(rig.service.lastError().isNull());
        QCOMPARE(rig.weightsRequests(), 0);
        QVERIFY(!QFileInfo::exists(stagingRoot()));
    }

    void aFailedCreateIsNoNewAdapter()
    {
        UpdateRig rig;
        // A fresh fake toolset, so the tool installed next is the only one and its create fails.
        rig.tools = std::make_unique<FakeTools>();
        // The tool prints an error and exits with status 1 on every call.
        rig.installOllama({}, [](FakeTools::Tool &tool) { tool.printError("no base model").exitWith(1); });
        rig.publish({rig.entry("designer", designerVersion, weightsOf(100))});
        rig.attach();
        // The create is still attempted once, but a failed create yields no new adapter and no
        // installed record.
        QCOMPARE(rig.createdModels(), QStringList{designerModel});
        QVERIFY(rig.service.newAdaptersThisSession().isEmpty());
        QCOMPARE(rig.installer.installedCount(), 0);
    }

    // A name outside "dazeror<child>-<version>" is known by its record, so it is fetched once.
    void aMisnamedEntryInstallsOnce()
    {
        UpdateRig rig;
        QJsonObject entry = rig.entry("designer", designerVersion, weightsOf(100));
        entry.insert("ollama_model_name", "designer-custom");
        rig.publish({entry});
        rig.attach();
        // The second check finds the record of the first install and fetches nothing.
        rig.check();
        QCOMPARE(rig.weightsRequests(), 1);
        QCOMPARE(rig.createdModels(), QStringList{"designer-custom"});
        QCOMPARE(rig.installer.installedCount(), 1);
        QCOMPARE(rig.service.newAdaptersThisSession().size(), 1);
    }

    void updatesSwitchedOffDoNothing()
    {
        UpdateRig rig;
        rig.profileStore.setAdapterUpdatesEnabled(false);
        rig.publish({rig.entry("designer", designerVersion, weightsOf(100))});
        QSignalSpy checking(&rig.service, &AdapterUpdateService::isCheckingChanged);
        // Attached directly, so polling is never stopped by hand; with updates off no timer is
        // made and no check is announced.
        rig.service.attach(&rig.profileStore, &rig.installer);
        rig.check();
        QCOMPARE(rig.service.pollInterval(), 0ms);
        QVERIFY(rig.service.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        QCOMPARE(checking.count(), 0);
        QVERIFY(!rig.service.lastCheck().isValid());
        QVERIFY(rig.publisher.requests().isEmpty());
    }

    void pollingFollowsTheProfile_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<qint64>("milliseconds");
        // One minute is raised to the five-minute floor: 5 × 60 000 ms = 300 000 ms.
        QTest::newRow("1 minute") << qint64(1) << qint64(300'000);
        QTest::newRow("30 minutes") << qint64(30) << qint64(1'800'000);
        // A timer counts to about 24.8 days.
        QTest::newRow("beyond a timer's reach") << qint64(100'000'000) << qint64(2'147'483'647);
    }
    void pollingFollowsTheProfile()
    {
        QFETCH(qint64, minutes);
        QFETCH(qint64, milliseconds);
        UpdateRig rig;
        rig.publish({});
        // The interval comes from the profile at attach time.
        rig.profileStore.update([minutes](Profile &profile) { profile.adapterUpdateIntervalMinutes = minutes; });
        rig.service.attach(&rig.profileStore, &rig.installer);
        rig.service.startPolling();
        QCOMPARE(rig.service.pollInterval(), std::chrono::milliseconds(milliseconds));
        // Seconds are the milliseconds divided by 1000: 300 000 gives 300, 2 147 483 647 gives 2
        // 147 483.
        QCOMPARE(rig.service.pollIntervalSeconds(), int(milliseconds / 1000));
        QCOMPARE(rig.service.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        // Each start checked at once; the second joined the first.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.service.isChecking(), 10000);
        QCOMPARE(rig.publisher.requestsTo("/manifest.json").size(), 1);
        rig.service.stopPolling();
        QCOMPARE(rig.service.pollInterval(), 0ms);
    }

    void theTimerChecksAgain()
    {
        UpdateRig rig;
        rig.publish({});
        // A 40 ms minute makes the five-minute floor 200 ms, so timer checks arrive within the 10
        // s wait.
        rig.service.setMinuteLength(40ms);
        rig.service.attach(&rig.profileStore, &rig.installer);
        // The check at attach plus at least two timer ticks make three manifest requests.
        QTRY_VERIFY_WITH_TIMEOUT(rig.publisher.requestsTo("/manifest.json").size() >= 3, 10000);
        rig.service.stopPolling();
    }

    // The studio quits while a check waits on the publisher: the request is
    // dropped and nothing fires on the gone service.
    void destroyedWhileFetchingIsHarmless()
    {
        UpdateRig rig;
        // The manifest answer is held for 400 ms so the service can be destroyed while the request
        // is open.
        rig.publisher.on("GET", "/manifest.json").respondJson(manifestOf({})).after(400ms);
        auto service = std::make_unique<AdapterUpdateService>();
        service->attach(&rig.profileStore, &rig.installer);
        QTRY_COMPARE(rig.publisher.openRequests(), 1);
        // Destroying the service must abort the request; the publisher records it as abandoned.
        service.reset();
        QTRY_COMPARE(rig.publisher.abandoned().size(), 1);
        // Waits past the delayed answer so any late callback on the destroyed service would run
        // now.
        QTest::qWait(800);
    }

    void overlappingChecksFetchOnce()
    {
        UpdateRig rig;
        rig.publish({rig.entry("designer", designerVersion, weightsOf(100))});
        rig.service.attach(&rig.profileStore, &rig.installer);
        // The check started by attach is still running; polling is stopped so no timer adds
        // another.
        rig.service.stopPolling();
        bool secondEnded = false;
        // Started but not awaited here, so the check waited on below overlaps it.
        auto second = checkAndNote(rig.service, secondEnded);
        QVERIFY(rig.service.isChecking());
        rig.check();
        QTRY_VERIFY_WITH_TIMEOUT(secondEnded, 10000);
        // Both checks share one manifest fetch and one weights download, and one adapter is new.
        QCOMPARE(rig.weightsRequests(), 1);
        QCOMPARE(rig.publisher.requestsTo("/manifest.json").size(), 1);
        QCOMPARE(rig.service.newAdaptersThisSession().size(), 1);
    }
};

DZ_TEST(AdapterManifestTest)
DZ_TEST(AdapterUpdateServiceTest)

#include "tst_AdapterUpdateService.moc"
