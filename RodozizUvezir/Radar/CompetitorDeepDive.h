#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One threat a competitor poses, as the radar script wrote it. The id is made
// afresh each time the record is built: it tells rows apart, nothing more.
class CompetitorThreat
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString severity MEMBER severity CONSTANT)
    Q_PROPERTY(QString why MEMBER why CONSTANT)

public:
    QUuid id;
    QString label;
    QString severity;
    QString why;
};

// One opening a competitor leaves us, with the script's effort guess.
class CompetitorOpportunity
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString effort MEMBER effort CONSTANT)
    Q_PROPERTY(QString why MEMBER why CONSTANT)

public:
    QUuid id;
    QString label;
    QString effort;
    QString why;
};

// One competitor's deep-dive: its identity from a registry entry and the rest
// from its newest usable snapshot. A stub (no snapshot) has no `sourceDate`.
// Every value the files leave out or mistype takes its default.
class CompetitorDeepDive
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString vendor MEMBER vendor CONSTANT)
    Q_PROPERTY(QString category MEMBER category CONSTANT)
    Q_PROPERTY(QString threatLevel MEMBER threatLevel CONSTANT)
    Q_PROPERTY(QColor threatColor READ threatColor CONSTANT)
    Q_PROPERTY(QColor stanceColor READ stanceColor CONSTANT)

public:
    using Threat = CompetitorThreat;
    using Opportunity = CompetitorOpportunity;

    QString id;
    QString name;
    QString vendor;
    QString category;
    QString threatLevel;
    std::optional<QString> differentiator;
    std::optional<QString> summary;
    QStringList whatTheyShipWell;
    QStringList whatTheyLack;
    QStringList featureDeltas;
    QList<Threat> threats;
    QList<Opportunity> opportunities;
    std::optional<QString> stance;
    std::optional<QString> stanceReason;
    QStringList evidenceLinks;
    std::optional<QString> sourceDate;

    // Nothing without a string "id" in the registry entry.
    static std::optional<CompetitorDeepDive> from(const QJsonObject &registry, const QJsonObject &snapshot,
                                                  const QString &sourceDate);
    static std::optional<CompetitorDeepDive> stubFromRegistry(const QJsonObject &registry);

    // Exact, case-sensitive matches; anything else is the system grey.
    QColor threatColor() const { return threatColorOf(threatLevel); }
    QColor stanceColor() const { return stanceColorOf(stance); }
    static QColor threatColorOf(const QString &threatLevel);
    static QColor stanceColorOf(const std::optional<QString> &stance);
    bool isStub() const { return !sourceDate.has_value(); }
};
