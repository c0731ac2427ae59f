#pragma once

#include "Core/FleetSnapshot.h"
#include "Core/ProfileStore.h"
#include "Fleet/FleetScanService.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <optional>

// The fleet-scan consent stage's rules: its three phases, what the scanning
// and done phases show, and the two ways the answer reaches the profile.
// Nothing is recorded until "Skip for now" or "Continue". Services left
// unset are taken from the QML environment when the model is built there.
class FleetScanConsentModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY servicesChanged)
    Q_PROPERTY(FleetScanService *fleetScan READ fleetScan WRITE setFleetScan NOTIFY servicesChanged)
    // "intro", "scanning" or "done".
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    // The scan's current step; "Scanning locally…" until it names one.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressTextChanged)
    // "6 devices found · 1 compute peer"
    Q_PROPERTY(QString countLine READ countLine NOTIFY resultChanged)
    Q_PROPERTY(bool hasThisMachine READ hasThisMachine NOTIFY resultChanged)
    Q_PROPERTY(QString machineName READ machineName NOTIFY resultChanged)
    // The machine's tier line, else its summary.
    Q_PROPERTY(QString machineSubtitle READ machineSubtitle NOTIFY resultChanged)

public:
    enum class Phase { intro, scanning, done };

    explicit FleetScanConsentModel(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    ProfileStore *profileStore() const { return m_store; }
    FleetScanService *fleetScan() const { return m_scan; }
    void setProfileStore(ProfileStore *store);
    void setFleetScan(FleetScanService *scan);

    Phase phaseValue() const { return m_phase; }
    QString phase() const;
    QString progressText() const;
    const std::optional<FleetSnapshot> &result() const { return m_result; }
    QString countLine() const { return countLine(shown()); }
    bool hasThisMachine() const { return shown().thisMac().has_value(); }
    QString machineName() const;
    QString machineSubtitle() const;

    static QString countLine(const FleetSnapshot &snapshot);
    static QString machineSubtitle(const FleetNode &node);

    // "Skip for now": only in the intro.
    Q_INVOKABLE void skip();
    // "Scan my Dazeror": only in the intro, and only with a scan service.
    Q_INVOKABLE void scan();
    // "Continue": only once the scan is done.
    Q_INVOKABLE void finish();

signals:
    void servicesChanged();
    void phaseChanged();
    void progressTextChanged();
    void resultChanged();

private:
    void setPhase(Phase phase);
    // The result, or the empty snapshot while there is none.
    const FleetSnapshot &shown() const { return m_result ? *m_result : FleetSnapshot::empty(); }

    QPointer<ProfileStore> m_store;
    QPointer<FleetScanService> m_scan;
    QMetaObject::Connection m_progressLink;
    Phase m_phase = Phase::intro;
    std::optional<FleetSnapshot> m_result;
};
