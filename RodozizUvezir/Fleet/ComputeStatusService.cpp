/*
 * Keeps one snapshot per surface and rebuilds them all in refresh from its partners: the Ollama
 * catalog's host reachability and cloud usability, and properties of the chat object read by name.
 * attach supplies the partners, rewires the observers and refreshes once. Partner signals reach
 * refresh through queued connections, while setIPhonePeer calls it directly. Each refresh works on
 * a copy of the map, swaps it in and emits snapshotsChanged even when nothing changed. Static
 * helpers map surfaces to ids and labels, and snapshots to plain maps for screens.
 */
#include "Fleet/ComputeStatusService.h"

#include "Core/LLM.h"
#include "Models/OllamaCatalogService.h"

#include <QMetaMethod>

namespace {

// A null or non-text value becomes absent, so an unset chat property leaves host or engine empty.
std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

// A null value counts as absent even if the conversion reports success, so it never turns into a
// time of 0.
std::optional<qint64> optionalInteger(const QVariant &value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (value.isNull() || !ok)
        return std::nullopt;
    return number;
}

} // namespace

QList<ComputeStatusService::Surface> ComputeStatusService::allCases()
{
    // This order sets the order of the dots and the popover rows.
    return {Surface::iphone, Surface::mac, Surface::zode1, Surface::cloud};
}

QString ComputeStatusService::id(Surface surface)
{
    switch (surface) {
    case Surface::iphone:
        return QStringLiteral("iphone");
    case Surface::mac:
        return QStringLiteral("mac");
    case Surface::zode1:
        return QStringLiteral("zode1");
    case Surface::cloud:
        return QStringLiteral("cloud");
    }
    return {};
}

// Reverse of id by exact, case-sensitive comparison; any other text gives nothing.
std::optional<ComputeStatusService::Surface> ComputeStatusService::surface(const QString &rawValue)
{
    for (Surface candidate : allCases()) {
        if (id(candidate) == rawValue)
            return candidate;
    }
    return std::nullopt;
}

QString ComputeStatusService::shortLabel(Surface surface)
{
    switch (surface) {
    case Surface::iphone:
        return QStringLiteral("iPh");
    case Surface::mac:
        return QStringLiteral("Mac");
    case Surface::zode1:
        return QStringLiteral("Zode1");
    case Surface::cloud:
        return QStringLiteral("Cld");
    }
    return {};
}

// This machine is what the user sits at, whatever make it is.
QString ComputeStatusService::fullLabel(Surface surface)
{
    switch (surface) {
    case Surface::iphone:
        return QStringLiteral("iPhone");
    case Surface::mac:
        return QStringLiteral("This machine");
    case Surface::zode1:
        return QStringLiteral("Zode1");
    case Surface::cloud:
        return QStringLiteral("Cloud");
    }
    return {};
}

QVariantMap ComputeStatusService::snapshotForScreens(const Snapshot &snapshot)
{
    // reachable and active are always present, while engine and lastTurnMs are keys only when
    // known, so screens test for the key.
    QVariantMap map{{QStringLiteral("reachable"), snapshot.reachable}, {QStringLiteral("active"), snapshot.active}};
    if (snapshot.engine)
        map.insert(QStringLiteral("engine"), *snapshot.engine);
    if (snapshot.lastTurnMs)
        map.insert(QStringLiteral("lastTurnMs"), *snapshot.lastTurnMs);
    return map;
}

ComputeStatusService::ComputeStatusService(QObject *parent)
    : QObject(parent)
{
    // Every surface has an entry from the start, so the lookups in refresh always find one; the
    // iPhone alone starts reachable.
    for (Surface surface : allCases())
        m_snapshots.insert(surface, Snapshot{});
    m_snapshots[Surface::iphone].reachable = true;
}

void ComputeStatusService::attach(QObject *cluster, QObject *chat, OllamaCatalogService *ollamaCatalog)
{
    // Any partner may be null; calling attach again replaces all three and rewires.
    m_cluster = cluster;
    m_chat = chat;
    m_ollamaCatalog = ollamaCatalog;
    wireObservers();
    refresh();
}

void ComputeStatusService::setIPhonePeer(bool reachable, const std::optional<QString> &engine)
{
    // Signals fire only on a real change, but the snapshots are refreshed in any case.
    if (m_iphoneReachable != reachable) {
        m_iphoneReachable = reachable;
        emit iphoneReachableChanged();
    }
    if (m_iphoneEngine != engine) {
        m_iphoneEngine = engine;
        emit iphoneEngineChanged();
    }
    refresh();
}

