/*
 * Registers SnapshotModel for QML, so naming it in Core QML counts as using Fleet.
 */
#include "Fleet/SnapshotModel.h"

void registerFleetQmlTypes()
{
    qmlRegisterType<SnapshotModel>("RodozizUvezir", 1, 0, "SnapshotModel");
}
