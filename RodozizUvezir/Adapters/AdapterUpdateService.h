#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

// Keeps the installed trained adapters in step with the remote adapter
// manifest, as the start-up work sees it. The adapters subsystem derives from
// or completes this class; until then nothing in the studio makes one, and
// the start-up's update check treats the link as absent.
class AdapterUpdateService : public QObject
{
    Q_OBJECT
public:
    // One check of the manifest, installing each listed adapter that is newer
    // than the installed one. Failures stay in the service's published state.
    virtual QCoro::Task<> checkNow() = 0;
    // Replaces any poll timer: with updates enabled in the profile, a check
    // now and then every max(interval, 5) minutes; otherwise no timer.
    virtual void startPolling() = 0;

protected:
    explicit AdapterUpdateService(QObject *parent = nullptr) : QObject(parent) {}
};
