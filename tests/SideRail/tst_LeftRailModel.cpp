/*
 * LeftRailModel checks in four classes: static rules that need no partner, the rail wired to a
 * RailRig's real partners, brief loading and meditation against the rig's fake routing daemon, and
 * the count of usable models against a session keyring. Every rig-based slot builds its own
 * RailRig, but UserDefaults and NotificationCenter are shared, so the tier key is removed after
 * each slot. Long waits use QSignalSpy::wait or QTRY macros with 20 s limits, and the timing
 * checks allow for coarse timers.
 */
#include "RailRig.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Core/CastAccent.h"
#include "Core/KeychainHelper.h"
#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretService.h"
#include "SideRail/SetupBarModel.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <QCoro/QCoroTask>

namespace {

// Keeps the order of the agents, so list comparisons check order as well as membership.
QStringList idsOf(const QList<Agent> &agents)
{
    QStringList ids;
    for (const Agent &agent : agents)
        ids << agent.id;
    return ids;
}

// The expected listing, in order; every listing check compares against it, whatever cast was
// passed in.
const QStringList allSeven{"overlord", "zoruviz-claude", "companion", "designer", "o", "videdi", "lex"};

} // namespace

// The rules that need no partner: which agents are listed, the texts of the
// rows, the chip and the model rows, and how today's briefs are read.
class LeftRailRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // In every row the listing is these seven ids in this order: ids outside it are dropped, ids
    // missing from the cast are still listed with a default title such as Designer, and of
    // repeated ids the first one's title is kept.
    void theCastIsListedInPublicOrder_data()
    {
        QTest::addColumn<QList<Agent>>("cast");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("designerTitle");
        QTest::newRow("no public ids") << QList<Agent>{RailRig::agent("reviewer", "Reviewer")} << allSeven
                                       << "Designer";
        QTest::newRow("only designer") << QList<Agent>{RailRig::agent("designer", "My Designer")} << allSeven
                                       << "My Designer";
        QList<Agent> everyone;
        for (const QString &id : allSeven)
            everyone << RailRig::agent(id, id.toUpper());
        everyone.prepend(RailRig::agent("reviewer", "Reviewer"));
        QTest::newRow("seven and reviewer") << everyone << allSeven << "DESIGNER";
        QTest::newRow("repeated id keeps the first")
            << QList<Agent>{RailRig::agent("designer", "First"), RailRig::agent("designer", "Second")} << allSeven
            << "First";
    }
    void theCastIsListedInPublicOrder()
    {
        QFETCH(QList<Agent>, cast);
        QFETCH(QStringList, listed);
        QFETCH(QString, designerTitle);
        const QList<Agent> agents = LeftRailModel::selectableAgents(cast);
        QCOMPARE(idsOf(agents), listed);
        // Index 3 is designer in allSeven, so this reads the title the listing kept or supplied
        // for it.
        QCOMPARE(agents.at(3).title, designerTitle);
    }

    // Five hundred extra agents with 10 KB titles are dropped without disturbing the order, and
    // each of the three colour strings given here ("#fff", "zzzzzz" and empty) falls back to
    // secondaryColor().
    void aLargeCastWithBadColoursStillDraws()
    {
        QList<Agent> cast;
        for (int i = 0; i < 500; ++i)
            cast << RailRig::agent(QStringLiteral("extra-%1").arg(i), QString(10 * 1024, u'x'));
        cast << RailRig::agent("designer", QString(10 * 1024, u'D'), "#fff")
             << RailRig::agent("o", "O", "zzzzzz") << RailRig::agent("lex", "Lex", "");
        const QList<Agent> agents = LeftRailModel::selectableAgents(cast);
        QCOMPARE(idsOf(agents), allSeven);
        for (const Agent &agent : agents) {
            if (agent.id == "designer" || agent.id == "o" || agent.id == "lex")
                QCOMPARE(agent.accentColor(), secondaryColor());
        }
    }

    // The hover text is built from a status line, an optional tier line, the role, the backing
    // model and the charter snippet. The tier line appears only when the tier has a score, so the
    // scoreless and untrained rows give the same text; the score shows three decimals, so 0.8123
    // reads 0.812.
    void theHoverTextNamesWhatIsKnown_data()
    {
        QTest::addColumn<AgentTier>("tier");
        QTest::addColumn<QString>("hover");
        QTest::newRow("tier with score")
            << AgentTier{3, "Specialist", 0.8123}
            << "● Designer — available\nTier 3 · Specialist — eval 0.812\nDesigns\nbacking: qwen2.5:7b\n\nBe bold.";
        QTest::newRow("tier without score") << AgentTier{3, "Specialist", std::nullopt}
                                            << "● Designer — available\nDesigns\nbacking: qwen2.5:7b\n\nBe bold.";
        QTest::newRow("untrained") << AgentTier{0, "Untrained", std::nullopt}
                                   << "● Designer — available\nDesigns\nbacking: qwen2.5:7b\n\nBe bold.";
    }
    void theHoverTextNamesWhatIsKnown()
    {
        QFETCH(AgentTier, tier);
        QFETCH(QString, hover);
        Agent designer = RailRig::agent("designer", "Designer");
        designer.role = "Designs";
        designer.backingModel = "qwen2.5:7b";
        designer.charterSnippet = "Be bold.";
        QCOMPARE(LeftRailModel::agentHover(designer, tier), hover);

        // With role, charter and backing model cleared, only the status line and, with a score,
        // the tier line are left, so the text holds one line break or none.
        designer.role = "";
        designer.charterSnippet = "";
        designer.backingModel.reset();
        QCOMPARE(LeftRailModel::agentHover(designer, tier).count(u'\n'), tier.score ? 1 : 0);
    }

    // Tiers 4 and 5 have fixed colours; any other value, including 0, 6 and -1, gets
    // secondaryColor at 0.45 alpha. rgb() ignores alpha, so colour and alpha are checked
    // separately.
    void tierColours()
    {
        QCOMPARE(LeftRailModel::tierColor(4), QColor::fromRgbF(0.92f, 0.75f, 0.27f));
        QCOMPARE(LeftRailModel::tierColor(5), QColor::fromRgbF(0.16f, 0.78f, 0.5f));
        for (int unknown : {0, 6, -1}) {
            const QColor colour = LeftRailModel::tierColor(unknown);
            QCOMPARE(colour.rgb(), secondaryColor().rgb());
            QCOMPARE(colour.alphaF(), 0.45f);
        }
    }

    // Each flag adds a part to the label: on-device adds "on-device model", trained adds "trained
    // brain", or "specialist" when both are set. The tooltip quotes the adapter name when trained
    // and repeats the 12, 8 and 5 counts it is given; only the row with neither flag mentions the
    // overlay count and folder.
    void theChipSaysWhichBrainRuns_data()
    {
        QTest::addColumn<bool>("appleOn");
        QTest::addColumn<bool>("trained");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("on-device and trained")
            << true << true << "DAZEROR · auto · on-device model + specialist"
            << "The Dazeror — bundled tier runs this machine's on-device model with the trained Designer "
               "'o-designer-0301' as specialist fallback. 12 patterns + 8 aesthetics + 5 heuristics in the index. "
               "Click to refresh.";
        QTest::newRow("on-device") << true << false << "DAZEROR · auto · on-device model"
                                   << "The Dazeror — bundled tier runs this machine's on-device model (private, "
                                      "fast). 12 patterns + 8 aesthetics + 5 heuristics in the index. Click to "
                                      "refresh.";
        QTest::newRow("trained") << false << true << "DAZEROR · auto · trained brain"
                                 << "The Dazeror — bundled tier is the trained Designer 'o-designer-0301' (vs scripted "
                                    "fallback). 12 patterns + 8 aesthetics + 5 heuristics in the index. Click to "
                                    "refresh.";
        QTest::newRow("neither") << false << false << "DAZEROR · auto"
                                 << "The Dazeror — Smart Router auto-picks LLM tier per task. 12 patterns + 8 "
                                    "aesthetics + 5 heuristics in the index (0 from the training corpus). Click to "
                                    "refresh from the overlay dir.";
    }
    void theChipSaysWhichBrainRuns()
    {
        QFETCH(bool, appleOn);
        QFETCH(bool, trained);
        QFETCH(QString, label);
        QFETCH(QString, tooltip);
        QCOMPARE(LeftRailModel::chipLabelFor(appleOn, trained), label);
        // An adapter name is passed only for trained rows, and the overlay count is 0.
        QCOMPARE(LeftRailModel::helpText(appleOn, trained, 0, {12, 8, 5}, trained ? "o-designer-0301" : ""), tooltip);
    }

    void theModelRowTooltipNamesLaneAndRoute()
    {
        // The route line follows the lane: the local lane names localhost:11434, while dazerorFree
        // routes through the cluster.
        QCOMPARE(LeftRailModel::helpText(LLM("a", "a", LLMLane::local, LLMHost::mac, "ollama")),
                 QStringLiteral("● Available · local lane\nfast local — bypasses cluster, calls localhost:11434"));
        QCOMPARE(LeftRailModel::helpText(LLM("b", "b", LLMLane::dazerorFree, LLMHost::ollamaLocal, "ollama")),
                 QStringLiteral("● Available · dazerorFree lane\nroutes via cluster agent-call"));
    }

    // A value comes back only when the body is a JSON object whose "agents" is an object; inside
    // it only object entries with a string topic are kept, so "o" (numeric topic) and "lex" (plain
    // string) are dropped. An empty agents object still counts as read.
    void briefsAreReadFromTheAgentsObject_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("agents");
        QTest::newRow("mixed entries")
            << QByteArray(R"({"agents": {"designer": {"topic": "grids"}, "o": {"topic": 5}, "lex": "x"}})") << true
            << QStringList{"designer"};
        QTest::newRow("empty agents") << QByteArray(R"({"agents": {}})") << true << QStringList{};
        QTest::newRow("no agents") << QByteArray("{}") << false << QStringList{};
        QTest::newRow("array") << QByteArray("[]") << false << QStringList{};
        QTest::newRow("not json") << QByteArray("not json") << false << QStringList{};
        QTest::newRow("agents not an object") << QByteArray(R"({"agents": []})") << false << QStringList{};
    }
    void briefsAreReadFromTheAgentsObject()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, read);
        QFETCH(QStringList, agents);
        const std::optional<QMap<QString, QString>> briefs = LeftRailModel::parseBriefs(body);
        QCOMPARE(briefs.has_value(), read);
        if (briefs)
            QCOMPARE(briefs->keys(), agents);
    }

    // Ten thousand entries plus a 10 MB padding field that the parser must skip have to parse
    // within 10 s. The topic comes back with its markup and line break intact.
    void tenThousandBriefsParsePromptly()
    {
        QJsonObject agents;
        for (int i = 0; i < 10000; ++i)
            agents.insert(QStringLiteral("agent-%1").arg(i),
                          QJsonObject{{"topic", QStringLiteral("<b>grid</b>\nsystems %1").arg(i)}});
        QJsonObject padded{{"agents", agents}, {"padding", QString(10 * 1024 * 1024, u'x')}};
        const QByteArray body = QJsonDocument(padded).toJson(QJsonDocument::Compact);
        QElapsedTimer timer;
        timer.start();
        const auto briefs = LeftRailModel::parseBriefs(body);
        QVERIFY(briefs);
        QCOMPARE(briefs->size(), 10000);
        QCOMPARE(briefs->value("agent-7"), QStringLiteral("<b>grid</b>\nsystems 7"));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    }
};

