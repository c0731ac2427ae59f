#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include <optional>

// One rung of the first-run brain ladder. Read leniently: "tier", "model_id"
// and "display_name" are required; the rest take their defaults when absent,
// null, of another type or (for the whole numbers) not whole or out of range.
class BrainStarter
{
    Q_GADGET
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString tier MEMBER tier)
    Q_PROPERTY(qint64 tierIndex MEMBER tierIndex)
    Q_PROPERTY(qint64 recommendedForRAMGB MEMBER recommendedForRAMGB)
    Q_PROPERTY(QString modelID MEMBER modelID)
    Q_PROPERTY(QString displayName MEMBER displayName)
    Q_PROPERTY(double sizeGB MEMBER sizeGB)
    Q_PROPERTY(QString family MEMBER family)
    Q_PROPERTY(QString quantization MEMBER quantization)
    Q_PROPERTY(QString blurb MEMBER blurb)
    Q_PROPERTY(QStringList capabilityTags MEMBER capabilityTags)
    Q_PROPERTY(qint64 headroomRequiredGB MEMBER headroomRequiredGB)
    Q_PROPERTY(bool sha256Pending MEMBER sha256Pending)
    // null when there are none
    Q_PROPERTY(QVariant notes READ notesValue)
    Q_PROPERTY(QString sizeAndRAMSummary READ sizeAndRAMSummary)
public:
    QString tier;
    qint64 tierIndex = 0;
    qint64 recommendedForRAMGB = 8;
    QString modelID;
    QString displayName;
    double sizeGB = 0;
    QString family = QStringLiteral("ollama");
    QString quantization = QStringLiteral("Q4_K_M");
    QString blurb;
    QStringList capabilityTags;
    qint64 headroomRequiredGB = 6;
    bool sha256Pending = true;
    std::optional<QString> notes;

    // A starter is identified by the model it installs.
    QString id() const { return modelID; }

    // "4.7 GB · 16 GB RAM · Q4_K_M": the size with one decimal and a point
    // whatever the locale, the memory as a whole number, then the quantization.
    QString sizeAndRAMSummary() const;

    // Nothing when a required field is not text; `error` says which.
    static std::optional<BrainStarter> fromJson(const QJsonValue &value, QString *error = nullptr);
    // Every field under its key; "notes" only when there are some.
    QJsonObject toJson() const;

    friend bool operator==(const BrainStarter &, const BrainStarter &) = default;

private:
    QVariant notesValue() const { return notes ? QVariant(*notes) : QVariant(); }
};

size_t qHash(const BrainStarter &starter, size_t seed = 0) noexcept;

// The starters offered for one memory size.
class BrainRecommendation
{
    Q_GADGET
    Q_PROPERTY(BrainStarter recommended MEMBER recommended)
    Q_PROPERTY(BrainStarter lightest MEMBER lightest)
    Q_PROPERTY(BrainStarter maximum MEMBER maximum)
    Q_PROPERTY(bool hasMaximumUpgrade READ hasMaximumUpgrade)
public:
    BrainStarter recommended;
    BrainStarter lightest;
    BrainStarter maximum;

    // The maximum is a heavier tier than the recommended one.
    bool hasMaximumUpgrade() const { return recommended.tierIndex < maximum.tierIndex; }

    friend bool operator==(const BrainRecommendation &, const BrainRecommendation &) = default;
};
