#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

// Asks once for the permissions the studio's devices need and remembers that
// it has asked, as the start-up work sees it. The onboarding subsystem
// derives from or completes this class; until then nothing makes one.
class MacPermissionPrimer : public QObject
{
    Q_OBJECT
public:
    // User-defaults key set to true once the primer has run; absent reads as false.
    static inline const QString primedDefaultsKey = QStringLiteral("RodozizUvezir.MacPermissionsPrimed");

    // Asks in turn, records the answers, then stores true under primedDefaultsKey.
    virtual QCoro::Task<> run() = 0;

protected:
    explicit MacPermissionPrimer(QObject *parent = nullptr) : QObject(parent) {}
};
