#pragma once

#include "Souls/DriftBridgeService.h"

#include <QObject>
#include <QPointer>
#include <QString>

// What the drift capture sheet shows and does for one agent. The sheet keeps
// only the note; everything else follows the app-wide drift service's phase,
// so a sheet opened after an earlier run shows that run's outcome (with that
// run's agent id) until the next run, "Capture another" or a reset.
class DriftCapturePresenter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DriftBridgeService *driftBridge READ driftBridge WRITE setDriftBridge NOTIFY driftBridgeChanged)
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(QString driftNote READ driftNote WRITE setDriftNote NOTIFY driftNoteChanged)
    // "Capture drift for Designer"
    Q_PROPERTY(QString heading READ heading NOTIFY agentIDChanged)
    // Everything below follows the service's phase.
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY statusChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY statusChanged)
    Q_PROPERTY(bool showCaptureAnother READ showCaptureAnother NOTIFY statusChanged)
    // "idle", "drafting", "writing", "done" or "failed"
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY statusChanged)
    // The status line: empty while idle.
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // Done: the counter file's path with "~"; failed: the failure text, at most 8 lines.
    Q_PROPERTY(QString detailText READ detailText NOTIFY statusChanged)
    // Done only: where the pairs go next.
    Q_PROPERTY(QString footnoteText READ footnoteText NOTIFY statusChanged)
    // Why drafting cannot start (no chat model of this machine to ask),
    // naming the way on; empty when it can.
    Q_PROPERTY(QString missingModelLine READ missingModelLine NOTIFY missingModelLineChanged)
    Q_PROPERTY(bool canDraft READ canDraft NOTIFY canDraftChanged)

public:
    static constexpr int pairCount = 5;
    static constexpr int failureLineLimit = 8;

    explicit DriftCapturePresenter(QObject *parent = nullptr);

    DriftBridgeService *driftBridge() const { return m_driftBridge; }
    void setDriftBridge(DriftBridgeService *service);
    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    QString driftNote() const { return m_driftNote; }
    void setDriftNote(const QString &note);

    QString heading() const;
    bool isRunning() const;
    QString primaryLabel() const;
    bool showCaptureAnother() const;
    QString statusKind() const;
    QString statusText() const;
    QString detailText() const;
    QString footnoteText() const;
    QString missingModelLine() const;
    bool canDraft() const;

    // Starts one run for the agent with the trimmed note; nothing while a
    // run is going, without a service or without a model to ask. The run
    // outlives the sheet.
    Q_INVOKABLE void draft();
    // Back to idle with an empty note.
    Q_INVOKABLE void captureAnother();

signals:
    void driftBridgeChanged();
    void agentIDChanged();
    void driftNoteChanged();
    void statusChanged();
    void missingModelLineChanged();
    void canDraftChanged();

private:
    DriftBridgePhase phase() const;

    QPointer<DriftBridgeService> m_driftBridge;
    QMetaObject::Connection m_phaseConnection;
    QMetaObject::Connection m_modelsConnection;
    QString m_agentID;
    QString m_driftNote;
};
