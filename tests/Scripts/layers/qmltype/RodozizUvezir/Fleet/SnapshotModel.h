/*
 * QObject subclass that FleetQmlTypes.cpp registers under RodozizUvezir.
 */
#pragma once
#include <QObject>
class SnapshotModel : public QObject {};
