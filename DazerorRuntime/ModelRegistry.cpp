/*
 * Keeps the registry's list and sends every change through publish(), which sorts it into display
 * order, stores it and signals, whether or not anything changed. merge rebuilds the list from the
 * held entries first and the incoming ones second, keyed by id.
 */
#include "ModelRegistry.h"

#include "TextOrder.h"

#include <QHash>

#include <tuple>

namespace Dazeror {

ModelRegistry::ModelRegistry(QObject *parent)
    : QObject(parent)
{
}

void ModelRegistry::setSnapshot(const QList<ModelDescriptor> &snapshot)
{
    publish(snapshot);
}

void ModelRegistry::merge(const QList<ModelDescriptor> &incoming)
{
    QList<ModelDescriptor> merged;
    QHash<QString, qsizetype> indexByID;
    const auto put = [&](const ModelDescriptor &descriptor) {
        // A repeated id overwrites the slot where that id first appeared: held [a1, a2] sharing an
        // id leaves a2 there, and an incoming a3 then replaces a2.
        if (const auto held = indexByID.constFind(descriptor.id); held != indexByID.cend()) {
            merged[*held] = descriptor;
            return;
        }
        indexByID.insert(descriptor.id, merged.size());
        merged.append(descriptor);
    };
    for (const ModelDescriptor &descriptor : m_descriptors)
        put(descriptor);
    for (const ModelDescriptor &descriptor : incoming)
        put(descriptor);
    publish(std::move(merged));
}

std::optional<ModelDescriptor> ModelRegistry::descriptor(const QString &id) const
{
    for (const ModelDescriptor &descriptor : m_descriptors) {
        if (descriptor.id == id)
            return descriptor;
    }
    return std::nullopt;
}

void ModelRegistry::sortForDisplay(QList<ModelDescriptor> &descriptors)
{
    // An absent host goes before every present one, the empty text included.
    TextOrder::stableSortBy(descriptors, [](const ModelDescriptor &d) {
        // Tuples compare left to right and false sorts before true, so adapters come first, then
        // absent hosts before any present one; the empty host text only breaks the tie among
        // present ones.
        return std::make_tuple(!d.trainedAdapter, d.host.has_value(), TextOrder::key(d.host.value_or(QString())),
                               TextOrder::key(d.displayName));
    });
}

void ModelRegistry::publish(QList<ModelDescriptor> descriptors)
{
    sortForDisplay(descriptors);
    m_descriptors = std::move(descriptors);
    emit descriptorsChanged();
}

} // namespace Dazeror
