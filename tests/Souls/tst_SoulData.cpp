/*
 * Tests how SoulData decodes soul JSON, the SoulPalette colours and role labels, and how
 * SoulDocument turns agent ids into file paths and loads them. documentWith builds one workflow
 * with one lane and lets a row add lane or top-level keys, and onlyStep decodes a single step or
 * returns nullopt. The table rows mark which fields fall back to defaults when absent or mistyped,
 * and which shape errors fail the whole document and fill the error text. The last two tests use
 * the bundle at whatever root ResourceBundle has, since this class sets none.
 */
#include "support/TestMain.h"

#include "Core/AgentId.h"
#include "Platform/ResourceBundle.h"
#include "Souls/SoulData.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QJsonObject documentWith(const QJsonArray &steps, const QJsonObject &laneExtra = {}, const QJsonObject &topExtra = {})
{
    // The lane carries no lock key unless laneExtra adds one, so the decoded lane is locked by
    // default.
    QJsonObject lane{{"id", "l1"}, {"name", "PLAN"}, {"steps", steps}};
    for (auto it = laneExtra.begin(); it != laneExtra.end(); ++it)
        lane.insert(it.key(), it.value());
    // The workflow holds every key the decoder insists on, so a row fails only through what it
    // adds or changes.
    QJsonObject top{{"workflows", QJsonArray{QJsonObject{
                                      {"id", "wf"}, {"name", "Designer"}, {"subtitle", "sub"}, {"lanes", QJsonArray{lane}}}}}};
    for (auto it = topExtra.begin(); it != topExtra.end(); ++it)
        top.insert(it.key(), it.value());
    return top;
}

std::optional<SoulData> decode(const QJsonObject &document)
{
    return SoulData::decode(QJsonDocument(document).toJson());
}

std::optional<SoulStep> onlyStep(const QJsonObject &step)
{
    const auto data = decode(documentWith({step}));
    if (!data)
        return std::nullopt;
    // Reached only after a successful decode, and documentWith always yields one workflow with one
    // lane holding the single step.
    return data->workflows.first().lanes.first().steps.first();
}

} // namespace

class SoulDataTest : public QObject
{
    Q_OBJECT

private slots:
    void stepWithOnlyAnIdTakesTheDefaults()
    {
        // A step with only an id must equal a default-constructed SoulStep with that id. Role
        // defaults to "system" and priority to "mandatory".
        const auto step = onlyStep({{"id", "s1"}});
        QVERIFY(step);
        SoulStep expected;
        expected.id = "s1";
        QCOMPARE(*step, expected);
        QCOMPARE(step->role, QStringLiteral("system"));
        QCOMPARE(step->priority, QStringLiteral("mandatory"));
        QVERIFY(!step->done && !step->gap && step->title.isEmpty() && step->gapNote.isEmpty());
    }

    void lenientKeysFallBack_data()
    {
        QTest::addColumn<QJsonObject>("step");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // Mistyped optional fields fall back instead of failing the document. The text "true"
        // gives false, an empty or numeric gap gives none while a space is kept, an array role
        // gives "system", and a null priority gives "mandatory".
        QTest::newRow("done as a text") << QJsonObject{{"id", "s"}, {"done", "true"}} << "done" << QVariant(false);
        QTest::newRow("done true") << QJsonObject{{"id", "s"}, {"done", true}} << "done" << QVariant(true);
        QTest::newRow("empty gap is none") << QJsonObject{{"id", "s"}, {"gap", ""}} << "gap" << QVariant();
        QTest::newRow("gap of one space") << QJsonObject{{"id", "s"}, {"gap", " "}} << "gap" << QVariant(" ");
        QTest::newRow("gap of another type") << QJsonObject{{"id", "s"}, {"gap", 3}} << "gap" << QVariant();
        QTest::newRow("role of another type") << QJsonObject{{"id", "s"}, {"role", QJsonArray{}}} << "role"
                                              << QVariant("system");
        QTest::newRow("null priority") << QJsonObject{{"id", "s"}, {"priority", QJsonValue::Null}} << "priority"
                                       << QVariant("mandatory");
        QTest::newRow("title with markup kept") << QJsonObject{{"id", "s"}, {"title", "<b>x</b>"}} << "title"
                                                << QVariant("<b>x</b>");
    }

    void lenientKeysFallBack()
    {
        QFETCH(QJsonObject, step);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        const auto decoded = onlyStep(step);
        QVERIFY(decoded);
        // The field column picks the member to compare, and any other name compares the title.
        if (field == "done")
            QCOMPARE(QVariant(decoded->done), expected);
        else if (field == "gap")
            QCOMPARE(decoded->gap ? QVariant(*decoded->gap) : QVariant(), expected);
        else if (field == "role")
            QCOMPARE(QVariant(decoded->role), expected);
        else if (field == "priority")
            QCOMPARE(QVariant(decoded->priority), expected);
        else
            QCOMPARE(QVariant(decoded->title), expected);
    }

