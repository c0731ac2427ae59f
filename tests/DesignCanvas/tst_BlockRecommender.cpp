#include "support/TestMain.h"

#include "DesignCanvas/BlockRecommender.h"
#include "DesignCanvas/ComponentCatalog.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what each recomputation saw.
class CountingRecommender : public BlockRecommender
{
public:
    QStringList seen; // "<agent>|<model>|<brief>"
    void recomputeOrder() override
    {
        seen << pendingAgent.value_or("-") + '|' + pendingLLM.value_or("-") + '|' + pendingBrief().value_or("-");
    }
};

} // namespace

// A burst of briefs costs one recomputation, with the newest brief.
class BlockRecommenderTest : public QObject
{
    Q_OBJECT
private slots:
    void briefsAreDebounced()
    {
        CountingRecommender recommender;
        recommender.setBriefDelay(50ms);
        recommender.pendingAgent = QStringLiteral("designer");
        recommender.setBrief(QStringLiteral("first"));
        recommender.setBrief(QStringLiteral("second"));
        QVERIFY(recommender.seen.isEmpty());
        QTRY_COMPARE(recommender.seen, QStringList{"designer|-|second"});

        recommender.pendingLLM = QStringLiteral("mac:qwen");
        recommender.setBrief(QStringLiteral("third"));
        QTRY_COMPARE(recommender.seen.size(), 2);
        QCOMPARE(recommender.seen.constLast(), QStringLiteral("designer|mac:qwen|third"));
    }

    // The catalog's seams answer while installed; an empty function gives the
    // shipped catalog back.
    void installedFunctionsStandInForTheCatalog()
    {
        QVERIFY(ComponentCatalog::snippet("Buttons", "primary-cta"));
        QCOMPARE(ComponentCatalog::briefingFor("a landing page", 3).size(), 3);
        ComponentCatalog::setSnippetFunction([](const QString &, const QString &) { return std::nullopt; });
        ComponentCatalog::setBriefingFunction([](const QString &, int) {
            return QList<ComponentCatalog::Item>{{"hero", "a", "", "", ""}, {"hero", "b", "", "", ""}, {"cta", "c", "", "", ""}};
        });
        ComponentCatalog::setDescriptionFunction([](const ComponentCatalog::Item &item) { return item.id(); });
        QCOMPARE(ComponentCatalog::snippet("Buttons", "primary-cta"), std::nullopt);
        QCOMPARE(ComponentCatalog::briefingFor("brief", 2).size(), 2);
        QVERIFY(ComponentCatalog::briefingFor("brief", -1).isEmpty());
        QCOMPARE(ComponentCatalog::Item({"Buttons", "primary-cta", "", "", ""}).promptDescription(), "Buttons/primary-cta");

        ComponentCatalog::setSnippetFunction({});
        ComponentCatalog::setBriefingFunction({});
        ComponentCatalog::setDescriptionFunction({});
        QVERIFY(ComponentCatalog::snippet("Buttons", "primary-cta"));
        QCOMPARE(ComponentCatalog::briefingFor("brief", 2).size(), 2);
        QVERIFY(ComponentCatalog::Item({"Buttons", "primary-cta", "", "", ""})
                    .promptDescription()
                    .startsWith(QString::fromUtf8("  Buttons/primary-cta — ")));
    }
};

DZ_TEST(BlockRecommenderTest)

#include "tst_BlockRecommender.moc"
