/*
 * Drives the agent soul sections view, built from a QML scene string, against a FakeGrowthDaemon
 * whose progress, toolkit and learning endpoints are primed before the scene is built. The helpers
 * reach the AgentSoulSectionsModel through the view's "model" property and read items by
 * objectName, so each scene test first waits until neither the toolkit nor the learning outcome is
 * "loading". The last two tests use the model on its own to check the order of its change signals.
 * They also check that destroying the scene abandons requests still open.
 */
#include "GrowthRig.h"

#include "support/Contrast.h"
#include "support/PatientWaits.h"
#include "support/QuickItems.h"
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include "Core/QmlScene.h"
#include "Growth/AgentSoulSectionsModel.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Dark, as the cast page's soul sheet that hosts the sections.
const QByteArray sectionsScene =
    "Rectangle { Surface.tone: Surface.Dark; color: Surface.colours.window; width: 440; height: 1100\n"
    "  AgentSoulSectionsView { objectName: 'sections'; x: 20; y: 20; width: 400; agentID: 'designer' } }";

// Returns null while no item named "sections" exists, so sectionsSettled can be polled by
// QTRY_VERIFY before the view is ready without dereferencing anything.
AgentSoulSectionsModel *sectionsModelOf(const QmlScene &scene)
{
    QQuickItem *view = scene.find("sections");
    return view ? view->property("model").value<AgentSoulSectionsModel *>() : nullptr;
}

// The texts shown under `name`, in tree order.
QStringList sectionTexts(const QmlScene &scene, const QString &name)
{
    // Hidden items are skipped, so a delegate that exists but is not visible never adds a text to
    // the comparison.
    QStringList texts;
    for (QQuickItem *item : itemsNamed(scene.root(), name)) {
        if (item->isVisible())
            texts << item->property("text").toString();
    }
    return texts;
}

// A section counts as shown only when visibleItem finds an item of that name; a null result means
// not shown.
bool sectionShown(const QmlScene &scene, const QString &name)
{
    return visibleItem(scene.root(), name) != nullptr;
}

// Settled means the model exists and both outcomes have left "loading"; any other name, such as an
// error or "hidden", counts as settled.
bool sectionsSettled(const QmlScene &scene)
{
    AgentSoulSectionsModel *model = sectionsModelOf(scene);
    return model && model->toolkitName() != "loading" && model->learningName() != "loading";
}

// An empty array argument still produces its key holding an empty array, not a missing key, which
// is the shape the header table varies.
QJsonObject toolkitBody(const QJsonArray &items, const QJsonArray &skills)
{
    return {{"items", items}, {"skills", skills}};
}

} // namespace

// The growth sections against a fake daemon: what each outcome of the two
// fetches shows, the rows drawn from a toolkit and a learning answer, and the
// order the outcomes are stored in.
class AgentSoulSectionsTest : public QObject
{
    Q_OBJECT

private slots:
    // All three endpoints answer with the canned bodies, so every header and row appears; the
    // expected lists follow GrowthBodies' content in tree order, and the second competition entry
    // reads "unknown" for both its lead and its gap.
    void aFullAnswerShowsEveryRow()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        daemon.toolkit().respondJson(GrowthBodies::toolkit());
        daemon.learning().respondJson(GrowthBodies::learning());
        QmlScene scene(sectionsScene, {440, 1100});
        QVERIFY_SCENE(scene);
        // The model's wait covers toolkit and learning only; the meter comes from the separate
        // progress fetch, so it needs its own wait.
        QTRY_VERIFY(sectionsSettled(scene));
        QTRY_VERIFY(sectionShown(scene, "meterLayout"));
        QCOMPARE(sectionTexts(scene, "growthHeader"), QStringList{"GROWTH"});
        QCOMPARE(sectionTexts(scene, "toolkitHeader"), QStringList{"TOOLKIT"});
        QCOMPARE(sectionTexts(scene, "skillsHeader"), QStringList{"SKILLS"});
        QCOMPARE(sectionTexts(scene, "learningHeader"), QStringList{"LEARNING"});
        QCOMPARE(sectionTexts(scene, "toolName"), QStringList({"Figma bridge", "Palette tool", "Sketchpad"}));
        QCOMPARE(sectionTexts(scene, "toolDetail"), QStringList({"Reads frames", "script", "Capability"}));
        QCOMPARE(sectionTexts(scene, "maturityText"), QStringList{"stable"});
        // Two skills give two percents, but only one has uses and a how text, hence the single
        // entries that follow; its uses are joined with a middle dot.
        QCOMPARE(sectionTexts(scene, "skillPercent"), QStringList({"87%", "0%"}));
        QCOMPARE(sectionTexts(scene, "skillUses"), QStringList{QString::fromUtf8("a \u00b7 b")});
        QCOMPARE(sectionTexts(scene, "skillHow"), QStringList{"Twelve columns"});
        QCOMPARE(sectionTexts(scene, "competitionLead"), QStringList({"Lead: Speed", "Lead: unknown"}));
        QCOMPARE(sectionTexts(scene, "competitionGap"), QStringList({"Gap: Polish", "Gap: unknown"}));
        QCOMPARE(sectionTexts(scene, "labelText"), QStringList({"Ship a design system", "2026-01-05: Grids"}));
        // With both answers non-empty, neither empty state may be visible.
        QVERIFY(!sectionShown(scene, "toolkitEmpty") && !sectionShown(scene, "learningEmpty"));

