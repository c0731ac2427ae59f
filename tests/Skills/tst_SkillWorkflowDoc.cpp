/*
 * Checks how the workflow document reads and writes JSON. Decode must accept only documents of the
 * expected shape and must report an error string whenever it refuses one. toJson must write back
 * just the known fields, and decoding its output must give a document equal to the original. The
 * helpers build one valid document: a single workflow with two nodes joined by one edge. edited()
 * derives variants that replace or remove a single value by path, so each data row differs from a
 * valid file in exactly one place. Further tests cover equality over every field, the form of new
 * ids, and the chain rules that the bundled seed file keeps.
 */
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Platform/ResourceBundle.h"
#include "Skills/SkillWorkflowDoc.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

#include <limits>

namespace {

// Every sample node names the designer agent and sits at x 0; only the id and y vary.
QJsonObject node(const QString &id, double y)
{
    return {{"id", id}, {"skillID", "agent:designer"}, {"agentID", "designer"}, {"title", "Step"},
            {"x", 0}, {"y", y}};
}

// Two nodes at y 0 and y 120, joined by edge E1 from N1 to N2: a chain of two steps.
QJsonObject workflowObject()
{
    return {{"id", "W1"},
            {"name", "Landing"},
            {"subtitle", ""},
            {"nodes", QJsonArray{node("N1", 0), node("N2", 120)}},
            {"edges", QJsonArray{QJsonObject{{"id", "E1"}, {"fromNodeID", "N1"}, {"toNodeID", "N2"}}}}};
}

QJsonObject docObject()
{
    // There is no lastModifiedAt, so a decoded sample has no stamp.
    return {{"schemaVersion", 1}, {"workflows", QJsonArray{workflowObject()}}};
}

// The document with one value replaced, found by its path of keys and indexes.
QByteArray edited(const QStringList &path, const QJsonValue &value)
{
    // Walks the path recursively. A segment that parses as an integer indexes an array; any other
    // segment is an object key. An Undefined value returned from below removes that key from its
    // object. For example, {"workflows","0","subtitle"} with removed drops the first workflow's
    // subtitle. The std::function lets the lambda call itself.
    std::function<QJsonValue(QJsonValue, qsizetype)> replace = [&](QJsonValue at, qsizetype depth) -> QJsonValue {
        if (depth == path.size())
            return value;
        bool isIndex = false;
        const int index = path.at(depth).toInt(&isIndex);
        if (isIndex) {
            QJsonArray array = at.toArray();
            array[index] = replace(array.at(index), depth + 1);
            return array;
        }
        QJsonObject object = at.toObject();
        const QJsonValue inner = replace(object.value(path.at(depth)), depth + 1);
        if (inner.isUndefined())
            object.remove(path.at(depth));
        else
            object.insert(path.at(depth), inner);
        return object;
    };
    return bytesOf(replace(docObject(), 0).toObject());
}

// Passing this to edited() deletes the key instead of setting it.
const QJsonValue removed = QJsonValue(QJsonValue::Undefined);

SkillWorkflowDoc sampleDoc()
{
    // Dereferences without a check; the valid row below shows that this document decodes.
    return *SkillWorkflowDoc::decode(bytesOf(docObject()));
}

} // namespace

class SkillWorkflowDocTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs raw bytes with whether decode must accept them. A missing or mistyped
    // required field is refused. An integer schemaVersion of 2, a null stamp and unknown keys are
    // accepted, while a non-integer version or a numeric stamp is refused.
    void readsStrictly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("valid") << bytesOf(docObject()) << true;
        QTest::newRow("subtitle missing") << edited({"workflows", "0", "subtitle"}, removed) << false;
        QTest::newRow("schemaVersion 2") << edited({"schemaVersion"}, 2) << true;
        QTest::newRow("schemaVersion 1.5") << edited({"schemaVersion"}, 1.5) << false;
        QTest::newRow("schemaVersion text") << edited({"schemaVersion"}, "1") << false;
        QTest::newRow("schemaVersion missing") << edited({"schemaVersion"}, removed) << false;
        QTest::newRow("stamp null") << edited({"lastModifiedAt"}, QJsonValue::Null) << true;
        QTest::newRow("stamp a number") << edited({"lastModifiedAt"}, 5) << false;
        QTest::newRow("name null") << edited({"workflows", "0", "name"}, QJsonValue::Null) << false;
        QTest::newRow("nodes an object") << edited({"workflows", "0", "nodes"}, QJsonObject()) << false;
        QTest::newRow("node not an object") << edited({"workflows", "0", "nodes", "1"}, "N2") << false;
        QTest::newRow("node id missing") << edited({"workflows", "0", "nodes", "1", "id"}, removed) << false;
        QTest::newRow("x as text") << edited({"workflows", "0", "nodes", "0", "x"}, "0") << false;
        QTest::newRow("edge end missing") << edited({"workflows", "0", "edges", "0", "toNodeID"}, removed)
                                          << false;
        QTest::newRow("workflows missing") << edited({"workflows"}, removed) << false;
        QTest::newRow("unknown keys") << edited({"workflows", "0", "nodes", "0", "colour"}, "red") << true;
        // 1e400 is beyond the largest double. The replace relies on bytesOf writing "y": 120 with
        // exactly one space.
        QTest::newRow("beyond a double") << QByteArray(bytesOf(docObject())).replace("\"y\": 120", "\"y\": 1e400")
                                         << false;
        QTest::newRow("not JSON") << QByteArray("workflows: []") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("top-level array") << QByteArray("[]") << false;
        QTest::newRow("truncated") << bytesOf(docObject()).left(60) << false;
        QTest::newRow("binary garbage") << QByteArray("\x00\x01\xfe\xff{\x80", 6) << false;
        QTest::newRow("invalid UTF-8 in a name")
            << QByteArray(bytesOf(docObject())).replace("Landing", "Land\xffing") << false;
        // A thousand nested arrays stand where the workflows array goes.
        QTest::newRow("deep nesting") << "{\"schemaVersion\": 1, \"workflows\": " + QByteArray(1000, '[')
                                             + QByteArray(1000, ']') + "}"
                                      << false;
    }
    void readsStrictly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        QString error;
        // Acceptance and the error go together: a refused input must set the error, and an
        // accepted one must leave it empty.
        const std::optional<SkillWorkflowDoc> doc = SkillWorkflowDoc::decode(bytes, &error);
        QCOMPARE(doc.has_value(), accepted);
        QCOMPARE(error.isEmpty(), accepted);
    }

    void readsNumbersAndOptionalsAsWritten()
    {
        QByteArray bytes = bytesOf(docObject());
        // 120.0 in the file decodes to the same double as 120. position() pairs x and y as a
        // QPointF.
        bytes.replace("\"y\": 120", "\"y\": 120.0");
        QVERIFY(bytes.contains("120.0"));
        const SkillWorkflowDoc doc = *SkillWorkflowDoc::decode(bytes);
        QCOMPARE(doc.workflows.first().nodes.at(1).y, 120.0);
        QCOMPARE(doc.workflows.first().nodes.at(1).position(), QPointF(0, 120));
        QCOMPARE(doc.lastModifiedAt, std::nullopt);
        QCOMPARE(SkillWorkflowDoc::decode(edited({"schemaVersion"}, 2))->schemaVersion, 2);
        QCOMPARE(SkillWorkflowDoc::decode(edited({"lastModifiedAt"}, "2025-03-01T09:30:00Z"))->lastModifiedAt,
                 std::optional<QString>("2025-03-01T09:30:00Z"));
    }

    // The workflow's unknown colour key is read past but never written back. QJsonObject::keys()
    // returns sorted keys, hence the alphabetical lists. lastModifiedAt appears only once it is
    // set.
    void writesTheFieldNamesOnly()
    {
        SkillWorkflowDoc doc = *SkillWorkflowDoc::decode(edited({"workflows", "0", "colour"}, "red"));
        const QJsonObject written = doc.toJson();
        QCOMPARE(written.keys(), (QStringList{"schemaVersion", "workflows"}));
        const QJsonObject workflow = written.value("workflows").toArray().first().toObject();
        QCOMPARE(workflow.keys(), (QStringList{"edges", "id", "name", "nodes", "subtitle"}));
        QCOMPARE(workflow.value("nodes").toArray().first().toObject().keys(),
                 (QStringList{"agentID", "id", "skillID", "title", "x", "y"}));
        QCOMPARE(workflow.value("edges").toArray().first().toObject().keys(),
                 (QStringList{"fromNodeID", "id", "toNodeID"}));
        doc.lastModifiedAt = "2025-03-01T09:30:00Z";
        QCOMPARE(doc.toJson().value("lastModifiedAt").toString(), QStringLiteral("2025-03-01T09:30:00Z"));
    }

    void textsAndNumbersRoundTrip()
    {
        SkillWorkflowDoc doc = sampleDoc();
        SkillWorkflow &workflow = doc.workflows.first();
        // Quotes, a newline, an emoji, right-to-left text and a direction override must all
        // survive JSON escaping, as must the backslash and tab below.
        workflow.name = QString::fromUtf8("Say \"hi\"\nthen 🎨 and עברית \u202e");
        workflow.subtitle = QStringLiteral("back\\slash\ttab");
        // Extreme magnitudes such as -1.5e300, 1e-300 and the largest double must come back
        // exactly.
        workflow.nodes.first().setPosition({-1.5e300, 1e-300});
        workflow.nodes.last().x = std::numeric_limits<double>::max();
        // Goes through QJsonDocument's text form, the same bytes a file on disk would hold.
        const std::optional<SkillWorkflowDoc> back = SkillWorkflowDoc::decode(QJsonDocument(doc.toJson()).toJson());
        QVERIFY(back);
        QCOMPARE(*back, doc);
    }

    void equalityComparesEveryField()
    {
        const SkillWorkflowDoc base = sampleDoc();
        QCOMPARE(sampleDoc(), base);

        SkillWorkflowDoc stamped = base;
        stamped.lastModifiedAt = "2025-03-01T09:30:00Z";
        QVERIFY(stamped != base);
        // An empty stamp is not the same as no stamp: what counts is whether the optional is set,
        // not only its text.
        SkillWorkflowDoc emptyStamp = base;
        emptyStamp.lastModifiedAt = QString();
        QVERIFY(emptyStamp != base);

        SkillWorkflowDoc moved = base;
        moved.workflows.first().nodes.last().y = 121;
        QVERIFY(moved != base);

        SkillWorkflowDoc reordered = base;
        SkillWorkflow &workflow = reordered.workflows.first();
        // With a second edge from N2 back to N1, swapping the two edges must give an unequal
        // document, because edge order counts.
        workflow.edges.append({"E2", "N2", "N1"});
        SkillWorkflowDoc swapped = reordered;
        std::swap(swapped.workflows.first().edges[0], swapped.workflows.first().edges[1]);
        QVERIFY(swapped != reordered);
    }

    void newIdsAreUpperCaseUuids()
    {
        // New ids must be upper-case hexadecimal in the 8-4-4-4-12 form, with nothing around them,
        // and two calls must give different ids.
        static const QRegularExpression form("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z");
        const QString first = SkillWorkflow::newID();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        QVERIFY(first != SkillWorkflow::newID());
    }

    // The bundled seed must decode and hold at least two workflows, each a straight chain. Nodes
    // sit at x 0, 120 apart in order, and edge i joins node i to node i+1, so there is one edge
    // fewer than nodes. For example, three nodes sit at y 0, 120 and 240, joined by edges 0→1 and
    // 1→2.
    void seedMeetsTheChainRules()
    {
        static const QRegularExpression form("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z");
        const QString path = ResourceBundle::path("skill-workflows-seed.json");
        QVERIFY2(!path.isEmpty(), "no resource bundle");
        QString error;
        const std::optional<SkillWorkflowDoc> seed = SkillWorkflowDoc::decode(readFile(path), &error);
        QVERIFY2(seed, qPrintable(error));
        QVERIFY(seed->workflows.size() >= 2);
        QCOMPARE(seed->schemaVersion, 1);
        QCOMPARE(seed->lastModifiedAt, std::nullopt);
        for (const SkillWorkflow &workflow : seed->workflows) {
            QVERIFY2(form.match(workflow.id).hasMatch(), qPrintable(workflow.id));
            QVERIFY(!workflow.name.isEmpty());
            QVERIFY(workflow.nodes.size() >= 2);
            QCOMPARE(workflow.edges.size(), workflow.nodes.size() - 1);
            for (qsizetype index = 0; index < workflow.nodes.size(); ++index) {
                const SkillNode &step = workflow.nodes.at(index);
                QVERIFY2(form.match(step.id).hasMatch(), qPrintable(step.id));
                // A step's skillID is its agent id with an agent: prefix.
                QCOMPARE(step.skillID, "agent:" + step.agentID);
                QCOMPARE(step.x, 0.0);
                QCOMPARE(step.y, 120.0 * double(index));
                QVERIFY(!step.title.isEmpty());
            }
            for (qsizetype index = 0; index < workflow.edges.size(); ++index) {
                const SkillEdge &edge = workflow.edges.at(index);
                QVERIFY2(form.match(edge.id).hasMatch(), qPrintable(edge.id));
                QCOMPARE(edge.fromNodeID, workflow.nodes.at(index).id);
                QCOMPARE(edge.toNodeID, workflow.nodes.at(index + 1).id);
            }
        }
    }
};

DZ_TEST(SkillWorkflowDocTest)

#include "tst_SkillWorkflowDoc.moc"
