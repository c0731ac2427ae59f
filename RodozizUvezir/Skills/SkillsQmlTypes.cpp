#include "SkillsQmlTypes.h"

#include "Core/QmlEnvironment.h"
#include "Skills/SkillPaletteModel.h"
#include "Skills/SkillRegistry.h"
#include "Skills/SkillWorkflowBuilderController.h"

#include <QQmlEngine>

void registerSkillsQmlTypes()
{
    static const bool registered = [] {
        using QmlEnvironment::moduleUri;
        qmlRegisterSingletonType<SkillRegistry>(moduleUri, 1, 0, "SkillRegistry",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                    SkillRegistry &registry = SkillRegistry::shared();
                                                    QJSEngine::setObjectOwnership(&registry, QJSEngine::CppOwnership);
                                                    return &registry;
                                                });
        qmlRegisterType<SkillWorkflowBuilderController>(moduleUri, 1, 0, "SkillWorkflowBuilderController");
        qmlRegisterType<SkillPaletteModel>(moduleUri, 1, 0, "SkillPaletteModel");
        return true;
    }();
    Q_UNUSED(registered);
}

// The chat pane finds the builder in the module by name, in every window and
// harness: its types are there as soon as the library is.
Q_CONSTRUCTOR_FUNCTION(registerSkillsQmlTypes)
