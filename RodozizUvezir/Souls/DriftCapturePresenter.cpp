/*
 * Turns the shared drift service's phase into the properties the capture sheet binds to, and
 * forwards the sheet's draft and capture-another actions to that service. Every status property is
 * recomputed from the phase on each read and re-announced through statusChanged. The constructor
 * chains statusChanged, missingModelLineChanged and agentIDChanged so that canDraft is
 * re-announced whenever any of its inputs moves. Only the agent id and the note are stored here.
 * setDriftBridge swaps the two stored connections when the service changes.
 */
#include "DriftCapturePresenter.h"

using Kind = DriftBridgePhase::Kind;

DriftCapturePresenter::DriftCapturePresenter(QObject *parent)
    : QObject(parent)
{
    // Chaining these signals keeps canDraft's notifier in step with both of its inputs.
    connect(this, &DriftCapturePresenter::statusChanged, this, &DriftCapturePresenter::canDraftChanged);
    connect(this, &DriftCapturePresenter::missingModelLineChanged, this, &DriftCapturePresenter::canDraftChanged);
    // The missing-model line depends on the agent id, so an id change re-announces it, and through
    // the chain above, canDraft as well.
    connect(this, &DriftCapturePresenter::agentIDChanged, this, &DriftCapturePresenter::missingModelLineChanged);
}

void DriftCapturePresenter::setDriftBridge(DriftBridgeService *service)
{
    if (service == m_driftBridge)
        return;
    // Disconnecting a default, empty connection is harmless, so the first link needs no special
    // case.
    disconnect(m_phaseConnection);
    disconnect(m_modelsConnection);
    m_driftBridge = service;
    if (service) {
        m_phaseConnection = connect(service, &DriftBridgeService::phaseChanged, this,
                                    &DriftCapturePresenter::statusChanged);
        m_modelsConnection = connect(service, &DriftBridgeService::modelsChanged, this,
                                     &DriftCapturePresenter::missingModelLineChanged);
        // A service that goes away leaves the sheet idle, not stale.
        connect(service, &QObject::destroyed, this, &DriftCapturePresenter::statusChanged);
    }
    // All three are announced so that every binding rereads against the new service, or against
    // idle when there is none.
    emit driftBridgeChanged();
    emit statusChanged();
    emit missingModelLineChanged();
}

void DriftCapturePresenter::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
}

void DriftCapturePresenter::setDriftNote(const QString &note)
{
    if (note == m_driftNote)
        return;
    m_driftNote = note;
    emit driftNoteChanged();
}

DriftBridgePhase DriftCapturePresenter::phase() const
{
    // A null or destroyed service reads as idle.
    return m_driftBridge ? m_driftBridge->phase() : DriftBridgePhase::idle();
}

QString DriftCapturePresenter::heading() const
{
    return QStringLiteral("Capture drift for ") + DriftBridgeService::agentTitle(m_agentID);
}

bool DriftCapturePresenter::isRunning() const
{
    return phase().isRunning();
}

QString DriftCapturePresenter::primaryLabel() const
{
    // The label names five pairs, matching pairCount.
    return isRunning() ? QStringLiteral("Drafting\u2026") : QStringLiteral("Draft 5 counter-examples");
}

bool DriftCapturePresenter::showCaptureAnother() const
{
    return phase().kind == Kind::done;
}

QString DriftCapturePresenter::statusKind() const
{
    switch (phase().kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::drafting:
        return QStringLiteral("drafting");
    case Kind::writing:
        return QStringLiteral("writing");
    case Kind::done:
        return QStringLiteral("done");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value outside the enum.
    return QStringLiteral("idle");
}

QString DriftCapturePresenter::statusText() const
{
    const DriftBridgePhase current = phase();
    switch (current.kind) {
    case Kind::idle:
        return {};
    case Kind::drafting:
        return QStringLiteral("Asking ") + current.agentID
            + QStringLiteral(" to draft pairs against its own soul\u2026");
    case Kind::writing:
        return QStringLiteral("Writing to Zode1's training queue\u2026");
    case Kind::done:
        return QString::number(current.pairCount) + QStringLiteral(" pairs captured for ") + current.agentID;
    case Kind::failed:
        return QStringLiteral("Drift capture failed");
    }
    return {};
}

QString DriftCapturePresenter::detailText() const
{
    const DriftBridgePhase current = phase();
    if (current.kind == Kind::done)
        return DriftBridgeService::abbreviatingHome(current.fileURL.toLocalFile());
    if (current.kind == Kind::failed)
        return current.message.split(QLatin1Char('\n')).mid(0, failureLineLimit).join(QLatin1Char('\n'));
    return {};
}

QString DriftCapturePresenter::missingModelLine() const
{
    return m_driftBridge ? m_driftBridge->missingModelLine(m_agentID) : QString();
}

bool DriftCapturePresenter::canDraft() const
{
    // With no service this is true, because nothing is running and the line is empty; draft still
    // does nothing in that case.
    return !isRunning() && missingModelLine().isEmpty();
}

QString DriftCapturePresenter::footnoteText() const
{
    const DriftBridgePhase current = phase();
    if (current.kind != Kind::done)
        return {};
    return QStringLiteral("Syncthing mirrors this to Zode1 within ~30s. Next agent-train.py cycle for ")
        + current.agentID + QStringLiteral(" absorbs the pairs.");
}

void DriftCapturePresenter::draft()
{
    if (!m_driftBridge || !canDraft())
        return;
    // The note is trimmed here, so the service journals the trimmed text.
    m_driftBridge->startCapture(m_agentID, m_driftNote.trimmed(), pairCount);
}

void DriftCapturePresenter::captureAnother()
{
    // This resets the shared service, so every sheet bound to it returns to idle.
    if (m_driftBridge)
        m_driftBridge->setPhase(DriftBridgePhase::idle());
    setDriftNote(QString());
}
