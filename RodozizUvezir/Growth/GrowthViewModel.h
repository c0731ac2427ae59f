#pragma once

#include "Growth/GrowthLoad.h"

#include <QObject>

// What every growth view's model shares: it loads when its view comes on
// screen and stops loading when the view leaves.
class GrowthViewModel : public QObject
{
    Q_OBJECT
    // The view's effective visibility: becoming true is an appearance.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

signals:
    void onScreenChanged();

protected:
    explicit GrowthViewModel(QObject *parent = nullptr);

    // Starts one load with the token that cancels it; its answer counts only
    // while `m_load.isCurrent(generation)`.
    virtual void start(quint64 generation, CancelToken cancel) = 0;
    virtual void appeared() { m_load.restart(); }
    virtual void left() { m_load.stop(); }

    GrowthLoad m_load;

private:
    bool m_onScreen = false;
};

// A growth view of one agent, which loads again for a new agent.
class AgentGrowthViewModel : public GrowthViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)

public:
    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);

signals:
    void agentIDChanged();

protected:
    using GrowthViewModel::GrowthViewModel;

private:
    QString m_agentID;
};
