/*
 * QObject subclass that CoreQmlTypes.cpp registers for QML.
 */
#pragma once
#include <QObject>
class ProfileModel : public QObject {};