    void laneLock_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<bool>("locked");
        // Only a JSON false unlocks a lane; a missing key, null or the text "false" all leave it
        // locked.
        QTest::newRow("false unlocks") << QJsonObject{{"zoruviz_locked", false}} << false;
        QTest::newRow("true") << QJsonObject{{"zoruviz_locked", true}} << true;
        QTest::newRow("missing") << QJsonObject{} << true;
        QTest::newRow("null") << QJsonObject{{"zoruviz_locked", QJsonValue::Null}} << true;
        QTest::newRow("the text false") << QJsonObject{{"zoruviz_locked", "false"}} << true;
    }

    void laneLock()
    {
        QFETCH(QJsonObject, extra);
        const auto data = decode(documentWith({}, extra));
        QVERIFY(data);
        QTEST(data->workflows.first().lanes.first().zoruvizLocked, "locked");
    }

    void wholeDocumentFailsOrDecodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        // A linkage needs from, to, fromWf and toWf. One linkage missing toWf fails the whole
        // document, even after a complete one.
        const QJsonObject linkage{{"from", "a"}, {"to", "b"}, {"fromWf", "wf"}, {"toWf", "wf2"}};
        QJsonObject withoutToWf = linkage;
        withoutToWf.remove("toWf");
        const auto bytes = [](const QJsonObject &object) { return QJsonDocument(object).toJson(); };
        QTest::newRow("no linkages") << bytes(documentWith({})) << true;
        // A null or absent linkage list is accepted, but a list of the wrong type is not.
        QTest::newRow("null linkages") << bytes(documentWith({}, {}, {{"linkages", QJsonValue::Null}})) << true;
        QTest::newRow("a linkage") << bytes(documentWith({}, {}, {{"linkages", QJsonArray{linkage}}})) << true;
        QTest::newRow("linkage without toWf")
            << bytes(documentWith({}, {}, {{"linkages", QJsonArray{linkage, withoutToWf}}})) << false;
        QTest::newRow("linkages not an array") << bytes(documentWith({}, {}, {{"linkages", "x"}})) << false;
        // latest_changes is not checked for shape.
        QTest::newRow("latest_changes of any shape")
            << bytes(documentWith({}, {}, {{"latest_changes", "recently"}})) << true;
        // A step needs a string id and must be an object. A lane needs a name, and a workflow
        // needs a non-null subtitle; any miss fails everything.
        QTest::newRow("a step without id")
            << bytes(documentWith({QJsonObject{{"id", "a"}, {"title", "ok"}}, QJsonObject{{"title", "no id"}}})) << false;
        QTest::newRow("a step id of another type") << bytes(documentWith({QJsonObject{{"id", 7}}})) << false;
        QTest::newRow("a step that is not an object") << bytes(documentWith({QJsonValue("s1")})) << false;
        QTest::newRow("lane name missing")
            << bytes(QJsonObject{{"workflows", QJsonArray{QJsonObject{
                                                   {"id", "wf"}, {"name", "n"}, {"subtitle", "s"},
                                                   {"lanes", QJsonArray{QJsonObject{{"id", "l"}, {"steps", QJsonArray{}}}}}}}}})
            << false;
        QTest::newRow("workflow subtitle null")
            << bytes(QJsonObject{{"workflows", QJsonArray{QJsonObject{
                                                   {"id", "wf"}, {"name", "n"}, {"subtitle", QJsonValue::Null},
                                                   {"lanes", QJsonArray{}}}}}})
            << false;
        QTest::newRow("empty workflow list") << QByteArray("{\"workflows\": []}") << true;
        // The workflows key is required, though an empty list is enough.
        QTest::newRow("no workflows") << QByteArray("{}") << false;
        QTest::newRow("not JSON") << QByteArray("# Designer\nnot json") << false;
        QTest::newRow("an array") << QByteArray("[{\"workflows\": []}]") << false;
        // 5000 nested arrays exceed the JSON reader's depth limit, so parsing fails even though
        // the workflows key is valid.
        QTest::newRow("nested beyond the reader's limit")
            << QByteArray("{\"workflows\": [], \"x\": " + QByteArray(5000, '[') + QByteArray(5000, ']') + "}") << false;
    }

    void wholeDocumentFailsOrDecodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QString error;
        const auto data = SoulData::decode(bytes, &error);
        QCOMPARE(data.has_value(), decodes);
        // The error text is empty exactly when decoding succeeds, and is set on every failure.
        QCOMPARE(error.isEmpty(), decodes);
    }

    void severalMegabytesDecode()
    {
        QJsonArray steps;
        // 4000 steps with a 1000-character desc each come to over 4 MB, which checks that size
        // alone does not stop decoding.
        for (int i = 0; i < 4000; ++i)
            steps.append(QJsonObject{{"id", QString::number(i)}, {"desc", QString(1000, 'd')}, {"done", i % 2 == 0}});
        const QByteArray bytes = QJsonDocument(documentWith(steps)).toJson();
        QVERIFY(bytes.size() > 4'000'000);
        const auto data = SoulData::decode(bytes);
        QVERIFY(data);
        QCOMPARE(data->workflows.first().lanes.first().steps.size(), 4000);
    }

    void paletteHex_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("hex");
        const QList<std::tuple<const char *, const QColor &, const char *>> table = {
            {"bg", SoulPalette::bg(), "#f5f6f8"},          {"surface", SoulPalette::surface(), "#ffffff"},
            {"surface2", SoulPalette::surface2(), "#f1f3f7"}, {"border", SoulPalette::border(), "#d8dde5"},
            {"text", SoulPalette::text(), "#181f2f"},      {"textMuted", SoulPalette::textMuted(), "#5a687e"},
            {"textDim", SoulPalette::textDim(), "#8e9aab"}, {"accent", SoulPalette::accent(), "#e28a00"},
            {"role1", SoulPalette::role1(), "#1565c0"},    {"role2", SoulPalette::role2(), "#2e7d32"},
            {"role3", SoulPalette::role3(), "#f9a825"},    {"role4", SoulPalette::role4(), "#7b1fa2"},
            {"role5", SoulPalette::role5(), "#c62828"},    {"roleSystem", SoulPalette::roleSystem(), "#455a64"},
            {"roleUser", SoulPalette::roleUser(), "#00838f"}, {"roleMulti", SoulPalette::roleMulti(), "#78909c"},
        };
        // Each palette colour must match its hex name exactly and be fully opaque.
        for (const auto &[name, colour, hex] : table)
            QTest::newRow(name) << colour << QString(hex);
    }

    void paletteHex()
    {
        QFETCH(QColor, colour);
        QFETCH(QString, hex);
        QCOMPARE(colour.name(), hex);
        QCOMPARE(colour.alpha(), 255);
    }

    void roles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("label");
        QTest::newRow("role1") << "role1" << SoulPalette::role1() << "PLANNER";
        QTest::newRow("role2") << "role2" << SoulPalette::role2() << "BUILDER";
        QTest::newRow("role3") << "role3" << SoulPalette::role3() << "RESEARCHER";
        QTest::newRow("role4") << "role4" << SoulPalette::role4() << "REVIEWER";
        QTest::newRow("role5") << "role5" << SoulPalette::role5() << "COMPOSER";
        QTest::newRow("system") << "system" << SoulPalette::roleSystem() << "SYSTEM";
        QTest::newRow("user") << "user" << SoulPalette::roleUser() << "USER";
        QTest::newRow("multi") << "multi" << SoulPalette::roleMulti() << "MULTI";
        // Role names match case-sensitively, so "Role1" gets the system colour. An unknown role's
        // label is the name upper-cased.
        QTest::newRow("letter case differs") << "Role1" << SoulPalette::roleSystem() << "ROLE1";
        QTest::newRow("unknown") << "critic" << SoulPalette::roleSystem() << "CRITIC";
    }

    void roles()
    {
        QFETCH(QString, role);
        QTEST(SoulPalette::role(role), "colour");
        QTEST(SoulPalette::roleLabel(role), "label");
    }

    // Every document the studio ships decodes, and every safe id forms one
    // candidate in the bundle's "Souls" folder.
    void bundledDocumentsDecode()
    {
        const QDir souls(ResourceBundle::path("Souls"));
        const QStringList documents = souls.entryList({"*.soul.json"}, QDir::Files);
        QVERIFY(documents.contains("designer.soul.json"));
        for (const QString &name : documents) {
            // chopped strips ".soul.json" to recover the agent id. Each shipped id must give
            // exactly one candidate, the file itself.
            const QString agentID = name.chopped(QStringLiteral(".soul.json").size());
            QCOMPARE(SoulDocument::candidatePaths(agentID), QStringList{souls.filePath(name)});
            QString error;
            const auto data = SoulDocument::load(agentID, &error);
            QVERIFY2(data, qPrintable(name + ": " + error));
            QVERIFY(!data->workflows.isEmpty());
        }
    }

    void unsafeIdsFormNoCandidate()
    {
        // Ids with "..", a slash or nothing at all give no candidate, and the error still repeats
        // the id verbatim.
        for (const QString &id : {QStringLiteral("../x"), QString(), QStringLiteral("a/b"), QStringLiteral("..")}) {
            QVERIFY(SoulDocument::candidatePaths(id).isEmpty());
            QString error;
            QVERIFY(!SoulDocument::load(id, &error));
            QCOMPARE(error, "Could not load Souls/" + id + ".soul.json from any candidate path");
        }
    }
};

DZ_TEST(SoulDataTest)
#include "tst_SoulData.moc"
