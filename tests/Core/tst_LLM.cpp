/*
 * Tests the LLM record and its lane and host enumerations. A record is read strictly from JSON,
 * and any error names the offending key. A record writes only the optional keys it holds, and its
 * equality agrees with its hash. The tests also pin the fixed catalog and the strict reading of
 * AvailabilityResponse. Most tests start from completeRecord and change one key at a time.
 */
#include "support/TestMain.h"

#include "JsonObjects.h"

#include "Core/LLM.h"
#include "Platform/Json.h"

#include <QSet>
#include <QTest>

namespace {

// Holds every required key and none of the optional ones, requiredMemoryGB and modifiedAt.
const char *completeRecord = R"({"id": "mac:qwen2.5:7b", "name": "qwen2.5:7b", "lane": "local", "host": "mac",
                                 "providerKey": "_mac_local", "trainedAdapter": false})";

// A record with both optionals absent and trainedAdapter false, which the equality rows then vary
// one field at a time.
LLM base()
{
    return LLM("m", "model", LLMLane::local, LLMHost::mac, "_mac_local");
}

// Colour components are compared within 0.002 rather than exactly.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.002;
}

} // namespace

class LLMTest : public QObject
{
    Q_OBJECT
private slots:
    void readsACompleteRecordAndWritesOnlyPresentOptionals()
    {
        QString error;
        const auto model = LLM::fromJson(parse(completeRecord), &error);
        QVERIFY2(model, qPrintable(error));
        QCOMPARE(model->id, QStringLiteral("mac:qwen2.5:7b"));
        QCOMPARE(model->lane, LLMLane::local);
        QCOMPARE(model->host, LLMHost::mac);
        QVERIFY(!model->requiredMemoryGB && !model->modifiedAt);
        const QJsonObject written = model->toJson();
        // QJsonObject::keys() is sorted, so the list shows which keys are written, not their
        // order.
        QCOMPARE(written.keys(), QStringList({"host", "id", "lane", "name", "providerKey", "trainedAdapter"}));

        auto withOptionals = parse(completeRecord);
        withOptionals.insert("requiredMemoryGB", 4.5);
        // Fractional seconds are accepted here: ".250" reads back as 250 ms.
        withOptionals.insert("modifiedAt", "2025-03-01T09:30:00.250Z");
        const auto full = LLM::fromJson(withOptionals);
        QVERIFY(full);
        QCOMPARE(*full->requiredMemoryGB, 4.5);
        QCOMPARE(full->modifiedAt->time().msec(), 250);
        // Writing and reading again gives an equal record, both optionals included.
        QCOMPARE(LLM::fromJson(full->toJson()), full);

        auto withNulls = parse(completeRecord);
        withNulls.insert("requiredMemoryGB", QJsonValue::Null);
        withNulls.insert("modifiedAt", QJsonValue::Null);
        withNulls.insert("somethingNew", 1);
        // A null optional reads as absent and an unknown key is ignored, so the result equals the
        // plain record.
        QCOMPARE(LLM::fromJson(withNulls), model);
    }