DZ_TEST(LeftRailRulesTest)

// The rail over the real chat engine, cast, adapter status, knowledge
// library and on-device layer.
class LeftRailModelTest : public QObject
{
    Q_OBJECT
private slots:
    // The tier lives in the shared UserDefaults, so it is removed after every slot to keep one
    // row's tier out of the next.
    void cleanup() { UserDefaults::standard().remove(StandardAgents::globalTierKey); }

    // An absent tier and tier 2 both leave five agents active; tier 1 keeps only companion and o.
    // Every other listed agent is a cameo.
    void activeAgentsAndCameosFollowTheBrainTier_data()
    {
        QTest::addColumn<QVariant>("tier");
        QTest::addColumn<QStringList>("active");
        QTest::newRow("absent") << QVariant() << QStringList{"overlord", "zoruviz-claude", "companion", "designer", "o"};
        QTest::newRow("2") << QVariant(2) << QStringList{"overlord", "zoruviz-claude", "companion", "designer", "o"};
        QTest::newRow("1") << QVariant(1) << QStringList{"companion", "o"};
    }
    void activeAgentsAndCameosFollowTheBrainTier()
    {
        QFETCH(QVariant, tier);
        QFETCH(QStringList, active);
        RailRig rig;
        if (tier.isValid())
            UserDefaults::standard().setValue(StandardAgents::globalTierKey, tier);
        // Called after the tier is written, so the rows are rebuilt under it.
        rig.rail.refreshAvailability();
        for (const QString &id : allSeven) {
            const QVariantMap row = rig.row(id);
            const bool isActive = active.contains(id);
            QCOMPARE(row.value("isActive").toBool(), isActive);
            // Cameos are dimmed to 0.32 opacity and get the fixed cameo tooltip.
            QCOMPARE(row.value("opacity").toDouble(), isActive ? 1.0 : 0.32);
            if (!isActive)
                QCOMPARE(row.value("tooltip").toString(), QStringLiteral("Cameo — graduating from the cast soon."));
        }

        // A cameo ignores taps and shows no pencil, but its menu opens both sheets.
        const QString cameo = tier == QVariant(1) ? "designer" : "lex";
        // designer is a cameo only at tier 1, lex at the others; o in plan mode is set first, so
        // the checks after the tap show it changed neither.
        rig.chat.setTargetAgent("o");
        rig.chat.setMode(ChatMode::plan);
        rig.rail.tap(cameo);
        QCOMPARE(rig.chat.targetAgent(), QStringLiteral("o"));
        QCOMPARE(rig.chat.mode(), ChatMode::plan);
        rig.rail.hoverEntered(cameo);
        QVERIFY(!rig.row(cameo).value("showsPencil").toBool());
        rig.rail.editSoul(cameo);
        QCOMPARE(rig.rail.soulEditingAgent().value("id").toString(), cameo);
        rig.rail.openMeditation(cameo);
        QCOMPARE(rig.rail.meditateAgent().value("id").toString(), cameo);
    }

