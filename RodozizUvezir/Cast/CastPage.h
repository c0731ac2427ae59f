#pragma once

#include "Core/Profile.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The onboarding cast page's records and rules: who is introduced, which of
// their skills the user's brain unlocks, and how the brain choice maps to the
// three tiers the cards show. CastPage.qml is the page itself.
namespace CastPage {

// One skill of a cast member; unlocked from `minTier` on.
struct CastSkill
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int minTier MEMBER minTier)
public:
    QString id;
    QString label;
    int minTier = 1;

    bool operator==(const CastSkill &) const = default;
};

// One cast member: its id also names its cast folder ("Cast/<id>").
struct CastDef
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString persona MEMBER persona)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QList<CastPage::CastSkill> skills MEMBER skills)
public:
    QString id;
    QString name;
    QString persona;
    QColor accent;
    QList<CastSkill> skills;

    bool operator==(const CastDef &) const = default;
};

// The cast the page introduces, in the order it shows them; built once.
const QList<CastDef> &freeCasts();

// The tier every card shows, 1 to 3, from the brain the user chose: 2 or 3
// give tier 2, 4 or 5 tier 3, anything else (none, skipped, out of range) 1.
int castBrainTier(const std::optional<Profile> &profile);
int castBrainTier(std::optional<qint64> chosenBrainTier);

// The skills of `cast` whose minimum tier is at most `tier`.
int unlockedSkillCount(const CastDef &cast, int tier);

} // namespace CastPage

Q_DECLARE_METATYPE(CastPage::CastSkill)
Q_DECLARE_METATYPE(CastPage::CastDef)