    void refusesBadRecords_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined removes the key
        const QJsonValue missing(QJsonValue::Undefined);
        // Each required key is removed in turn.
        for (const char *key : {"id", "name", "lane", "host", "providerKey", "trainedAdapter"})
            QTest::addRow("without %s", key) << QString::fromLatin1(key) << missing;
        // Raw values are case-sensitive, so "Frontier" is not a lane.
        QTest::newRow("lane in capitals") << "lane" << QJsonValue("Frontier");
        QTest::newRow("unknown host") << "host" << QJsonValue("cloud");
        QTest::newRow("lane as a number") << "lane" << QJsonValue(1);
        QTest::newRow("flag as text") << "trainedAdapter" << QJsonValue("false");
        QTest::newRow("memory as text") << "requiredMemoryGB" << QJsonValue("4");
        // A date without a time of day is refused.
        QTest::newRow("date in another form") << "modifiedAt" << QJsonValue("2025-03-01");
    }
    void refusesBadRecords()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = parse(completeRecord);
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QString error;
        QVERIFY(!LLM::fromJson(object, &error));
        // The error message must name the key that failed.
        QVERIFY2(error.contains(key), qPrintable(error));
    }

    void equalityAndHashAgree_data()
    {
        QTest::addColumn<LLM>("a");
        QTest::addColumn<LLM>("b");
        QTest::addColumn<bool>("equal");
        // -0.0 and 0.0 compare equal, so they must also hash equal.
        LLM zero = base(), negativeZero = base();
        zero.requiredMemoryGB = 0.0;
        negativeZero.requiredMemoryGB = -0.0;
        LLM dated = base(), otherDate = base();
        dated.modifiedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        otherDate.modifiedAt = QDateTime::fromSecsSinceEpoch(1700000001, Qt::UTC);
        LLM trained = base();
        trained.trainedAdapter = true;
        LLM otherHost = base();
        otherHost.host = LLMHost::ollamaLocal;
        QTest::newRow("same") << base() << base() << true;
        QTest::newRow("-0.0 and 0.0") << zero << negativeZero << true;
        // An absent memory value is not the same as zero.
        QTest::newRow("memory absent and 0") << base() << zero << false;
        QTest::newRow("only modifiedAt differs") << dated << otherDate << false;
        QTest::newRow("date absent and present") << base() << dated << false;
        QTest::newRow("trained flag") << base() << trained << false;
        QTest::newRow("host") << base() << otherHost << false;
    }
    void equalityAndHashAgree()
    {
        QFETCH(LLM, a);
        QFETCH(LLM, b);
        QFETCH(bool, equal);
        QCOMPARE(a == b, equal);
        if (equal)
            QCOMPARE(qHash(a, 7), qHash(b, 7));
        // A set holding both shows that hashing and equality agree: one element when equal, two
        // otherwise.
        QCOMPARE(QSet<LLM>({a, b}).size(), equal ? 1 : 2);
    }

    void lanesAndHosts()
    {
        QCOMPARE(LLMLane::allCases(),
                 QList<LLMLane>({LLMLane::frontier, LLMLane::free, LLMLane::local, LLMLane::dazerorFree}));
        const LLMLane ours = LLMLane::dazerorFree;
        QCOMPARE(ours.label(), QStringLiteral("dazeror free"));
        QCOMPARE(ours.costHint(), QStringLiteral("free"));
        QCOMPARE(ours.symbol(), QStringLiteral("gift"));
        LLM model = base();
        model.lane = LLMLane::dazerorFree;
        // The accent colour follows the lane: about 0.024, 0.714 and 0.831 for dazerorFree.
        QVERIFY(near(model.accentColor().redF(), 0.024) && near(model.accentColor().greenF(), 0.714)
                && near(model.accentColor().blueF(), 0.831));
        QCOMPARE(LLMLane(LLMLane::frontier).costHint(), QStringLiteral("$$$"));

        QStringList raws;
        for (const LLMHost host : LLMHost::allCases()) {
            // Every host survives a round trip through its raw value.
            QCOMPARE(LLMHost::fromRawValue(host.rawValue()), host);
            raws << host.rawValue();
        }
        QCOMPARE(raws, QStringList({"anthropic", "openai", "google", "groq", "xai", "ollamaLocal", "ollamaDera2",
                                    "ollamaPeer3", "ollamaCloud", "mac"}));
        // Lookup is exact: a different case or a label is not a raw value.
        QVERIFY(!LLMHost::fromRawValue("Mac"));
        QVERIFY(!LLMLane::fromRawValue("dazeror free"));
    }

    void catalogHoldsTheFiveFixedRecords()
    {
        QStringList rows;
        // Each catalog entry is flattened to id|name|lane|host|providerKey, and the rows must
        // match in order.
        for (const LLM &model : LLMCatalog::all()) {
            rows << QStringList{model.id, model.name, model.lane.rawValue(), model.host.rawValue(), model.providerKey}
                        .join('|');
            QVERIFY(!model.trainedAdapter && !model.requiredMemoryGB && !model.modifiedAt);
        }
        QCOMPARE(rows, QStringList({
                           "llama3-mac|llama3.2:3b|local|mac|_mac_local",
                           "qwen25-mac|qwen2.5:7b|local|mac|_mac_local",
                           "qwen-local-fallback|qwen3.6:latest|local|ollamaLocal|ollama_local",
                           "claude-opus|claude-opus-4-7|frontier|anthropic|anthropic",
                           "gemini-flash-lite|gemini-2.5-flash-lite|free|google|google",
                       }));
    }

    void availabilityResponse()
    {
        const auto response = AvailabilityResponse::fromJson(parse(R"({"providers": {"groq": true, "xai": false}})"));
        QVERIFY(response);
        QCOMPARE(response->providers.value("groq"), true);
        QCOMPARE(AvailabilityResponse::fromJson(response->toJson()), response);
        // A non-bool provider flag, or a missing providers object, refuses the whole response.
        QVERIFY(!AvailabilityResponse::fromJson(parse(R"({"providers": {"groq": "yes"}})")));
        QVERIFY(!AvailabilityResponse::fromJson(parse(R"({})")));
    }
};

DZ_TEST(LLMTest)
#include "tst_LLM.moc"