    void tapsTargetTheAgentAndSetTheMode_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<ChatMode>("before");
        QTest::addColumn<ChatMode>("after");
        // designer switches the chat to design and companion to plan; o leaves the mode as it was.
        QTest::newRow("designer") << "designer" << ChatMode::plan << ChatMode::design;
        QTest::newRow("companion") << "companion" << ChatMode::design << ChatMode::plan;
        QTest::newRow("o keeps plan") << "o" << ChatMode::plan << ChatMode::plan;
        QTest::newRow("o keeps design") << "o" << ChatMode::design << ChatMode::design;
    }
    void tapsTargetTheAgentAndSetTheMode()
    {
        QFETCH(QString, agent);
        QFETCH(ChatMode, before);
        QFETCH(ChatMode, after);
        RailRig rig;
        rig.chat.setTargetAgent("overlord");
        rig.chat.setMode(before);
        rig.rail.tap(agent);
        QCOMPARE(rig.chat.targetAgent(), agent);
        QCOMPARE(rig.chat.mode(), after);
        // A tap also marks the row as target, shows its pencil and lights the active dot, whose
        // tooltip uses the row's title.
        QVERIFY(rig.row(agent).value("isTarget").toBool());
        QVERIFY(rig.row(agent).value("showsPencil").toBool());
        QVERIFY(rig.rail.hasActiveDot());
        QCOMPARE(rig.rail.activeDotTooltip(), QStringLiteral("Active: %1").arg(rig.row(agent).value("title").toString()));
    }

    void hoverFollowsThePointer()
    {
        RailRig rig;
        rig.chat.setTargetAgent("overlord");
        rig.rail.hoverEntered("designer");
        QCOMPARE(rig.rail.hoveredAgentID(), QStringLiteral("designer"));
        // The pencil shows on the hovered row even though overlord, not designer, is the target.
        QVERIFY(rig.row("designer").value("showsPencil").toBool());
        QCOMPARE(rig.row("designer").value("pencilTooltip").toString(), QStringLiteral("Edit Designer's soul"));
        QVERIFY(!rig.row("o").value("showsPencil").toBool());

        // Entering the next row before leaving the last: leaving the last
        // must not clear the new one.
        rig.rail.hoverEntered("o");
        rig.rail.hoverExited("designer");
        QCOMPARE(rig.rail.hoveredAgentID(), QStringLiteral("o"));
        rig.rail.hoverExited("o");
        QCOMPARE(rig.rail.hoveredAgentID(), QString());
        // A tap clears the hover as well.
        rig.rail.tap("o");
        QCOMPARE(rig.rail.hoveredAgentID(), QString());
    }

    // reviewer is not among the listed seven, so targeting it lights no dot, and the sliver's
    // count is the seven listed agents.
    void theSliverDotNeedsAListedTarget()
    {
        RailRig rig;
        rig.chat.setTargetAgent("reviewer");
        QVERIFY(!rig.rail.hasActiveDot());
        QCOMPARE(rig.rail.agentsTooltip(), QStringLiteral("7 agents — click to expand"));
        rig.chat.setTargetAgent("designer");
        QVERIFY(rig.rail.hasActiveDot());
        QCOMPARE(rig.rail.activeDotTooltip(), QStringLiteral("Active: Designer"));
    }

    // Evaluation scores become tier lines: 0.8123 gives Tier 3 · Specialist, shown as 0.81 on the
    // row and 0.812 in the tooltip; 0.5 gives Tier 1 · Apprentice; o has no score file and so no
    // tier line.
    void rowsShowTiersFromTheAdapterStatus()
    {
        RailRig rig;
        Agent designer = RailRig::agent("designer", "Designer");
        designer.role = "Designs";
        designer.backingModel = "qwen2.5:7b";
        designer.charterSnippet = "Be bold.";
        rig.cluster.setAgents({designer});
        // The rows are read right after the status refresh, with no rail refresh in between.
        rig.writeAdapterStatus(std::nullopt, {{"designer", 0.8123}, {"companion", 0.5}});

        QVariantMap row = rig.row("designer");
        QCOMPARE(row.value("tierLine").toString(), QStringLiteral("Tier 3 · Specialist"));
        QCOMPARE(row.value("tierScore").toString(), QStringLiteral("0.81"));
        QCOMPARE(row.value("tooltip").toString(),
                 QStringLiteral("● Designer — available\nTier 3 · Specialist — eval 0.812\nDesigns\nbacking: "
                                "qwen2.5:7b\n\nBe bold."));
        QCOMPARE(rig.row("companion").value("tierLine").toString(), QStringLiteral("Tier 1 · Apprentice"));
        QCOMPARE(rig.row("o").value("tierLine").toString(), QString());

        // Without the adapter status every row is untrained.
        rig.rail.setAdapterStatus(nullptr);
        QCOMPARE(rig.row("designer").value("tierLine").toString(), QString());
        // Without a status no trained adapter is known, so the chip falls back to its plain label.
        QCOMPARE(rig.rail.chipLabel(), QStringLiteral("DAZEROR · auto"));
    }

    // loadLibrary(tree, 3) moves three of the twelve patterns into the overlay folder, so the
    // counts stay 12, 8 and 5 and the chip adds "+3 from O". An installed adapter lights the chip;
    // the on-device part of the label is polled for after appleOn.
    void theChipFollowsLibraryAdapterAndDevice()
    {
        RailRig rig;
        KnowledgeTree tree;
        rig.loadLibrary(tree, 3);
        QCOMPARE(rig.rail.chipSecondLine(), QStringLiteral("12 patterns · 8 aesthetics · 5 heuristics"));
        QCOMPARE(rig.rail.chipOverlayText(), QStringLiteral("+3 from O"));
        // No on-device model answers yet.
        QCOMPARE(rig.rail.chipLabel(), QStringLiteral("DAZEROR · auto"));
        QVERIFY(!rig.rail.chipLit());
        QVERIFY(rig.rail.chipTooltip().contains("(3 from the training corpus)"));

        rig.writeAdapterStatus(QStringLiteral("o-designer-0301"), {});
        QCOMPARE(rig.rail.chipLabel(), QStringLiteral("DAZEROR · auto · trained brain"));
        QVERIFY(rig.rail.chipLit());
        QVERIFY(rig.rail.chipTooltip().contains("'o-designer-0301'"));

        rig.appleOn();
        QTRY_COMPARE(rig.rail.chipLabel(), QStringLiteral("DAZEROR · auto · on-device model + specialist"));
    }

    // With no overlay the chip has no overlay text, and the tooltip reports 0 from the training
    // corpus.
    void anEmptyOverlayAddsNothingToTheChip()
    {
        RailRig rig;
        KnowledgeTree tree;
        rig.loadLibrary(tree, 0);
        QCOMPARE(rig.rail.chipOverlayText(), QString());
        QCOMPARE(rig.rail.chipTooltip(),
                 QStringLiteral("The Dazeror — Smart Router auto-picks LLM tier per task. 12 patterns + 8 aesthetics + "
                                "5 heuristics in the index (0 from the training corpus). Click to refresh from the "
                                "overlay dir."));
    }

    // One tap refreshes three sources: the adapter status has signalled once by the time
    // refreshFromChip returns, the knowledge library signals its reload later, and the catalog
    // sends a request to the local server that stands in for the ollamaMac endpoint.
    void theChipRefreshesItsThreeSources()
    {
        RailRig rig;
        KnowledgeTree tree;
        rig.loadLibrary(tree);
        FakeHttpServer ollama;
        TempHome::overrideEndpoint(Endpoints::ollamaMac, ollama.baseUrl().toString());
        // An empty model list gives the catalog a well-formed reply.
        ollama.on("GET", "/api/tags").respondJson({{"models", QJsonArray{}}});
        QSignalSpy reloaded(rig.knowledge.get(), &BundledKnowledgeService::lastRefreshAtChanged);
        QSignalSpy status(&rig.adapterStatus, &DesignerAdapterStatusService::statusChanged);

        rig.rail.refreshFromChip();
        QCOMPARE(status.size(), 1);
        QVERIFY(reloaded.wait(20000));
        QVERIFY(ollama.waitForRequests(1, std::chrono::seconds(20)));
    }

    void updateNotificationsFlashTheirAgent()
    {
        RailRig rig;
        // 5 s shortened to 2 s; the second post comes 3 s of 5 later (1.2 s).
        rig.rail.setFlashDuration(std::chrono::milliseconds(2000));
        NotificationCenter &centre = NotificationCenter::shared();
        // An agentID that is a number, and a post without one, start no flash.
        centre.post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", 5}});
        centre.post(NotificationNames::dazerorTrainedAdapterUpdated, {});
        QVERIFY(rig.rail.flashingAgents().isEmpty());

        QElapsedTimer sinceFirst;
        qint64 removedAt = -1;
        // Records when the badge set empties, measured from the first designer post.
        connect(&rig.rail, &LeftRailModel::flashingAgentsChanged, this, [&] {
            if (rig.rail.flashingAgents().isEmpty())
                removedAt = sinceFirst.elapsed();
        });
        sinceFirst.start();
        centre.post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", "designer"}});
        QVERIFY(rig.row("designer").value("flashing").toBool());
        QTest::qWait(1200);
        // This second post arrives while the first flash is still running; the window checked
        // below shows it does not restart it.
        centre.post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", "designer"}});
        QTRY_VERIFY_WITH_TIMEOUT(removedAt >= 0, 20000);
        // The first timer took the badge, before the second could have.
        // (A coarse timer may end up to 5 % early, and the clock reads whole
        // milliseconds.)
        QVERIFY2(removedAt >= 1850 && removedAt < 3200, qPrintable(QString::number(removedAt)));
        QVERIFY(!rig.row("designer").value("flashing").toBool());
    }

    void aBurstOfUpdatesLeavesOneBadgeAndNoTimers()
    {
        // Any Qt warning during this slot fails it, so a timer firing on a deleted object would
        // show up.
        QTest::failOnWarning(QRegularExpression(".*"));
        RailRig rig;
        rig.rail.setFlashDuration(std::chrono::milliseconds(300));
        QSignalSpy changes(&rig.rail, &LeftRailModel::flashingAgentsChanged);
        // A thousand posts alternate between two agents, yet there are exactly two badges and two
        // change signals: a post for an agent already flashing emits nothing.
        for (int i = 0; i < 1000; ++i)
            NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated,
                                              {{"agentID", i % 2 ? "designer" : "o"}});
        QCOMPARE(rig.rail.flashingAgents(), (QSet<QString>{"designer", "o"}));
        QCOMPARE(changes.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(rig.rail.flashingAgents().isEmpty(), 20000);

        // A rail gone before its timers end leaves nothing behind to fire.
        auto early = std::make_unique<LeftRailModel>();
        early->setFlashDuration(std::chrono::milliseconds(100));
        NotificationCenter::shared().post(NotificationNames::dazerorTrainedAdapterUpdated, {{"agentID", "o"}});
        QCOMPARE(early->flashingAgents().size(), 1);
        early.reset();
        QTest::qWait(300);
    }
};

