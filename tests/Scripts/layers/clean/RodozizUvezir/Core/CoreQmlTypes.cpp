/*
 * Registers ProfileModel for QML as RodozizUvezir 1.0 in the clean tree.
 */
#include "Core/ProfileModel.h"

void registerCoreQmlTypes()
{
    qmlRegisterType<ProfileModel>("RodozizUvezir", 1, 0, "ProfileModel");
}
