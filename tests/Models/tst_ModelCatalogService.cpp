/*
 * Exercises ModelCatalogService through files written by CatalogFixture. Each test writes a bundle
 * document, and sometimes a cache document, then builds a fresh service and checks the decoded
 * catalog, brain starters, metadata, emitted signals and lastError right after construction.
 * Decoding tests fix which bad fields refuse a whole document and which fall back to defaults.
 * Load tests fix how the bundle and the cache compete and what acceptFreshCatalog publishes.
 * Lookup and recommendation tests query one loaded catalog, and the last class loads the catalog
 * from the resources in the source tree.
 */
#include "CatalogFixture.h"

#include "support/FileAssertions.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "Models/ModelCatalogService.h"
#include "Models/OllamaCatalogService.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <clocale>
#include <limits>

namespace {

// Projects entries to their ids in catalog order, so a whole result and its order can be compared
// as one QStringList.
QStringList ids(const QList<CatalogEntry> &entries)
{
    QStringList result;
    for (const CatalogEntry &entry : entries)
        result << entry.id;
    return result;
}

// The same projection for brain starters, keyed by modelID; order matters because several tests
// assert the sorted starter order.
QStringList modelIDs(const QList<BrainStarter> &starters)
{
    QStringList result;
    for (const BrainStarter &starter : starters)
        result << starter.modelID;
    return result;
}

// Wraps a raw JSON array as the entries member, so a data row can feed a malformed entries list
// into an otherwise valid envelope.
QByteArray entriesDocument(const QByteArray &entries)
{
    return R"({"entries": )" + entries + "}";
}

// Pairs an empty entries array with the given brain_starters array, isolating starter decoding
// while still supplying the required entries member.
QByteArray startersDocument(const QByteArray &starters)
{
    return R"({"entries": [], "brain_starters": )" + starters + "}";
}

} // namespace

// Checks how one document is decoded: bad required fields refuse the whole file, bad optional
// fields take defaults, and timestamps and hostile inputs never leave a partial result.
class ModelCatalogDecodingTest : public QObject
{
    Q_OBJECT
private slots:
    // A top-level array is read as entries alone: no starters, discovery sources, version or
    // refresh time, and no error.
    void bareArrayGivesEntriesOnly()
    {
        CatalogFixture fixture;
        fixture.writeBundle(R"([{"id": "a", "display_name": "A"}, {"id": "b", "display_name": "B"}])");
        ModelCatalogService service;
        QCOMPARE(ids(service.catalog()), QStringList({"a", "b"}));
        QVERIFY(service.brainStarters().isEmpty());
        QVERIFY(service.dynamicDiscoverySources().isEmpty());
        QCOMPARE(service.catalogVersion(), QString());
        QVERIFY(!service.catalogRefreshedAt());
        QVERIFY(!service.hasError());
    }

    // Each row keeps the document otherwise valid and breaks exactly one required field or type;
    // rows with a good entry beside the bad one show that no partial catalog survives.
    void oneBadRecordRefusesTheDocument_data()
    {
        QTest::addColumn<QByteArray>("document");
        const QByteArray good = R"({"id": "good", "display_name": "Good"})";
        QTest::newRow("entry without id") << entriesDocument("[" + good + R"(, {"display_name": "x"}])");
        QTest::newRow("entry without display_name") << entriesDocument("[" + good + R"(, {"id": "x"}])");
        QTest::newRow("entry id as number") << entriesDocument(R"([{"id": 5, "display_name": "x"}])");
        QTest::newRow("entry that is text") << entriesDocument(R"(["llama3.2:3b"])");
        QTest::newRow("starter without tier") << startersDocument(R"([{"model_id": "m", "display_name": "d"}])");
        QTest::newRow("starter without model_id") << startersDocument(R"([{"tier": "t", "display_name": "d"}])");
        QTest::newRow("starter without display_name") << startersDocument(R"([{"tier": "t", "model_id": "m"}])");
        QTest::newRow("_meta without version") << QByteArray(R"({"entries": [], "_meta": {"schema_version": 1}})");
        QTest::newRow("_meta version as number") << QByteArray(R"({"entries": [], "_meta": {"version": 3}})");
        QTest::newRow("schema_version not whole")
            << QByteArray(R"({"entries": [], "_meta": {"version": "1", "schema_version": 1.5}})");
        QTest::newRow("_dynamic_discovery as text") << QByteArray(R"({"entries": [], "_dynamic_discovery": "ollama"})");
        QTest::newRow("_dynamic_discovery with a number") << QByteArray(R"({"entries": [], "_dynamic_discovery": [1]})");
        // The entries member is required even when brain_starters is present, and null does not
        // count as an empty list.
        QTest::newRow("no entries") << QByteArray(R"({"brain_starters": []})");
        QTest::newRow("entries null") << QByteArray(R"({"entries": null})");
    }
    // Every row must leave the catalog empty and put the decode prefix on lastError; QVERIFY2
    // prints the full error when the prefix differs.
    void oneBadRecordRefusesTheDocument()
    {
        QFETCH(QByteArray, document);
        CatalogFixture fixture;
        fixture.writeBundle(document);
        ModelCatalogService service;
        QVERIFY(service.catalog().isEmpty());
        QVERIFY2(service.lastError().startsWith("decode ModelCatalog.json: "), qPrintable(service.lastError()));
    }

