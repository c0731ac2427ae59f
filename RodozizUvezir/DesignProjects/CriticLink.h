#pragma once

#include "DesignProjects/DesignCritic.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>

// How a view finds the studio's Reviewer: the application's DesignCritic by
// type name, once the view is complete. Null where the studio exposes none.
class CriticLink : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(DesignCritic *critic READ critic NOTIFY criticChanged)
public:
    using QObject::QObject;

    DesignCritic *critic() const { return m_critic; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void criticChanged();

private:
    QPointer<DesignCritic> m_critic;
};
