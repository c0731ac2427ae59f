/*
 * Checks how ModelRegistry orders, merges and publishes model descriptors, and how descriptor
 * enums map to and from raw text. The helpers build Ollama-format descriptors and list their ids.
 * In inOrder, they restate the expected display order pair by pair, so a large random snapshot can
 * be checked without fixing its exact order. Each test builds its own registry, fills it through
 * setSnapshot, merge or both, and reads it back through descriptors() and descriptor(id).
 * SignalRecorder captures which signals each call emits.
 */
#include "support/SignalRecorder.h"
#include "support/TestMain.h"

#include "DazerorRuntime/ModelRegistry.h"
#include "DazerorRuntime/TextOrder.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Dazeror;
using InstallState = ModelDescriptor::InstallState;

namespace {

ModelDescriptor model(const QString &id, std::optional<QString> host, bool trained = false,
                      const QString &displayName = {})
{
    ModelDescriptor d;
    d.id = id;
    // An empty display name falls back to the id, so rows that give no name sort by id among equal
    // hosts.
    d.displayName = displayName.isEmpty() ? id : displayName;
    d.format = ModelDescriptor::Format::ollama;
    d.host = std::move(host);
    d.trainedAdapter = trained;
    return d;
}

QStringList ids(const QList<ModelDescriptor> &descriptors)
{
    QStringList list;
    for (const ModelDescriptor &d : descriptors)
        list.append(d.id);
    return list;
}

// Whether `a` may stand before `b` in display order.
bool inOrder(const ModelDescriptor &a, const ModelDescriptor &b)
{
    // A trained adapter may precede an untrained one, never the reverse.
    if (a.trainedAdapter != b.trainedAdapter)
        return a.trainedAdapter;
    // An absent host precedes any present host, the empty string included.
    if (a.host.has_value() != b.host.has_value())
        return !a.host;
    // Two different present hosts go by TextOrder.
    if (a.host && *a.host != *b.host)
        return TextOrder::less(*a.host, *b.host);
    // With the same host, or both absent, the pair is in order unless b's name sorts strictly
    // before a's, so equal names may stand either way.
    return !TextOrder::less(b.displayName, a.displayName);
}

} // namespace

class ModelRegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void displayOrder_data()
    {
        QTest::addColumn<QList<ModelDescriptor>>("snapshot");
        QTest::addColumn<QStringList>("order");
        // B is trained and so leads even with no host; C's host L sorts before A's host M.
        QTest::newRow("trained first, then by host")
            << QList<ModelDescriptor>{model("A", "M"), model("B", std::nullopt, true), model("C", "L")}
            << QStringList({"B", "C", "A"});
        QTest::newRow("no hosts: by name")
            << QList<ModelDescriptor>{model("2", std::nullopt, false, "zeta"), model("1", std::nullopt, false, "alpha")}
            << QStringList({"1", "2"});
        // Absent and empty hosts are distinct: absent first, then "", then "x".
        QTest::newRow("absent host before empty and before x")
            << QList<ModelDescriptor>{model("x", "x"), model("empty", ""), model("absent", std::nullopt)}
            << QStringList({"absent", "empty", "x"});
        QTest::newRow("same host: by name")
            << QList<ModelDescriptor>{model("b", "h", false, "Beta"), model("a", "h", false, "Alpha")}
            << QStringList({"a", "b"});
    }
    void displayOrder()
    {
        QFETCH(QList<ModelDescriptor>, snapshot);
        QFETCH(QStringList, order);
        ModelRegistry registry;
        registry.setSnapshot(snapshot);
        QCOMPARE(ids(registry.descriptors()), order);
    }

    void mixedAbsentAndEmptyHostsSortSafely()
    {
        // The mix that breaks a comparator treating absent and "" as unordered.
        QList<ModelDescriptor> mixed;
        auto *random = QRandomGenerator::global();
        // Absent and empty each fill two of the five slots, so most neighbours mix them. Names
        // come from only 50 values and one entry in four is trained, so ties are common.
        const std::optional<QString> hosts[] = {std::nullopt, QString(""), QString("a"), std::nullopt, QString("")};
        for (int i = 0; i < 500; ++i)
            mixed.append(model(QString::number(i), hosts[random->bounded(5)], random->bounded(4) == 0,
                               QString::number(random->bounded(50))));
        ModelRegistry registry;
        registry.setSnapshot(mixed);
        const auto &held = registry.descriptors();
        QCOMPARE(held.size(), 500);
        // Only neighbouring pairs are checked; the message names the pair found out of order.
        for (qsizetype i = 1; i < held.size(); ++i)
            QVERIFY2(inOrder(held[i - 1], held[i]), qPrintable(held[i - 1].id + " before " + held[i].id));
    }

    void sizeInGigabytes()
    {
        ModelDescriptor d = model("m", std::nullopt);
        // With no sizeBytes set, sizeGB is empty.
        QVERIFY(!d.sizeGB());
        // 4294967296 bytes is 4 × 2^30, so the divisor is 2^30, not 10^9.
        d.sizeBytes = 4294967296;
        QCOMPARE(*d.sizeGB(), 4.0);
        // Negative sizes are converted, not rejected: -2^30 gives -1.0.
        d.sizeBytes = -1073741824;
        QCOMPARE(*d.sizeGB(), -1.0);
    }

    void mergeReplacesByIDAndKeepsTheRest()
    {
        ModelRegistry registry;
        auto x = model("X", "h");
        x.installState = InstallState::available;
        // Z has no host, so it sorts ahead of the host-h entries.
        registry.setSnapshot({x, model("Y", "h"), model("Z", std::nullopt)});
        x.installState = InstallState::installed;
        // Recording starts after setSnapshot, so only the merge's signal is counted.
        SignalRecorder recorder(&registry);
        registry.merge({x, model("W", "a")});
        QCOMPARE(recorder.names(), QStringList({"descriptorsChanged"}));
        // The merged result is Z (absent host), then W (host a), then X and Y under host h by
        // name; X was replaced and Y kept.
        QCOMPARE(ids(registry.descriptors()), QStringList({"Z", "W", "X", "Y"}));
        QCOMPARE(registry.descriptor("X")->installState, InstallState::installed);
        // Lookup by id is case-sensitive.
        QVERIFY(!registry.descriptor("x"));
    }

    void duplicatesOfASnapshotLastUntilTheNextMerge()
    {
        ModelRegistry registry;
        auto earlier = model("dup", "h", false, "Same");
        earlier.quant = "q4";
        auto later = model("dup", "h", false, "Same");
        later.quant = "q8";
        // setSnapshot keeps both entries that share one id.
        registry.setSnapshot({earlier, later});
        QCOMPARE(ids(registry.descriptors()), QStringList({"dup", "dup"}));
        // Lookup returns the first of the duplicates.
        QCOMPARE(registry.descriptor("dup")->quant, QString("q4"));

        // Even an empty merge collapses the duplicates, keeping the later q8 entry.
        registry.merge({});
        QCOMPARE(registry.descriptors().size(), 1);
        QCOMPARE(registry.descriptor("dup")->quant, QString("q8"));

        // Of two incoming entries with one id, the later wins too.
        auto third = later;
        third.quant = "f16";
        registry.merge({later, third});
        QCOMPARE(registry.descriptor("dup")->quant, QString("f16"));
    }

    void everyCallPublishesOnceEvenUnchanged()
    {
        ModelRegistry registry;
        SignalRecorder recorder(&registry);
        // An empty snapshot and an empty merge each still emit descriptorsChanged once, and
        // neither sets lastError.
        registry.setSnapshot({});
        registry.merge({});
        QCOMPARE(recorder.names(), QStringList({"descriptorsChanged", "descriptorsChanged"}));
        QVERIFY(registry.lastError().isEmpty());
    }

    void rawTexts()
    {
        using Format = ModelDescriptor::Format;
        const QStringList formats{"gguf", "ollama", "mlx", "foundation", "scripted", "cloud"};
        // Each raw text must survive a round trip through its enum value.
        for (const QString &raw : formats)
            QCOMPARE(rawValue(*formatFromRaw(raw)), raw);
        const QStringList states{"available", "downloading", "installing", "installed", "missing", "error"};
        for (const QString &raw : states)
            QCOMPARE(rawValue(*installStateFromRaw(raw)), raw);
        // Parsing is case-sensitive: the wrong case gives an empty optional.
        QVERIFY(!formatFromRaw("GGUF"));
        QVERIFY(formatFromRaw("gguf") == Format::gguf);
        QVERIFY(installStateFromRaw("installed") == InstallState::installed);
        QVERIFY(!installStateFromRaw("Installed"));
    }

    void oddValuesInLargeListsSortAndMerge()
    {
        QList<ModelDescriptor> many;
        for (int i = 0; i < 10000; ++i) {
            // Ids repeat every 7000, so ids 0 to 2999 occur twice and 3000 to 6999 once, 7000
            // distinct in all. Every third entry has no host; the rest get one of eleven.
            auto d = model(QString::number(i % 7000), i % 3 ? std::optional<QString>(QString::number(i % 11))
                                                            : std::nullopt,
                           i % 13 == 0);
            // NaN memory and negative sizes must neither break sorting nor drop entries.
            d.requiredMemoryGB = std::nan("");
            d.sizeBytes = -qint64(i);
            many.append(d);
        }
        ModelRegistry registry;
        registry.setSnapshot(many);
        QCOMPARE(registry.descriptors().size(), 10000);
        // Merging just 100 entries still collapses the 3000 duplicated ids, leaving 7000.
        registry.merge(many.mid(0, 100));
        QCOMPARE(registry.descriptors().size(), 7000);
    }
};

DZ_TEST(ModelRegistryTest)
#include "tst_ModelRegistry.moc"