    // Unlike required fields, optional fields of the wrong type or out of range quietly take
    // defaults, and the document still loads.
    void entriesAndStartersTakeTheirDefaults()
    {
        CatalogFixture fixture;
        fixture.writeBundle(R"({"entries": [
            {"id": "a", "display_name": "A", "size_gb": "4"},
            {"id": "b", "display_name": "B", "required_auth": null, "required_memory_gb": null},
            {"id": "c", "display_name": "C", "required_auth": "OpenAIKey"},
            {"id": "d", "display_name": "D", "required_auth": "somethingElse", "capability_tags": ["code", 3]},
            {"id": "e", "display_name": "E", "required_auth": "groqKey", "lane": "frontier", "size_gb": 4,
             "required_memory_gb": 7.5, "capability_tags": ["code"], "reachable_tested": true}],
          "brain_starters": [
            {"tier": "plain", "model_id": "p", "display_name": "P"},
            {"tier": "odd", "model_id": "o", "display_name": "O", "tier_index": 1.5,
             "recommended_for_ram_gb": 1e20, "headroom_required_gb": "6", "sha256_pending": "no",
             "family": null, "quantization": 4}]})");
        ModelCatalogService service;
        QVERIFY2(!service.hasError(), qPrintable(service.lastError()));
        const auto &entries = service.catalog();
        QCOMPARE(entries.size(), 5);

        // size_gb given as the text "4" is not converted, so it becomes 0.0, and an entry with no
        // lane gets dazerorFree.
        QCOMPARE(entries[0].sizeGB, 0.0);
        QCOMPARE(entries[0].lane, QStringLiteral("dazerorFree"));
        // A missing, null, unknown or differently capitalised required_auth all map to none, while
        // entry e shows the exact raw value groqKey is recognised.
        for (int i : {0, 1, 2, 3})
            QCOMPARE(entries[i].requiredAuth.value(), AuthRequirement::none);
        QVERIFY(!entries[1].requiredMemoryGB);
        // One non-text tag drops the whole tag list, not just that tag.
        QVERIFY(entries[3].capabilityTags.isEmpty());
        QCOMPARE(entries[4], CatalogEntry("e", "E", 4, {}, {}, {"code"}, {}, {}, AuthRequirement::groqKey, true,
                                          "frontier", 7.5));

        // Both starters must hold the defaults; starter o shows that a fractional tier_index, 1e20
        // GB (beyond qint64), text headroom, text sha256_pending, null family and numeric
        // quantization are each replaced rather than coerced.
        for (const BrainStarter &starter : service.brainStarters()) {
            QCOMPARE(starter.tierIndex, qint64(0));
            QCOMPARE(starter.recommendedForRAMGB, qint64(8));
            QCOMPARE(starter.headroomRequiredGB, qint64(6));
            QCOMPARE(starter.sha256Pending, true);
            QCOMPARE(starter.family, QStringLiteral("ollama"));
            QCOMPARE(starter.quantization, QStringLiteral("Q4_K_M"));
            QVERIFY(!starter.notes);
        }
        // Both starters end at tier 0, so the sorted order keeps file order, p then o.
        QCOMPARE(modelIDs(service.brainStarters()), QStringList({"p", "o"}));
    }

    // Round trips encoding and decoding: an absent memory requirement is omitted rather than
    // written as null, and an auth requirement is written as its raw value.
    void recordsWriteBackWhatTheyRead()
    {
        const QJsonObject written = CatalogEntry("x", "X", 1.5, "f", "q", {"code"}, {"builder"}, "d",
                                                 AuthRequirement::lmstudio, true, "lmstudio", std::nullopt)
                                        .toJson();
        QVERIFY(!written.contains("required_memory_gb"));
        QCOMPARE(written.value("required_auth").toString(), QStringLiteral("lmstudio"));
        QCOMPARE(CatalogEntry::fromJson(written)->toJson(), written);

        BrainStarter starter;
        starter.tier = "t";
        starter.modelID = "m";
        starter.displayName = "M";
        // The largest qint64 must survive toJson and fromJson unchanged.
        starter.headroomRequiredGB = std::numeric_limits<qint64>::max();
        QCOMPARE(*BrainStarter::fromJson(starter.toJson()), starter);
        // Notes that were never set are left out of the written object.
        QVERIFY(!starter.toJson().contains("notes"));
    }

    // Only whole-second ISO timestamps with Z or a numeric offset are accepted; the +01:00 row
    // expects the same wall-clock time minus one hour in UTC.
    void refreshTime_data()
    {
        QTest::addColumn<QString>("refreshedAt");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime utc(QDate(2025, 6, 1), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("zulu") << "2025-06-01T10:20:30Z" << utc;
        QTest::newRow("offset") << "2025-06-01T10:20:30+01:00" << utc.addSecs(-3600);
        // Fractional seconds, a missing zone, an empty value and an impossible calendar day each
        // yield an invalid QDateTime rather than a decode error.
        QTest::newRow("fraction") << "2025-06-01T10:20:30.5Z" << QDateTime();
        QTest::newRow("no zone") << "2025-06-01T10:20:30" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("impossible date") << "2025-02-30T10:20:30Z" << QDateTime();
    }
    // The version still reads v7 whatever the timestamp, and catalogRefreshedAt holds a value
    // exactly when catalogRefreshedAtValue is valid.
    void refreshTime()
    {
        QFETCH(QString, refreshedAt);
        QFETCH(QDateTime, expected);
        CatalogFixture fixture;
        fixture.writeBundle(
            QStringLiteral(R"({"entries": [], "_meta": {"version": "v7", "refreshed_at": "%1"}})").arg(refreshedAt).toUtf8());
        ModelCatalogService service;
        QCOMPARE(service.catalogVersion(), QStringLiteral("v7"));
        QCOMPARE(service.catalogRefreshedAtValue(), expected);
        QCOMPARE(service.catalogRefreshedAt().has_value(), expected.isValid());
    }

    // Inputs that strain the decoder: very deep nesting must be refused, a large well-formed file
    // must load, and 4 << 20 bytes, that is 4 MiB, of 0xFF must be refused.
    void hostileDocumentsFailCleanly_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("loads");
        // The brackets balance, so this is complete JSON, yet the row still expects refusal.
        QTest::newRow("nested far too deep") << QByteArray(5000, '[') + QByteArray(5000, ']') << false;
        // The same depth hidden in an unknown member of an otherwise valid entry must also refuse
        // the whole document.
        QTest::newRow("deep inside an entry")
            << R"({"entries": [{"id": "a", "display_name": "A", "x": )" + QByteArray(3000, '[')
                   + QByteArray(3000, ']') + "}]}"
            << false;
        // 40000 entries of roughly 60 to 70 bytes each make a document of about 2.5 MB.
        QByteArray many = R"({"entries": [)";
        for (int i = 0; i < 40000; ++i)
            many += QStringLiteral(R"({"id": "model-%1", "display_name": "Model %1", "size_gb": 1},)").arg(i).toUtf8();
        // Drops the trailing comma left by the loop so the array stays valid JSON.
        many.chop(1);
        many += "]}";
        QTest::newRow("several megabytes") << many << true;
        QTest::newRow("several megabytes of junk") << QByteArray(4 << 20, '\xff') << false;
    }
    // A refused document leaves the catalog empty and reports a decode error; the large one must
    // load entries.
    void hostileDocumentsFailCleanly()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, loads);
        CatalogFixture fixture;
        fixture.writeBundle(document);
        ModelCatalogService service;
        QCOMPARE(service.catalog().isEmpty(), !loads);
        if (!loads)
            QVERIFY(service.lastError().startsWith("decode ModelCatalog.json: "));
    }
};

