/*
 * Checks the table of free casts that the onboarding page builds, and the rules that turn a
 * profile's chosen brain tier into a count of unlocked skills. The designer is the only cast, and
 * each of its skills carries a minimum tier. A tier below every minimum unlocks none, while one
 * above every minimum unlocks all eight.
 */
#include "BrainTierRows.h"

#include "support/TestMain.h"

#include "Cast/CastPage.h"

#include <QTest>

using CastPage::CastDef;
using CastPage::CastSkill;

// The cast the onboarding page introduces and the tier rules of its cards.
class CastPageTableTest : public QObject
{
    Q_OBJECT
private slots:
    void theTableHoldsTheDesignerExactly()
    {
        const QList<CastDef> &casts = CastPage::freeCasts();
        QCOMPARE(casts.size(), 1);
        const CastDef &designer = casts.first();
        QCOMPARE(designer.id, QStringLiteral("designer"));
        QCOMPARE(designer.name, QStringLiteral("Designer"));
        QCOMPARE(designer.persona, QStringLiteral("All-knowing · Plan · Design · Build · Ship"));
        QCOMPARE(designer.accent, QColor::fromRgbF(0.02f, 0.71f, 0.83f, 1.0f));
        QStringList ids;
        QList<int> tiers;
        for (const CastSkill &skill : designer.skills) {
            // Every skill's label is its id as it stands, so the page shows the ids themselves.
            QCOMPARE(skill.label, skill.id);
            ids << skill.id;
            tiers << skill.minTier;
        }
        QCOMPARE(ids, (QStringList{"plan", "design", "build", "research", "deploy", "compose", "suggest",
                                   "course-correct"}));
        // Minimum tiers follow the same order as the ids: research, deploy and compose need tier
        // 2, and course-correct needs 3.
        QCOMPARE(tiers, (QList<int>{1, 1, 1, 2, 2, 2, 1, 3}));
        // Built once: every caller shares the same list.
        QCOMPARE(&CastPage::freeCasts(), &casts);
    }

    // Rows come from addBrainTierRows: whether there is a profile, its chosen tier if any, and the
    // tier and count text expected.
    void brainTierAndUnlockedSkills_data() { addBrainTierRows(); }
    void brainTierAndUnlockedSkills()
    {
        QFETCH(bool, hasProfile);
        QFETCH(std::optional<qint64>, chosen);
        QFETCH(int, tier);
        QFETCH(QString, count);
        std::optional<Profile> profile;
        // Without a profile, castBrainTier receives an empty optional; with one, only
        // chosenBrainTier is set on it.
        if (hasProfile) {
            profile.emplace(QStringLiteral("ann@example.org"), QString(), QDateTime::currentDateTimeUtc());
            profile->chosenBrainTier = chosen;
        }
        QCOMPARE(CastPage::castBrainTier(profile), tier);
        QCOMPARE(QStringLiteral("%1 of 8 skills").arg(CastPage::unlockedSkillCount(CastPage::freeCasts().first(), tier)),
                 count);
    }

    void unlockedCountsOutsideThePagesTiers()
    {
        const CastDef &designer = CastPage::freeCasts().first();
        // These are tiers outside those the page uses: zero and negative unlock nothing, 7 unlocks
        // all eight, and a default CastDef has no skills to count.
        QCOMPARE(CastPage::unlockedSkillCount(designer, 0), 0);
        QCOMPARE(CastPage::unlockedSkillCount(designer, -5), 0);
        QCOMPARE(CastPage::unlockedSkillCount(designer, 7), 8);
        QCOMPARE(CastPage::unlockedSkillCount(CastDef{}, 3), 0);
    }
};

DZ_TEST(CastPageTableTest)
#include "tst_CastPageTable.moc"
