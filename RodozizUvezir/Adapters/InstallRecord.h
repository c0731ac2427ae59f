#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One trained adapter created in this machine's Ollama and remembered in
// "installed-adapters.json" (keys as the field names).
struct InstallRecord
{
    Q_GADGET
    Q_PROPERTY(QString modelName MEMBER modelName)
    Q_PROPERTY(QDateTime installedAt MEMBER installedAt)
    Q_PROPERTY(QString sourceDir MEMBER sourceDir)
    Q_PROPERTY(QVariant trainingDate READ trainingDateValue)
    Q_PROPERTY(QVariant sampleCount READ sampleCountValue)
    Q_PROPERTY(QVariant trainer READ trainerValue)
public:
    QString modelName;
    QDateTime installedAt;
    QString sourceDir;
    // Exactly as the adapter's manifest gives it.
    std::optional<QString> trainingDate;
    std::optional<qint64> sampleCount;
    // The machine or source that trained it.
    std::optional<QString> trainer;

    QJsonObject toJson() const;
    // Nothing when a required field is missing or any field has the wrong type.
    static std::optional<InstallRecord> fromJson(const QJsonObject &object);

    QVariant trainingDateValue() const;
    QVariant sampleCountValue() const;
    QVariant trainerValue() const;

    bool operator==(const InstallRecord &) const = default;
};

// One MLX adapter found in the training folder for Apple silicon, remembered
// in "discovered-mac-adapters.json" (snake_case keys, as the training tools
// write theirs). Its folder is its identity.
struct MacAdapterRecord
{
    Q_GADGET
    Q_PROPERTY(QString modelName MEMBER modelName)
    Q_PROPERTY(QVariant trainingDate READ trainingDateValue)
    Q_PROPERTY(QVariant sampleCount READ sampleCountValue)
    Q_PROPERTY(QVariant baseModel READ baseModelValue)
    Q_PROPERTY(QString adapterPath MEMBER adapterPath)
    Q_PROPERTY(QDateTime discoveredAt MEMBER discoveredAt)
public:
    QString modelName;
    std::optional<QString> trainingDate;
    std::optional<qint64> sampleCount;
    std::optional<QString> baseModel;
    QString adapterPath;
    QDateTime discoveredAt;

    QJsonObject toJson() const;
    static std::optional<MacAdapterRecord> fromJson(const QJsonObject &object);

    QVariant trainingDateValue() const;
    QVariant sampleCountValue() const;
    QVariant baseModelValue() const;

    bool operator==(const MacAdapterRecord &) const = default;
};

Q_DECLARE_METATYPE(InstallRecord)
Q_DECLARE_METATYPE(MacAdapterRecord)

namespace AdapterRecords {

// Every element decoded, or nothing when any one of them does not decode:
// a list read only in part would be saved back without the rest.
std::optional<QList<InstallRecord>> installRecords(const QJsonArray &array);
std::optional<QList<MacAdapterRecord>> macRecords(const QJsonArray &array);

// Stable, newest training date first; a missing date counts as the empty
// text, so undated records come last.
void sortByTrainingDate(QList<MacAdapterRecord> &records);

template<typename Record>
QVariantList forScreens(const QList<Record> &records)
{
    QVariantList list;
    for (const Record &record : records)
        list.append(QVariant::fromValue(record));
    return list;
}

} // namespace AdapterRecords