// Covers where the catalog comes from and what gets published: bundle against cache,
// acceptFreshCatalog, failed cache writes and failed loads.
class ModelCatalogLoadTest : public QObject
{
    Q_OBJECT
private slots:
    // In these rows the cache wins only when both files carry a _meta version and the cache's
    // version is greater as text, which is why 10 loses to 9 and equal versions keep the bundle.
    void choosesBetweenBundleAndCache_data()
    {
        QTest::addColumn<QByteArray>("bundle"); // null: no file
        QTest::addColumn<QByteArray>("cache");  // null: no file
        QTest::addColumn<QString>("loaded");    // id of the loaded entry, empty for nothing
        QTest::addColumn<QString>("errorStart");
        using F = CatalogFixture;
        const QByteArray junk = "{ not a catalog";
        QTest::newRow("cache newer") << F::envelope("2", "bundle") << F::envelope("3", "cache") << "cache" << "";
        QTest::newRow("same version") << F::envelope("3", "bundle") << F::envelope("3", "cache") << "bundle" << "";
        QTest::newRow("10 sorts before 9") << F::envelope("9", "bundle") << F::envelope("10", "cache") << "bundle" << "";
        QTest::newRow("cache older") << F::envelope("2025.06.02", "bundle") << F::envelope("2025.06.01", "cache")
                                     << "bundle" << "";
        // Without a bundle nothing loads even though a valid cache exists, and the error names the
        // missing bundle file.
        QTest::newRow("bundle missing") << QByteArray() << F::envelope("3", "cache") << ""
                                        << "ModelCatalog.json not found in bundle";
        QTest::newRow("bundle bare array") << F::bareArray("bundle") << F::envelope("3", "cache") << "bundle" << "";
        QTest::newRow("bundle without _meta") << F::withoutMeta("bundle") << F::envelope("3", "cache") << "bundle" << "";
        QTest::newRow("cache bare array") << F::envelope("2", "bundle") << F::bareArray("cache") << "bundle" << "";
        QTest::newRow("cache without _meta") << F::envelope("2", "bundle") << F::withoutMeta("cache") << "bundle" << "";
        QTest::newRow("cache junk") << F::envelope("2", "bundle") << junk << "bundle" << "";
        // A junk bundle with no cache leaves nothing loaded and a decode error, whereas junk in
        // the cache is passed over silently.
        QTest::newRow("bundle junk") << junk << QByteArray() << "" << "decode ModelCatalog.json: ";
        QTest::newRow("no cache") << F::envelope("2", "bundle") << QByteArray() << "bundle" << "";
    }
    // Rows holding a null QByteArray skip writing that file; the first entry's id tells which
    // source was loaded.
    void choosesBetweenBundleAndCache()
    {
        QFETCH(QByteArray, bundle);
        QFETCH(QByteArray, cache);
        QFETCH(QString, loaded);
        QFETCH(QString, errorStart);
        CatalogFixture fixture;
        if (!bundle.isNull())
            fixture.writeBundle(bundle);
        if (!cache.isNull())
            fixture.writeCache(cache);

        ModelCatalogService service;
        QCOMPARE(service.catalog().isEmpty() ? QString() : service.catalog().first().id, loaded);
        QCOMPARE(service.hasError(), !errorStart.isEmpty());
        if (service.hasError())
            QVERIFY2(service.lastError().startsWith(errorStart), qPrintable(service.lastError()));
    }

