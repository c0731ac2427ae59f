/*
 * Tests hex colour parsing, reading and writing Agent and CastResponse JSON, and the fixed tables
 * in StandardAgents, including the active IDs that depend on a tier value kept in UserDefaults.
 * The colour and JSON tests are pure and need no setup. The tier tests write to the one shared
 * UserDefaults::standard() store. Each data row overwrites the value left by the row before it,
 * and the last tier test removes the key so later classes start with it unset.
 */
#include "support/TestMain.h"

#include "JsonObjects.h"

#include "Core/Agent.h"
#include "Core/CastAccent.h"
#include "Core/StandardAgents.h"
#include "Platform/Json.h"
#include "Platform/UserDefaults.h"

#include <QSet>
#include <QTest>

namespace {

// Compares channels as fractions from 0 to 1, allowing 0.002 either way, which is about half of
// one 8-bit step (1/255 is about 0.0039). Alpha must be exactly 1.0, so any translucent colour
// fails.
bool near(const QColor &color, double red, double green, double blue)
{
    const auto close = [](double a, double b) { return std::abs(a - b) < 0.002; };
    return close(color.redF(), red) && close(color.greenF(), green) && close(color.blueF(), blue)
        && color.alphaF() == 1.0;
}

} // namespace

// colorFromHex accepts surrounding whitespace, either letter case and at most one leading '#',
// followed by exactly six ASCII hex digits. Both valid rows spell 06 b6 d4, which is 6, 182, 212.
class ColorFromHexTest : public QObject
{
    Q_OBJECT
private slots:
    void readsOnlySixHexDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("spaces, capitals, newline") << "  #06B6D4\n" << true;
        QTest::newRow("no hash, lower case") << "06b6d4" << true;
        QTest::newRow("two hashes") << "##06b6d4" << false;
        QTest::newRow("three digits") << "#fff" << false;
        QTest::newRow("eight digits") << "#06b6d4ff" << false;
        QTest::newRow("not hex") << "#0g0000" << false;
        QTest::newRow("empty") << "" << false;
        // Both this row and the next are six characters long, so a parser that allowed a sign or a
        // 0x prefix would let them through on length alone.
        QTest::newRow("sign") << "+06b6d" << false;
        QTest::newRow("0x prefix") << "0x6b6d" << false;
        // These are digits in Unicode but not ASCII hex digits, so they must be refused even
        // though some digit tests would accept them.
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0660\u0666b6d4") << false;
        QTest::newRow("fullwidth digits") << QString::fromUtf8("\uFF10\uFF16b6d4") << false;
        // Every character is a valid hex digit, so only the length check can refuse this row.
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('a')) << false;
    }
    void readsOnlySixHexDigits()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto color = colorFromHex(text);
        QCOMPARE(color.has_value(), valid);
        // Only accepted rows have a colour to compare, and each of them must give the same colour.
        if (valid)
            QCOMPARE(*color, QColor(6, 182, 212));
    }

    void absentTextHasNoColor()
    {
        // An absent optional gives no colour, rather than being treated like an empty string.
        QVERIFY(!colorFromHex(std::optional<QString>()));
    }
};

