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

    void catalogAnswersNoBlockUntilInstalled()
    {
        QCOMPARE(ComponentCatalog::snippet("hero", "x"), std::nullopt);
        QVERIFY(ComponentCatalog::briefingFor("a landing page", 3).isEmpty());
        ComponentCatalog::setBriefingFunction([](const QString &, int) {
            return QList<ComponentCatalog::Item>{{"hero", "a", "", ""}, {"hero", "b", "", ""}, {"cta", "c", "", ""}};
        });
        QCOMPARE(ComponentCatalog::briefingFor("brief", 2).size(), 2);
        ComponentCatalog::setBriefingFunction({});
        QVERIFY(ComponentCatalog::briefingFor("brief", 2).isEmpty());
    }
};

DZ_TEST(BlockRecommenderTest)

#include "tst_BlockRecommender.moc"