    // acceptFreshCatalog publishes the catalog before the starters, so a catalogChanged handler
    // still reads the previous starters; the recorder fixes the full signal order.
    void publishesInOrderAndObserversSeeOldStarters()
    {
        CatalogFixture fixture;
        fixture.writeBundle(CatalogFixture::envelope("2", "old"));
        ModelCatalogService service;
        QString startersSeenWithNewCatalog;
        // Captures the starters visible at the moment catalogChanged is emitted.
        connect(&service, &ModelCatalogService::catalogChanged, this,
                [&] { startersSeenWithNewCatalog = modelIDs(service.brainStarters()).join(','); });
        SignalRecorder recorder(&service);

        service.acceptFreshCatalog(CatalogFixture::envelope("3", "new"));

        QCOMPARE(recorder.names(),
                 QStringList({"catalogChanged", "dynamicDiscoverySourcesChanged", "brainStartersChanged",
                              "catalogVersionChanged", "catalogRefreshedAtChanged", "lastErrorChanged"}));
        // Seeing the old starter proves brainStarters was not yet replaced when catalogChanged
        // fired.
        QCOMPARE(startersSeenWithNewCatalog, QStringLiteral("old"));
        QCOMPARE(ids(service.catalog()), QStringList({"new"}));
        QCOMPARE(service.catalogVersion(), QStringLiteral("3"));
        // The written cache must be readable and writable by the owner only.
        QCOMPARE(fileMode(CatalogFixture::cachePath()), 0600);
    }

