/*
 * Builds, on each read of rows, a list of maps for QML from the status service's per-surface
 * snapshots and a colour group. componentComplete looks the service up in the QML environment only
 * when none was assigned, and setCompute keeps a single connection that forwards snapshotsChanged
 * as rowsChanged. The static helpers turn one snapshot into hover text, status text and colours,
 * and each tests active before reachable, so a routing surface shows the accent whatever its
 * reachability. Without a colour group the shared light colours are used.
 */
#include "Fleet/ComputeDotsModel.h"

#include "Core/Colours.h"
#include "Core/DecimalText.h"
#include "Core/QmlEnvironment.h"

namespace {

// Scales the colour's own alpha instead of replacing it: a colour at alpha 0.8 faded by 0.35 ends
// at 0.28.
QColor faded(const QColor &colour, qreal opacity)
{
    QColor result = colour;
    result.setAlphaF(colour.alphaF() * opacity);
    return result;
}

} // namespace

ComputeDotsModel::ComputeDotsModel(QObject *parent)
    : QObject(parent)
{
}

void ComputeDotsModel::componentComplete()
{
    // Runs after QML has applied its bindings, so a compute set in QML is kept and the environment
    // is asked only as a fallback.
    if (!m_compute)
        setCompute(QmlEnvironment::lookup<ComputeStatusService>(this, "ComputeStatusService"));
}

void ComputeDotsModel::setColours(ColourGroup *colours)
{
    if (m_colours == colours)
        return;
    m_colours = colours;
    emit rowsChanged();
}

const ColourGroup &ComputeDotsModel::palette() const
{
    return m_colours ? *m_colours : *Colours::shared().light();
}

void ComputeDotsModel::setCompute(ComputeStatusService *compute)
{
    if (m_compute == compute)
        return;
    // Drops the link to the previous service first, so a replaced service can no longer fire
    // rowsChanged on this model.
    disconnect(m_link);
    m_compute = compute;
    if (m_compute)
        m_link = connect(m_compute, &ComputeStatusService::snapshotsChanged, this, &ComputeDotsModel::rowsChanged);
    emit computeChanged();
    // Rows read from the service, so changing the service changes them too.
    emit rowsChanged();
}

// Without a status service every surface draws from a default snapshot, so
// the strip keeps its four dots.
QVariantList ComputeDotsModel::rows() const
{
    QVariantList rows;
    for (Surface surface : ComputeStatusService::allCases()) {
        const Snapshot snapshot = m_compute ? m_compute->snapshot(surface) : Snapshot{};
        rows.append(QVariantMap{
            {QStringLiteral("id"), ComputeStatusService::id(surface)},
            {QStringLiteral("label"), ComputeStatusService::fullLabel(surface)},
            {QStringLiteral("tooltip"), detailString(surface, snapshot)},
            {QStringLiteral("dotColor"), dotColor(surface, snapshot, palette())},
            {QStringLiteral("active"), snapshot.active},
            {QStringLiteral("statusText"), statusText(snapshot)},
            {QStringLiteral("statusColor"), statusColor(snapshot, palette())},
            {QStringLiteral("rowColor"), rowColor(snapshot, palette())},
            {QStringLiteral("hasEngine"), snapshot.engine.has_value()},
            {QStringLiteral("engine"), snapshot.engine.value_or(QString())},
        });
    }
    return rows;
}

QString ComputeDotsModel::detailString(Surface surface, const Snapshot &snapshot)
{
    QStringList parts{ComputeStatusService::fullLabel(surface)};
    if (snapshot.engine)
        parts.append(QStringLiteral("· ") + *snapshot.engine);
    // Routing wins over reachability: an active but unreachable Zode1 reads "Zode1 · routing".
    if (snapshot.active)
        parts.append(QStringLiteral("· routing"));
    else if (snapshot.reachable)
        parts.append(QStringLiteral("· ready"));
    else
        parts.append(QStringLiteral("· unreachable"));
    // A turn time of zero or less is left out of the hover text.
    if (snapshot.lastTurnMs && *snapshot.lastTurnMs > 0)
        parts.append(QStringLiteral("(%1 ms last turn)").arg(*snapshot.lastTurnMs));
    return parts.join(QLatin1Char(' '));
}

QString ComputeDotsModel::statusText(const Snapshot &snapshot)
{
    if (snapshot.active)
        return QStringLiteral("routing");
    // A recorded time wins over ready and offline: 1234 ms becomes 1.234 s and is shown as "1.2s".
    if (snapshot.lastTurnMs)
        return DecimalText::printfOneDecimal(double(*snapshot.lastTurnMs) / 1000.0) + QLatin1Char('s');
    return snapshot.reachable ? QStringLiteral("ready") : QStringLiteral("offline");
}

QColor ComputeDotsModel::statusColor(const Snapshot &snapshot, const ColourGroup &colours)
{
    if (snapshot.active)
        return colours.accent;
    // Tertiary only for the "offline" case, where there is neither a time nor reachability.
    if (!snapshot.lastTurnMs && !snapshot.reachable)
        return colours.textTertiary;
    return colours.textSecondary;
}

QColor ComputeDotsModel::dotColor(Surface surface, const Snapshot &snapshot, const ColourGroup &colours)
{
    if (snapshot.active)
        return colours.accent;
    if (snapshot.reachable)
        return surfaceColour(surface);
    return faded(colours.textSecondary, 0.35);
}

QColor ComputeDotsModel::surfaceColour(Surface surface)
{
    switch (surface) {
    case Surface::iphone:
        return QColor::fromRgbF(0.30f, 0.69f, 0.31f);
    case Surface::mac:
        return QColor::fromRgbF(0.02f, 0.71f, 0.83f);
    case Surface::zode1:
        return QColor::fromRgbF(0.61f, 0.44f, 0.94f);
    case Surface::cloud:
        return QColor::fromRgbF(0.95f, 0.66f, 0.21f);
    }
    // Reached only for a value outside the four cases; gives an invalid colour.
    return {};
}

QColor ComputeDotsModel::rowColor(const Snapshot &snapshot, const ColourGroup &colours)
{
    if (snapshot.active)
        return colours.accent;
    // Unlike the strip's dot, the popover row uses the group's green for every reachable surface,
    // not the surface's own tint.
    if (snapshot.reachable)
        return faded(colours.green, 0.7);
    return faded(colours.textSecondary, 0.35);
}
