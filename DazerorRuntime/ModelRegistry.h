#pragma once

#include "DazerorRuntime/ModelDescriptor.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace Dazeror {

// The models a host could run, always in display order: trained adapters first,
// then models without a host, then by host, then by display name. Main thread.
class ModelRegistry : public QObject
{
    Q_OBJECT
    // Republished once by every setSnapshot and merge, changed or not.
    Q_PROPERTY(QList<Dazeror::ModelDescriptor> descriptors READ descriptors NOTIFY descriptorsChanged)
    // Reserved for hosts that report trouble here; the registry itself never fails.
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    explicit ModelRegistry(QObject *parent = nullptr);

    const QList<ModelDescriptor> &descriptors() const { return m_descriptors; }
    QString lastError() const { return m_lastError; }

    // Replaces the list as given; two entries with one id both stay.
    void setSnapshot(const QList<ModelDescriptor> &snapshot);
    // Adds or replaces by id; the incoming entry wins, nothing is removed. Of several
    // held entries with one id, the later in display order is the one that stays.
    void merge(const QList<ModelDescriptor> &incoming);
    // The first held descriptor with exactly this id.
    std::optional<ModelDescriptor> descriptor(const QString &id) const;

    // Sorts stably by the display order; a total order, so any mix of absent and
    // empty hosts is safe.
    static void sortForDisplay(QList<ModelDescriptor> &descriptors);

signals:
    void descriptorsChanged();
    void lastErrorChanged();

private:
    void publish(QList<ModelDescriptor> descriptors);

    QList<ModelDescriptor> m_descriptors;
    QString m_lastError;
};

} // namespace Dazeror
