#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "Cast/LoopingClip.h"

#include <memory>



// The values of the agent figure in the canvas's corner, for its view to
// bind: the agent's name and accent, the status line, the avatar's frame and
// glow, the pill's dot, which avatar shows, and the still and clip it shows.
// The motion is two pure functions of the timeline's time.
//
// On an agent change the figure steps off stage, drops its media, loads the
// new agent's, and 80 ms later steps back on; a later change does not cancel
// an earlier return, so quick switches each end on stage.
class EmbodiedAgentFigure : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking WRITE setSpeaking NOTIFY stateChanged)
    Q_PROPERTY(bool isWorking READ isWorking WRITE setWorking NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name NOTIFY agentIDChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY agentIDChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QSizeF frameSize READ frameSize NOTIFY stateChanged)
    Q_PROPERTY(qreal glowOpacity READ glowOpacity NOTIFY stateChanged)
    Q_PROPERTY(DotRole dotRole READ dotRole NOTIFY stateChanged)
    Q_PROPERTY(bool showsRing READ isWorking NOTIFY stateChanged)
    Q_PROPERTY(bool steppedOut READ steppedOut NOTIFY steppedOutChanged)
    Q_PROPERTY(bool hasModel READ hasModel NOTIFY mediaChanged)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY mediaChanged)
    Q_PROPERTY(LoopingClip *player READ player NOTIFY mediaChanged)
    Q_PROPERTY(Avatar avatar READ avatar NOTIFY avatarChanged)

public:
    enum DotRole { SecondaryDot, AccentDot, GreenDot };
    Q_ENUM(DotRole)
    enum Avatar { ModelAvatar, ClipAvatar, ImageAvatar, TileAvatar };
    Q_ENUM(Avatar)

    static constexpr int returnDelayMs = 80;
    // The stage stands as tall as the speaking frame.
    static constexpr qreal stageHeight = 194;
    // Smaller than this the figure no longer reads as the agent.
    static constexpr qreal smallestStageScale = 0.4;

    explicit EmbodiedAgentFigure(QObject *parent = nullptr);
    ~EmbodiedAgentFigure() override;

    // Points down when positive.
    Q_INVOKABLE static qreal bob(qreal t, bool speaking);
    // The working ring's scale.
    Q_INVOKABLE static qreal pulse(qreal t);
    // How far the stage shrinks to stand in `room` points of height: not at
    // all where it fits, and 0 (not shown) where it would have to shrink
    // below the smallest scale.
    Q_INVOKABLE static qreal stageScale(qreal room);

    static QString nameFor(const QString &agentID);
    static QColor accentFor(const QString &agentID);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);
    bool isWorking() const { return m_working; }
    void setWorking(bool working);
    QString name() const { return nameFor(m_agentID); }
    QColor accent() const { return accentFor(m_agentID); }
    QString statusText() const;
    QSizeF frameSize() const;
    qreal glowOpacity() const { return m_speaking || m_working ? 0.25 : 0.14; }
    DotRole dotRole() const;
    bool steppedOut() const { return m_steppedOut; }
    bool hasModel() const { return m_hasModel; }
    QUrl imageURL() const { return m_imageURL; }
    LoopingClip *player() const { return m_player.get(); }
    Avatar avatar() const;

    // The view calls this once it is shown: media, then on stage.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void loadMedia();
    Q_INVOKABLE void updatePlayback();

signals:
    void agentIDChanged();
    void stateChanged();
    void steppedOutChanged();
    void mediaChanged();
    void avatarChanged();

private:
    void setSteppedOut(bool steppedOut);
    void clearMedia();
    void returnToStage();

    QString m_agentID;
    bool m_speaking = false;
    bool m_working = false;
    bool m_steppedOut = false;
    bool m_shown = false;
    bool m_hasModel = false;
    QUrl m_imageURL;
    std::unique_ptr<LoopingClip> m_player;
};
