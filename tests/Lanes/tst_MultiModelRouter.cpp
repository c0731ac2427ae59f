/*
 * Exercises MultiModelRouter's pipeline piece by piece. classify splits a prompt into parts by
 * keyword; assign maps parts to models through catalog capability tags; fanOut runs one invoke per
 * assignment concurrently and keeps successes in completion order; merge combines results through
 * a merger model. A lookup helper stands in for the catalog in most tests, and FakeModels replaces
 * real model calls with logged, delayed answers. One test uses the real ModelCatalogService over a
 * JSON file placed in a temporary bundle root.
 */
#include "support/TestMain.h"

#include "DazerorRuntime/WithTimeout.h"
#include "Lanes/MultiModelRouter.h"
#include "Models/ModelCatalogService.h"
#include "Platform/ResourceBundle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>

using Part = MultiModelRouter::Part;
using Assignment = MultiModelRouter::ModelAssignment;
using RouterResult = MultiModelRouter::LaneResult;

namespace {

// Builds a local Ollama LLM whose display name falls back to its id when none is given.
LLM model(const QString &id, const QString &name = {})
{
    return LLM(id, name.isEmpty() ? id : name, LLMLane::local, LLMHost::ollamaLocal, QStringLiteral("ollama"));
}

// "<model id>=<part>" per assignment, in order.
QStringList summary(const QList<Assignment> &assignments)
{
    QStringList lines;
    for (const Assignment &assignment : assignments)
        lines << assignment.model.id + "=" + MultiModelRouter::rawValue(assignment.part);
    return lines;
}

// Tags by exact id; anything else has no entry.
MultiModelRouter::CatalogLookup lookup(const QMap<QString, QStringList> &tagsByID)
{
    MultiModelRouter::CatalogLookup catalog;
    // The map is captured by value, so the lookup stays valid after the caller's argument is gone.
    catalog.byID = [tagsByID](const QString &id) -> std::optional<QStringList> {
        if (!tagsByID.contains(id))
            return std::nullopt;
        return tagsByID.value(id);
    };
    // Name lookups never match here; tests that need them replace byName afterwards.
    catalog.byName = [](const QString &) -> std::optional<QStringList> { return std::nullopt; };
    return catalog;
}

// Arguments of one invocation, appended in the order calls start.
struct Call
{
    LLM model;
    QString prompt;
    QString system;
    std::optional<LLMHost> overrideHost;
};

// A fake model: every call is logged; the answer comes after the model's
// delay, or fails (as an error value, or by throwing) when the model says so.
struct FakeModels
{
    struct Behaviour
    {
        int delayMs = 0;
        QString answer;
        // throws ends the coroutine with an exception; fails returns a LaneError value; answers
        // returns the answer text.
        enum { answers, fails, throws } outcome = answers;
    };

    QMap<QString, Behaviour> behaviours;
    QStringList log;
    QList<Call> calls;

    MultiModelRouter::Invoke invoke()
    {
        // Captures this, so the FakeModels must outlive every task created from the returned
        // callable.
        return [this](LLM model, QString prompt, QString system,
                      std::optional<LLMHost> host) -> QCoro::Task<Dazeror::Expected<QString>> {
            // Logged before the delay, so calls and the "start" log entries follow start order
            // even when completion order differs.
            calls.append({model, prompt, system, host});
            // An id with no behaviour gets the defaults: no delay, an empty answer, success.
            const Behaviour behaviour = behaviours.value(model.id);
            log << "start " + model.id;
            // The "start"/"end" entries around this await show whether calls overlap in time.
            auto sleep = Dazeror::sleepAtLeast(std::chrono::milliseconds(behaviour.delayMs), {});
            co_await sleep;
            log << "end " + model.id;
            if (behaviour.outcome == Behaviour::throws)
                throw std::runtime_error("connection reset");
            if (behaviour.outcome == Behaviour::fails)
                co_return Dazeror::LaneError{"Ollama", 500, "HTTP 500"};
            co_return behaviour.answer;
        };
    }
};

RouterResult result(const QString &name, const QString &part, const QString &response)
{
    // The name doubles as display name, which merge puts in its section headings; the two trailing
    // numbers are fixed and not checked by the merge tests.
    return {QStringLiteral("id-") + name, name, part, response, 12, 1};
}

// A bundle holding only a model catalog, for the real catalog service.
class CatalogBundle
{
public:
    // ResourceBundle's root is global state: the catalog service must be built while this object
    // lives, and the destructor clears the root before the temporary directory is removed.
    explicit CatalogBundle(const QByteArray &catalogJson)
    {
        QFile file(m_dir.filePath("ModelCatalog.json"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the catalog fixture");
        file.write(catalogJson);
        file.close();
        ResourceBundle::setRoot(m_dir.path());
    }
    ~CatalogBundle() { ResourceBundle::setRoot({}); }

private:
    QTemporaryDir m_dir;
};

} // namespace

class MultiModelRouterTest : public QObject
{
    Q_OBJECT
private slots:
    // The expected parts come out in Part order (code, design, reasoning, general), not in the
    // order words appear, because PartMap is iterated by key. The "keywords inside words" row
    // shows matching by substring, and the "upper case" row shows it ignores case.
    void splitsPromptsByKeyword_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("code and reasoning") << "Refactor this function and explain why" << QStringList{"code", "reasoning"};
        QTest::newRow("nothing matches") << "Hello there" << QStringList{"general"};
        QTest::newRow("keywords inside words") << "Please show me the build log" << QStringList{"design", "reasoning"};
        QTest::newRow("all three") << "Compare the CSS layout" << QStringList{"code", "design", "reasoning"};
        QTest::newRow("upper case") << "SQL" << QStringList{"code"};
        QTest::newRow("empty") << "" << QStringList{"general"};
    }
    void splitsPromptsByKeyword()
    {
        QFETCH(QString, prompt);
        QFETCH(QStringList, parts);
        const MultiModelRouter::PartMap map = MultiModelRouter::classify(prompt);
        QStringList found;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            found << MultiModelRouter::rawValue(it.key());
            // Every part gets the whole original prompt, not a slice of it.
            QCOMPARE(it.value(), prompt); // the whole prompt as given, not lower-cased
        }
        QCOMPARE(found, parts);
    }