DZ_TEST(LeftRailModelTest)

// Today's briefs and meditation against a fake routing daemon.
class LeftRailDaemonTest : public QObject
{
    Q_OBJECT

    static bool loadEnds(LeftRailModel &rail)
    {
        // The spy is created before the load starts, so an end signalled during the call is still
        // counted; returns false if 20 s pass without an end.
        QSignalSpy ended(&rail, &LeftRailModel::freshBriefsLoadEnded);
        rail.loadFreshBriefs();
        return ended.wait(20000);
    }

private slots:
    void freshBriefsReplaceOnlyOnAUsableReply()
    {
        RailRig rig;
        // The 1.5 s deadline bounds the never-answer case below, so that load ends long before the
        // spy's 20 s limit.
        rig.rail.setBriefsDeadline(std::chrono::milliseconds(1500));
        auto &route = rig.daemon.on("GET", "/briefs-today");
        route.respond(200, R"({"agents": {"designer": {"topic": "grids"}, "o": {"topic": 5}, "lex": "x"}})");
        QVERIFY(loadEnds(rig.rail));
        const QVariantMap grids{{"designer", "grids"}};
        QCOMPARE(rig.rail.freshBriefsMap(), grids);
        QCOMPARE(rig.row("designer").value("brief").toString(), QStringLiteral("grids"));
        QCOMPARE(rig.daemon.requestsTo("/briefs-today").size(), 1);

        // Bodies that yield no value, a 500 status even with a usable body, and a timeout all end
        // the load but keep the last briefs.
        for (const QByteArray &body : {QByteArray("{}"), QByteArray("[]"), QByteArray("not json")}) {
            route.clear().respond(200, body);
            QVERIFY(loadEnds(rig.rail));
            QCOMPARE(rig.rail.freshBriefsMap(), grids);
        }
        route.clear().respond(500, R"({"agents": {}})");
        QVERIFY(loadEnds(rig.rail));
        QCOMPARE(rig.rail.freshBriefsMap(), grids);
        route.clear().neverAnswer();
        QVERIFY(loadEnds(rig.rail));
        QCOMPARE(rig.rail.freshBriefsMap(), grids);

        // A usable reply replaces the map: an empty topic gives an empty brief, and a line break
        // becomes a space on the row while the markup stays.
        route.clear().respond(200, R"({"agents": {"designer": {"topic": ""}, "o": {"topic": "<b>a</b>\nb"}}})");
        QVERIFY(loadEnds(rig.rail));
        QCOMPARE(rig.row("designer").value("brief").toString(), QString());
        QCOMPARE(rig.row("o").value("brief").toString(), QStringLiteral("<b>a</b> b"));

        // An empty agents object is usable, so it clears every brief.
        route.clear().respond(200, R"({"agents": {}})");
        QVERIFY(loadEnds(rig.rail));
        QVERIFY(rig.rail.freshBriefsMap().isEmpty());
    }

