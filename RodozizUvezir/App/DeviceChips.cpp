/*
 * Exposes the header device chips to QML as read-only properties, all notified by one looksChanged
 * signal. The services come from the canvas state and are re-resolved on every read through
 * qobject_cast, so a missing or mistyped service reads as null. relink() ties every notify signal
 * of every service to refresh(). It reruns whenever the canvas reports its devices changed, or
 * when the canvas itself is swapped. The click handlers forward to the canvas or to the speaker
 * routing and change nothing locally.
 */
#include "DeviceChips.h"

#include "App/MainCanvasState.h"
#include "Capture/GlassesContextService.h"
#include "Fleet/MemoryPressureGuard.h"
#include "Fleet/MobileAppServerService.h"
#include "Fleet/iPhoneComputeService.h"
#include "VoiceOutput/GlassesAudioRouter.h"
#include "VoiceOutput/HomePodRoutingService.h"

#include <QMetaProperty>

DeviceChips::DeviceChips(QObject *parent) : QObject(parent) {}

void DeviceChips::setCanvasState(MainCanvasState *canvas)
{
    if (m_canvas == canvas)
        return;
    // Drops every link from the old canvas to this object, including its devicesChanged hook.
    if (m_canvas)
        disconnect(m_canvas, nullptr, this, nullptr);
    m_canvas = canvas;
    if (canvas)
        connect(canvas, &MainCanvasState::devicesChanged, this, &DeviceChips::relink);
    // Runs for a null canvas too, so old service links drop and the chips redraw as absent.
    relink();
    emit canvasStateChanged();
}

// Every published value of every service redraws the chips: they are few
// and cheap, and the services publish seldom.
void DeviceChips::relink()
{
    // Links to the previous set of services are dropped before the new set is followed, so a
    // swapped service stops triggering redraws.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (m_canvas) {
        // Each service is cast to QObject* so the braced list has one element type. follow() skips
        // null ones.
        for (QObject *service : {static_cast<QObject *>(memGuard()), static_cast<QObject *>(glassesAudio()),
                                 static_cast<QObject *>(glassesContext()), static_cast<QObject *>(mobileAppServer()),
                                 static_cast<QObject *>(iphoneCompute()), static_cast<QObject *>(homePod())})
            follow(service);
    }
    // A redraw always follows, even when nothing was linked.
    refresh();
}