    void splitsHugeAndOddPrompts()
    {
        // 1 << 20 is 1,048,576 characters with no keyword, which must still classify as general
        // only.
        const QString huge = QString(1 << 20, QLatin1Char('q'));
        QCOMPARE(MultiModelRouter::classify(huge).keys(), QList<Part>{Part::general});
        // A right-to-left override, a lone low surrogate, a NUL and an emoji do not stop " why"
        // from being found.
        const QString odd = QStringLiteral("\u202E") + QChar(0xDC00) + QChar(0) + QStringLiteral("\U0001F600 why");
        QCOMPARE(MultiModelRouter::classify(odd).keys(), QList<Part>{Part::reasoning});
    }

    // The lookup below tags A with code and B with vision, the tag for design. Rows check the
    // following: tags beat list order, an untagged model takes the first free part, and a
    // duplicated model answers only once. A model left over after every part is taken becomes
    // general, even when general is not in the map.
    void assignsModelsByCapabilityTags_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QStringList>("modelIDs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("tags decide, leftover is general")
            << QStringList{"code", "design"} << QStringList{"A", "B", "C"} << QStringList{"A=code", "B=design", "C=general"};
        QTest::newRow("order of the list does not beat tags")
            << QStringList{"code", "design"} << QStringList{"B", "C", "A"} << QStringList{"A=code", "B=design", "C=general"};
        QTest::newRow("no tags: first model takes the first part")
            << QStringList{"code", "design", "reasoning"} << QStringList{"C"} << QStringList{"C=code"};
        QTest::newRow("a model listed twice answers once")
            << QStringList{"code", "design"} << QStringList{"A", "A", "C"} << QStringList{"A=code", "C=design"};
        QTest::newRow("no models") << QStringList{"code"} << QStringList{} << QStringList{};
        QTest::newRow("no parts: everyone general") << QStringList{} << QStringList{"A", "B"}
                                                    << QStringList{"A=general", "B=general"};
    }
    void assignsModelsByCapabilityTags()
    {
        QFETCH(QStringList, parts);
        QFETCH(QStringList, modelIDs);
        QFETCH(QStringList, expected);
        MultiModelRouter::PartMap map;
        for (const QString &part : parts)
            map.insert(*MultiModelRouter::partFromRaw(part), QStringLiteral("prompt for ") + part);
        QList<LLM> models;
        for (const QString &id : modelIDs)
            models << model(id);
        const auto assignments = MultiModelRouter::assign(map, models, lookup({{"A", {"code"}}, {"B", {"vision"}}}));
        QCOMPARE(summary(assignments), expected);
        for (const Assignment &assignment : assignments) {
            QCOMPARE(assignment.overrideHost, std::nullopt);
            // A model on a part that is not in the map (the general leftover) is expected to get
            // the first part's sub-prompt, or an empty string when the map is empty.
            const QString wanted = map.value(assignment.part, map.isEmpty() ? QString() : map.first());
            QCOMPARE(assignment.subPrompt, wanted);
        }
    }

