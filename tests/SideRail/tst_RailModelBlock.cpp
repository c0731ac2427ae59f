/*
 * Tests the side rail's model block, which turns the cluster's models into lane sections of row
 * maps and passes taps on to the chat engine's selection. Each test builds a Block that wires one
 * RailModelBlockModel to a RailRig's cluster, chat, hardware, budget, profile store and catalog.
 * It then feeds models in through the cluster's setLlms and reads back the sections, rows and
 * memory pill. The selection lives in the chat engine, so the checks read selectedLLMIDs there
 * rather than anything on the block.
 */
#include "RailRig.h"

#include "support/PatientWaits.h"
#include "support/TestMain.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "SideRail/RailModelBlockModel.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// Builds an LLM whose name is its id, with the provider defaulting to "ollama" and an optional
// size in GB. Leaving gb empty gives a model with no known size.
LLM railModel(const QString &id, LLMLane lane, LLMHost host, std::optional<double> gb = std::nullopt,
              const QString &provider = QStringLiteral("ollama"))
{
    return LLM(id, id, lane, host, provider, false, gb);
}

} // namespace

// The model block over the real cluster, chat engine, profiler, planner,
// profile store and catalog.
class RailModelBlockTest : public QObject
{
    Q_OBJECT

    struct Block
    {
        RailRig rig;
        RailModelBlockModel block;

        // installedGB has to be set before probeHardware so the probe sees the chosen amount. With
        // the default of 16 GB the memory summary reports a 10.0 GB budget, which the pill and fit
        // tests below rely on.
        explicit Block(double installedGB = 16)
        {
            rig.installedGB = installedGB;
            rig.probeHardware();
            block.setCluster(&rig.cluster);
            block.setChat(&rig.chat);
            block.setHardware(&rig.hardware);
            block.setBudget(&rig.budget);
            block.setProfileStore(&rig.profileStore);
            block.setOllamaCatalog(&rig.catalog);
        }