    // A fresh document that does not decode is still stored as the cache, byte for byte and with
    // mode 0600, but the loaded catalog stays the bundle one and no error is set.
    void acceptFreshCatalogKeepsJunkButIgnoresIt()
    {
        CatalogFixture fixture;
        fixture.writeBundle(CatalogFixture::envelope("2", "bundle"));
        ModelCatalogService service;
        service.acceptFreshCatalog("\x00junk\xff");

        QFile cache(CatalogFixture::cachePath());
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QCOMPARE(cache.readAll(), QByteArray("\x00junk\xff"));
        QCOMPARE(fileMode(CatalogFixture::cachePath()), 0600);
        QCOMPARE(ids(service.catalog()), QStringList({"bundle"}));
        QVERIFY(!service.hasError());
        // A later instance reads the same files and decides the same way.
        QCOMPARE(ids(ModelCatalogService().catalog()), QStringList({"bundle"}));
    }

    // A directory made at the cache path forces the cache write to fail; the service then emits
    // only lastErrorChanged and keeps its catalog instead of decoding the new document.
    void failedCacheWriteDoesNotReload()
    {
        CatalogFixture fixture;
        fixture.writeBundle(CatalogFixture::envelope("2", "bundle"));
        ModelCatalogService service;
        QVERIFY(QDir().mkpath(CatalogFixture::cachePath()));
        SignalRecorder recorder(&service);

        service.acceptFreshCatalog(CatalogFixture::envelope("3", "new"));

        QCOMPARE(recorder.names(), QStringList({"lastErrorChanged"}));
        QVERIFY2(service.lastError().startsWith("cache catalog write failed: "), qPrintable(service.lastError()));
        QCOMPARE(ids(service.catalog()), QStringList({"bundle"}));
    }

    void failedLoadKeepsTheOtherValues()
    {
        CatalogFixture fixture;
        fixture.writeBundle(R"({"_meta": {"version": "2", "refreshed_at": "2025-06-01T10:20:30Z"},
            "_dynamic_discovery": ["ollama"], "entries": [{"id": "a", "display_name": "A"}],
            "brain_starters": [{"tier": "t", "model_id": "m", "display_name": "M"}]})");
        ModelCatalogService service;
        // Replacing the bundle with junk before acceptFreshCatalog means the load that follows
        // finds no valid source.
        fixture.writeBundle("junk");

        service.acceptFreshCatalog("junk");