// Queued: a partner announces a change as it makes it, and the refresh must
// read the values as they stand once the partner's own work is done.
void ComputeStatusService::wireObservers()
{
    // Old subscriptions are dropped first, so a second attach does not leave duplicate refreshes
    // from earlier partners.
    for (const QMetaObject::Connection &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    if (m_ollamaCatalog) {
        m_subscriptions.append(connect(m_ollamaCatalog, &OllamaCatalogService::hostReachabilityChanged, this,
                                       &ComputeStatusService::refresh, Qt::QueuedConnection));
        m_subscriptions.append(connect(m_ollamaCatalog, &OllamaCatalogService::cloudLaneWorksChanged, this,
                                       &ComputeStatusService::refresh, Qt::QueuedConnection));
    }
    if (m_chat) {
        observe(m_chat, "isSendingChanged()");
        observe(m_chat, "lastDispatchHostChanged()");
    }
}

void ComputeStatusService::observe(QObject *partner, const char *signalSignature)
{
    // The chat partner is a plain QObject, so its signal is looked up by signature; a missing one
    // is logged and skipped, and that change then goes unobserved.
    const QMetaObject *meta = partner->metaObject();
    const int signalIndex = meta->indexOfSignal(signalSignature);
    if (signalIndex < 0) {
        qWarning("[ComputeStatus] %s has no signal %s", meta->className(), signalSignature);
        return;
    }
    // A signature-based connect needs a QMetaMethod on both ends, so refresh is looked up through
    // this class's meta-object.
    const QMetaMethod refreshSlot = staticMetaObject.method(staticMetaObject.indexOfSlot("refresh()"));
    m_subscriptions.append(connect(partner, meta->method(signalIndex), this, refreshSlot, Qt::QueuedConnection));
}

ComputeStatusService::Inputs ComputeStatusService::readInputs() const
{
    Inputs inputs;
    // With no partner the Inputs defaults stand: an empty reach map, not sending, and no host.
    if (m_ollamaCatalog)
        inputs.reach = m_ollamaCatalog->hostReachability();
    if (m_chat) {
        inputs.sending = m_chat->property("isSending").toBool();
        inputs.host = optionalText(m_chat->property("lastDispatchHost"));
        inputs.engine = optionalText(m_chat->property("lastDispatchEngine"));
        inputs.turnMs = optionalInteger(m_chat->property("lastTurnDurationMs"));
    }
    if (m_ollamaCatalog)
        inputs.cloudModelUsable = m_ollamaCatalog->cloudModelUsable();
    return inputs;
}

void ComputeStatusService::refresh()
{
    const Inputs in = readInputs();
    Snapshots next = m_snapshots;
    // True only when a host is known and equals one of the tags exactly.
    const auto hostIs = [&in](std::initializer_list<const char *> tags) {
        if (!in.host)
            return false;
        for (const char *tag : tags) {
            if (*in.host == QLatin1String(tag))
                return true;
        }
        return false;
    };
    // A matching dispatch records its engine and time; any other leaves the
    // time and clears the engine, which belongs to the latest dispatch only.
    const auto updateHost = [&](Surface surface, const char *reachKey, bool matches) {
        auto found = next.find(surface);
        if (found == next.end())
            return;
        // A host missing from the reach map counts as unreachable.
        found->reachable = in.reach.value(QString::fromLatin1(reachKey), false);
        found->active = in.sending && matches;
        // Example: a dispatch to "mac" with engine E and 800 ms gives mac engine E and a time of
        // 800, and makes it active while sending; Zode1 loses its engine but keeps its earlier
        // time.
        found->engine = matches ? in.engine : std::nullopt;
        if (matches)
            found->lastTurnMs = in.turnMs;
    };
    updateHost(Surface::mac, "mac", hostIs({"mac"}));
    // Zode1 matches a host named "windows" or "zode1" and takes its reachability from the
    // "windows" key.
    updateHost(Surface::zode1, "windows", hostIs({"windows", "zode1"}));
    if (auto cloud = next.find(Surface::cloud); cloud != next.end()) {
        // Ready only as the setup page's free lane is: a cloud model's name in
        // this machine's listing says nothing of a sign-in.
        cloud->reachable = in.cloudModelUsable;
        // Any host text containing "cloud" counts; the cloud's engine and time are never set here.
        cloud->active = in.sending && in.host && in.host->contains(QLatin1String("cloud"));
    }
    if (auto iphone = next.find(Surface::iphone); iphone != next.end()) {
        // The iPhone is always reachable; a peer-reported engine wins, otherwise a label chosen by
        // whether the peer was seen.
        iphone->reachable = true;
        iphone->active = in.sending && hostIs({"iphone"});
        if (m_iphoneEngine)
            iphone->engine = m_iphoneEngine;
        else
            iphone->engine = m_iphoneReachable ? QStringLiteral("Apple Intelligence") : QStringLiteral("iPhone — presumed");
    }
    // Listeners see the new map only once every surface is updated.
    m_snapshots = next;
    emit snapshotsChanged();
}

QVariantMap ComputeStatusService::snapshotsForScreens() const
{
    QVariantMap map;
    for (auto it = m_snapshots.cbegin(); it != m_snapshots.cend(); ++it)
        map.insert(id(it.key()), snapshotForScreens(it.value()));
    return map;
}

QVariant ComputeStatusService::iphoneEngineValue() const
{
    // An unset engine gives an invalid QVariant, so QML sees no value rather than an empty text.
    return m_iphoneEngine ? QVariant(*m_iphoneEngine) : QVariant();
}
