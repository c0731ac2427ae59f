/*
 * Paints the live hardware diagram with QPainter: a node per host in the layout, lines to the
 * central dazeror body, chips for each host's compute units, and dots moving along the lines while
 * flows are in flight. Five services are held in QPointer members, set from QML or looked up by
 * name in componentComplete; four of them have a change signal connected to followFlows, which
 * sets the frame timer's pace, announces new flow rows and schedules a repaint. Geometry and every
 * choice of colour or text come from HardwareDiagramMaths and DiagramLayout; this file orders the
 * drawing and clips lines and dots so they pass behind the centre and the node labels. Time comes
 * from m_clock in seconds, so a fixed clock gives repeatable frames.
 */
#include "HardwareDiagramItem.h"

#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Setup/HardwareDiagramMaths.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/SubstrateProfiler.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace DiagramMaths = HardwareDiagramMaths;

namespace {

// Opacity is clamped to 0–1, so callers can pass sums such as pulse + 0.05 without leaving the
// alpha range.
QColor whiteAt(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// An invalid colour, such as a flow with no lane accent, falls back to white so the mark is still
// drawn.
QColor accentAt(QColor colour, double opacity)
{
    if (!colour.isValid())
        colour = Qt::white;
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// The pixel size is rounded and kept at least 1, so a request of 0.4 gives a 1 px font; the
// monospace style hint lets font matching pick another fixed-width face when the named family is
// absent.
QFont diagramFont(double pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false)
{
    QFont f;
    if (monospaced) {
        f.setFamily(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::Monospace);
    }
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setWeight(weight);
    return f;
}

// drawEllipse takes radii, so the diameter is halved; the default outline draws no border.
void discAt(QPainter &p, QPointF centre, double diameter, const QBrush &fill, const QPen &outline = Qt::NoPen)
{
    p.setPen(outline);
    p.setBrush(fill);
    p.drawEllipse(centre, diameter / 2, diameter / 2);
}

// Hosts arrive as raw strings; an unknown string gives an empty optional, which matches no node.
std::optional<LLMHost> flowHost(const ActiveFlow &flow) { return LLMHost::fromRawValue(flow.host); }

// The queries over the flows compare hosts exactly: a flow on one cloud host
// does not light the cloud node that stands for them all.
const ActiveFlow *firstFlowOn(const QList<ActiveFlow> &flows, LLMHost host)
{
    // The pointer aims into the caller's list, so it is valid only while that list lives; paint
    // keeps its copy alive through every draw call.
    for (const ActiveFlow &flow : flows) {
        if (flowHost(flow) == host)
            return &flow;
    }
    return nullptr;
}

// True when any flow on this exact host needs a tensor split, even if the first flow on it does
// not.
bool hasTensorSplitFlow(const QList<ActiveFlow> &flows, LLMHost host)
{
    return std::any_of(flows.cbegin(), flows.cend(),
                       [host](const ActiveFlow &f) { return f.requiresTensorSplit && flowHost(f) == host; });
}

} // namespace

// The default clock is wall time in seconds with a millisecond fraction.
HardwareDiagramItem::HardwareDiagramItem(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000; })
{
    setImplicitHeight(canvasHeight);
    setAntialiasing(true);
    // The legend wraps by width, so any width change can change the room it needs.
    connect(this, &QQuickItem::widthChanged, this, &HardwareDiagramItem::legendRoomChanged);
    m_frames.setInterval(idleInterval);
    connect(&m_frames, &QTimer::timeout, this, [this] { update(); });
    // The timer runs at the idle pace from construction, before any source exists.
    m_frames.start();
}

// The base class finishes first; then each service QML left unset is looked up by name, so
// explicit QML bindings are kept.
void HardwareDiagramItem::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    if (!m_hardware)
        setHardware(QmlEnvironment::lookup<HardwareProfiler>(this, "HardwareProfiler"));
    if (!m_telemetry)
        setTelemetry(QmlEnvironment::lookup<FlowTelemetryService>(this, "FlowTelemetryService"));
    if (!m_substrates)
        setSubstrates(QmlEnvironment::lookup<SubstrateProfiler>(this, "SubstrateProfiler"));
    if (!m_hostRole)
        setHostRole(QmlEnvironment::lookup<HostRoleCoordinator>(this, "HostRoleCoordinator"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

// Any publication of a source may change the picture, the rows or the pace.
template<typename Service, typename Signal>
void HardwareDiagramItem::replaceSource(QPointer<Service> &held, Service *service, Signal published)
{
    // The same pointer returns early, so no connection is duplicated and no signal fires.
    if (held == service)
        return;
    // This drops every connection from the old service to this item, not only the one made below.
    if (held)
        held->disconnect(this);
    held = service;
    if (service)
        connect(service, published, this, &HardwareDiagramItem::followFlows);
    emit sourcesChanged();
    // Called once now so the pace, the rows and the picture reflect the new service without
    // waiting for its first signal.
    followFlows();
}

void HardwareDiagramItem::setHardware(HardwareProfiler *hardware)
{
    replaceSource(m_hardware, hardware, &HardwareProfiler::budgetsChanged);
}

void HardwareDiagramItem::setTelemetry(FlowTelemetryService *telemetry)
{
    replaceSource(m_telemetry, telemetry, &FlowTelemetryService::flowsChanged);
}

void HardwareDiagramItem::setSubstrates(SubstrateProfiler *substrates)
{
    replaceSource(m_substrates, substrates, &SubstrateProfiler::availableSubstratesChanged);
}

void HardwareDiagramItem::setHostRole(HostRoleCoordinator *hostRole)
{
    replaceSource(m_hostRole, hostRole, &HostRoleCoordinator::recentAssignmentsChanged);
}

// Unlike the other sources, the store gets no connection and no followFlows call; only
// sourcesChanged fires.
void HardwareDiagramItem::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    m_profileStore = store;
    emit sourcesChanged();
}

void HardwareDiagramItem::setClock(std::function<double()> clock)
{
    m_clock = std::move(clock);
    // Schedules a frame so the new clock shows at once rather than at the next tick.
    update();
}

QList<ActiveFlow> HardwareDiagramItem::currentFlows() const
{
    // Without telemetry there are no flows: idle pace, a flow count of zero and the idle subtitle.
    return m_telemetry ? m_telemetry->flows() : QList<ActiveFlow>();
}

void HardwareDiagramItem::followFlows()
{
    // One flow or more gives 1000 / 30 = 33 ms by integer division; none gives 200 ms.
    const int interval = currentFlows().isEmpty() ? idleInterval : liveInterval;
    if (interval != m_frames.interval()) {
        m_frames.setInterval(interval);
        emit frameIntervalChanged();
    }
    // Emitted every time, since the rows can change while the count and pace stay the same.
    emit flowRowsChanged();
    update();
}

// Falls back to the raw string when the host is unknown or has no budget, so a row never shows an
// empty host.
QString HardwareDiagramItem::hostDisplayName(const QString &rawHost) const
{
    const std::optional<LLMHost> host = LLMHost::fromRawValue(rawHost);
    const std::optional<HostBudget> budget = host ? budgetFor(*host) : std::nullopt;
    return budget ? budget->displayName : rawHost;
}

QVariantList HardwareDiagramItem::flowRows() const
{
    QVariantList rows;
    for (const ActiveFlow &flow : currentFlows()) {
        const bool failed = flow.phase == ActiveFlow::Phase::failed;
        // The id has no braces; an invalid lane accent falls back to the surface ink so the row
        // still has a colour.
        rows.append(QVariantMap{{QStringLiteral("id"), flow.id.toString(QUuid::WithoutBraces)},
                                {QStringLiteral("name"), flow.modelDisplayName},
                                {QStringLiteral("host"), hostDisplayName(flow.host)},
                                {QStringLiteral("accent"), flow.laneAccent.isValid() ? flow.laneAccent : m_ink},
                                {QStringLiteral("failed"), failed},
                                {QStringLiteral("split"), flow.requiresTensorSplit},
                                {QStringLiteral("rate"), DiagramMaths::rateLabel(flow)}});
    }
    return rows;
}

void HardwareDiagramItem::paint(QPainter *painter)
{
    // A zero-sized item has no area to lay out, so nothing is painted.
    if (width() < 1 || height() < 1)
        return;
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(QRectF(0, 0, width(), height()));
    // Read once so every part of one frame uses the same time.
    const double t = m_clock();
    const QList<ActiveFlow> flows = currentFlows();
    // The hosts keep the height above the legend's extra lines.
    const QSizeF hostsArea(width(), std::max(height() - legendRoom(), 1.0));
    // The layout gets an empty processor name when there is no substrate profiler.
    const DiagramLayout layout(hostsArea, m_substrates ? m_substrates->processorName() : QString());
    // Lines and dots pass behind the centre's body and the nodes' names and
    // captions, so no text has a line or a dot across it.
    const QPainterPath routes = routeArea(layout);
    drawBackdrop(p);
    // The clip holds only while paths and later dots are drawn; it is reset to the full rect
    // before the hosts and the centre so their own discs and labels are not cut out by their label
    // holes.
    p.setClipPath(routes);
    drawPaths(p, layout, flows);
    p.setClipRect(QRectF(0, 0, width(), height()));
    for (const HostNode &node : layout.hosts)
        drawHost(p, node, flows, t);
    drawCentre(p, layout, int(flows.size()), t);
    p.setClipPath(routes);
    drawFlowDots(p, layout, flows, t);
    p.setClipRect(QRectF(0, 0, width(), height()));
    drawLegend(p, int(flows.size()));
}

// Same lookup as the card model: the copied budgets keep the iterator valid.
std::optional<HostBudget> HardwareDiagramItem::budgetFor(LLMHost host) const
{
    if (!m_hardware)
        return std::nullopt;
    const HardwareProfiler::Budgets budgets = m_hardware->budgets();
    const auto budget = budgets.constFind(host);
    return budget != budgets.cend() ? std::optional(*budget) : std::nullopt;
}

// The texts under a node (its name, the caption lines and the chips), as
// drawHost lays them out, with a little room around them.
QRectF HardwareDiagramItem::labelBlock(const HostNode &node) const
{
    const std::optional<HostBudget> budget = budgetFor(node.host);
    // The offsets follow drawHost and drawCaption: the name sits at +31 and the caption at +43,
    // and with a memory bar the chips at +73, 10 px tall, end at +78, so the block ends at +79, or
    // +50 without one. The width is the widest of the name and the cloud caption, which is always
    // counted, plus the sub-label and the 60 px bar when there is a bar. A widest of 70 at x 200
    // gives a rect from 162 to 238.
    const bool withBar = DiagramMaths::nodeCaption(budget) == DiagramMaths::NodeCaption::memoryBar;
    double widest = QFontMetricsF(diagramFont(11, QFont::DemiBold)).horizontalAdvance(node.displayName);
    const QFontMetricsF caption(diagramFont(9));
    widest = std::max(widest, caption.horizontalAdvance(QStringLiteral("∞ cloud budget")));
    if (withBar) {
        widest = std::max(widest, QFontMetricsF(diagramFont(8)).horizontalAdvance(node.subLabel));
        widest = std::max(widest, 60.0);
    }
    const double top = node.position.y() + 23;
    const double bottom = node.position.y() + (withBar ? 79 : 50);
    return QRectF(node.position.x() - widest / 2 - 3, top, widest + 6, bottom - top);
}

// The routes are the whole item minus the rounded centre body and each node's label block.
QPainterPath HardwareDiagramItem::routeArea(const DiagramLayout &layout) const
{
    QPainterPath area;
    area.addRect(QRectF(0, 0, width(), height()));
    QPainterPath body;
    body.addRoundedRect(layout.dazerorRect, 10, 10);
    area = area.subtracted(body);
    for (const HostNode &node : layout.hosts) {
        QPainterPath label;
        label.addRect(labelBlock(node));
        area = area.subtracted(label);
    }
    return area;
}

void HardwareDiagramItem::drawBackdrop(QPainter &p) const
{
    // A half-pixel inset keeps the 0.5 px outline inside the item.
    const QRectF frame = QRectF(0, 0, width(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(whiteAt(0.06), 0.5));
    p.setBrush(whiteAt(0.015));
    p.drawRoundedRect(frame, 10, 10);
    // The dot grid, one dot every 18 px, is skipped on narrow canvases of 240 px or less.
    if (width() <= 240)
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(whiteAt(0.035));
    for (double x = 18; x < width(); x += 18) {
        for (double y = 18; y < height(); y += 18)
            p.drawEllipse(QPointF(x, y), 0.7, 0.7);
    }
}

void HardwareDiagramItem::drawPaths(QPainter &p, const DiagramLayout &layout, const QList<ActiveFlow> &flows) const
{
    p.setBrush(Qt::NoBrush);
    for (const HostNode &node : layout.hosts) {
        // A lit line takes the first flow's accent on that host and is drawn thicker; others stay
        // faint white.
        const ActiveFlow *lit = firstFlowOn(flows, node.host);
        QPen line(lit ? accentAt(lit->laneAccent, 1) : whiteAt(0.18), lit ? 1.5 : 1);
        line.setCapStyle(Qt::RoundCap);
        p.setPen(line);
        p.drawLine(node.position, layout.dazerorCenter);
        if (!hasTensorSplitFlow(flows, node.host))
            continue;
        // The dashed twin runs 6 px to one side: a host at (0, 0) with the centre at (100, 0)
        // gives a sideways vector of (0, 1) and a shift of (0, 6).
        const QPointF shift = 6 * DiagramMaths::sideways(node.position, layout.dazerorCenter);
        QPen dashed(lit ? accentAt(lit->laneAccent, 1) : whiteAt(0.4), 1);
        dashed.setCapStyle(Qt::RoundCap);
        dashed.setDashPattern({3, 4});
        p.setPen(dashed);
        p.drawLine(node.position + shift, layout.dazerorCenter + shift);
    }
}

void HardwareDiagramItem::drawHost(QPainter &p, const HostNode &node, const QList<ActiveFlow> &flows, double t) const
{
    const QPointF at = node.position;
    // The 56 px glow goes under the node's 36 px disc, so only a ring of it shows.
    if (const ActiveFlow *flow = firstFlowOn(flows, node.host))
        discAt(p, at, 56, accentAt(flow->laneAccent, DiagramMaths::glowOpacity(t)));
    const std::optional<HostBudget> budget = budgetFor(node.host);
    const bool reachable = budget && budget->reachable;
    if (reachable) {
        discAt(p, at, 36, accentAt(node.tint, 0.85), QPen(whiteAt(0.5), 1));
        // The glyph's ink is whichever of the light and dark inks has more contrast on the node's
        // tint.
        drawText(p, at, node.glyph, diagramFont(13, QFont::Bold), DiagramMaths::inkOn(node.tint, m_ink, m_accentInk));
    } else {
        discAt(p, at, 36, accentAt(Qt::gray, 0.3), QPen(whiteAt(0.12), 1));
        drawText(p, at, QStringLiteral("⊘"), diagramFont(14, QFont::Bold), accentAt(Qt::gray, 0.7));
    }
    drawText(p, at + QPointF(0, 31), node.displayName, diagramFont(11, QFont::DemiBold), reachable ? m_ink : m_mutedInk);
    switch (DiagramMaths::nodeCaption(budget)) {
    case DiagramMaths::NodeCaption::memoryBar:
        // Reached only for the memory bar, which needs a budget, so m_hardware is set when
        // drawCaption runs.
        drawCaption(p, node, t);
        break;
    case DiagramMaths::NodeCaption::offline:
        drawText(p, at + QPointF(0, 43), QStringLiteral("offline"), diagramFont(9), m_mutedInk);
        break;
    case DiagramMaths::NodeCaption::cloudBudget:
        drawText(p, at + QPointF(0, 43), QStringLiteral("∞ cloud budget"), diagramFont(9), m_mutedInk);
        break;
    }
}

void HardwareDiagramItem::drawCaption(QPainter &p, const HostNode &node, double t) const
{
    const QPointF at = node.position;
    const HostBudget budget = m_hardware->budgets().value(node.host);
    const QRectF track(at.x() - 30, at.y() + 41, 60, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(whiteAt(0.08));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(accentAt(node.tint, 0.85));
    // The fill is 60 px times the used fraction: a fraction of 0.25 gives 15 px.
    p.drawRoundedRect(QRectF(track.topLeft(), QSizeF(60 * DiagramMaths::memoryFraction(budget), 4)), 2, 2);
    drawText(p, at + QPointF(0, 52), DiagramMaths::memoryLabel(budget), diagramFont(9, QFont::Normal, true), m_mutedInk);
    drawText(p, at + QPointF(0, 62), node.subLabel, diagramFont(8), m_mutedInk);
    drawChips(p, node, at + QPointF(0, 73), t);
}

void HardwareDiagramItem::drawChips(QPainter &p, const HostNode &node, QPointF centre, double t) const
{
    // Without a substrate profiler no chips are drawn, and the label block still keeps their room.
    if (!m_substrates)
        return;
    const QList<Substrate> offered = m_substrates->orderedSubstrates(node.host);
    // Only the newest role assignment for this host decides which chip lights; without a
    // coordinator none does.
    const std::optional<Substrate> lit =
        DiagramMaths::litSubstrate(node.host, offered, m_hostRole ? m_hostRole->recentAssignments() : QList<HostRoleCoordinator::Assignment>());
    const QList<QRectF> chips = DiagramMaths::chipRects(centre, int(offered.size()));
    for (int i = 0; i < chips.size(); ++i) {
        // Comparing the optional with a value is false when nothing is lit, so every chip stays
        // plain.
        const bool isLit = lit == offered.at(i);
        p.setPen(QPen(isLit ? accentAt(node.tint, 0.95) : whiteAt(0.2), 0.5));
        p.setBrush(isLit ? accentAt(node.tint, DiagramMaths::litChipOpacity(t)) : whiteAt(0.1));
        p.drawRoundedRect(chips.at(i), 3, 3);
        drawText(p, chips.at(i).center(), Substrates::displayLabel(offered.at(i)), diagramFont(7, QFont::Bold, true),
                 isLit ? DiagramMaths::inkOn(node.tint, m_ink, m_accentInk) : m_ink);
    }
}

void HardwareDiagramItem::drawCentre(QPainter &p, const DiagramLayout &layout, int flowCount, double t) const
{
    // The halo grows with the pulse: at 0.16 it reaches 12.8 px past the body on each side and
    // 8.88 px above and below, at opacity 0.21.
    const double pulse = DiagramMaths::centrePulse(flowCount, t);
    const QRectF body = layout.dazerorRect;
    p.setPen(Qt::NoPen);
    p.setBrush(whiteAt(pulse + 0.05));
    p.drawRoundedRect(body.adjusted(-(30 * pulse + 8), -(18 * pulse + 6), 30 * pulse + 8, 18 * pulse + 6), 16, 16);
    p.setPen(QPen(whiteAt(0.6), 0.7));
    p.setBrush(whiteAt(0.08));
    p.drawRoundedRect(body, 10, 10);
    QFont title = diagramFont(13, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    drawText(p, body.center() - QPointF(0, 5), QStringLiteral("DAZEROR"), title, m_ink);
    // In full ink: the pulsing halo behind it is too light for the muted one.
    drawText(p, body.center() + QPointF(0, 10), DiagramMaths::subtitle(flowCount), diagramFont(9, QFont::Normal, true), m_ink);
}

void HardwareDiagramItem::drawFlowDots(QPainter &p, const DiagramLayout &layout, const QList<ActiveFlow> &flows,
                                       double t) const
{
    for (const ActiveFlow &flow : flows) {
        const std::optional<LLMHost> host = flowHost(flow);
        // Flows on a host the layout has no node for draw no dots.
        const std::optional<HostNode> node = host ? layout.hostFor(*host) : std::nullopt;
        if (!node)
            continue;
        const DiagramMaths::DotStyle style = DiagramMaths::dotStyle(flow);
        const QPointF shift = 6 * DiagramMaths::sideways(node->position, layout.dazerorCenter);
        const QList<QPointF> dots = DiagramMaths::dotPositions(flow, node->position, layout.dazerorCenter, t);
        for (int j = 0; j < dots.size(); ++j) {
            // Only the leading dot of each flow gets the larger faint halo.
            if (j == 0)
                discAt(p, dots.at(j), 11, accentAt(flow.laneAccent, 0.18 * style.baseOpacity));
            discAt(p, dots.at(j), 6.4, style.colour);
            if (flow.requiresTensorSplit)
                discAt(p, dots.at(j) + shift, 5.12, accentAt(flow.laneAccent, 0.65 * style.baseOpacity));
        }
    }
}

qreal HardwareDiagramItem::legendRoom() const
{
    // Measured with the legend's 9 px font at the current width.
    return DiagramMaths::legendRoom(QFontMetricsF(diagramFont(9)), width());
}

void HardwareDiagramItem::drawLegend(QPainter &p, int flowCount) const
{
    const QString text = DiagramMaths::legend(flowCount);
    const QFont font = diagramFont(9);
    p.setFont(font);
    p.setPen(m_mutedInk);
    // legendBox anchors the text near the bottom and lets it grow upward as it wraps.
    p.drawText(DiagramMaths::legendBox(text, QFontMetricsF(font), size()), DiagramMaths::legendFlags, text);
}

void HardwareDiagramItem::drawText(QPainter &p, QPointF centre, const QString &text, const QFont &f,
                                   const QColor &colour) const
{
    // An empty text returns before the painter's font and pen are changed.
    if (text.isEmpty())
        return;
    p.setFont(f);
    p.setPen(colour);
    const double lineHeight = QFontMetricsF(f).height();
    // The box spans twice the item's width around the centre, so centred text is never cut by the
    // box; vertically it is one line tall, centred on the point.
    p.drawText(QRectF(centre.x() - width(), centre.y() - lineHeight / 2, 2 * width(), lineHeight),
               Qt::AlignCenter | Qt::TextSingleLine, text);
}