        // A failed load clears the catalog but leaves starters, discovery sources, version and
        // refresh time at their previous values.
        QVERIFY(service.catalog().isEmpty());
        QVERIFY(service.lastError().startsWith("decode ModelCatalog.json: "));
        QCOMPARE(modelIDs(service.brainStarters()), QStringList({"m"}));
        QCOMPARE(service.dynamicDiscoverySources(), QStringList({"ollama"}));
        QCOMPARE(service.catalogVersion(), QStringLiteral("2"));
        QVERIFY(service.catalogRefreshedAt());
    }

    // Constructing the service recreates a missing app support folder yet writes nothing into it,
    // hidden files included.
    void creatingMakesTheDataFolderAndWritesNothing()
    {
        CatalogFixture fixture;
        fixture.writeBundle(CatalogFixture::envelope("2", "bundle"));
        QVERIFY(QDir(AppPaths::appSupport()).removeRecursively());

        ModelCatalogService service;

        QVERIFY(QFileInfo(AppPaths::appSupport()).isDir());
        QVERIFY(QDir(AppPaths::appSupport()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
};

// Lookup queries against one service loaded once in initTestCase and shared by every row.
class ModelCatalogLookupTest : public QObject
{
    Q_OBJECT
private:
    // Declared before m_service, so the service is destroyed first and the fixture's files outlive
    // it.
    CatalogFixture m_fixture;
    std::unique_ptr<ModelCatalogService> m_service;

private slots:
    // The seven entries mix tagged and untagged ids, a host-like id mac:exact, and entries without
    // a lane to exercise the dazerorFree default.
    void initTestCase()
    {
        m_fixture.writeBundle(R"({"entries": [
            {"id": "llama3.2:latest", "display_name": "Llama Latest", "capability_tags": ["general"], "lane": "local"},
            {"id": "gemma3", "display_name": "Gemma", "capability_tags": ["vision", "general"], "lane": "local"},
            {"id": "gemma3:latest", "display_name": "Gemma Latest"},
            {"id": "qwen2.5:7b", "display_name": "Qwen Seven", "capability_tags": ["code"],
             "recommended_for": ["builder"], "lane": "local"},
            {"id": "phi4:14b:latest", "display_name": "Phi"},
            {"id": "mac:exact", "display_name": "Exact", "recommended_for": ["builder"]},
            {"id": "claude-opus-4-7", "display_name": "Claude Opus", "capability_tags": ["code"], "lane": "frontier"}]})");
        m_service = std::make_unique<ModelCatalogService>();
        QCOMPARE(m_service->catalog().size(), 7);
    }

    // entryFor tries the whole id, then the part after the first colon, then that part plus
    // :latest only if it has no colon; for example mac:llama3.2 misses as is and as llama3.2, then
    // finds llama3.2:latest.
    void entryForModelID_data()
    {
        QTest::addColumn<QString>("modelID");
        QTest::addColumn<QString>("found"); // empty: nothing
        QTest::newRow("untagged name falls back to :latest") << "mac:llama3.2" << "llama3.2:latest";
        // gemma3 exists, so it is returned before gemma3:latest is considered.
        QTest::newRow("untagged name itself first") << "windows:gemma3" << "gemma3";
        QTest::newRow("tagged name tried as it is") << "mac:qwen2.5:7b" << "qwen2.5:7b";
        QTest::newRow("tagged name never gets :latest") << "mac:phi4:14b" << "";
        // Without a colon there is no prefix to strip, and no :latest fallback is tried either.
        QTest::newRow("no colon, no :latest") << "llama3.2" << "";
        QTest::newRow("whole id first") << "mac:exact" << "mac:exact";
        QTest::newRow("plain id") << "claude-opus-4-7" << "claude-opus-4-7";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("lone colon") << ":" << "";
        // An empty prefix is stripped like any other, leaving qwen2.5:7b.
        QTest::newRow("colon then name") << ":qwen2.5:7b" << "qwen2.5:7b";
        // Very long inputs must simply miss.
        QTest::newRow("100 KB") << QString(100 * 1024, 'a') << "";
        QTest::newRow("host and 100 KB") << "mac:" + QString(100 * 1024, 'a') << "";
    }
    void entryForModelID()
    {
        QFETCH(QString, modelID);
        QFETCH(QString, found);
        const auto entry = m_service->entryFor(modelID);
        QCOMPARE(entry ? entry->id : QString(), found);
    }

    // entryForName matches an id as written or a display name regardless of capitals, with none of
    // entryFor's prefix stripping or :latest fallback.
    void entryForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::newRow("id") << "qwen2.5:7b" << "qwen2.5:7b";
        QTest::newRow("display name in other capitals") << "LLAMA latest" << "llama3.2:latest";
        QTest::newRow("never strips a host") << "mac:qwen2.5:7b" << "";
        QTest::newRow("never appends :latest") << "llama3.2" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("100 KB") << QString(100 * 1024, 'x') << "";
    }
    void entryForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        const auto entry = m_service->entryForName(name);
        QCOMPARE(entry ? entry->id : QString(), found);
    }

    // Filters return entries in catalog order; capability matching is case-sensitive, and entries
    // without a lane are listed under dazerorFree.
    void filtersKeepCatalogOrderAndCase()
    {
        QCOMPARE(ids(m_service->entriesForCapability("code")), QStringList({"qwen2.5:7b", "claude-opus-4-7"}));
        QVERIFY(m_service->entriesForCapability("Code").isEmpty());
        QCOMPARE(ids(m_service->entriesRecommendedFor("builder")), QStringList({"qwen2.5:7b", "mac:exact"}));
        QCOMPARE(ids(m_service->entriesOnLane("local")), QStringList({"llama3.2:latest", "gemma3", "qwen2.5:7b"}));
        QCOMPARE(ids(m_service->entriesOnLane("dazerorFree")),
                 QStringList({"gemma3:latest", "phi4:14b:latest", "mac:exact"}));
    }
};

// Checks brain recommendations built from starter tiers: how memory picks the lightest,
// recommended and maximum starters, and how tier order, missing starters and extreme figures
// behave.
class BrainRecommendationTest : public QObject
{
    Q_OBJECT
private:
    // Builds one starter whose tier, model_id and display_name all equal the given id, so results
    // can be read by modelID.
    static QByteArray starter(const QString &id, double size, qint64 ram, qint64 headroom, qint64 tier)
    {
        return QStringLiteral(R"({"tier": "%1", "model_id": "%1", "display_name": "%1", "size_gb": %2,
            "recommended_for_ram_gb": %3, "headroom_required_gb": %4, "tier_index": %5})")
            .arg(id)
            .arg(size)
            .arg(ram)
            .arg(headroom)
            .arg(tier)
            .toUtf8();
    }

