/*
 * Builds the connection diagram as plain data, which the canvas only paints. inputs reads the
 * services into an Inputs value, nodesFor turns those inputs into six lanes around a hub, and
 * frameFor lays out shapes for a size, a reveal step and an elapsed time. start runs the sequence
 * once: it records the animation start, waits for the hardware probe, then sets timers that raise
 * the reveal step and finally call advance, which tells the profile store the diagram was seen.
 * Services may be set directly; any left unset are looked up in the QML environment when the
 * component completes.
 */
#include "ConnectionDiagramModel.h"

#include "Core/QmlEnvironment.h"

#include <QFont>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

QColor rgb(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

// Takes the colour by value and replaces only its alpha, so the shared colour constants stay
// unchanged.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

const QColor purple = rgb(0.78, 0.66, 0.94);
const QColor white = rgb(1, 1, 1);

// Keeps values in [0, 1) even for negatives: −0.25 gives 0.75, so a dot's position never leaves
// its spoke.
double fraction(double value)
{
    return value - std::floor(value);
}

// A size that is not a number or negative draws as nothing.
double dimension(double value)
{
    // NaN, infinity, zero and negative sizes all become 0.
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

// The start time is set at construction, so a frame drawn before start still has a defined elapsed
// time.
ConnectionDiagramModel::ConnectionDiagramModel(QObject *parent)
    : QObject(parent), m_animationStart(QDateTime::currentDateTimeUtc())
{
}

void ConnectionDiagramModel::componentComplete()
{
    // Only services still unset are looked up, so any set earlier from QML or C++ are kept.
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_hardware)
        setHardware(QmlEnvironment::lookup<HardwareProfiler>(this, "HardwareProfiler"));
    if (!m_catalog)
        setOllamaCatalog(QmlEnvironment::lookup<OllamaCatalogService>(this, "OllamaCatalogService"));
    if (!m_appleAI)
        setAppleAI(QmlEnvironment::lookup<AppleIntelligenceService>(this, "AppleIntelligenceService"));
}

void ConnectionDiagramModel::setProfileStore(ProfileStore *store)
{
    // Each setter ignores the same pointer, and all four share servicesChanged.
    if (m_store == store)
        return;
    m_store = store;
    emit servicesChanged();
}

void ConnectionDiagramModel::setHardware(HardwareProfiler *hardware)
{
    if (m_hardware == hardware)
        return;
    m_hardware = hardware;
    emit servicesChanged();
}

void ConnectionDiagramModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    if (m_catalog == catalog)
        return;
    m_catalog = catalog;
    emit servicesChanged();
}

void ConnectionDiagramModel::setAppleAI(AppleIntelligenceService *appleAI)
{
    if (m_appleAI == appleAI)
        return;
    m_appleAI = appleAI;
    emit servicesChanged();
}

ConnectionDiagramModel::Inputs ConnectionDiagramModel::inputs() const
{
    // A missing service leaves its fields at Inputs' defaults.
    Inputs in;
    if (m_hardware)
        in.macMemoryGB = m_hardware->macMemoryGB();
    // False when there is no Apple Intelligence service.
    in.appleAIAvailable = m_appleAI && m_appleAI->isAvailable();
    if (m_catalog) {
        in.cloudLaneWorks = m_catalog->cloudLaneWorks();
        in.reachability = m_catalog->hostReachability();
    }
    // The frontier lane reads the profile's connectedLanes map; a missing key counts as not
    // connected.
    if (m_store && m_store->profile())
        in.frontierLane = m_store->profile()->connectedLanes.value(QStringLiteral("frontier"), false);
    return in;
}

QList<DiagramNode> ConnectionDiagramModel::nodesFor(const Inputs &in)
{
    std::optional<QString> macDetail;
    // No detail line appears when the memory is unknown or under 1 GB; 16 gives "16 GB".
    if (in.macMemoryGB && *in.macMemoryGB >= 1)
        macDetail = QString::number(*in.macMemoryGB) + QStringLiteral(" GB");
    // Only a probe that got a cloud model's reply says the lane works: the
    // catalog lists cloud names whenever the local daemon answers.
    const bool freeCloud = in.cloudLaneWorks;
    // Local Ollama counts as running only when the host reachability map marks "mac" reachable; a
    // missing entry means not running.
    const bool localOllama = in.reachability.value(QStringLiteral("mac"), false);
    // Picks the on or off wording as the node's detail line, so these nodes always have one.
    const auto either = [](bool active, const char *on, const char *off) {
        return std::optional<QString>(QLatin1String(active ? on : off));
    };
    // This machine and the bundled brain are always active, while the other four follow the
    // inputs.
    return {
        {QStringLiteral("mac"), QStringLiteral("This machine"), macDetail, true, 200, rgb(0.55, 0.85, 0.55), 2},
        {QStringLiteral("bundled"), QStringLiteral("Bundled brain"), QStringLiteral("always on"), true, 160,
         rgb(0.78, 0.66, 0.94), 3},
        {QStringLiteral("apple-ai"), AppleIntelligenceService::displayName,
         either(in.appleAIAvailable, "on-device", "not enabled"), in.appleAIAvailable, 120, rgb(0.83, 0.85, 0.88), 4},
        {QStringLiteral("free"), QStringLiteral("Free Cloud"), either(freeCloud, "Ollama Cloud", "skipped"), freeCloud,
         60, rgb(0.94, 0.78, 0.32), 4},
        {QStringLiteral("frontier"), QStringLiteral("Frontier"), either(in.frontierLane, "API key set", "not connected"),
         in.frontierLane, 20, rgb(0.78, 0.34, 0.62), 4},
        {QStringLiteral("local-ollama"), QStringLiteral("Local Ollama"), either(localOllama, "localhost", "not running"),
         localOllama, -20, rgb(0.30, 0.78, 0.86), 4},
    };
}

