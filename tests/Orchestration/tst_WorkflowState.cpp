/*
 * Checks how WorkflowState reads JSON bytes into workflows, lanes, steps, linkages and meta, and
 * writes them back. Helpers build a document with one workflow, one lane and one step, merge
 * optional keys into that step, and decode it through State::decode, so every test runs the full
 * byte path. Table-driven rows cover several areas: optional keys and binding kinds that
 * round-trip, faulty documents that must fail whole with a message naming the fault, and malformed
 * bytes. Further tests check the key order and layout of encode, binding display labels,
 * field-by-field equality and the default-constructed state.
 */
#include "support/TestMain.h"

#include "Orchestration/WorkflowState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using State = WorkflowState;
using Binding = WorkflowState::RealEnvBinding;
// Registers the binding type with the meta-type system so that a QTest data column in
// displayLabels_data can hold it.
Q_DECLARE_METATYPE(WorkflowState::RealEnvBinding)

namespace {

// Starts from the seven keys every step needs, then inserts each key of `extra` on top. An extra
// key of the same name replaces the default (a null title, say), and any other key is added as an
// optional one.
QJsonObject stepJson(const QJsonObject &extra = {})
{
    QJsonObject step{{"id", "s1"},    {"label", "1.1"},        {"title", "Sketch"}, {"desc", "A first layout"},
                     {"agent", "designer"}, {"priority", "mandatory"}, {"done", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        step.insert(it.key(), it.value());
    return step;
}

// One workflow of one lane holding `step`, as a whole document.
QJsonObject documentWith(const QJsonObject &step)
{
    // Every id and name is fixed, so tests reach the step through index zero at each level.
    const QJsonObject lane{{"id", "l1"}, {"name", "Design"}, {"steps", QJsonArray{step}}};
    const QJsonObject workflow{{"id", "w1"}, {"name", "Onboarding"}, {"subtitle", ""}, {"lanes", QJsonArray{lane}}};
    // A good document carries all three top-level keys; faulty-document rows remove or replace one
    // of them to show each is required.
    return {{"workflows", QJsonArray{workflow}}, {"linkages", QJsonArray{}}, {"meta", QJsonObject{{"schemaVersion", 1}}}};
}

QJsonObject writtenStep(const State &state)
{
    // Reads through toJson rather than the struct, so the comparison sees exactly which optional
    // keys the writer emits and how a binding is spelled.
    return QJsonValue(state.toJson().value("workflows"))[0]["lanes"][0]["steps"][0].toObject();
}

State decoded(const QJsonObject &object, QString *error = nullptr)
{
    // Serialises to bytes first so the real parser runs. A failed decode falls back to a blank
    // state, while any message is still left in `error`.
    std::optional<State> state = State::decode(QJsonDocument(object).toJson(), error);
    return state.value_or(State());
}

} // namespace

class WorkflowStateTest : public QObject
{
    Q_OBJECT
private slots:
    void stepsReadAndWrite_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QJsonObject>("written"); // what the step's JSON holds beyond the seven required keys

        QTest::newRow("no optional keys") << QJsonObject{} << QJsonObject{};
        // A null optional key counts as absent, so nothing is written back for it and the step
        // comes out with only its seven required keys.
        QTest::newRow("nulls read as none")
            << QJsonObject{{"gap", QJsonValue::Null}, {"screen", QJsonValue::Null}, {"binding", QJsonValue::Null}}
            << QJsonObject{};
        QTest::newRow("all six")
            << QJsonObject{{"screen", "Welcome"}, {"dialogue", "Hi"}, {"logic", "x"}, {"gap", "idea"},
                           {"gapNote", ""}, {"binding", QJsonObject{{"kind", "launchd"}, {"label", "com.x.agent"}}}}
            << QJsonObject{{"screen", "Welcome"}, {"dialogue", "Hi"}, {"logic", "x"}, {"gap", "idea"},
                           {"gapNote", ""}, {"binding", QJsonObject{{"kind", "launchd"}, {"label", "com.x.agent"}}}};
        // A script binding without args gains an empty args array when written, so this kind
        // always lists args.
        QTest::newRow("script without args")
            << QJsonObject{{"binding", QJsonObject{{"kind", "scriptOnDemand"}, {"path", "/x/run.sh"}}}}
            << QJsonObject{{"binding", QJsonObject{{"kind", "scriptOnDemand"}, {"path", "/x/run.sh"}, {"args", QJsonArray{}}}}};
        // A configFile binding without a json path is not filled in, unlike args above; the
        // written binding keeps only path.
        QTest::newRow("config without json path")
            << QJsonObject{{"binding", QJsonObject{{"kind", "configFile"}, {"path", "/etc/d.json"}}}}
            << QJsonObject{{"binding", QJsonObject{{"kind", "configFile"}, {"path", "/etc/d.json"}}}};
        // A key that belongs to another kind, here label on a soulSection, is accepted on read but
        // not kept, so it is missing from the written binding.
        QTest::newRow("keys of another kind are dropped")
            << QJsonObject{{"binding", QJsonObject{{"kind", "soulSection"}, {"soulFile", "designer.md"},
                                                   {"section", "Voice"}, {"label", "x"}}}}
            << QJsonObject{{"binding", QJsonObject{{"kind", "soulSection"}, {"soulFile", "designer.md"},
                                                   {"section", "Voice"}}}};
        QTest::newRow("zode1 task")
            << QJsonObject{{"binding", QJsonObject{{"kind", "zode1Task"}, {"name", "nightly-train"}}}}
            << QJsonObject{{"binding", QJsonObject{{"kind", "zode1Task"}, {"name", "nightly-train"}}}};
    }
    void stepsReadAndWrite()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QJsonObject, written);
        QString error;
        const std::optional<State> state = State::decode(QJsonDocument(documentWith(stepJson(extra))).toJson(), &error);
        QVERIFY2(state, qPrintable(error));
        // Comparing against stepJson(written) also requires the seven required keys to come back
        // unchanged beside the expected optional ones.
        QCOMPARE(writtenStep(*state), stepJson(written));
        // Written and read again, the document is the same.
        QCOMPARE(State::decode(state->encode()), state);
    }

    void noOptionalKeysReadAsNone()
    {
        // decoded falls back to a blank state on failure, so indexing here would fail if the bare
        // step did not decode.
        const State::Step step = decoded(documentWith(stepJson())).workflows[0].lanes[0].steps[0];
        // Each of the six optional fields tests false when its key is missing from the step.
        QVERIFY(!step.screen && !step.dialogue && !step.logic && !step.gap && !step.gapNote && !step.binding);
    }

    void faultyDocumentsFailWhole_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::addColumn<QString>("message");

        // Wraps a binding in an otherwise good document, so each row differs from a valid one in
        // only the named place.
        const auto bound = [](const QJsonObject &binding) { return documentWith(stepJson({{"binding", binding}})); };
        // Kind names are matched with case, and the message quotes the unknown kind exactly as
        // given.
        QTest::newRow("kind in the wrong case")
            << bound({{"kind", "Launchd"}, {"label", "x"}}) << "unknown binding kind: Launchd";
        QTest::newRow("unknown kind") << bound({{"kind", "cron"}, {"label", "x"}}) << "unknown binding kind: cron";
        // For most rows the message only has to contain a key name, not a full wording.
        QTest::newRow("no kind") << bound({{"label", "x"}}) << "kind";
        // A launchd binding needs label; a name key, which zode1Task uses, does not stand in for
        // it.
        QTest::newRow("launchd with a name, no label") << bound({{"kind", "launchd"}, {"name", "x"}}) << "label";
        QTest::newRow("args not texts")
            << bound({{"kind", "scriptOnDemand"}, {"path", "/x"}, {"args", QJsonArray{1}}}) << "args";
        QTest::newRow("binding not an object") << documentWith(stepJson({{"binding", "launchd"}})) << "binding";
        // Enum texts such as priority and gap are checked with case and against known values, done
        // must be a JSON bool rather than text, and a required text may not be null.
        QTest::newRow("priority capitalised") << documentWith(stepJson({{"priority", "Mandatory"}})) << "Mandatory";
        QTest::newRow("unknown gap") << documentWith(stepJson({{"gap", "blocker"}})) << "blocker";
        QTest::newRow("done as text") << documentWith(stepJson({{"done", "true"}})) << "done";
        QTest::newRow("title null") << documentWith(stepJson({{"title", QJsonValue::Null}})) << "title";
        QJsonObject document = documentWith(stepJson());
        // schemaVersion must be a whole number; 1.5 fails even though it is numeric.
        document["meta"] = QJsonObject{{"schemaVersion", 1.5}};
        QTest::newRow("schema version not whole") << document << "schemaVersion";
        // document is reused from the row above, so this row changes only meta.
        document["meta"] = QJsonValue::Null;
        QTest::newRow("meta null") << document << "meta";
        // Starts again from a good document so that only the missing linkages is at fault.
        document = documentWith(stepJson());
        document.remove("linkages");
        QTest::newRow("linkages missing") << document << "linkages";
        document = documentWith(stepJson());
        // A linkage needs both from and to, and the missing one is named in the message.
        document["linkages"] = QJsonArray{QJsonObject{{"from", "a"}}};
        QTest::newRow("linkage without to") << document << "to";
    }
    void faultyDocumentsFailWhole()
    {
        QFETCH(QJsonObject, document);
        QFETCH(QString, message);
        QString error;
        // A bad document yields no state at all rather than a partial one, and the message must
        // name the offending key or value.
        QVERIFY(!State::decode(QJsonDocument(document).toJson(), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void malformedBytesFailWithoutACrash_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray whole = QJsonDocument(documentWith(stepJson())).toJson();
        // Half of a good document stops mid-structure, so parsing fails before any field is
        // checked.
        QTest::newRow("truncated") << whole.left(whole.size() / 2);
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5);
        // Valid JSON whose top level is an array where an object is required.
        QTest::newRow("an array") << QByteArray("[]");
        // Extreme nesting and a huge value: a row passes only if decode returns with an error,
        // since a crash would end the run.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') + QByteArray(100000, ']');
        QTest::newRow("50 MB") << "{\"workflows\": \"" + QByteArray(50 * 1024 * 1024, 'x') + "\"}";
    }
    void malformedBytesFailWithoutACrash()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!State::decode(bytes, &error));
        // Every failure path must leave a message, not only the field checks.
        QVERIFY(!error.isEmpty());
    }

    void keptAsWrittenAndExtraKeysDropped()
    {
        // Quotes, a newline, non-ASCII text in the title and an empty label must all come back
        // character for character.
        QJsonObject document = documentWith(stepJson({{"title", "\"Quoted\"\nline 🎨 שלום"}, {"label", ""}}));
        // Extra meta keys such as seedAppliedAt are kept, and schemaVersion 2 is read as given
        // rather than rejected.
        document["meta"] = QJsonObject{{"schemaVersion", 2}, {"seedAppliedAt", "2025-03-01T09:30:00Z"}};
        // An unknown top-level key is dropped on read; it is removed from document before the
        // comparison further down.
        document["comment"] = "from an outside tool";
        QJsonArray workflows = document["workflows"].toArray();
        // Duplicate workflow ids are not rejected; both copies stay, in order.
        workflows.append(workflows.at(0)); // the same ids twice
        document["workflows"] = workflows;
        // The linkage's optional toWf is kept; in the Linkage compared below, the third field is
        // nullopt because its key is absent.
        document["linkages"] = QJsonArray{QJsonObject{{"from", "s1"}, {"to", "s2"}, {"toWf", "w2"}}};
        const State state = decoded(document);
        QCOMPARE(state.workflows.size(), 2);
        QCOMPARE(state.workflows[1].id, QStringLiteral("w1"));
        QCOMPARE(state.meta.schemaVersion, 2);
        QCOMPARE(state.workflows[0].lanes[0].steps[0].title, QStringLiteral("\"Quoted\"\nline 🎨 שלום"));
        QCOMPARE(state.workflows[0].lanes[0].steps[0].label, QString(""));
        QCOMPARE(state.linkages[0], (State::Linkage{"s1", "s2", std::nullopt, QStringLiteral("w2")}));
        document.remove("comment");
        // With comment removed, re-encoding gives the original object back, so nothing else that
        // was read was lost or added.
        QCOMPARE(QJsonDocument::fromJson(state.encode()).object(), document);
        // Keys come out sorted, pretty-printed.
        const QByteArray bytes = state.encode();
        QVERIFY(bytes.indexOf("\"linkages\"") < bytes.indexOf("\"meta\""));
        QVERIFY(bytes.indexOf("\"meta\"") < bytes.indexOf("\"workflows\""));
        // A newline followed by four spaces shows indented output rather than the compact form.
        QVERIFY(bytes.contains("\n    "));
    }

    void displayLabels_data()
    {
        QTest::addColumn<Binding>("binding");
        QTest::addColumn<QString>("label");
        // Each label is the kind's display word, a middle dot and the identifying value;
        // path-based kinds show only the last path part.
        QTest::newRow("launchd") << Binding::launchd("com.x.agent") << QString("launchd · com.x.agent");
        QTest::newRow("zode1") << Binding::zode1Task("nightly-train") << QString("Zode1 task · nightly-train");
        // The json path does not appear in the label.
        QTest::newRow("config") << Binding::configFile("/etc/x/d.json", QString("$.a")) << QString("config · d.json");
        // soulSection joins the file and the section with #.
        QTest::newRow("soul") << Binding::soulSection("designer.md", "Voice") << QString("soul · designer.md#Voice");
        QTest::newRow("script") << Binding::scriptOnDemand("/x/run.sh", {"-v"}) << QString("script · run.sh");
        // A trailing slash is skipped, so /a/b/ shows b rather than an empty name.
        QTest::newRow("trailing slash") << Binding::configFile("/a/b/") << QString("config · b");
        // A path without any slash is shown whole.
        QTest::newRow("no slash") << Binding::scriptOnDemand("run.sh") << QString("script · run.sh");
    }
    void displayLabels()
    {
        QFETCH(Binding, binding);
        QFETCH(QString, label);
        QCOMPARE(binding.displayLabel(), label);
        // Guards the table itself: every expected label uses a middle dot with one space on each
        // side.
        QVERIFY(label.contains(QStringLiteral(" \u00B7 ")));
    }

    void equalityLooksAtEveryField()
    {
        State base = decoded(documentWith(stepJson({{"binding", QJsonObject{{"kind", "scriptOnDemand"}, {"path", "/r"},
                                                                          {"args", QJsonArray{"a", "b"}}}}})));
        QCOMPARE(base, base);
        State stamped = base;
        // meta stamps take part in equality, so a save time alone makes two states differ.
        stamped.meta.lastModifiedAt = QStringLiteral("2025-03-01T09:30:00Z");
        QVERIFY(!(stamped == base));
        State ticked = base;
        ticked.workflows[0].lanes[0].steps[0].done = true;
        QVERIFY(!(ticked == base));
        State reordered = base;
        // The same args in the other order make the states unequal, so args compare as an ordered
        // list.
        reordered.workflows[0].lanes[0].steps[0].binding = Binding::scriptOnDemand("/r", {"b", "a"});
        QVERIFY(!(reordered == base));
        // The kind counts in binding equality even when the single value is the same.
        QVERIFY(!(Binding::launchd("x") == Binding::zode1Task("x")));
    }

    void aBlankDocument()
    {
        // A default state has schemaVersion 1 and no stamps. It encodes to the same three keys
        // documentWith writes, with no stamp keys at all.
        const State blank;
        QVERIFY(blank.workflows.isEmpty() && blank.linkages.isEmpty());
        QCOMPARE(blank.meta.schemaVersion, 1);
        QVERIFY(!blank.meta.seedAppliedAt && !blank.meta.lastModifiedAt);
        QCOMPARE(blank.toJson(), (QJsonObject{{"workflows", QJsonArray{}}, {"linkages", QJsonArray{}},
                                              {"meta", QJsonObject{{"schemaVersion", 1}}}}));
    }
};

// The class declares Q_OBJECT inside this source file, so the generated moc file is included right
// after.
DZ_TEST(WorkflowStateTest)
#include "tst_WorkflowState.moc"