private slots:
    // Expected picks for the three-tier ladder below: recommended moves to T1 by 11 GB and to T2
    // only at 32 GB, and 21 GB is the one row where hasMaximumUpgrade is true, with maximum T2
    // above recommended T1.
    void recommendsByMemory_data()
    {
        QTest::addColumn<qint64>("ram");
        QTest::addColumn<QString>("recommended");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("4") << qint64(4) << "T0" << "T0" << false;
        QTest::newRow("8") << qint64(8) << "T0" << "T0" << false;
        QTest::newRow("11") << qint64(11) << "T1" << "T1" << false;
        QTest::newRow("13") << qint64(13) << "T1" << "T0" << false;
        QTest::newRow("17") << qint64(17) << "T1" << "T1" << false;
        QTest::newRow("21") << qint64(21) << "T1" << "T2" << true;
        QTest::newRow("32") << qint64(32) << "T2" << "T2" << false;
        // Negative memory falls back to the lightest tier rather than failing.
        QTest::newRow("negative") << qint64(-5) << "T0" << "T0" << false;
    }
    void recommendsByMemory()
    {
        QFETCH(qint64, ram);
        QFETCH(QString, recommended);
        QFETCH(QString, maximum);
        QFETCH(bool, upgrade);
        CatalogFixture fixture;
        // File order differs from tier order on purpose.
        fixture.writeBundle(startersDocument("[" + starter("T2", 9, 32, 6, 2) + "," + starter("T0", 1, 8, 6, 0) + ","
                                             + starter("T1", 4.2, 8, 6, 1) + "]"));
        ModelCatalogService service;
        const auto recommendation = service.brainRecommendations(ram);
        // A recommendation exists in every row, even at 4 GB or negative memory.
        QVERIFY(recommendation);
        QCOMPARE(recommendation->lightest.modelID, QStringLiteral("T0"));
        QCOMPARE(recommendation->recommended.modelID, recommended);
        QCOMPARE(recommendation->maximum.modelID, maximum);
        QCOMPARE(recommendation->hasMaximumUpgrade(), upgrade);
    }

    // A document with no brain_starters yields no recommendation and no starter at tier 0.
    void noStartersNoRecommendation()
    {
        CatalogFixture fixture;
        fixture.writeBundle(CatalogFixture::withoutMeta("a"));
        ModelCatalogService service;
        QVERIFY(!service.brainRecommendations(64));
        QVERIFY(!service.brainStarter(0));
    }

    // Starters are sorted by tier_index with equal tiers kept in file order, giving C, A, B; at 64
    // GB B, the later of the two tier-1 starters, is recommended.
    void equalTiersKeepFileOrder()
    {
        CatalogFixture fixture;
        fixture.writeBundle(startersDocument("[" + starter("A", 1, 8, 6, 1) + "," + starter("B", 1, 8, 6, 1) + ","
                                             + starter("C", 1, 8, 6, 0) + "]"));
        ModelCatalogService service;
        QCOMPARE(modelIDs(service.brainStarters()), QStringList({"C", "A", "B"}));
        QCOMPARE(service.brainRecommendations(64)->recommended.modelID, QStringLiteral("B"));
        QCOMPARE(service.brainStarter(1)->modelID, QStringLiteral("A"));
        QVERIFY(!service.brainStarter(7));
    }

    // Sizes of plus and minus 1e300 and headroom at the qint64 limits must not overflow into a
    // recommendation even with qint64 max memory; T0 stays recommended.
    void absurdFiguresNeverQualify()
    {
        CatalogFixture fixture;
        fixture.writeBundle(startersDocument("[" + starter("T0", 1, 8, 6, 0) + "," + starter("huge", 1e300, 8, 6, 1)
                                             + "," + starter("overflow", 5, 8, std::numeric_limits<qint64>::max(), 2)
                                             + "," + starter("underflow", -1e300, 8, std::numeric_limits<qint64>::min(), 3)
                                             + "]"));
        ModelCatalogService service;
        QCOMPARE(service.brainStarters().size(), 4);
        const auto recommendation = service.brainRecommendations(std::numeric_limits<qint64>::max());
        QCOMPARE(recommendation->recommended.modelID, QStringLiteral("T0"));
        // The maximum ignores the starter's own headroom, so only the absurd sizes stay out.
        QCOMPARE(recommendation->maximum.modelID, QStringLiteral("overflow"));
    }

    // Size is printed with one decimal, so 4.66 becomes 4.7 and 12 becomes 12.0, followed by the
    // RAM figure and the default Q4_K_M quantization, joined by middle dots.
    void summaryLine_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("summary");
        QTest::newRow("rounded") << 4.66 << QStringLiteral("4.7 GB \u00B7 16 GB RAM \u00B7 Q4_K_M");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12.0 GB \u00B7 16 GB RAM \u00B7 Q4_K_M");
    }
    void summaryLine()
    {
        QFETCH(double, size);
        QFETCH(QString, summary);
        // Only size and RAM are set; the quantization in the expected text is the starter's
        // default.
        BrainStarter starter;
        starter.sizeGB = size;
        starter.recommendedForRAMGB = 16;
        QCOMPARE(starter.sizeAndRAMSummary(), summary);

        // Switches both Qt's default locale and the C locale to German, whose decimal separator is
        // a comma, and expects identical text, so the summary must not follow the locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        const QString german = starter.sizeAndRAMSummary();
        // Both locales are reset before QCOMPARE, because a failing QCOMPARE returns at once and
        // would otherwise leave German in place for later tests.
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(previous);
        QCOMPARE(german, summary);
    }
};

