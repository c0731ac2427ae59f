#pragma once

#include "Cast/LoopingClip.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// One floating sprite's media: the agent's cut-out portrait and its
// talking-head clip, each loaded at most once for as long as the sprite lives
// (a missing file is looked up again the next time it is asked for). The clip
// plays from its start at each speaking turn and pauses where it is when the
// turn ends.
class FloatingSpriteMedia : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking WRITE setSpeaking NOTIFY speakingChanged)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY imageChanged)
    Q_PROPERTY(LoopingClip *player READ player NOTIFY playerChanged)

public:
    explicit FloatingSpriteMedia(QObject *parent = nullptr);
    ~FloatingSpriteMedia() override;

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);
    QUrl imageURL() const { return m_imageURL; }
    LoopingClip *player() const { return m_player.get(); }

    // The view calls this each time the sprite comes on screen.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void loadImage();
    Q_INVOKABLE void ensurePlayer();

signals:
    void agentIDChanged();
    void speakingChanged();
    void imageChanged();
    void playerChanged();

private:
    QString m_agentID;
    bool m_speaking = false;
    bool m_shown = false;
    QUrl m_imageURL;
    std::unique_ptr<LoopingClip> m_player;
};
