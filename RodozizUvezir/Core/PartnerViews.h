#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// Finds the views of partner subsystems in the studio's QML module by type
// name, so a host can show them when this build has them and leave their
// place empty when it does not.
class PartnerViews : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The module file of the view named `typeName`; empty when there is none.
    Q_INVOKABLE QUrl url(const QString &typeName) const;
    Q_INVOKABLE bool has(const QString &typeName) const { return !url(typeName).isEmpty(); }
    // A named object anywhere below `root` (a sheet's own controls).
    Q_INVOKABLE QObject *findChild(QObject *root, const QString &objectName) const;
};
