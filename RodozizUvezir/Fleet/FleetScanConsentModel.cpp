/*
 * Drives the first-run fleet-scan consent view through the phases intro, scanning and done, which
 * only move forward. When the component completes, it looks up the profile store and scan service
 * in the QML environment unless they were set earlier. It forwards the scan's progress line and
 * hands the finished snapshot to the store only when the view calls finish().
 */
#include "FleetScanConsentModel.h"

#include "Core/QmlEnvironment.h"

namespace {

QString counted(qsizetype count, const QString &noun)
{
    // For example, "1 device" but "0 devices" and "2 devices".
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

FleetScanConsentModel::FleetScanConsentModel(QObject *parent)
    : QObject(parent)
{
}

void FleetScanConsentModel::componentComplete()
{
    // Services set before completion are kept; the lookup only fills the gaps.
    if (!m_store)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
    if (!m_scan)
        setFleetScan(QmlEnvironment::lookup<FleetScanService>(this, "FleetScanService"));
}

void FleetScanConsentModel::setProfileStore(ProfileStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    emit servicesChanged();
}

void FleetScanConsentModel::setFleetScan(FleetScanService *scan)
{
    if (m_scan == scan)
        return;
    // The old progress connection is dropped first, so a replaced service no longer drives
    // progressText.
    disconnect(m_progressLink);
    m_scan = scan;
    if (m_scan)
        m_progressLink = connect(m_scan, &FleetScanService::progressLineChanged, this,
                                 &FleetScanConsentModel::progressTextChanged);
    emit servicesChanged();
    emit progressTextChanged();
}

QString FleetScanConsentModel::phase() const
{
    switch (m_phase) {
    case Phase::intro: return QStringLiteral("intro");
    case Phase::scanning: return QStringLiteral("scanning");
    case Phase::done: return QStringLiteral("done");
    }
    return {};
}

QString FleetScanConsentModel::progressText() const
{
    const QString line = m_scan ? m_scan->progressLine() : QString();
    return line.isEmpty() ? QStringLiteral("Scanning locally…") : line;
}

QString FleetScanConsentModel::machineName() const
{
    const auto machine = shown().thisMac();
    return machine ? machine->displayName : QString();
}

QString FleetScanConsentModel::machineSubtitle() const
{
    const auto machine = shown().thisMac();
    return machine ? machineSubtitle(*machine) : QString();
}

QString FleetScanConsentModel::countLine(const FleetSnapshot &snapshot)
{
    QString line = counted(snapshot.deviceCount(), QStringLiteral("device")) + QStringLiteral(" found");
    // The peer clause appears only from one peer up, e.g. "3 devices found · 1 compute peer".
    if (const qsizetype peers = snapshot.gpuPeerCount(); peers >= 1)
        line += QStringLiteral(" · ") + counted(peers, QStringLiteral("compute peer"));
    return line;
}

QString FleetScanConsentModel::machineSubtitle(const FleetNode &node)
{
    return node.tier ? *node.tier : node.specSummary();
}

void FleetScanConsentModel::skip()
{
    if (m_phase == Phase::intro && m_store)
        m_store->skipFleetScan();
}

void FleetScanConsentModel::scan()
{
    // Only an intro-phase call starts a scan, so repeated taps start at most one, and nothing
    // returns the phase to intro.
    if (m_phase != Phase::intro || !m_scan)
        return;
    setPhase(Phase::scanning);
    // The lambda runs when the scan's task finishes. The result is stored before the phase becomes
    // done, so finish() records the finished snapshot.
    QCoro::connect(m_scan->scan(), this, [this](const FleetSnapshot &snapshot) {
        m_result = snapshot;
        emit resultChanged();
        setPhase(Phase::done);
    });
}

void FleetScanConsentModel::finish()
{
    if (m_phase == Phase::done && m_store)
        m_store->recordFleetScan(m_result);
}

void FleetScanConsentModel::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}
