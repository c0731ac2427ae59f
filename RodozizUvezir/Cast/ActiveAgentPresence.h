#pragma once

#include "Cast/LoopingClip.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <memory>

// The values of the compact presence figure for the agent the chat engine
// addresses: its name, accent, initial, still and talking-head clip, and
// whether it is thinking while a message is being sent. It finds the chat
// engine in its environment and follows it by itself; a test may hand it
// another one.
//
// Shown, it copies the target agent and builds that agent's clip; a later
// target change builds the new agent's clip at once (the mode stays as it
// is), and a change of the sending flag sets the mode.
class ActiveAgentPresence : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(QString currentAgentID READ currentAgentID NOTIFY agentChanged)
    Q_PROPERTY(QString agentName READ agentName NOTIFY agentChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY agentChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY agentChanged)
    Q_PROPERTY(QString routingText READ routingText NOTIFY agentChanged)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY agentChanged)
    Q_PROPERTY(LoopingClip *player READ player NOTIFY playerChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY modeChanged)

public:
    // Only idle and thinking are ever produced; speaking draws like idle.
    enum Mode { Idle, Thinking, Speaking };
    Q_ENUM(Mode)

    explicit ActiveAgentPresence(QObject *parent = nullptr);
    ~ActiveAgentPresence() override;

    // Purple for ids outside the standard cast.
    static QColor accentFor(const QString &agentID);

    QObject *chat() const { return m_chat; }
    void setChat(QObject *chat);
    QString currentAgentID() const { return m_currentAgentID; }
    QString agentName() const;
    QString initial() const;
    QColor accent() const { return accentFor(m_currentAgentID); }
    QString routingText() const { return agentName() + QStringLiteral(" routing"); }
    QUrl imageURL() const { return m_imageURL; }
    LoopingClip *player() const { return m_player.get(); }
    Mode mode() const { return m_mode; }
    bool isThinking() const { return m_mode == Thinking; }

    // The view calls this once it is shown.
    Q_INVOKABLE void appear();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void chatChanged();
    void agentChanged();
    void playerChanged();
    void modeChanged();

private slots:
    void followTarget();
    void recomputeMode();

private:
    QString targetAgent() const;
    bool isSending() const;
    void setupPlayer();

    QPointer<QObject> m_chat;
    QString m_currentAgentID;
    QUrl m_imageURL;
    std::unique_ptr<LoopingClip> m_player;
    Mode m_mode = Idle;
    bool m_shown = false;
};