        // Daemon text is never read as markup.
        for (const QString name : {"toolName", "toolDetail", "maturityText", "skillName", "skillHow", "skillUses",
                                    "competitor", "competitionLead", "competitionGap", "labelText"}) {
            for (QQuickItem *text : itemsNamed(scene.root(), name))
                QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        }
        // Contrast is sampled from the rendered window, so layout must finish first; each listed
        // text must be visible and reach the level Contrast::required sets for it, and the failure
        // message carries the measured value.
        QVERIFY(scene.waitForLayout());
        for (const QString name : {"growthHeader", "toolName", "toolDetail", "maturityText", "skillPercent",
                                    "skillUses", "competitionLead", "labelText", "meterXP", "meterLevel"}) {
            QQuickItem *text = visibleItem(scene.root(), name);
            QVERIFY2(text, qPrintable(name));
            const double worst = Contrast::worstBehind(scene.window(), text);
            QVERIFY2(worst >= Contrast::required(text), qPrintable(name + ": " + QString::number(worst)));
        }
        // A failed screenshot save fails the test.
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GrowthSectionsLoaded.png")));
    }

    // Covers the clamping at both ends: absent or negative confidence reads 0% and a fraction of
    // 0, and anything at or above 1 reads 100% and 1. The percent is truncated, not rounded: 0.875
    // shows 87% and 0.999 shows 99%, while the fraction keeps the exact value.
    void skillBarsFollowTheConfidence_data()
    {
        QTest::addColumn<QJsonValue>("confidence");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<double>("fraction");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "0%" << 0.0;
        QTest::newRow("negative") << QJsonValue(-0.2) << "0%" << 0.0;
        QTest::newRow("0.875") << QJsonValue(0.875) << "87%" << 0.875;
        QTest::newRow("0.999") << QJsonValue(0.999) << "99%" << 0.999;
        QTest::newRow("1.0") << QJsonValue(1.0) << "100%" << 1.0;
        QTest::newRow("1.7") << QJsonValue(1.7) << "100%" << 1.0;
    }
    void skillBarsFollowTheConfidence()
    {
        QFETCH(QJsonValue, confidence);
        QFETCH(QString, percent);
        QFETCH(double, fraction);
        // The undefined row leaves the key out entirely; every other row inserts it with its
        // number.
        QJsonObject skill{{"name", "s"}};
        if (!confidence.isUndefined())
            skill.insert("confidence", confidence);
        // A skill with only a name must parse in every row, so the checks below never dereference
        // an empty result.
        const auto parsed = AgentSkill::fromJson(skill);
        QVERIFY(parsed);
        QCOMPARE(AgentSoulSectionsModel::skillPercentText(*parsed), percent);
        QCOMPARE(AgentSoulSectionsModel::skillFraction(*parsed), fraction);
    }

    // Items alone give only TOOLKIT, skills alone give both TOOLKIT and SKILLS, and neither gives
    // no header but the toolkit empty state.
    void theToolkitsShapesChooseItsHeaders_data()
    {
        QTest::addColumn<QJsonObject>("toolkit");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<bool>("empty");
        const QJsonArray items{QJsonObject{{"name", "a"}}};
        const QJsonArray skills{QJsonObject{{"name", "s"}}};
        QTest::newRow("items only") << toolkitBody(items, {}) << QStringList{"TOOLKIT"} << false;
        QTest::newRow("skills only") << toolkitBody({}, skills) << QStringList({"TOOLKIT", "SKILLS"}) << false;
        QTest::newRow("neither") << toolkitBody({}, {}) << QStringList() << true;
    }
    void theToolkitsShapesChooseItsHeaders()
    {
        QFETCH(QJsonObject, toolkit);
        QFETCH(QStringList, headers);
        QFETCH(bool, empty);
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        daemon.toolkit().respondJson(toolkit);
        // Learning answers empty in every row, so its empty state is checked alongside each
        // toolkit shape.
        daemon.learning().respondJson(GrowthBodies::emptyLearning());
        QmlScene scene(sectionsScene, {440, 1100});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(sectionsSettled(scene));
        // The two header lists are concatenated, so the order TOOLKIT before SKILLS is part of the
        // expectation.
        QCOMPARE(sectionTexts(scene, "toolkitHeader") + sectionTexts(scene, "skillsHeader"), headers);
        QCOMPARE(sectionShown(scene, "toolkitEmpty"), empty);
        // Learning with nothing in it: its empty state, and no header.
        QVERIFY(sectionShown(scene, "learningEmpty"));
        QVERIFY(!sectionShown(scene, "learningHeader"));
        QQuickItem *learningEmpty = visibleItem(scene.root(), "learningEmpty");
        QCOMPARE(learningEmpty->property("title").toString(), QStringLiteral("No learning yet"));
        QCOMPARE(learningEmpty->property("hint").toString(),
                 QStringLiteral("Learning status will appear after the next growth event."));
        if (empty) {
            QQuickItem *toolkitEmpty = visibleItem(scene.root(), "toolkitEmpty");
            QCOMPARE(toolkitEmpty->property("title").toString(), QStringLiteral("No toolkit yet"));
            QCOMPARE(toolkitEmpty->property("hint").toString(),
                     QStringLiteral("This agent has not reported tools or skills."));
        }
    }

    // A 500 on the toolkit shows its error in place without a retry, while a learning answer
    // holding only daily statuses still shows its section, drawing only the first of the three
    // entries as "date: learned".
    void failuresAndAbsencesShowInPlace()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        daemon.toolkit().respond(500, "{}");
        daemon.learning().respondJson({{"daily_status", QJsonArray{QJsonObject{{"date", "d1"}, {"learned", "l1"}},
                                                                   QJsonObject{{"date", "d2"}, {"learned", "l2"}},
                                                                   QJsonObject{{"date", "d3"}, {"learned", "l3"}}}},
                                       {"aspirational_targets", QJsonArray()},
                                       {"competition_analysis", QJsonArray()}});
        QmlScene scene(sectionsScene, {440, 1100});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(sectionsSettled(scene));
        QCOMPARE(visibleItem(scene.root(), "toolkitError")->property("message").toString(),
                 QStringLiteral("Toolkit unavailable: HTTP 500"));
        QCOMPARE(visibleItem(scene.root(), "toolkitError")->property("hasRetry").toBool(), false);
        QCOMPARE(sectionTexts(scene, "learningHeader"), QStringList{"LEARNING"});
        QCOMPARE(sectionTexts(scene, "labelText"), QStringList{"d1: l1"});

        // A toolkit the daemon does not know leaves its sub-section out.
        FakeGrowthDaemon second;
        // A 404 reads as "hidden" even though the body is a full toolkit, so no loading, error,
        // empty or content part of the toolkit is shown, while learning still renders.
        second.toolkit().respond(404, QJsonDocument(GrowthBodies::toolkit()).toJson());
        second.learning().respondJson(GrowthBodies::learning());
        QmlScene hidden(sectionsScene, {440, 1100});
        QVERIFY_SCENE(hidden);
        QTRY_VERIFY(sectionsSettled(hidden));
        QCOMPARE(sectionsModelOf(hidden)->toolkitName(), QStringLiteral("hidden"));
        for (const char *name : {"toolkitLoading", "toolkitError", "toolkitEmpty", "toolkitSection"})
            QVERIFY2(!sectionShown(hidden, name), name);
        QCOMPARE(sectionTexts(hidden, "learningHeader"), QStringList{"LEARNING"});
    }

    // With no daemon reachable both fetches fail; each message must carry some reason after its
    // prefix, which is why the sizes must exceed 21 and 22, the lengths of "Toolkit unavailable: "
    // and "Learning unavailable: ".
    void aDaemonThatIsDownShowsBothErrors()
    {
        pointGrowthDaemonNowhere();
        QmlScene scene(sectionsScene, {440, 700});
        QVERIFY_SCENE(scene);
        QTRY_VERIFY(sectionsSettled(scene));
        const QString toolkit = visibleItem(scene.root(), "toolkitError")->property("message").toString();
        const QString learning = visibleItem(scene.root(), "learningError")->property("message").toString();
        QVERIFY2(toolkit.startsWith("Toolkit unavailable: ") && toolkit.size() > 21, qPrintable(toolkit));
        QVERIFY2(learning.startsWith("Learning unavailable: ") && learning.size() > 22, qPrintable(learning));
        QCOMPARE(sectionTexts(scene, "growthHeader"), QStringList{"GROWTH"});
        // The progress meter fails on its own and shows its own error, while the growth header
        // stays.
        QTRY_VERIFY(sectionShown(scene, "meterError"));
        QVERIFY(scene.waitForLayout());
        QVERIFY(scene.window().grabWindow().save(screenshotPath("GrowthSectionsDaemonDown.png")));
    }

    // The toolkit answer is delayed by 300 ms so learning arrives first, yet the model must emit
    // toolkitChanged before learningChanged, and toolkit must already be loaded once learning is.
    void theToolkitIsStoredFirstWhateverAnswersFirst()
    {
        FakeGrowthDaemon daemon;
        daemon.progress().respondJson(GrowthBodies::progress());
        daemon.toolkit().respondJson(GrowthBodies::toolkit()).after(300ms);
        daemon.learning().respondJson(GrowthBodies::learning());
        AgentSoulSectionsModel model;
        SignalRecorder recorder(&model);
        model.setAgentID("designer");
        model.setOnScreen(true);
        QVERIFY(daemon.server.waitForRequests(2, 20s));
        QTRY_COMPARE(model.learningName(), QStringLiteral("loaded"));
        QCOMPARE(model.toolkitName(), QStringLiteral("loaded"));
        QStringList stores = recorder.names();
        // The property signals for the agent ID and the on-screen flag are dropped so that only
        // the store signals are compared.
        stores.removeAll("agentIDChanged");
        stores.removeAll("onScreenChanged");
        QCOMPARE(stores, QStringList({"toolkitChanged", "learningChanged"}));

        // A second appearance keeps both outcomes until the new ones land.
        recorder.clear();
        // Going off and back on screen starts a second round of requests (the third and fourth);
        // once they are received, both names must still be "loaded" rather than reset to
        // "loading".
        model.setOnScreen(false);
        model.setOnScreen(true);
        QVERIFY(daemon.server.waitForRequests(4, 20s));
        QCOMPARE(model.toolkitName(), QStringLiteral("loaded"));
        QCOMPARE(model.learningName(), QStringLiteral("loaded"));
        // The refetch must store learning exactly once.
        QTRY_COMPARE(recorder.count("learningChanged"), 1);
    }

    // No endpoint answers, so all three requests stay open; leaving the inner block destroys the
    // scene, and the server must then see all three abandoned.
    void sectionsGoneMidRequestCancelThem()
    {
        FakeGrowthDaemon daemon;
        daemon.toolkit().neverAnswer();
        daemon.learning().neverAnswer();
        daemon.progress().neverAnswer();
        {
            QmlScene scene(sectionsScene, {440, 700});
            QVERIFY_SCENE(scene);
            QVERIFY(daemon.server.waitForRequests(3, 20s));
        }
        QTRY_COMPARE(daemon.server.abandoned().size(), 3);
    }
};

DZ_TEST(AgentSoulSectionsTest)

#include "tst_AgentSoulSections.moc"