    void aRefusedOrCancelledLoadKeepsTheBriefs()
    {
        RailRig rig;
        // The first load fills the briefs with o → type; the second is cancelled only after the
        // server has seen it, so the cancel meets a request in flight.
        rig.daemon.on("GET", "/briefs-today").respond(200, R"({"agents": {"o": {"topic": "type"}}})").neverAnswer();
        QVERIFY(loadEnds(rig.rail));
        QSignalSpy ended(&rig.rail, &LeftRailModel::freshBriefsLoadEnded);
        rig.rail.loadFreshBriefs();
        QVERIFY(rig.daemon.waitForRequests(2, std::chrono::seconds(20)));
        rig.rail.cancelFreshBriefs();
        QVERIFY(ended.wait(20000));
        QCOMPARE(rig.rail.freshBriefsMap(), (QVariantMap{{"o", "type"}}));

        // Nothing is expected to listen on loopback port 1, so this load fails to connect and must
        // still end with the briefs untouched.
        TempHome::overrideEndpoint(Endpoints::routerDaemon, "http://127.0.0.1:1");
        QVERIFY(loadEnds(rig.rail));
        QCOMPARE(rig.rail.freshBriefsMap(), (QVariantMap{{"o", "type"}}));
    }

    // A topic of only a line break enables the button, yet beginMeditation does not start with it
    // and the card stays open; spaces and tabs alone do neither.
    void theCardEnablesItsButtonByTheTrimmedTopic_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("starts");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("space and tab") << " \t" << false << false;
        QTest::newRow("line break") << "\n" << true << false;
        QTest::newRow("words") << " grids " << true << true;
    }
    void theCardEnablesItsButtonByTheTrimmedTopic()
    {
        QFETCH(QString, topic);
        QFETCH(bool, enabled);
        QFETCH(bool, starts);
        RailRig rig;
        rig.daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        rig.rail.openMeditation("designer");
        rig.rail.setMeditateTopic(topic);
        QCOMPARE(rig.rail.canBeginMeditation(), enabled);
        rig.rail.beginMeditation();
        // An empty meditateAgent means the card closed because the meditation started.
        QCOMPARE(rig.rail.meditateAgent().isEmpty(), starts);
        // Opened again, the card starts empty.
        rig.rail.cancelMeditation();
        rig.rail.openMeditation("o");
        QCOMPARE(rig.rail.meditateTopic(), QString());
    }

    void aMeditationGreetsAndAsksTheDaemon_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("sent");
        // Only the ends are trimmed: inner quotes, backslashes and line breaks reach the daemon
        // unchanged, and a 100 KB topic is sent whole.
        QTest::newRow("padded") << "  grid systems " << "grid systems";
        QTest::newRow("quotes and breaks") << " say \"hi\" \\ there\nnow " << "say \"hi\" \\ there\nnow";
        QTest::newRow("100 KB") << QString(100 * 1024, u'a') << QString(100 * 1024, u'a');
    }
    void aMeditationGreetsAndAsksTheDaemon()
    {
        QFETCH(QString, topic);
        QFETCH(QString, sent);
        RailRig rig;
        rig.daemon.on("POST", "/meditate").respond(200, R"({"started": true})");
        rig.chat.setTargetAgent("o");
        const qsizetype before = rig.chat.messages().size();
        QSignalSpy finished(&rig.rail, &LeftRailModel::meditationFinished);

        rig.rail.openMeditation("designer");
        rig.rail.setMeditateTopic(topic);
        rig.rail.beginMeditation();
        QVERIFY(rig.rail.meditateAgent().isEmpty());
        QCOMPARE(rig.chat.targetAgent(), QStringLiteral("designer"));
        // The greeting is posted at once, before the daemon answers, and takes the listed agent's
        // accent.
        QCOMPARE(rig.chat.messages().size(), before + 1);
        const ChatMessage greeting = rig.chat.messages().last();
        QCOMPARE(greeting.body(), QStringLiteral("Got it — I'll sit with “%1” and bake what I find into my mind. "
                                                 "I'll brief you on it.")
                                      .arg(sent));
        QCOMPARE(greeting.accent(), rig.rail.listedAgent("designer")->accentColor());
        QVERIFY(!greeting.isError());

        QVERIFY(finished.wait(20000));
        // The signal's second argument is true for this started reply.
        QCOMPARE(finished.first().at(1).toBool(), true);
        const FakeHttpServer::Request request = rig.daemon.requestsTo("/meditate").first();
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // Besides the trimmed topic, the body carries fixed values: rounds 3 and slow true.
        QCOMPARE(request.json(), (QJsonObject{{"agent", "designer"}, {"topic", sent}, {"rounds", 3}, {"slow", true}}));
        // A successful start adds nothing after the greeting.
        QCOMPARE(rig.chat.messages().size(), before + 1);
    }

    // A started:false reply and an unreachable daemon both end in the same error note after the
    // greeting.
    void aRefusedMeditationSaysSoAfterTheGreeting_data()
    {
        QTest::addColumn<bool>("daemonUp");
        QTest::newRow("not started") << true;
        QTest::newRow("daemon down") << false;
    }
    void aRefusedMeditationSaysSoAfterTheGreeting()
    {
        QFETCH(bool, daemonUp);
        RailRig rig;
        if (daemonUp)
            rig.daemon.on("POST", "/meditate").respond(200, R"({"started": false})");
        else
            TempHome::overrideEndpoint(Endpoints::routerDaemon, "http://127.0.0.1:1");
        QSignalSpy finished(&rig.rail, &LeftRailModel::meditationFinished);
        const qsizetype before = rig.chat.messages().size();
        rig.rail.openMeditation("designer");
        rig.rail.setMeditateTopic("grids");
        rig.rail.beginMeditation();
        QCOMPARE(rig.chat.messages().size(), before + 1);
        QVERIFY(finished.wait(20000));
        QCOMPARE(rig.chat.messages().size(), before + 2);
        const ChatMessage note = rig.chat.messages().last();
        QVERIFY(note.isError());
        // The bracketed prefix is the agent's title, Designer.
        QCOMPARE(note.body(), QStringLiteral("[Designer] Couldn't start the meditation — the routing daemon on port "
                                             "8997 did not accept it."));
    }
};