void DeviceChips::follow(QObject *service)
{
    if (!service)
        return;
    // notifySignal() gives a QMetaMethod, so connect needs the slot as a QMetaMethod too. It is
    // looked up once for all instances.
    static const QMetaMethod refreshSlot = staticMetaObject.method(staticMetaObject.indexOfSlot("refresh()"));
    const QMetaObject *type = service->metaObject();
    // Starts past QObject's own properties, so objectName changes do not redraw.
    for (int i = QObject::staticMetaObject.propertyCount(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        if (property.hasNotifySignal())
            m_links << connect(service, property.notifySignal(), this, refreshSlot, Qt::UniqueConnection);
    }
    // Queued, so the redraw reads the services after the destruction has finished rather than
    // during it.
    m_links << connect(service, &QObject::destroyed, this, &DeviceChips::refresh, Qt::QueuedConnection);
}

void DeviceChips::refresh()
{
    emit looksChanged();
}

// ---- Services ---------------------------------------------------------------

MemoryPressureGuard *DeviceChips::memGuard() const
{
    // Null without a canvas, or when the canvas's object is not a MemoryPressureGuard.
    return m_canvas ? qobject_cast<MemoryPressureGuard *>(m_canvas->memGuard()) : nullptr;
}

GlassesAudioRouter *DeviceChips::glassesAudio() const
{
    return m_canvas ? qobject_cast<GlassesAudioRouter *>(m_canvas->glassesAudio()) : nullptr;
}

GlassesContextService *DeviceChips::glassesContext() const
{
    return m_canvas ? qobject_cast<GlassesContextService *>(m_canvas->glassesContext()) : nullptr;
}

MobileAppServerService *DeviceChips::mobileAppServer() const
{
    return m_canvas ? qobject_cast<MobileAppServerService *>(m_canvas->mobileAppServer()) : nullptr;
}

iPhoneComputeService *DeviceChips::iphoneCompute() const
{
    return m_canvas ? qobject_cast<iPhoneComputeService *>(m_canvas->iphoneCompute()) : nullptr;
}

HomePodRoutingService *DeviceChips::homePod() const
{
    return m_canvas ? qobject_cast<HomePodRoutingService *>(m_canvas->homePod()) : nullptr;
}

// ---- Memory -----------------------------------------------------------------

bool DeviceChips::memoryShown() const
{
    // A total that is not a number is not above 0 either.
    return memGuard() && memGuard()->totalGB() > 0;
}

QString DeviceChips::memorySymbol() const
{
    const MemoryPressureGuard *guard = memGuard();
    // The filled chip symbol appears only at critical pressure.
    return guard && guard->pressure() == MemoryPressureGuard::Pressure::critical ? QStringLiteral("memorychip.fill")
                                                                                 : QStringLiteral("memorychip");
}

QColor DeviceChips::memoryTint() const
{
    // Without a guard the chip takes the normal-pressure tint.
    return MemoryPressureGuard::color(memGuard() ? memGuard()->pressure() : MemoryPressureGuard::Pressure::normal);
}

QString DeviceChips::memoryFigures() const
{
    const MemoryPressureGuard *guard = memGuard();
    return guard ? DeviceChipText::memoryFigures(guard->freeGB(), guard->totalGB()) : QString();
}

bool DeviceChips::memoryCloudOnly() const
{
    return memGuard() && memGuard()->recommendedMode() == MemoryPressureGuard::Mode::cloudOnly;
}

QString DeviceChips::memoryTooltip() const
{
    const MemoryPressureGuard *guard = memGuard();
    if (!guard)
        return {};
    // A guard with no evicted model passes "", which memoryTooltip treats as none.
    return DeviceChipText::memoryTooltip(guard->pressureLabel(), MemoryPressureGuard::rawValue(guard->recommendedMode()),
                                         guard->lastEvictedModel().value_or(QString()));
}

// ---- Glasses ----------------------------------------------------------------

DeviceChipText::GlassesLooks DeviceChips::glasses() const
{
    const GlassesAudioRouter *router = glassesAudio();
    const GlassesContextService *context = glassesContext();
    // A missing router reads as neither paired nor live, and a missing context as no recent
    // captions, which gives the "connect" looks. Each glasses getter rebuilds the whole look
    // through this.
    return DeviceChipText::glassesLooks(router && router->isGlassesPaired(), router && router->isLiveGlassesSession(),
                                        context && context->isRecent(),
                                        context ? context->context().lastFrameCaptions : QStringList());
}

QString DeviceChips::glassesStatus() const
{
    return glasses().status;
}

QString DeviceChips::glassesTooltip() const
{
    return glasses().tooltip;
}

bool DeviceChips::glassesDiscLive() const
{
    return glasses().discLive;
}

bool DeviceChips::glassesDiscActive() const
{
    return glasses().discActive;
}

bool DeviceChips::glassesActive() const
{
    return glasses().capsuleActive;
}

bool DeviceChips::glassesGreen() const
{
    return glasses().capsuleGreen;
}

void DeviceChips::openGlassesConnect()
{
    // Without a canvas the click does nothing.
    if (m_canvas)
        m_canvas->setShowingGlassesConnect(true);
}

// ---- Phone web app ----------------------------------------------------------

bool DeviceChips::phoneAppRunning() const
{
    return mobileAppServer() && mobileAppServer()->isRunning();
}

void DeviceChips::openPhoneWebApp()
{
    MobileAppServerService *server = mobileAppServer();
    if (!server)
        return;
    // m_canvas is non-null here, because the server was found through it.
    server->start();
    m_canvas->setShowingMobileInstall(true);
}

// ---- Paired phone -----------------------------------------------------------

bool DeviceChips::iphoneShown() const
{
    const iPhoneComputeService *phone = iphoneCompute();
    // The chip needs both reported capabilities and a reachable phone.
    return phone && phone->capabilities() && phone->isReachable();
}

bool DeviceChips::iphoneThrottled() const
{
    return iphoneCompute() && iphoneCompute()->isThrottled();
}

QString DeviceChips::iphoneLabel() const
{
    const iPhoneComputeService *phone = iphoneCompute();
    // The label and tooltip need capabilities only, not reachability.
    return phone && phone->capabilities() ? DeviceChipText::capChipLabel(*phone->capabilities()) : QString();
}

QString DeviceChips::iphoneTooltip() const
{
    const iPhoneComputeService *phone = iphoneCompute();
    return phone && phone->capabilities() ? DeviceChipText::iphoneHelpText(*phone->capabilities()) : QString();
}

// ---- Speakers ---------------------------------------------------------------

bool DeviceChips::homePodShown() const
{
    // Shown once the routing lists at least one speaker.
    return homePod() && !homePod()->availableHomePods().isEmpty();
}

bool DeviceChips::homePodRouted() const
{
    return homePod() && homePod()->isRoutedToHomePod();
}

QString DeviceChips::homePodOutputName() const
{
    // A routed output without a name reads as "".
    return homePodRouted() ? homePod()->currentOutputDeviceName().value_or(QString()) : QString();
}

QVariantList DeviceChips::speakerMenu() const
{
    const HomePodRoutingService *routing = homePod();
    if (!routing)
        return {};
    QVariantList items;
    for (const DeviceChipText::SpeakerMenuItem &item :
         DeviceChipText::speakerMenu(routing->availableHomePods(), routing->currentOutputDeviceName()))
        items.append(QVariantMap{{QStringLiteral("id"), int(item.id)},
                                 {QStringLiteral("title"), item.title},
                                 {QStringLiteral("symbol"), item.symbol},
                                 {QStringLiteral("active"), item.active}});
    return items;
}

void DeviceChips::chooseSpeaker(int id)
{
    // Without a routing service these clicks do nothing.
    if (HomePodRoutingService *routing = homePod())
        routing->routeTo(id);
}

void DeviceChips::backToBuiltInSpeakers()
{
    if (HomePodRoutingService *routing = homePod())
        routing->restoreBuiltIn();
}