        // Finds the section whose "lane" key matches. It returns an empty map when no section
        // matches, so reads on a missing lane give default values and the comparison fails
        // cleanly.
        QVariantMap section(const QString &lane) const
        {
            for (const QVariant &section : block.sections()) {
                if (section.toMap().value("lane") == lane)
                    return section.toMap();
            }
            return {};
        }
        // Searches every section's "rows" list for the first row with this id. It returns an empty
        // map for a model the block leaves out.
        QVariantMap row(const QString &id) const
        {
            for (const QVariant &section : block.sections()) {
                for (const QVariant &row : section.toMap().value("rows").toList()) {
                    if (row.toMap().value("id") == id)
                        return row.toMap();
                }
            }
            return {};
        }
        // Collects ids in section order and then row order, so comparing this list also checks
        // ordering.
        QStringList listed() const
        {
            QStringList ids;
            for (const QVariant &section : block.sections()) {
                for (const QVariant &row : section.toMap().value("rows").toList())
                    ids << row.toMap().value("id").toString();
            }
            return ids;
        }
    };

private slots:
    // With no models every lane is still present, with a count of 0 and a placeholder, and the
    // titles keep this fixed order.
    void emptyLanesOfferTheirPlaceholders()
    {
        Block b;
        b.rig.cluster.setLlms({});
        QStringList lanes;
        for (const QVariant &section : b.block.sections())
            lanes << section.toMap().value("title").toString();
        QCOMPARE(lanes, (QStringList{"LOCAL", "FREE", "DAZEROR FREE", "FRONTIER"}));

        QStringList posted;
        connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
                [&](const QString &name, const QVariantMap &info) {
                    posted << name;
                    QVERIFY(info.isEmpty());
                });
        const QList<std::tuple<QString, QString, QString>> expected{
            {"local", "Install Ollama or download models", "Open Setup to configure this lane"},
            {"free", "Sign in to Ollama Cloud", "Open Setup to configure this lane"},
            {"dazerorFree", "Browse curated free models", "Browse curated free models"},
            {"frontier", "Connect API keys in Setup", "Open Setup to configure this lane"},
        };
        // Each placeholder tap posts exactly one notification, so posted fills in lane order.
        // Three lanes reopen Setup, and the dazerorFree lane opens the model browser, as its
        // tooltip says.
        for (const auto &[lane, text, tooltip] : expected) {
            const QVariantMap section = b.section(lane);
            QCOMPARE(section.value("count").toInt(), 0);
            QCOMPARE(section.value("placeholder").toString(), text);
            QCOMPARE(section.value("placeholderTooltip").toString(), tooltip);
            b.block.tapPlaceholder(lane);
        }
        QCOMPARE(posted, (QStringList{"DazerorReopenSetup", "DazerorReopenSetup", "dazeror.openModelBrowser",
                                      "DazerorReopenSetup"}));
    }

    // The expected list shows which names are dropped: an upper-case tagged name, a tagged name
    // and a dated builder name. Names that only contain a designer word are kept.
    void theAgentsOwnModelsAreLeftOutOfTheLanes()
    {
        Block b;
        b.rig.cluster.setLlms({railModel("O-DESIGNER:latest", LLMLane::local, LLMHost::mac),
                               railModel("o-sage:7b", LLMLane::local, LLMHost::mac),
                               railModel("dazerorbuilder-mac-20260301", LLMLane::local, LLMHost::mac),
                               railModel("dazerordata-designer-mac-1", LLMLane::local, LLMHost::mac),
                               railModel("my-o-designer", LLMLane::local, LLMHost::mac),
                               railModel("claude", LLMLane::frontier, LLMHost::anthropic)});
        QCOMPARE(b.listed(), (QStringList{"dazerordata-designer-mac-1", "my-o-designer", "claude"}));
        // A model without its key still counts in its header.
        QCOMPARE(b.section("frontier").value("count").toInt(), 1);
        // Local counts the two kept rows. availableCount over the same six models gives 5, so it
        // does not follow the lane filter that leaves three of them out.
        QCOMPARE(b.section("local").value("count").toInt(), 2);
        QCOMPARE(LeftRailModel::availableCount(b.rig.cluster), 5);
    }

    // Each row pairs a model with the subtitle, tooltip, opacity and over-budget flag its row
    // should show. The subtitle joins lane, host and size. A size of 0 or below drops the size
    // part, 12.0 prints as "12 GB", and 4.7 keeps its decimal.
    void rowsShowLaneHostSizeAndUsability_data()
    {
        QTest::addColumn<LLM>("model");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<double>("opacity");
        QTest::addColumn<bool>("overBudget");
        // The tooltip shared by the local models hosted on this machine.
        const QString macHelp = "● Available · local lane\nfast local — bypasses cluster, calls localhost:11434";
        QTest::newRow("LM Studio") << railModel("lms", LLMLane::local, LLMHost::mac, std::nullopt, "lmstudio")
                                   << "local · LM Studio · localhost:1234" << macHelp << 1.0 << false;
        QTest::newRow("ollama here") << railModel("q", LLMLane::local, LLMHost::mac, 4.7)
                                     << "local · this machine · 4.7 GB" << macHelp << 1.0 << false;
        QTest::newRow("ollama on windows")
            << railModel("w", LLMLane::local, LLMHost::ollamaLocal, 12.0) << "local · windows · 12 GB"
            << "● Available · local lane\nroutes via cluster agent-call" << 1.0 << false;
        // Cloud models relayed by this machine's Ollama run in the cloud.
        QTest::newRow("cloud relay") << railModel("kimi-k2:1t-cloud", LLMLane::free, LLMHost::mac)
                                     << "free · cloud"
                                     << "● Available · free lane\nfast local — bypasses cluster, calls localhost:11434"
                                     << 1.0 << false;
        QTest::newRow("size 0") << railModel("z", LLMLane::local, LLMHost::mac, 0.0) << "local · this machine"
                                << macHelp << 1.0 << false;
        QTest::newRow("negative size") << railModel("n", LLMLane::local, LLMHost::mac, -3.0)
                                       << "local · this machine" << macHelp << 1.0 << false;
        // A keyed model with no key is dimmed to 0.4, and the test treats exactly that opacity as
        // a disabled row.
        QTest::newRow("no key") << railModel("c", LLMLane::frontier, LLMHost::anthropic, std::nullopt, "anthropic")
                                << "frontier · anthropic" << "provider anthropic not available on cluster" << 0.4
                                << false;
        // 200 GB is far over the 26 GB this test's machine allows, so the row is dimmed to 0.5 and
        // flagged overBudget. Unlike the keyless row, it stays enabled.
        QTest::newRow("too large")
            << railModel("huge", LLMLane::local, LLMHost::mac, 200.0) << "local · this machine · 200 GB"
            << "Doesn't fit on any reachable host. Enable Tensor split in Setup to layer-split across CPU+GPU." << 0.5
            << true;
    }
    void rowsShowLaneHostSizeAndUsability()
    {
        QFETCH(LLM, model);
        QFETCH(QString, subtitle);
        QFETCH(QString, tooltip);
        QFETCH(double, opacity);
        QFETCH(bool, overBudget);
        // 32 GB installed: 26 GB for models here.
        Block b(32);
        b.rig.cluster.setLlms({model});
        // Each row is checked in both modes, so a model too large on its own is flagged whether or
        // not multi-pick is on.
        for (bool multi : {false, true}) {
            b.block.pickMode(multi);
            const QVariantMap row = b.row(model.id);
            QCOMPARE(row.value("subtitle").toString(), subtitle);
            QCOMPARE(row.value("tooltip").toString(), tooltip);
            QCOMPARE(row.value("opacity").toDouble(), opacity);
            QCOMPARE(row.value("overBudget").toBool(), overBudget);
            // enabled follows only the 0.4 dimming, so a row shown at 0.5 for size can still be
            // tapped.
            QCOMPARE(row.value("enabled").toBool(), opacity != 0.4);
        }
    }

    // With the default 10 GB budget, 9 GB already picked leaves no room for 8 GB more (9 + 8 =
    // 17). In multi mode the eight row is flagged and a tap on it changes nothing. The picked nine
    // row keeps its ordinary help text.
    void aFullMachineRefusesOneMoreInMultiMode()
    {
        Block b;
        const LLM nine = railModel("nine", LLMLane::local, LLMHost::mac, 9.0);
        const LLM eight = railModel("eight", LLMLane::local, LLMHost::mac, 8.0);
        b.rig.cluster.setLlms({nine, eight});
        b.block.pickMode(true);
        b.block.tapRow("nine");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"nine"});
        QVariantMap row = b.row("eight");
        QCOMPARE(row.value("tooltip").toString(),
                 QStringLiteral("Adding this would push your selection over the available memory budget. Deselect "
                                "another model first, or enable Tensor split in Setup."));
        QCOMPARE(row.value("opacity").toDouble(), 0.5);
        QVERIFY(row.value("overBudget").toBool());
        b.block.tapRow("eight");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"nine"});
        QVERIFY(!b.row("nine").value("overBudget").toBool());
        QCOMPARE(b.row("nine").value("tooltip").toString(), LeftRailModel::helpText(nine));
        // Single mode does not consult the fit.
        b.block.pickMode(false);
        QVERIFY(!b.row("eight").value("overBudget").toBool());
        b.block.tapRow("eight");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"eight"});
    }

    // In single mode a tap picks one model, a second tap on it clears it, and tapping another
    // model replaces the pick. Multi mode appends in tap order and a repeat tap removes the id.
    // Leaving multi mode keeps only the earliest id still picked: c from c, b, a.
    void tapsFollowTheMode()
    {
        Block b(64);
        b.rig.cluster.setLlms({railModel("a", LLMLane::local, LLMHost::mac, 1.0),
                               railModel("b", LLMLane::local, LLMHost::mac, 1.0),
                               railModel("c", LLMLane::local, LLMHost::mac, 1.0)});
        b.block.tapRow("a");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"a"});
        b.block.tapRow("a");
        QVERIFY(b.rig.chat.selectedLLMIDs().isEmpty());
        b.block.tapRow("b");
        b.block.tapRow("c");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"c"});

        // Counts rebuild passes from here on. Two identical pickMode(true) calls must give only
        // one pass, so the repeat is not rebuilt.
        QSignalSpy passes(&b.block, &RailModelBlockModel::passed);
        b.block.pickMode(true);
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"c"});
        b.block.pickMode(true);
        QCOMPARE(passes.size(), 1);
        b.block.tapRow("a");
        b.block.tapRow("b");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), (QStringList{"c", "a", "b"}));
        b.block.tapRow("a");
        QCOMPARE(b.rig.chat.selectedLLMIDs(), (QStringList{"c", "b"}));
        b.block.tapRow("a");
        b.block.pickMode(false);
        QCOMPARE(b.rig.chat.selectedLLMIDs(), QStringList{"c"});
    }

    // With a 10 GB total, 6.9 GB is green, 7.0 is orange and 10.0 is red, so orange starts at 70%
    // used. Without a known total the status is always green.
    void theMemoryPillColoursByShareUsed_data()
    {
        QTest::addColumn<double>("used");
        QTest::addColumn<QString>("status");
        QTest::newRow("6.9") << 6.9 << "green";
        QTest::newRow("7.0") << 7.0 << "orange";
        QTest::newRow("10.0") << 10.0 << "red";
    }
    void theMemoryPillColoursByShareUsed()
    {
        QFETCH(double, used);
        QFETCH(QString, status);
        QCOMPARE(RailModelBlockModel::memoryStatusFor(used, 10.0), status);
        QCOMPARE(RailModelBlockModel::memoryStatusFor(used, std::nullopt), QStringLiteral("green"));

        // Drives one model of that size through the block. The pill shows only once something is
        // picked in multi mode, and the summary prints used and total with one decimal.
        Block b;
        b.rig.cluster.setLlms({railModel("m", LLMLane::local, LLMHost::mac, used)});
        b.block.pickMode(true);
        QVERIFY(!b.block.memoryPillShown());
        b.block.tapRow("m");
        QVERIFY(b.block.memoryPillShown());
        QCOMPARE(b.block.memoryStatus(), status);
        QCOMPARE(b.block.memorySummary(),
                 QStringLiteral("%1 of 10.0 GB used · this machine").arg(used, 0, 'f', 1));
        // Using exactly the whole 10.0 GB is red but still not over budget.
        QVERIFY(!b.block.memoryOverBudget());
    }

    // 30 GB and 40 GB picked together exceed the 10 GB budget. The block takes its warnings from
    // the planner's FitPlan, showing the first one and joining all of them with newlines for the
    // tooltip.
    void warningsAndOverBudgetComeFromThePlanner()
    {
        Block b;
        b.rig.cluster.setLlms({railModel("big", LLMLane::local, LLMHost::mac, 30.0),
                               railModel("bigger", LLMLane::local, LLMHost::mac, 40.0)});
        // Setting the ids directly, including one that matches no model, shows that the block does
        // not prune unknown ids when it plans.
        b.rig.chat.setSelectedLLMIDs({"big", "bigger", "gone"});
        b.block.pickMode(true);
        QVERIFY(b.block.memoryOverBudget());
        const MemoryBudgetService::FitPlan plan = b.block.currentPlan();
        QCOMPARE(plan.warnings.size(), 2);
        QCOMPARE(b.block.firstWarning(), plan.warnings.first());
        QCOMPARE(b.block.warningsTooltip(), plan.warnings.join("\n"));
        // An id that matches no model stays picked.
        QVERIFY(b.rig.chat.selectedLLMIDs().contains("gone"));
        b.block.pickMode(false);
        QVERIFY(!b.block.memoryPillShown());
    }

    // No profile store or catalog is set and probeHardware is never called, so there is no memory
    // measure. The summary reads as probing and the status falls back to green.
    void withoutAMeasureThePillIsProbing()
    {
        RailRig rig;
        RailModelBlockModel block;
        block.setCluster(&rig.cluster);
        block.setChat(&rig.chat);
        block.setHardware(&rig.hardware);
        block.setBudget(&rig.budget);
        rig.cluster.setLlms({railModel("m", LLMLane::local, LLMHost::mac, 4.0)});
        block.pickMode(true);
        block.tapRow("m");
        QCOMPARE(block.memorySummary(), QStringLiteral("probing memory…"));
        QCOMPARE(block.memoryStatus(), QStringLiteral("green"));
    }

    // With no profile on disk, a sort pick still reorders the catalog but writes no profile file.
    // Once a finished profile exists, the pick is saved under llmSortMode.
    void sortPicksSetTheCatalogAndSaveTheProfile()
    {
        {
            Block b;
            b.block.pickSort("largest");
            QCOMPARE(b.rig.catalog.sortMode(), OllamaModelOrder::SortMode::largest);
            QVERIFY(!QFile::exists(ProfileStore::profilePath()));
        }
        TempHome::writeFinishedProfile();
        Block b;
        QVERIFY(b.rig.profileStore.profile());
        b.block.pickSort("largest");
        QCOMPARE(b.rig.catalog.sortMode(), OllamaModelOrder::SortMode::largest);
        QCOMPARE(b.block.sortMode(), QStringLiteral("largest"));
        const auto saved = [] {
            QFile file(ProfileStore::profilePath());
            file.open(QIODevice::ReadOnly);
            return QJsonDocument::fromJson(file.readAll()).object().value("llmSortMode").toString();
        };
        QCOMPARE(saved(), QStringLiteral("largest"));
        // The same pick again saves again.
        QFile::remove(ProfileStore::profilePath());
        b.block.pickSort("largest");
        QCOMPARE(saved(), QStringLiteral("largest"));
    }

    // Every row is judged against 10 Mar 2026 15:00 New York time. Days are counted by calendar
    // date, not by 24-hour spans: 9 Mar 23:30 is only 15.5 hours earlier but gives "1d". The clock
    // change does not shift the 3-day count. Up to 6d is relative, while ten days back or any
    // future date shows day and month. An absent date gives no stamp.
    void dateStampsCountCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("modified");
        QTest::addColumn<QString>("stamp");
        const QTimeZone york("America/New_York");
        const auto at = [&](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), york);
        };
        QTest::newRow("today") << at(3, 10, 8, 0) << "today";
        QTest::newRow("yesterday") << at(3, 9, 23, 30) << "1d";
        QTest::newRow("across the clock change") << at(3, 7, 15, 0) << "3d";
        QTest::newRow("six days") << at(3, 4, 15, 0) << "6d";
        QTest::newRow("ten days") << at(2, 28, 12, 0) << "28 Feb";
        QTest::newRow("future") << at(3, 12, 9, 0) << "12 Mar";
        QTest::newRow("absent") << QDateTime() << "";
    }
    void dateStampsCountCalendarDays()
    {
        QFETCH(QDateTime, modified);
        QFETCH(QString, stamp);
        // Setting TZ and calling tzset makes toLocalTime in the expected full stamp use the same
        // zone as now.
        qputenv("TZ", "America/New_York");
        tzset();
        const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), QTimeZone("America/New_York"));
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const std::optional<QDateTime> date = modified.isValid() ? std::optional(modified) : std::nullopt;
        QCOMPARE(RailModelBlockModel::dateStamp(date, now, english).value_or(QString()), stamp);
        QCOMPARE(RailModelBlockModel::dateStampFull(date, english),
                 date ? english.toString(modified.toLocalTime().date(), "d MMM yyyy") + ", "
                            + english.toString(modified.toLocalTime().time(), QLocale::ShortFormat)
                      : QStringLiteral("unknown"));
    }

    // Builds 10000 models alternating between the local and dazerorFree lanes, plus an empty id
    // and a 1024-character id. Two of every three models are 1e9 GB and the rest are 4 GB. m1 (1 %
    // 3 = 1) is huge, so its row must be flagged.
    void tenThousandModelsInOnePass()
    {
        Block b;
        QList<LLM> many;
        for (int i = 0; i < 10000; ++i)
            many << railModel(QStringLiteral("m%1").arg(i), i % 2 ? LLMLane::local : LLMLane::dazerorFree,
                              LLMHost::mac, i % 3 ? 1e9 : 4.0);
        many << railModel("", LLMLane::local, LLMHost::mac) << railModel(QString(1024, u'n'), LLMLane::local, LLMHost::mac);
        QSignalSpy passes(&b.block, &RailModelBlockModel::passed);
        QElapsedTimer timer;
        timer.start();
        b.rig.cluster.setLlms(many);
        // The rebuild caused by setLlms must finish within 20 s, and every model, odd ids
        // included, must get a row.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(b.listed().size(), 10002);
        QVERIFY(b.row("m1").value("overBudget").toBool());
    }
};

DZ_TEST(RailModelBlockTest)

#include "tst_RailModelBlock.moc"