class AgentTest : public QObject
{
    Q_OBJECT
private slots:
    // Only id, name and title are required. An explicit JSON null for role counts as absent, and
    // the unknown "mood" key is ignored without an error.
    void readsRequiredKeysAndLeavesOptionalsAbsent()
    {
        QString error;
        const auto agent = Agent::fromJson(parse(R"({"id": "designer", "name": "designer", "title": "Designer",
                                                     "seat_index": 3, "role": null, "mood": "calm"})"),
                                           &error);
        QVERIFY2(agent, qPrintable(error));
        QCOMPARE(agent->seatIndex, 3);
        QVERIFY(!agent->role && !agent->colorPrimary && !agent->colorAccent && !agent->avatarID
                && !agent->defaultStatus && !agent->charter && !agent->charterSnippet && !agent->backingModel);
    }

    // Each row names the key that the error text must mention. seat_index must be a whole JSON
    // number, so both the string "3" and 3.5 are refused.
    void refusesWrongTypes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::newRow("no title") << QByteArray(R"({"id": "a", "name": "a"})") << "title";
        QTest::newRow("title as a list") << QByteArray(R"({"id": "a", "name": "a", "title": ["A"]})") << "title";
        QTest::newRow("seat as text") << QByteArray(R"({"id": "a", "name": "a", "title": "A", "seat_index": "3"})")
                                      << "seat_index";
        QTest::newRow("fractional seat") << QByteArray(R"({"id": "a", "name": "a", "title": "A", "seat_index": 3.5})")
                                         << "seat_index";
        QTest::newRow("colour as number")
            << QByteArray(R"({"id": "a", "name": "a", "title": "A", "color_primary": 6})") << "color_primary";
    }
    void refusesWrongTypes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QString error;
        QVERIFY(!Agent::fromJson(parse(json.constData()), &error));
        QVERIFY2(error.contains(key), qPrintable(error));
    }

    // The constructor arguments here give no role, seat 4 and a primary colour. toJson writes only
    // the keys that have values, and QJsonObject::keys() returns them sorted. The charter, snippet
    // and backing model are never written, even when set.
    void writesPresentKeysButNeverSoulTexts()
    {
        Agent agent("o", "o", "O", std::nullopt, 4, "#cfd3de");
        agent.charter = "charter";
        agent.charterSnippet = "snippet";
        agent.backingModel = "qwen";
        const QJsonObject written = agent.toJson();
        QCOMPARE(written.keys(), QStringList({"color_primary", "id", "name", "seat_index", "title"}));
        const auto reread = Agent::fromJson(written);
        QVERIFY(reread);
        QVERIFY(!reread->charter);
        // The soul texts take part in equality, so the reread copy differs.
        QVERIFY(*reread != agent);
        // Once the three unwritten fields are cleared, the reread copy must equal the original and
        // hash the same with the same seed.
        agent.charter.reset();
        agent.charterSnippet.reset();
        agent.backingModel.reset();
        QCOMPARE(*reread, agent);
        QCOMPARE(qHash(*reread, 3), qHash(agent, 3));
    }

    void agentsDifferingOnlyInCharterAreDifferent()
    {
        // An empty charter is present, not absent. It must change both equality and the hash,
        // which is why the QSet keeps both agents.
        Agent a("o", "o", "O"), b("o", "o", "O");
        b.charter = "";
        QVERIFY(a != b);
        QCOMPARE(QSet<Agent>({a, b}).size(), 2);
    }

    // "#fff" has only three digits, so colorFromHex refuses it and the accent falls back exactly
    // as it does when there is no colour at all.
    void accentColorFallsBackToSecondary()
    {
        QCOMPARE(Agent("a", "a", "A", {}, {}, "#fff").accentColor(), secondaryColor());
        QCOMPARE(Agent("a", "a", "A").accentColor(), secondaryColor());
        QCOMPARE(Agent("a", "a", "A", {}, {}, "#06b6d4").accentColor(), QColor(6, 182, 212));
    }

    // The cast must survive a write and reread unchanged. When an entry lacks its title, the error
    // names its position in the list, here cast[0].
    void castResponse()
    {
        const auto response = CastResponse::fromJson(parse(R"({"cast": [{"id": "a", "name": "a", "title": "A"}]})"));
        QVERIFY(response);
        QCOMPARE(response->cast.size(), 1);
        QCOMPARE(CastResponse::fromJson(response->toJson()), response);
        QString error;
        QVERIFY(!CastResponse::fromJson(parse(R"({"cast": [{"id": "a", "name": "a"}]})"), &error));
        QVERIFY2(error.contains("cast[0]"), qPrintable(error));
    }
};

