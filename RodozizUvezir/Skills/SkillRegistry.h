#pragma once

#include "Core/Colours.h"
#include "Souls/Soul.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class SoulLoader;

// One skill: a bullet of an agent's soul. SkillRegistry::Skill.
struct SkillRegistrySkill
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString agentID MEMBER agentID)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QStringList keywords MEMBER keywords)
public:
    QString id;           // "<agent>.<slug>", unique across the registry
    QString agentID;
    QString title;        // the bullet before its separator, Markdown kept
    QString detail;       // the bullet after it; empty without one
    QStringList keywords; // distinct tokens of title and detail, sorted
    friend bool operator==(const SkillRegistrySkill &, const SkillRegistrySkill &) = default;
};

// A skill found for a task, with its score. SkillRegistry::Match.
struct SkillRegistryMatch
{
    Q_GADGET
    Q_PROPERTY(QString agentID MEMBER agentID)
    Q_PROPERTY(SkillRegistrySkill skill MEMBER skill)
    Q_PROPERTY(double score MEMBER score)
public:
    QString agentID;
    SkillRegistrySkill skill;
    double score = 0;
    friend bool operator==(const SkillRegistryMatch &, const SkillRegistryMatch &) = default;
};

// The agents' skills, read from the bullets under each soul's skills heading:
// kept per agent, ordered for display, matched to free-text tasks, and built
// again from the souls whenever a soul changes. Main thread only.
class SkillRegistry : public QObject
{
    Q_OBJECT
    // Agent id → list of Skill, in bullet order; only agents with a skill.
    Q_PROPERTY(QVariantMap skillsByAgent READ skillsByAgentValue NOTIFY skillsByAgentChanged)
    // The keys of skillsByAgent in display order.
    Q_PROPERTY(QStringList agentOrder READ agentOrder NOTIFY agentOrderChanged)

public:
    using Skill = SkillRegistrySkill;
    using Match = SkillRegistryMatch;

    using SkillMap = QMap<QString, QList<Skill>>;
    // The loaded souls by agent id, read once per reload and at every title lookup.
    using SoulSource = std::function<QMap<QString, Soul>()>;

    // Created on first use over the process-wide soul loader; lives for the
    // rest of the process.
    static SkillRegistry &shared();
    static SoulSource sourceOf(const SoulLoader &loader);

    // A registry of its own over `souls` (tests): reloads at once, then
    // follows "dazeror.soulChanged".
    explicit SkillRegistry(SoulSource souls, QObject *parent = nullptr);

    const SkillMap &skillsByAgent() const { return m_skillsByAgent; }
    const QStringList &agentOrder() const { return m_agentOrder; }

    // Builds both published fields again from the souls and publishes them,
    // skills first.
    Q_INVOKABLE void reload();

    // The skills sharing keywords with the task, best first, at most `limit`;
    // a negative limit gives none.
    QList<Match> match(const QString &task, qsizetype limit) const;
    std::optional<QString> bestAgent(const QString &task) const;
    // The first skill whose id is exactly `id`.
    std::optional<Skill> skill(const QString &id) const;

    Q_INVOKABLE QString displayName(const QString &agentID) const;
    Q_INVOKABLE QColor accentColor(const QString &agentID, ColourGroup *tone = nullptr) const;
    // For views: the skill as a Skill value, or undefined.
    Q_INVOKABLE QVariant skillValue(const QString &id) const;

    static QList<Skill> parseSkills(const QString &soulText, const QString &agentID);
    static QString slug(const QString &text);
    static QSet<QString> tokenize(const QString &text);

    static const QSet<QString> &stopWords();
    static const QStringList &agentRank();

signals:
    void skillsByAgentChanged();
    void agentOrderChanged();

private:
    static std::optional<Skill> makeSkill(const QString &bullet, const QString &agentID,
                                          QSet<QString> &takenSlugs, QMap<QString, int> &nextSuffix);
    static QStringList orderedAgents(QStringList agentIDs);
    QVariantMap skillsByAgentValue() const;

    SoulSource m_souls;
    SkillMap m_skillsByAgent;
    QStringList m_agentOrder;
};

Q_DECLARE_METATYPE(SkillRegistrySkill)
Q_DECLARE_METATYPE(SkillRegistryMatch)