// The catalog the studio ships.
class BundledModelCatalogTest : public QObject
{
    Q_OBJECT
private:
    // Loaded once from the resources in the source tree and shared by every test in this class.
    std::unique_ptr<ModelCatalogService> m_service;

private slots:
    void initTestCase()
    {
        // Removes any cache first, since a newer cached version would otherwise be loaded instead
        // of the bundled file.
        CatalogFixture::removeCache();
        // The root points at the source tree's resources only while the constructor runs, then is
        // cleared so no other test is affected.
        ResourceBundle::setRoot(QStringLiteral(DZ_TEST_SOURCE_DIR "/../../RodozizUvezir/Resources"));
        m_service = std::make_unique<ModelCatalogService>();
        ResourceBundle::setRoot({});
        QVERIFY2(!m_service->hasError(), qPrintable(m_service->lastError()));
    }

    // A dotted version of four, two and two digits sorts by age when compared as text, which is
    // how bundle and cache versions compete.
    void versionSortsByAge()
    {
        QVERIFY(QRegularExpression("^\\d{4}\\.\\d{2}\\.\\d{2}$").match(m_service->catalogVersion()).hasMatch());
        QVERIFY(m_service->catalogRefreshedAt());
    }

    // Duplicate ids would make lookups ambiguous, so the set must be as large as the list.
    void idsAreUnique()
    {
        const QStringList all = ids(m_service->catalog());
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
    }

    // The bundled catalog must use every AuthRequirement case, each of the five lanes and each of
    // four capability tags at least once.
    void coversEveryRequirementLaneAndCapability()
    {
        QSet<QString> auths, lanes, capabilities;
        for (const CatalogEntry &entry : m_service->catalog()) {
            auths << entry.requiredAuth.rawValue();
            lanes << entry.lane;
            for (const QString &tag : entry.capabilityTags)
                capabilities << tag;
        }
        for (AuthRequirement requirement : AuthRequirement::allCases())
            QVERIFY2(auths.contains(requirement.rawValue()), qPrintable(requirement.rawValue()));
        for (const char *lane : {"frontier", "free", "dazerorFree", "local", "lmstudio"})
            QVERIFY2(lanes.contains(lane), lane);
        for (const char *tag : {"code", "vision", "reasoning", "general"})
            QVERIFY2(capabilities.contains(tag), tag);
    }

    // Common local models must be found by id and carry a memory requirement, mac:llama3.2 must
    // resolve through entryFor's prefix handling, and every cloud model OllamaCatalogService knows
    // must be present.
    void knowsTheCommonModels()
    {
        for (const char *tag : {"llama3.2:3b", "qwen2.5:7b", "gemma3:4b", "llava:7b", "qwen2.5:1.5b"}) {
            const auto entry = m_service->entryForName(tag);
            QVERIFY2(entry && entry->requiredMemoryGB, tag);
        }
        QVERIFY(m_service->entryFor("mac:llama3.2"));
        for (const QString &cloud : OllamaCatalogService::knownCloudModels())
            QVERIFY2(m_service->entryForName(cloud), qPrintable(cloud));
    }

    // Four starters with tier_index 0 to 3 in order, each naming a model that exists in the
    // catalog.
    void starterLadderHasFourTiersOfCatalogModels()
    {
        const auto &starters = m_service->brainStarters();
        QCOMPARE(starters.size(), 4);
        for (int i = 0; i < starters.size(); ++i) {
            QCOMPARE(starters[i].tierIndex, qint64(i));
            QVERIFY2(m_service->entryForName(starters[i].modelID), qPrintable(starters[i].modelID));
        }
        // A first-run machine of 16 GB is offered a local brain.
        QVERIFY(m_service->brainRecommendations(16));
    }
};

DZ_TEST(ModelCatalogDecodingTest)
DZ_TEST(ModelCatalogLoadTest)
DZ_TEST(ModelCatalogLookupTest)
DZ_TEST(BrainRecommendationTest)
DZ_TEST(BundledModelCatalogTest)

#include "tst_ModelCatalogService.moc"
