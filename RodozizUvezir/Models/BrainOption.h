#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// One of the four places an agent's brain can live, with what the cards show
// and what has to be on this machine for it to work.
class BrainOption
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString agentID MEMBER agentID CONSTANT)
    Q_PROPERTY(Tier tier MEMBER tier CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString modelName READ modelNameText CONSTANT)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes CONSTANT)
    Q_PROPERTY(double ramRequiredGB MEMBER ramRequiredGB CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
public:
    enum class Tier { cloud, full, partial, bundled };
    Q_ENUM(Tier)

    QString id;
    QString agentID;
    Tier tier = Tier::cloud;
    QString label;
    std::optional<QString> modelName;
    qint64 sizeBytes = 0;
    double ramRequiredGB = 0;
    QString description;

    // cloud, full, partial, bundled.
    static const QList<Tier> &allTiers();
    static QString rawValue(Tier tier);
    // Exact, case-sensitive: "Full" gives none.
    static std::optional<Tier> tierFromRawValue(const QString &raw);

    QString modelNameText() const { return modelName.value_or(QString()); }
    friend bool operator==(const BrainOption &, const BrainOption &) = default;
};

Q_DECLARE_METATYPE(BrainOption)