DZ_TEST(LeftRailDaemonTest)

// The count of usable models against the test run's keyring.
class LeftRailKeyringTest : public QObject
{
    Q_OBJECT
    const QStringList m_accounts{"frontier.anthropic", "free.ollama-cloud"};

private slots:
    // Skips when no Secret Service runs on the session bus; otherwise deletes both accounts so
    // each slot starts without keys.
    void init()
    {
        if (!SecretService::isRunning())
            QSKIP("needs a Secret Service on the session bus (run under scripts/with-keyring)");
        for (const QString &account : m_accounts)
            KeychainHelper::deleteItem(account);
    }
    // Deleting the accounts again keeps keys from this run out of the keyring.
    void cleanup()
    {
        for (const QString &account : m_accounts)
            KeychainHelper::deleteItem(account);
    }

    // Of five models, three count without keys: the two local ones and the dazerorFree one.
    // Whitespace stored as the frontier key does not count; a non-blank key adds the frontier
    // model, then the cloud key adds the free-lane cloud model.
    void usableModelsFollowTheKeys()
    {
        RailRig rig;
        rig.cluster.setLlms({
            LLM("mac:qwen", "qwen", LLMLane::local, LLMHost::mac, "ollama"),
            LLM("mac:o-designer:latest", "o-designer:latest", LLMLane::local, LLMHost::mac, "ollama"),
            LLM("free", "free", LLMLane::dazerorFree, LLMHost::openai, "dz"),
            LLM("claude", "claude", LLMLane::frontier, LLMHost::anthropic, "anthropic"),
            LLM("cloud", "cloud", LLMLane::free, LLMHost::ollamaCloud, "ollama"),
        });
        rig.rail.refreshAvailability();
        QTRY_COMPARE(rig.rail.llmAvailableCount(), 3);
        QCOMPARE(rig.rail.llmsTooltip(), QStringLiteral("3 LLMs available"));

        QVERIFY(KeychainHelper::set(" \t", "frontier.anthropic"));
        rig.rail.refreshAvailability();
        // A fixed wait rather than QTRY: the count has to stay at 3, so there is no change to poll
        // for.
        QTest::qWait(500);
        QCOMPARE(rig.rail.llmAvailableCount(), 3);

        QVERIFY(KeychainHelper::set("sk-1", "frontier.anthropic"));
        rig.rail.refreshAvailability();
        QTRY_COMPARE(rig.rail.llmAvailableCount(), 4);
        QVERIFY(KeychainHelper::set("key", "free.ollama-cloud"));
        rig.rail.refreshAvailability();
        QTRY_COMPARE(rig.rail.llmAvailableCount(), 5);

        // The setup bar counts from the same answers.
        SetupBarModel bar;
        bar.setCluster(&rig.cluster);
        QCOMPARE(bar.readyCount(), 5);
        // The status joins the cast size, the ready count and the cluster state.
        QCOMPARE(bar.statusText(), QStringLiteral("cast · 7  llms · 5 ready  cluster · ok"));
    }
};

DZ_TEST(LeftRailKeyringTest)

#include "tst_LeftRailModel.moc"
