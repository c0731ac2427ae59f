#pragma once

#include "App/DeviceChipText.h"
#include "App/MainCanvasState.h"

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class GlassesAudioRouter;
class GlassesContextService;
class HomePodRoutingService;
class MemoryPressureGuard;
class MobileAppServerService;
class iPhoneComputeService;

// What the header's five device and memory chips show, read from the
// services the canvas found (memory guard, glasses router and context, the
// canvas's phone web-app server, the paired phone, the speaker routing), and
// what their clicks do. A service the studio lacks reads as absent: its chip
// hides, or keeps its plain "connect"/"start" form.
class DeviceChips : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MainCanvasState *canvasState READ canvasState WRITE setCanvasState NOTIFY canvasStateChanged)

    Q_PROPERTY(bool memoryShown READ memoryShown NOTIFY looksChanged)
    Q_PROPERTY(QString memorySymbol READ memorySymbol NOTIFY looksChanged)
    // The pressure level's own tint, for the symbol, fill and stroke.
    Q_PROPERTY(QColor memoryTint READ memoryTint NOTIFY looksChanged)
    Q_PROPERTY(QString memoryFigures READ memoryFigures NOTIFY looksChanged)
    Q_PROPERTY(bool memoryCloudOnly READ memoryCloudOnly NOTIFY looksChanged)
    Q_PROPERTY(QString memoryTooltip READ memoryTooltip NOTIFY looksChanged)

    Q_PROPERTY(QString glassesStatus READ glassesStatus NOTIFY looksChanged)
    Q_PROPERTY(QString glassesTooltip READ glassesTooltip NOTIFY looksChanged)
    Q_PROPERTY(bool glassesDiscLive READ glassesDiscLive NOTIFY looksChanged)
    Q_PROPERTY(bool glassesDiscActive READ glassesDiscActive NOTIFY looksChanged)
    Q_PROPERTY(bool glassesActive READ glassesActive NOTIFY looksChanged)
    Q_PROPERTY(bool glassesGreen READ glassesGreen NOTIFY looksChanged)

    Q_PROPERTY(bool phoneAppRunning READ phoneAppRunning NOTIFY looksChanged)

    Q_PROPERTY(bool iphoneShown READ iphoneShown NOTIFY looksChanged)
    Q_PROPERTY(bool iphoneThrottled READ iphoneThrottled NOTIFY looksChanged)
    Q_PROPERTY(QString iphoneLabel READ iphoneLabel NOTIFY looksChanged)
    Q_PROPERTY(QString iphoneTooltip READ iphoneTooltip NOTIFY looksChanged)

    Q_PROPERTY(bool homePodShown READ homePodShown NOTIFY looksChanged)
    Q_PROPERTY(bool homePodRouted READ homePodRouted NOTIFY looksChanged)
    // The current output's name while routed; empty otherwise.
    Q_PROPERTY(QString homePodOutputName READ homePodOutputName NOTIFY looksChanged)
    // The menu's speakers: maps of id, title, symbol and active.
    Q_PROPERTY(QVariantList speakerMenu READ speakerMenu NOTIFY looksChanged)

public:
    explicit DeviceChips(QObject *parent = nullptr);

    MainCanvasState *canvasState() const { return m_canvas; }
    void setCanvasState(MainCanvasState *canvas);

    bool memoryShown() const;
    QString memorySymbol() const;
    QColor memoryTint() const;
    QString memoryFigures() const;
    bool memoryCloudOnly() const;
    QString memoryTooltip() const;

    QString glassesStatus() const;
    QString glassesTooltip() const;
    bool glassesDiscLive() const;
    bool glassesDiscActive() const;
    bool glassesActive() const;
    bool glassesGreen() const;

    bool phoneAppRunning() const;

    bool iphoneShown() const;
    bool iphoneThrottled() const;
    QString iphoneLabel() const;
    QString iphoneTooltip() const;

    bool homePodShown() const;
    bool homePodRouted() const;
    QString homePodOutputName() const;
    QVariantList speakerMenu() const;

    // The glasses chip's click: the canvas shows the glasses connect sheet.
    Q_INVOKABLE void openGlassesConnect();
    // The phone web-app chip's click: starts the canvas's server (a running
    // one ignores it) and shows its install sheet; without a server, nothing.
    Q_INVOKABLE void openPhoneWebApp();
    // The speaker menu's items; the chip then follows the routing's state.
    Q_INVOKABLE void chooseSpeaker(int id);
    Q_INVOKABLE void backToBuiltInSpeakers();

signals:
    void canvasStateChanged();
    void looksChanged();

private slots:
    void refresh();

private:
    void relink();
    void follow(QObject *service);
    DeviceChipText::GlassesLooks glasses() const;

    MemoryPressureGuard *memGuard() const;
    GlassesAudioRouter *glassesAudio() const;
    GlassesContextService *glassesContext() const;
    MobileAppServerService *mobileAppServer() const;
    iPhoneComputeService *iphoneCompute() const;
    HomePodRoutingService *homePod() const;

    QPointer<MainCanvasState> m_canvas;
    QList<QMetaObject::Connection> m_links;
};
