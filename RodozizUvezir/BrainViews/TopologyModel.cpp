/*
 * Builds one display node per compute surface from the ComputeStatusService snapshots and the
 * palette, plus a last-turn line from the chat. Any change to the snapshots, the watched chat
 * fields or the colours rebuilds the whole list, bumps the revision and emits rebuilt, which
 * TopologyConnectors uses to restart its dots. QML reads the nodes as maps through
 * nodesForScreens.
 */
#include "BrainViews/TopologyModel.h"

#include "BrainViews/TopologyGeometry.h"
#include "Chat/ChatViewModel.h"
#include "Core/DecimalText.h"
#include "Core/QmlEnvironment.h"
#include "Fleet/ComputeDotsModel.h"

#include <algorithm>

namespace {

QColor atOpacity(const QColor &colour, qreal opacity)
{
    QColor result = colour;
    // Opacity scales the colour's own alpha: alpha 0.5 at opacity 0.7 becomes 0.35.
    result.setAlphaF(colour.alphaF() * opacity);
    return result;
}

QString connectorName(TopologyNode::Connector connector)
{
    switch (connector) {
    case TopologyNode::Connector::active:
        return QStringLiteral("active");
    case TopologyNode::Connector::reachable:
        return QStringLiteral("reachable");
    case TopologyNode::Connector::offline:
        return QStringLiteral("offline");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

} // namespace

QVariantMap TopologyNode::forScreens() const
{
    // The keys are spelled "Color" for the screens while the fields are spelled "Colour". The
    // connector goes out as its name.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("symbol"), symbol},
        {QStringLiteral("statusLine"), statusLine},
        {QStringLiteral("statusIsEngine"), statusIsEngine},
        {QStringLiteral("active"), active},
        {QStringLiteral("reachable"), reachable},
        {QStringLiteral("badge"), badge},
        {QStringLiteral("badgeColor"), badgeColour},
        {QStringLiteral("statusColor"), statusColour},
        {QStringLiteral("ringColor"), ringColour},
        {QStringLiteral("ringWidth"), ringWidth},
        {QStringLiteral("discColor"), discColour},
        {QStringLiteral("symbolColor"), symbolColour},
        {QStringLiteral("outlineColor"), outlineColour},
        {QStringLiteral("outlineWidth"), outlineWidth},
        {QStringLiteral("connector"), connectorName(connector)},
    };
}

TopologyModel::TopologyModel(QObject *parent)
    : QObject(parent)
{
    // Built at once so nodes exist before any service is set. With no service, each surface is
    // drawn from a default Snapshot.
    rebuild();
}

void TopologyModel::componentComplete()
{
    // Only services not set before completion are looked up, so explicitly set ones are kept.
    if (!m_compute)
        setCompute(QmlEnvironment::lookup<ComputeStatusService>(this, "ComputeStatusService"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
}

void TopologyModel::setCompute(ComputeStatusService *compute)
{
    if (m_compute == compute)
        return;
    // The old link is dropped so a replaced service no longer triggers rebuilds.
    disconnect(m_computeLink);
    m_compute = compute;
    if (m_compute)
        m_computeLink = connect(m_compute, &ComputeStatusService::snapshotsChanged, this, &TopologyModel::rebuild);
    emit computeChanged();
    rebuild();
}

void TopologyModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    // All old chat links are removed before new ones are made, so a replaced chat stops driving
    // rebuilds.
    for (const QMetaObject::Connection &link : std::as_const(m_chatLinks))
        disconnect(link);
    m_chatLinks.clear();
    m_chat = chat;
    if (m_chat) {
        m_chatLinks = {
            connect(m_chat, &ChatViewModel::isSendingChanged, this, &TopologyModel::rebuild),
            connect(m_chat, &ChatViewModel::lastDispatchHostChanged, this, &TopologyModel::rebuild),
            connect(m_chat, &ChatViewModel::lastDispatchEngineChanged, this, &TopologyModel::rebuild),
            connect(m_chat, &ChatViewModel::lastTurnDurationMsChanged, this, &TopologyModel::rebuild),
        };
    }
    emit chatChanged();
    rebuild();
}

void TopologyModel::setColours(ColourGroup *colours)
{
    if (m_colours == colours)
        return;
    // There is no separate signal here; screens learn of the change through rebuilt.
    m_colours = colours;
    rebuild();
}

const ColourGroup &TopologyModel::palette() const
{
    // Without a set group, the shared light palette is used.
    return m_colours ? *m_colours : *Colours::shared().light();
}

void TopologyModel::rebuild()
{
    QList<TopologyNode> nodes;
    // Nodes keep the order of allCases, and that index is the slot each connector ends in.
    for (Surface surface : ComputeStatusService::allCases()) {
        std::optional<Snapshot> snapshot;
        if (m_compute) {
            const auto found = m_compute->snapshots().constFind(surface);
            if (found != m_compute->snapshots().cend())
                snapshot = *found;
        }
        nodes.append(node(surface, snapshot, palette()));
    }
    m_nodes = nodes;
    // The line needs a chat; without one it is empty.
    m_lastTurnLine = m_chat ? lastTurnLine(m_chat->lastDispatchHost(), m_chat->lastDispatchEngine(),
                                           m_chat->lastTurnDurationMs())
                            : std::nullopt;
    // Emitted on every rebuild, even when no value changed.
    ++m_revision;
    emit rebuilt();
}

QVariantList TopologyModel::nodesForScreens() const
{
    QVariantList list;
    for (const TopologyNode &entry : m_nodes)
        list.append(entry.forScreens());
    return list;
}

bool TopologyModel::anyActive() const
{
    return std::any_of(m_nodes.cbegin(), m_nodes.cend(), [](const TopologyNode &entry) { return entry.active; });
}

TopologyNode TopologyModel::node(Surface surface, const std::optional<Snapshot> &snapshot, const ColourGroup &colours)
{
    // A surface missing from the snapshots is drawn from a default Snapshot.
    const Snapshot state = snapshot.value_or(Snapshot{});
    TopologyNode result;
    result.id = ComputeStatusService::id(surface);
    result.label = ComputeStatusService::fullLabel(surface);
    result.symbol = symbol(surface);
    result.active = state.active;
    result.reachable = state.reachable;

    // Engine text is flattened to one line. Without an engine, the line tells only whether the
    // surface is reachable.
    result.statusIsEngine = state.engine.has_value();
    if (state.engine)
        result.statusLine = oneLine(*state.engine);
    else
        result.statusLine = state.reachable ? QStringLiteral("ready") : QStringLiteral("not connected");
    result.statusColour = result.statusIsEngine ? colours.textSecondary : colours.textTertiary;

    // Active takes precedence over unreachable, so an active surface shows THINKING even when it
    // is not reachable.
    if (state.active) {
        result.badge = QStringLiteral("THINKING");
        result.badgeColour = colours.accent;
    } else if (!state.reachable) {
        result.badge = QStringLiteral("OFFLINE");
        result.badgeColour = colours.textTertiary;
    } else {
        result.badge = QStringLiteral("STANDBY");
        result.badgeColour = colours.textSecondary;
    }

    // The ring is accent when active, the surface's own colour at 0.7 when reachable, and faint
    // secondary otherwise.
    if (state.active)
        result.ringColour = colours.accent;
    else if (state.reachable)
        result.ringColour = atOpacity(surfaceColour(surface), 0.7);
    else
        result.ringColour = atOpacity(colours.textSecondary, 0.25);
    result.ringWidth = state.active ? 2 : 1;

    if (state.active)
        result.discColour = atOpacity(colours.accent, 0.2);
    else
        result.discColour = atOpacity(colours.textPrimary, state.reachable ? 0.05 : 0.02);
    result.symbolColour = state.active || state.reachable ? colours.textPrimary : atOpacity(colours.textSecondary, 0.6);
    result.outlineColour = state.active ? atOpacity(colours.accent, 0.55) : atOpacity(colours.textPrimary, 0.08);
    result.outlineWidth = state.active ? 1.5 : 0.5;

    // Only the active kind sets a connector width here; the other kinds keep whatever width the
    // node already has.
    if (state.active) {
        result.connector = TopologyNode::Connector::active;
        result.connectorColour = colours.accent;
        result.connectorWidth = 2;
    } else if (state.reachable) {
        result.connector = TopologyNode::Connector::reachable;
        result.connectorColour = atOpacity(colours.textSecondary, 0.4);
    } else {
        result.connector = TopologyNode::Connector::offline;
        result.connectorColour = atOpacity(colours.textSecondary, 0.15);
    }
    return result;
}

double TopologyModel::slotWidth(double width)
{
    // These wrap the shared geometry with four surfaces and this model's spacing, so QML and the
    // painter agree on the slots.
    return TopologyGeometry::slotWidth(width, TopologyGeometry::surfaceCount, nodeSpacing());
}

double TopologyModel::endX(int index, double width)
{
    return TopologyGeometry::endX(index, width, TopologyGeometry::surfaceCount, nodeSpacing());
}

QColor TopologyModel::surfaceColour(Surface surface)
{
    // Uses the same colour as the compute dots, so a surface looks alike in both views.
    return ComputeDotsModel::surfaceColour(surface);
}

QString TopologyModel::symbol(Surface surface)
{
    switch (surface) {
    case Surface::iphone:
        return QStringLiteral("iphone");
    case Surface::mac:
        return QStringLiteral("laptopcomputer");
    case Surface::zode1:
        return QStringLiteral("desktopcomputer");
    case Surface::cloud:
        return QStringLiteral("cloud.fill");
    }
    // Reached only for a surface outside the four cases.
    return {};
}

std::optional<QString> TopologyModel::lastTurnLine(const std::optional<QString> &host,
                                                   const std::optional<QString> &engine,
                                                   const std::optional<qint64> &milliseconds)
{
    // Any missing part drops the whole line rather than printing a gap.
    if (!host || !engine || !milliseconds)
        return std::nullopt;
    // 1234 ms is handed over as 1.234 seconds.
    const QString seconds = DecimalText::printfOneDecimal(double(*milliseconds) / 1000.0);
    return QStringLiteral("Last turn: ") + oneLine(*host) + QStringLiteral(" · ") + oneLine(*engine)
           + QStringLiteral(" · ") + seconds + QLatin1Char('s');
}

QString TopologyModel::oneLine(const QString &text)
{
    QString line = text;
    // Each of these characters becomes one space, with no collapsing, so "a\r\nb" becomes "a  b".
    for (QChar &c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    }
    return line;
}
