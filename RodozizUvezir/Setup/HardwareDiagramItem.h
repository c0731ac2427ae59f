#pragma once

#include "Capture/FlowTelemetryService.h"
#include "Core/ProfileStore.h"
#include "Fleet/DiagramLayout.h"
#include "Fleet/HardwareProfiler.h"
#include "Fleet/HostRoleCoordinator.h"
#include "Fleet/SubstrateProfiler.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QPainterPath>
#include <QTimer>
#include <QVariantList>

#include <functional>

class QPainter;

// The live picture of where inference runs: the hosts around the studio's
// own node, their memory and compute units, and dots streaming along the
// lines while model calls are in flight. It only reads its services; any
// that is missing draws as absent. It redraws 30 times a second while flows
// exist and 5 times a second otherwise.
class HardwareDiagramItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(HardwareProfiler *hardware READ hardware WRITE setHardware NOTIFY sourcesChanged)
    Q_PROPERTY(FlowTelemetryService *telemetry READ telemetry WRITE setTelemetry NOTIFY sourcesChanged)
    Q_PROPERTY(SubstrateProfiler *substrates READ substrates WRITE setSubstrates NOTIFY sourcesChanged)
    Q_PROPERTY(HostRoleCoordinator *hostRole READ hostRole WRITE setHostRole NOTIFY sourcesChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY sourcesChanged)
    // Text colours of the surface it is drawn on.
    Q_PROPERTY(QColor ink MEMBER m_ink NOTIFY inkChanged)
    Q_PROPERTY(QColor mutedInk MEMBER m_mutedInk NOTIFY inkChanged)
    // The dark ink for marks on a light tint.
    Q_PROPERTY(QColor accentInk MEMBER m_accentInk NOTIFY inkChanged)
    Q_PROPERTY(int frameInterval READ frameInterval NOTIFY frameIntervalChanged)
    Q_PROPERTY(int flowCount READ flowCount NOTIFY flowRowsChanged)
    // One map per flow: "name", "host", "accent", "failed", "split", "rate".
    Q_PROPERTY(QVariantList flowRows READ flowRows NOTIFY flowRowsChanged)
    // What a narrow canvas adds below its hosts for the legend's wrapped lines.
    Q_PROPERTY(qreal legendRoom READ legendRoom NOTIFY legendRoomChanged)
public:
    static constexpr int liveInterval = 1000 / 30;
    static constexpr int idleInterval = 200;
    static constexpr double canvasHeight = 320;

    explicit HardwareDiagramItem(QQuickItem *parent = nullptr);

    HardwareProfiler *hardware() const { return m_hardware; }
    void setHardware(HardwareProfiler *hardware);
    FlowTelemetryService *telemetry() const { return m_telemetry; }
    void setTelemetry(FlowTelemetryService *telemetry);
    SubstrateProfiler *substrates() const { return m_substrates; }
    void setSubstrates(SubstrateProfiler *substrates);
    HostRoleCoordinator *hostRole() const { return m_hostRole; }
    void setHostRole(HostRoleCoordinator *hostRole);
    ProfileStore *profileStore() const { return m_profileStore; }
    void setProfileStore(ProfileStore *store);

    int frameInterval() const { return m_frames.interval(); }
    int flowCount() const { return int(currentFlows().size()); }
    QVariantList flowRows() const;
    qreal legendRoom() const;

    // Seconds of the frame clock; tests fix it so frames repeat.
    void setClock(std::function<double()> clock);

    void paint(QPainter *painter) override;

signals:
    void sourcesChanged();
    void inkChanged();
    void frameIntervalChanged();
    void flowRowsChanged();
    void legendRoomChanged();

protected:
    void componentComplete() override;

private:
    QList<ActiveFlow> currentFlows() const;
    void followFlows();
    template<typename Service, typename Signal>
    void replaceSource(QPointer<Service> &held, Service *service, Signal published);
    QString hostDisplayName(const QString &rawHost) const;

    void drawBackdrop(QPainter &p) const;
    std::optional<HostBudget> budgetFor(LLMHost host) const;
    QRectF labelBlock(const HostNode &node) const;
    QPainterPath routeArea(const DiagramLayout &layout) const;
    void drawPaths(QPainter &p, const DiagramLayout &layout, const QList<ActiveFlow> &flows) const;
    void drawHost(QPainter &p, const HostNode &node, const QList<ActiveFlow> &flows, double t) const;
    void drawCaption(QPainter &p, const HostNode &node, double t) const;
    void drawChips(QPainter &p, const HostNode &node, QPointF centre, double t) const;
    void drawCentre(QPainter &p, const DiagramLayout &layout, int flowCount, double t) const;
    void drawFlowDots(QPainter &p, const DiagramLayout &layout, const QList<ActiveFlow> &flows, double t) const;
    void drawLegend(QPainter &p, int flowCount) const;
    void drawText(QPainter &p, QPointF centre, const QString &text, const QFont &font, const QColor &colour) const;

    QPointer<HardwareProfiler> m_hardware;
    QPointer<FlowTelemetryService> m_telemetry;
    QPointer<SubstrateProfiler> m_substrates;
    QPointer<HostRoleCoordinator> m_hostRole;
    QPointer<ProfileStore> m_profileStore;
    QColor m_ink = Qt::white;
    QColor m_mutedInk = QColor(255, 255, 255, 170);
    QColor m_accentInk = QColor(16, 16, 20);
    QTimer m_frames;
    std::function<double()> m_clock;
};