QString ConnectionDiagramModel::captionForStep(int step)
{
    // Steps 2 to 5 have their own caption; any other step, 0 and 1 included, shows the wiring
    // line.
    switch (step) {
    case 2:
        return QStringLiteral("Your machine is online.");
    case 3:
        return QStringLiteral("Bundled brain ready.");
    case 4:
        return QStringLiteral("Lanes connected.");
    case 5:
        return QStringLiteral("Tokens routing through your dazeror.");
    default:
        return QStringLiteral("Wiring your dazeror…");
    }
}

// Unlike qHash, which is seeded per run, this gives the same number every run, so each node's dot
// phase stays the same; an empty text gives 2166136261, read as −2128831035.
qint32 ConnectionDiagramModel::stableHash(const QString &text)
{
    // FNV-1a over the UTF-16 units, read as a signed number.
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return qint32(hash);
}

DiagramFrame ConnectionDiagramModel::frame(const QSizeF &size, const QDateTime &at) const
{
    // A time before the animation start gives a negative elapsed time, which fraction still wraps
    // into the spoke.
    const double elapsed = m_animationStart.msecsTo(at) / 1000.0;
    return frameFor(nodes(), m_revealStep, size, elapsed);
}

DiagramFrame ConnectionDiagramModel::frameFor(const QList<DiagramNode> &nodes, int revealStep, const QSizeF &size,
                                              double elapsedSeconds)
{
    using Kind = DiagramShape::Kind;
    DiagramFrame frame;
    const double w = dimension(size.width());
    const double h = dimension(size.height());
    frame.size = QSizeF(w, h);
    // A non-finite elapsed time freezes the motion at time zero instead of spreading NaN into the
    // positions.
    const double e = std::isfinite(elapsedSeconds) ? elapsedSeconds : 0;
    const QPointF c(w / 2, h / 2);
    // The ring radius is 32% of the shorter side: a 400 × 300 area gives R = 96 and a halo of
    // radius 144.
    const double R = 0.32 * std::min(w, h);

    // The halo and the hub appear from step 1; at step 0 only nodes whose connect step is 0 or
    // less would show.
    if (revealStep >= 1) {
        DiagramShape halo;
        halo.kind = Kind::Halo;
        halo.centre = c;
        halo.gradientCentre = c;
        halo.radius = 1.5 * R;
        halo.stops = {{0, withOpacity(purple, 0.08)}, {1, withOpacity(purple, 0)}};
        frame.shapes << halo;
    }

    for (const DiagramNode &node : nodes) {
        // A node and all its shapes stay hidden until the reveal step reaches its connect step.
        if (revealStep < node.connectAt)
            continue;
        const double theta = node.angleDeg * std::numbers::pi / 180;
        // Y is subtracted because screen y grows downward, so 90° places a node straight above the
        // hub and 0° to its right.
        const QPointF p(c.x() + R * std::cos(theta), c.y() - R * std::sin(theta));
        const double r = node.active ? 28 : 22;

        DiagramShape spoke;
        spoke.kind = Kind::Spoke;
        spoke.nodeID = node.id;
        spoke.centre = c;
        spoke.end = p;
        spoke.width = node.active ? 1.4 : 0.8;
        spoke.colour = withOpacity(node.color, node.active ? 0.65 : 0.18);
        frame.shapes << spoke;

        // From step 5 each active spoke carries three dots spaced a third apart, moving from hub
        // to node 1.4 times a second. The hash gives each node its own offset; C++ % keeps the
        // sign, so the offset lies in (−0.99, 0.99) and fraction wraps it. With e = 0.5 and an
        // offset of 0.2, phase is 0.9 and the dots sit at 0.9, 0.233 and 0.567.
        if (revealStep >= 5 && node.active) {
            const double phase = e * 1.4 + (stableHash(node.id) % 100) / 100.0;
            const double g = fraction(phase);
            for (const double k : {0.0, 1.0 / 3, 2.0 / 3}) {
                const double f = fraction(g + k);
                DiagramShape dot;
                dot.kind = Kind::Dot;
                dot.nodeID = node.id;
                // f = 0 puts the dot on the hub, and f = 1 puts it on the node's centre.
                dot.centre = c + f * (p - c);
                dot.radius = 3;
                dot.colour = node.color;
                frame.shapes << dot;
            }
        }

        DiagramShape disc;
        disc.kind = Kind::Disc;
        disc.nodeID = node.id;
        disc.centre = p;
        disc.radius = r;
        // Shifting the gradient's centre a quarter radius up and to the left gives the disc a
        // highlight.
        disc.gradientCentre = p - QPointF(r / 4, r / 4);
        disc.stops = {{0, withOpacity(node.color, node.active ? 0.85 : 0.35)},
                      {1, withOpacity(node.color, node.active ? 0.25 : 0.10)}};
        frame.shapes << disc;

        DiagramShape outline;
        outline.kind = Kind::Outline;
        outline.nodeID = node.id;
        outline.centre = p;
        outline.radius = r;
        outline.width = 1.2;
        outline.colour = withOpacity(node.color, node.active ? 0.85 : 0.30);
        frame.shapes << outline;

        DiagramShape label;
        label.kind = Kind::Label;
        label.nodeID = node.id;
        // The label sits 14 below the disc's edge, and the detail line, when there is one, sits 28
        // below it.
        label.centre = QPointF(p.x(), p.y() + r + 14);
        label.text = node.label;
        label.pointSize = 11;
        label.fontWeight = QFont::DemiBold;
        label.colour = withOpacity(white, node.active ? 1.0 : 0.55);
        frame.shapes << label;

        if (node.detail) {
            DiagramShape detail;
            detail.kind = Kind::Detail;
            detail.nodeID = node.id;
            detail.centre = QPointF(p.x(), p.y() + r + 28);
            detail.text = *node.detail;
            detail.pointSize = 9;
            detail.fontWeight = QFont::Normal;
            detail.monospaced = true;
            detail.colour = withOpacity(white, node.active ? 0.65 : 0.35);
            frame.shapes << detail;
        }
    }

    // The hub is added after every node, so it covers the spokes' inner ends.
    if (revealStep >= 1) {
        // The hub breathes between radius 38 and 39.52: the sine mapped into 0…1 scales it by 1 to
        // 1.04.
        const double rho = 38 * (1 + 0.04 * (0.5 * std::sin(1.5 * e) + 0.5));
        DiagramShape hub;
        hub.kind = Kind::Hub;
        hub.centre = c;
        hub.radius = rho;
        hub.gradientCentre = c - QPointF(0.3 * rho, 0.3 * rho);
        hub.stops = {{0, withOpacity(white, 0.95)},
                     {0.45, withOpacity(rgb(0.78, 0.66, 0.94), 0.70)},
                     {1, withOpacity(rgb(0.42, 0.32, 0.72), 0.40)}};
        frame.shapes << hub;

        DiagramShape hubText;
        hubText.kind = Kind::HubText;
        hubText.centre = c;
        hubText.text = QStringLiteral("DAZEROR");
        hubText.pointSize = 9;
        hubText.fontWeight = QFont::Black;
        hubText.colour = withOpacity(QColor(Qt::black), 0.78);
        frame.shapes << hubText;
    }
    return frame;
}

