/*
 * Registers each first-run QML type under the shared module URI as version 1.0. The registration
 * runs in a function-local static initialiser, so its body runs once however often the function is
 * called, and Q_CONSTRUCTOR_FUNCTION calls it when the library loads.
 */
#include "OnboardingQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Onboarding/AutoDetectCardModel.h"
#include "Onboarding/BrainChooserModel.h"
#include "Onboarding/CompanionChipModel.h"
#include "Onboarding/ConnectionDiagramCanvas.h"
#include "Onboarding/ConnectionDiagramModel.h"
#include "Onboarding/OnboardingRouter.h"
#include "Onboarding/PersonaPickerModel.h"
#include "Onboarding/SignUpController.h"

#include <QQmlEngine>

void registerOnboardingQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterType<OnboardingRouter>(moduleUri, 1, 0, "OnboardingRouter");
        qmlRegisterType<SignUpController>(moduleUri, 1, 0, "SignUpController");
        qmlRegisterType<PersonaPickerModel>(moduleUri, 1, 0, "PersonaPickerModel");
        qmlRegisterType<BrainChooserModel>(moduleUri, 1, 0, "BrainChooserModel");
        qmlRegisterType<ConnectionDiagramModel>(moduleUri, 1, 0, "ConnectionDiagramModel");
        qmlRegisterType<ConnectionDiagramCanvas>(moduleUri, 1, 0, "ConnectionDiagramCanvas");
        qmlRegisterType<AutoDetectCardModel>(moduleUri, 1, 0, "AutoDetectCardModel");
        qmlRegisterType<CompanionChipModel>(moduleUri, 1, 0, "CompanionChipModel");
        return true;
    }();
    // The flag's value is never read; only the one-time side effect of its initialiser matters.
    Q_UNUSED(registered);
}

// The window's root view is built from the module by name: its types are
// there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerOnboardingQmlTypes)