class StandardAgentsTest : public QObject
{
    Q_OBJECT
private slots:
    // IDs are matched case-sensitively, so "Designer" has no title. A null title means
    // displayTitle returns nullopt.
    void titles_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title"); // null: none
        QTest::newRow("designer") << "designer" << "Designer";
        QTest::newRow("capitalised id") << "Designer" << QString();
        QTest::newRow("overlord") << "overlord" << "M";
        QTest::newRow("zoruviz-claude") << "zoruviz-claude" << "Zoruviz";
        QTest::newRow("o") << "o" << "O";
        QTest::newRow("reviewer") << "reviewer" << "Reviewer";
        QTest::newRow("builder") << "builder" << "Builder";
        QTest::newRow("unknown") << "critic" << QString();
    }
    void titles()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QCOMPARE(StandardAgents::displayTitle(id), title.isNull() ? std::nullopt : std::optional(title));
        // An accent colour exists exactly for the IDs that have a title, including reviewer and
        // builder.
        QCOMPARE(StandardAgents::accentColor(id).has_value(), !title.isNull());
    }

    void accentColors()
    {
        QVERIFY(near(*StandardAgents::accentColor("designer"), 0.02, 0.71, 0.83));
        QVERIFY(near(*StandardAgents::accentColor("overlord"), 0.96, 0.62, 0.04));
        QVERIFY(near(*StandardAgents::accentColor("lex"), 0.85, 0.18, 0.55));
        // CastAccent::lex() is checked against different channel values from
        // StandardAgents::accentColor("lex").
        QVERIFY(near(CastAccent::lex(), 0.95, 0.66, 0.21));
        QCOMPARE(SurfaceToken::cardRadius, 14.0);
        QCOMPARE(SurfaceToken::hairlineOpacity, 0.08);
    }

    // Order matters for publicIDs(), while the set form must hold the same IDs with no extras.
    void publicIDs()
    {
        const QStringList expected{"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"};
        QCOMPARE(StandardAgents::publicIDs(), expected);
        QCOMPARE(StandardAgents::publicIDSet(), QSet<QString>(expected.begin(), expected.end()));
    }

    // A tier of 1 keeps only companion and o. A tier of 2, a missing key, 0 and non-numeric text
    // all give the first five public IDs. videdi and lex are active in none of these rows.
    void activeIDsFollowTheGlobalTierAtEveryRead_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: key removed
        QTest::addColumn<QStringList>("active");
        const QStringList five{"overlord", "zoruviz-claude", "companion", "designer", "o"};
        QTest::newRow("1") << QVariant(1) << QStringList({"companion", "o"});
        QTest::newRow("2") << QVariant(2) << five;
        QTest::newRow("unset") << QVariant() << five;
        QTest::newRow("0") << QVariant(0) << five;
        QTest::newRow("a text") << QVariant("one") << five;
    }
    // The store is written before every read, so activeIDs() must not cache an earlier row's
    // answer.
    void activeIDsFollowTheGlobalTierAtEveryRead()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, active);
        UserDefaults &defaults = UserDefaults::standard();
        if (stored.isValid())
            defaults.setValue(StandardAgents::globalTierKey, stored);
        else
            defaults.remove(StandardAgents::globalTierKey);
        QCOMPARE(StandardAgents::activeIDs(), active);
        QCOMPARE(StandardAgents::activeIDSet(), QSet<QString>(active.begin(), active.end()));
    }

    void activeIDsSeeAChangeMadeByAnotherProgram()
    {
        UserDefaults::standard().setValue(StandardAgents::globalTierKey, 2);
        QCOMPARE(StandardAgents::activeIDs().size(), 5);
        // Another tool rewrites the file behind the studio's back; the next read sees it.
        QTest::qWait(1100); // a new modification time
        // The file is rewritten directly, outside UserDefaults, with the tier set to 1. The next
        // read only sees it if the store checks the file again.
        QFile file(UserDefaults::standard().filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[General]\ndazeror.brain.tier.global=1\n");
        file.close();
        QCOMPARE(StandardAgents::activeIDs(), QStringList({"companion", "o"}));
        // Removing the key leaves the shared store unset for whatever runs next.
        UserDefaults::standard().remove(StandardAgents::globalTierKey);
    }

    // The fallback cast is seated 0 to 6, in the same order as publicIDs(). Each agent's name
    // equals its id and its status is "ready".
    void fallbackCastIsTheSevenSeatedAgents()
    {
        QStringList rows;
        int seat = 0;
        for (const Agent &agent : StandardAgents::fallbackBundled()) {
            QCOMPARE(agent.seatIndex, seat++);
            QCOMPARE(agent.name, agent.id);
            QCOMPARE(agent.defaultStatus, QStringLiteral("ready"));
            QVERIFY(!agent.colorAccent && !agent.avatarID && !agent.charter && !agent.charterSnippet
                    && !agent.backingModel);
            // value() throws std::bad_optional_access if an agent has no role or primary colour,
            // which fails the test.
            rows << QStringList{agent.id, agent.title, agent.role.value(), agent.colorPrimary.value()}.join('|');
        }
        QCOMPARE(rows, QStringList({
                           u"overlord|M|Your voice \u00B7 directives \u00B7 north-star calls|#f59e0b"_qs,
                           u"zoruviz-claude|Zoruviz|Build partner \u00B7 cross-domain judgment \u00B7 code + design|#a855f7"_qs,
                           u"companion|Companion|Warm guide \u00B7 recall \u00B7 voice-first \u00B7 hardware recs|#9c70f0"_qs,
                           u"designer|Designer|All-doing \u00B7 plan \u00B7 design \u00B7 build \u00B7 ship|#06b6d4"_qs,
                           u"o|O|Vault sage \u00B7 researcher \u00B7 deep memory \u00B7 craft specialist|#cfd3de"_qs,
                           u"videdi|Videdi|Markets \u00B7 equity research \u00B7 signals \u00B7 daily brief|#16a34a"_qs,
                           u"lex|Lex|Corporate sales \u00B7 Informatica \u00D7 Salesforce \u00B7 strategy \u00B7 outreach|#d92e8c"_qs,
                       }));
        // Reviewer and builder have titles but must not have a seat in the fallback cast.
        for (const QString &unseated : {StandardAgents::reviewerID, StandardAgents::builderID}) {
            QVERIFY(StandardAgents::displayTitle(unseated));
            for (const Agent &agent : StandardAgents::fallbackBundled())
                QVERIFY(agent.id != unseated);
        }
    }
};

DZ_TEST(ColorFromHexTest)
DZ_TEST(AgentTest)
DZ_TEST(StandardAgentsTest)
#include "tst_Agent.moc"
