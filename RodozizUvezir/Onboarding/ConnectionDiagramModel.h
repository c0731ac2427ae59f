#pragma once

#include "Core/ProfileStore.h"
#include "Fleet/HardwareProfiler.h"
#include "Lanes/AppleIntelligenceService.h"
#include "Models/OllamaCatalogService.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <functional>
#include <optional>

// One spoke of the diagram: a place a request can go, and whether it is
// connected now.
struct DiagramNode
{
    QString id;
    QString label;
    std::optional<QString> detail;
    bool active = false;
    double angleDeg = 0; // counter-clockwise from the positive x axis, y up
    QColor color;
    int connectAt = 0; // the first step at which it is drawn
    friend bool operator==(const DiagramNode &, const DiagramNode &) = default;
};

// One thing to paint, in painting order. Colours carry their opacity.
struct DiagramShape
{
    enum class Kind { Halo, Spoke, Dot, Disc, Outline, Label, Detail, Hub, HubText };

    Kind kind = Kind::Halo;
    QString nodeID;   // empty for the halo and the hub
    QPointF centre;   // circles and texts; a spoke's hub end
    QPointF end;      // a spoke's node end
    double radius = 0;
    double width = 0; // a spoke's or an outline's stroke
    QColor colour;    // stroke, dot fill or text
    // A filled circle's radial gradient, from gradientCentre out to `radius`.
    QPointF gradientCentre;
    QList<QPair<double, QColor>> stops;
    QString text;
    double pointSize = 0;
    int fontWeight = 0; // QFont::Weight
    bool monospaced = false;
};

struct DiagramFrame
{
    QSizeF size;
    QList<DiagramShape> shapes;
};

// The last first-run stage: a hub with six spokes drawn as connected or not
// from the live services, revealed in timed steps once the hardware probe has
// ended, and then marked seen, by the button or by its own timer. The
// timers belong to the model and go with it. Services left unset are taken
// from the QML environment; any of them may be missing.
class ConnectionDiagramModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY servicesChanged)
    Q_PROPERTY(HardwareProfiler *hardware READ hardware WRITE setHardware NOTIFY servicesChanged)
    Q_PROPERTY(OllamaCatalogService *ollamaCatalog READ ollamaCatalog WRITE setOllamaCatalog NOTIFY servicesChanged)
    Q_PROPERTY(AppleIntelligenceService *appleAI READ appleAI WRITE setAppleAI NOTIFY servicesChanged)
    Q_PROPERTY(int revealStep READ revealStep NOTIFY revealStepChanged)
    Q_PROPERTY(bool didAdvance READ didAdvance NOTIFY didAdvanceChanged)
    Q_PROPERTY(QDateTime animationStart READ animationStart NOTIFY animationStartChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY revealStepChanged)
    Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY revealStepChanged)
    Q_PROPERTY(bool buttonVisible READ buttonVisible NOTIFY revealStepChanged)

public:
    using Clock = std::function<QDateTime()>;

    // What the nodes are made of, read from the services.
    struct Inputs
    {
        std::optional<qint64> macMemoryGB;
        bool appleAIAvailable = false;
        bool cloudLaneWorks = false;
        QMap<QString, bool> reachability;
        bool frontierLane = false;
    };

    struct StepTime
    {
        int step;
        int delayMs;
    };
    static constexpr std::array<StepTime, 5> stepTimes{{{1, 200}, {2, 450}, {3, 700}, {4, 1000}, {5, 1400}}};
    static constexpr int autoAdvanceAtMs = 2400;
    static constexpr int lastStep = 5;

    explicit ConnectionDiagramModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    HardwareProfiler *hardware() const { return m_hardware; }
    OllamaCatalogService *ollamaCatalog() const { return m_catalog; }
    AppleIntelligenceService *appleAI() const { return m_appleAI; }
    void setProfileStore(ProfileStore *store);
    void setHardware(HardwareProfiler *hardware);
    void setOllamaCatalog(OllamaCatalogService *catalog);
    void setAppleAI(AppleIntelligenceService *appleAI);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    int revealStep() const { return m_revealStep; }
    bool didAdvance() const { return m_didAdvance; }
    QDateTime animationStart() const { return m_animationStart; }
    QString caption() const { return captionForStep(m_revealStep); }
    bool headerVisible() const { return m_revealStep >= 1; }
    bool buttonVisible() const { return m_revealStep >= 1; }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    Inputs inputs() const;
    // The six nodes as the services stand now.
    QList<DiagramNode> nodes() const { return nodesFor(inputs()); }
    // One frame of a canvas of that size at that time.
    DiagramFrame frame(const QSizeF &size, const QDateTime &now) const;

    // Stamps the start, awaits the hardware probe, then arms the steps and
    // the automatic advance, all counted from the probe's end.
    Q_INVOKABLE void start();
    // Marks the stage seen; only the first call acts.
    Q_INVOKABLE void advance();

    static QList<DiagramNode> nodesFor(const Inputs &inputs);
    static QString captionForStep(int step);
    static DiagramFrame frameFor(const QList<DiagramNode> &nodes, int revealStep, const QSizeF &size,
                                 double elapsedSeconds);
    // A fixed hash of a node id, so the dots' phase is the same every run.
    static qint32 stableHash(const QString &text);

signals:
    void servicesChanged();
    void revealStepChanged();
    void didAdvanceChanged();
    void animationStartChanged();

private:
    QCoro::Task<> run();
    void scheduleSteps();
    void setRevealStep(int step);

    QPointer<ProfileStore> m_store;
    QPointer<HardwareProfiler> m_hardware;
    QPointer<OllamaCatalogService> m_catalog;
    QPointer<AppleIntelligenceService> m_appleAI;
    Clock m_clock;
    int m_revealStep = 0;
    bool m_didAdvance = false;
    bool m_started = false;
    QDateTime m_animationStart;
};