void ConnectionDiagramModel::start()
{
    // Later calls do nothing, so the timers are never scheduled twice.
    if (m_started)
        return;
    m_started = true;
    run();
}

QCoro::Task<> ConnectionDiagramModel::run()
{
    // Elapsed time for the dots and the hub counts from here, before the probe, while the reveal
    // timers count from the end of the probe.
    m_animationStart = now();
    emit animationStartChanged();
    // Both guards are QPointers, so the code never touches this model again after it is destroyed
    // during the await.
    if (QPointer hardware = m_hardware) {
        QPointer self(this);
        co_await hardware->probe();
        // The stage went while the probe ran: nothing is left to reveal.
        if (!self)
            co_return;
    }
    scheduleSteps();
}

void ConnectionDiagramModel::scheduleSteps()
{
    for (const StepTime &time : stepTimes)
        QTimer::singleShot(time.delayMs, Qt::PreciseTimer, this, [this, step = time.step] { setRevealStep(step); });
    // advance fires on its own timer, whether or not every reveal step has fired before it.
    QTimer::singleShot(autoAdvanceAtMs, Qt::PreciseTimer, this, &ConnectionDiagramModel::advance);
}

void ConnectionDiagramModel::setRevealStep(int step)
{
    if (step == m_revealStep)
        return;
    m_revealStep = step;
    emit revealStepChanged();
}

void ConnectionDiagramModel::advance()
{
    // The seen mark is written once, however often advance is called.
    if (m_didAdvance)
        return;
    m_didAdvance = true;
    emit didAdvanceChanged();
    // Sets the flag and saves when there is a profile; nothing otherwise.
    if (m_store)
        m_store->markConnectionDiagramSeen();
}