    void tagsAreMatchedExactly()
    {
        // Both parts carry the same text, so only the assignment order is under test.
        const MultiModelRouter::PartMap map{{Part::code, "x"}, {Part::design, "x"}};
        // "Vision" and "coder" are not the tags; B is found through its name.
        MultiModelRouter::CatalogLookup catalog = lookup({{"A", {"Vision", "coder"}}});
        catalog.byName = [](const QString &name) -> std::optional<QStringList> {
            if (name == "B name")
                return QStringList{"code"};
            return std::nullopt;
        };
        const auto assignments = MultiModelRouter::assign(map, {model("A"), model("B", "B name")}, catalog);
        // A's tags differ in case or spelling, so A counts as untagged and takes the remaining
        // part, design. The output is listed by part, with B first although A comes first in the
        // model list.
        QCOMPARE(summary(assignments), (QStringList{"B=code", "A=design"}));
    }

    void assignsFromTheRealCatalog()
    {
        CatalogBundle bundle(R"({"_meta": {"version": "2025.01.01"}, "entries": [
            {"id": "coder:7b", "display_name": "Coder 7B", "capability_tags": ["code", "general"]},
            {"id": "viewer:4b", "display_name": "Viewer 4B", "capability_tags": ["vision"]}
        ]})");
        // Built inside the bundle's lifetime; an empty lastError shows the fixture file was read.
        const ModelCatalogService catalog;
        QCOMPARE(catalog.lastError(), QString());
        const MultiModelRouter::PartMap map{{Part::code, "p"}, {Part::design, "p"}};
        const QList<LLM> models{model("mac:other", "other:latest"), model("mac:viewer", "viewer 4b"),
                                model("coder:7b")};
        // Found by id, by display name ignoring case, and not at all.
        QCOMPARE(summary(MultiModelRouter::assign(map, models, catalog)),
                 (QStringList{"coder:7b=code", "mac:viewer=design", "mac:other=general"}));
    }

    void fansOutAtOnceAndCollectsInCompletionOrder()
    {
        FakeModels fake;
        // Only slow (120 ms) and quick (50 ms) succeed; throws and fails end at 10 and 20 ms and
        // must be dropped.
        fake.behaviours = {{"slow", {120, "slow answer"}},
                           {"throws", {10, {}, FakeModels::Behaviour::throws}},
                           {"quick", {50, "Hello,  world\nagain"}},
                           {"fails", {20, {}, FakeModels::Behaviour::fails}}};
        // Field order is model, sub-prompt, part, override host; only the first assignment
        // overrides the host.
        const QList<Assignment> assignments{{model("slow"), "p1", Part::code, LLMHost::mac},
                                            {model("throws"), "p2", Part::design, std::nullopt},
                                            {model("quick", "Quick Model"), "p3", Part::reasoning, std::nullopt},
                                            {model("fails"), "p4", Part::general, std::nullopt}};
        const QList<RouterResult> results =
            QCoro::waitFor(MultiModelRouter::fanOut(assignments, QStringLiteral("be brief"), fake.invoke()));
        // All four were under way before any ended: the calls ran side by side.
        QCOMPARE(fake.log.mid(0, 4), (QStringList{"start slow", "start throws", "start quick", "start fails"}));
        // The two failures leave no result, and quick precedes slow because it finished first.
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].modelID, "quick");
        QCOMPARE(results[0].modelDisplayName, "Quick Model");
        QCOMPARE(results[0].part, "reasoning");
        QCOMPARE(results[0].response, "Hello,  world\nagain");
        // Three words in "Hello,  world\nagain": the double space and the newline each separate
        // once.
        QCOMPARE(results[0].tokenCount, 3);
        QCOMPARE(results[1].modelID, "slow");
        QCOMPARE(results[1].part, "code");
        // Latency is measured per call, so each result's latency is at least its own delay.
        QVERIFY(results[0].latencyMs >= 50 && results[0].latencyMs < results[1].latencyMs);
        QVERIFY(results[1].latencyMs >= 120);

        // The shared system prompt and each assignment's override host are passed through
        // unchanged.
        QCOMPARE(fake.calls[0].prompt, "p1");
        QCOMPARE(fake.calls[0].system, "be brief");
        QCOMPARE(fake.calls[0].overrideHost, LLMHost::mac);
        QCOMPARE(fake.calls[2].overrideHost, std::nullopt);
    }

    void fanOutOfNothingOrOnlyFailuresIsEmpty()
    {
        FakeModels fake;
        fake.behaviours = {{"x", {0, {}, FakeModels::Behaviour::throws}}};
        // An empty assignment list gives no results, and a single throwing call gives an empty
        // list rather than an exception.
        QCOMPARE(QCoro::waitFor(MultiModelRouter::fanOut({}, {}, fake.invoke())).size(), 0);
        const QList<Assignment> one{{model("x"), "p", Part::general, std::nullopt}};
        QCOMPARE(QCoro::waitFor(MultiModelRouter::fanOut(one, {}, fake.invoke())).size(), 0);
    }

    void countsWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        // Words are split on runs of whitespace, including tabs, CR, LF and the no-break space;
        // leading and trailing blanks add nothing.
        QTest::newRow("spec sample") << "Hello,  world\nagain" << qint64(3);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("blank") << " \t\r\n " << qint64(0);
        QTest::newRow("padded") << "  one  " << qint64(1);
        QTest::newRow("tabs and CRLF") << "a\tb\r\nc" << qint64(3);
        QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << qint64(2);
    }
    void countsWords()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QCOMPARE(MultiModelRouter::tokenCount(text), count);
    }

    void mergesFewResultsWithoutAModelCall()
    {
        FakeModels fake;
        const LLM merger = model("merger");
        // With no results the merge succeeds with an empty string, and with one result it returns
        // that response verbatim; neither path calls the merger.
        auto none = MultiModelRouter::merge({}, "q", merger, std::nullopt, fake.invoke());
        const auto noneMerged = QCoro::waitFor(none);
        QVERIFY(noneMerged);
        QCOMPARE(noneMerged.value(), QString());
        auto one = MultiModelRouter::merge({result("A", "code", "only answer")}, "q", merger, std::nullopt,
                                           fake.invoke());
        QCOMPARE(QCoro::waitFor(one).value(), "only answer");
        QVERIFY(fake.calls.isEmpty());
    }

    void mergesSeveralResultsThroughTheMerger()
    {
        FakeModels fake;
        // The prompt holds the result count, then the original request, then one "## name
        // (specialized in part)" section per result in list order, then the closing instructions.
        fake.behaviours = {{"merger", {0, "unified"}}};
        const QList<RouterResult> results{result("Coder", "code", "use a map"), result("Artist", "design", "make it blue")};
        auto task = MultiModelRouter::merge(results, "build it", model("merger"), LLMHost::ollamaDera2, fake.invoke());
        const auto merged = QCoro::waitFor(task);
        QVERIFY(merged);
        QCOMPARE(merged.value(), "unified");
        QCOMPARE(fake.calls.size(), 1);
        QCOMPARE(fake.calls[0].model.id, "merger");
        QCOMPARE(fake.calls[0].overrideHost, LLMHost::ollamaDera2);
        QCOMPARE(fake.calls[0].system,
                 "You are a synthesis assistant. Combine multi-source responses into one coherent answer.");
        QCOMPARE(fake.calls[0].prompt,
                 "You are synthesizing responses from 2 specialist models that each addressed part of the user's "
                 "request.\n\n"
                 "Original user request: build it\n\n"
                 "## Coder (specialized in code)\nuse a map\n\n"
                 "## Artist (specialized in design)\nmake it blue\n\n"
                 "Produce a single unified response combining the strongest passages. Don't repeat content. "
                 "Don't mention the specialist models by name. Match the user's tone.");
    }

    void mergeReportsTheMergersFailure_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("description");
        QTest::newRow("error value") << int(FakeModels::Behaviour::fails) << "HTTP 500";
        QTest::newRow("thrown") << int(FakeModels::Behaviour::throws) << "connection reset";
    }
    void mergeReportsTheMergersFailure()
    {
        QFETCH(int, outcome);
        QFETCH(QString, description);
        FakeModels fake;
        FakeModels::Behaviour behaviour;
        // Turns the row's int back into the Behaviour outcome enum.
        behaviour.outcome = decltype(behaviour.outcome)(outcome);
        fake.behaviours = {{"merger", behaviour}};
        const QList<RouterResult> results{result("A", "code", "1"), result("B", "general", "2")};
        auto task = MultiModelRouter::merge(results, "q", model("merger"), std::nullopt, fake.invoke());
        const auto merged = QCoro::waitFor(task);
        QVERIFY(!merged);
        // Either way the failure arrives as an error value, carrying the LaneError's description
        // or the exception's message.
        QCOMPARE(merged.error().description, description);
    }

    // Raw values equal the tags except that design's tag is vision; partFromRaw is case-sensitive
    // and rejects tags that are not raw values.
    void partsHaveRawValuesAndTags()
    {
        QStringList raws, tags;
        for (const Part part : MultiModelRouter::allParts()) {
            raws << MultiModelRouter::rawValue(part);
            tags << MultiModelRouter::capabilityTag(part);
            QCOMPARE(MultiModelRouter::partFromRaw(raws.last()), part);
        }
        QCOMPARE(raws, (QStringList{"code", "design", "reasoning", "general"}));
        QCOMPARE(tags, (QStringList{"code", "vision", "reasoning", "general"}));
        QCOMPARE(MultiModelRouter::partFromRaw("Code"), std::nullopt);
        QCOMPARE(MultiModelRouter::partFromRaw("vision"), std::nullopt);
    }
};

DZ_TEST(MultiModelRouterTest)
#include "tst_MultiModelRouter.moc"
