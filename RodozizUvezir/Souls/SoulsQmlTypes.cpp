/*
 * Makes the souls' C++ types creatable from QML under the module "RodozizUvezir" 1.0, and offers
 * one application-owned DriftBridgeService to QML as a singleton. Both functions put their
 * registrations inside a function-local static that is set up by a lambda, so the qmlRegister
 * calls run once per process however often the functions are called. The singleton factory reads a
 * static QPointer that every call to registerDriftBridgeSingleton overwrites, so engines receive
 * whichever service was set last, or null once that service is destroyed.
 */
#include "SoulsQmlTypes.h"

#include "Souls/AgentSoulEditorController.h"
#include "Souls/DriftBridgeService.h"
#include "Souls/DriftCapturePresenter.h"
#include "Souls/EditorLineSpacing.h"
#include "Souls/SoulDashboardModel.h"
#include "Souls/SoulDashboardSheetModel.h"

#include <QPointer>
#include <QQmlEngine>

void registerSoulsQmlTypes()
{
    // Under C++ rules the static's initialiser runs once, even when threads race, so repeated
    // calls skip the registrations.
    static const bool registered = [] {
        qmlRegisterType<AgentSoulEditorController>("RodozizUvezir", 1, 0, "AgentSoulEditorController");
        qmlRegisterType<DriftCapturePresenter>("RodozizUvezir", 1, 0, "DriftCapturePresenter");
        qmlRegisterType<EditorLineSpacing>("RodozizUvezir", 1, 0, "EditorLineSpacing");
        qmlRegisterType<SoulDashboardModel>("RodozizUvezir", 1, 0, "SoulDashboardModel");
        qmlRegisterType<SoulDashboardSheetModel>("RodozizUvezir", 1, 0, "SoulDashboardSheetModel");
        return true;
    }();
    Q_UNUSED(registered);
}

void registerDriftBridgeSingleton(DriftBridgeService &service)
{
    // Handed to every engine that asks (a registered instance would serve
    // only the first), and never owned by one.
    static QPointer<DriftBridgeService> current;
    // This is set on every call, before the once-only registration, so a later call changes what
    // the already-registered factory returns.
    current = &service;
    static const bool registered = [] {
        qmlRegisterSingletonType<DriftBridgeService>("RodozizUvezir", 1, 0, "DriftBridgeService",
                                                     [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                         // CppOwnership stops the engine from deleting the
                                                         // service it was handed; once the service is
                                                         // destroyed the QPointer reads null and the factory
                                                         // returns null.
                                                         if (current)
                                                             QJSEngine::setObjectOwnership(current,
                                                                                           QJSEngine::CppOwnership);
                                                         return current;
                                                     });
        return true;
    }();
    Q_UNUSED(registered);
}
