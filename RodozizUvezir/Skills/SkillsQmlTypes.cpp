#include "SkillsQmlTypes.h"

#include "Skills/SkillRegistry.h"

#include <QQmlEngine>

void registerSkillsQmlTypes()
{
    static const bool registered = [] {
        qmlRegisterSingletonType<SkillRegistry>("RodozizUvezir", 1, 0, "SkillRegistry",
                                                [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                    SkillRegistry &registry = SkillRegistry::shared();
                                                    QJSEngine::setObjectOwnership(&registry, QJSEngine::CppOwnership);
                                                    return &registry;
                                                });
        return true;
    }();
    Q_UNUSED(registered);
}
