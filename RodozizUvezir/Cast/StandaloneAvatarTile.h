#pragma once

#include "Cast/LoopingClip.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// The measures of the standalone avatar tile, in points, regular or compact.
struct AvatarTileMeasures
{
    Q_GADGET
    Q_PROPERTY(qreal columnSpacing MEMBER columnSpacing CONSTANT)
    Q_PROPERTY(qreal glowDiameter MEMBER glowDiameter CONSTANT)
    Q_PROPERTY(qreal avatarDiameter MEMBER avatarDiameter CONSTANT)
    Q_PROPERTY(int initialSize MEMBER initialSize CONSTANT)
    Q_PROPERTY(int nameSize MEMBER nameSize CONSTANT)
    Q_PROPERTY(int roleSize MEMBER roleSize CONSTANT)
    Q_PROPERTY(int skillTextSize MEMBER skillTextSize CONSTANT)
    Q_PROPERTY(qreal spaceAboveSkills MEMBER spaceAboveSkills CONSTANT)
public:
    qreal columnSpacing = 0;
    qreal glowDiameter = 0;
    qreal avatarDiameter = 0;
    int initialSize = 0;
    int nameSize = 0;
    int roleSize = 0;
    int skillTextSize = 0;
    qreal spaceAboveSkills = 0;
};

// What a self-contained tile for one agent shows: its talking-head clip while
// a player exists (muted, looping, playing only while the agent speaks), else
// its plain portrait, else the initial disc the view draws; the measures of
// its size; and the skills it lists. Its host gives everything else.
//
// Shown, it looks up the agent's media; an agent change looks them up again.
// Each speaking turn plays the clip from its start; silence pauses it and
// sends it back to the start, where it stands on its first frame.
class StandaloneAvatarTile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentID WRITE setAgentID NOTIFY agentIDChanged)
    Q_PROPERTY(bool isSpeaking READ isSpeaking WRITE setSpeaking NOTIFY speakingChanged)
    Q_PROPERTY(bool compact READ isCompact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QStringList skills READ skills WRITE setSkills NOTIFY skillsChanged)
    Q_PROPERTY(QStringList visibleSkills READ visibleSkills NOTIFY skillsChanged)
    Q_PROPERTY(AvatarTileMeasures measures READ measures NOTIFY compactChanged)
    Q_PROPERTY(LoopingClip *player READ player NOTIFY mediaChanged)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY mediaChanged)

public:
    static constexpr int compactSkillCount = 3;
    // The initial is bold and at least 24 points: large text.
    static constexpr double largeTextContrast = 3.0;

    explicit StandaloneAvatarTile(QObject *parent = nullptr);
    ~StandaloneAvatarTile() override;

    static AvatarTileMeasures measuresFor(bool compact);
    // The initial's colour on the accent disc drawn at `opacity` over
    // `behind`: of `ink` and `otherInk` the one that reads better there (a
    // faded disc on a light surface is pale, a light accent never holds
    // white), darkened or lightened further where even that is short of
    // large text's contrast.
    Q_INVOKABLE static QColor initialInk(const QColor &ink, const QColor &otherInk, const QColor &accent,
                                         qreal opacity, const QColor &behind);
    static QStringList visibleSkills(const QStringList &skills, bool compact);

    QString agentID() const { return m_agentID; }
    void setAgentID(const QString &agentID);
    bool isSpeaking() const { return m_speaking; }
    void setSpeaking(bool speaking);
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    QStringList skills() const { return m_skills; }
    void setSkills(const QStringList &skills);
    QStringList visibleSkills() const { return visibleSkills(m_skills, m_compact); }
    AvatarTileMeasures measures() const { return measuresFor(m_compact); }
    LoopingClip *player() const { return m_player.get(); }
    QUrl imageURL() const { return m_imageURL; }

    // The view calls this once it is shown.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void setupAvatar();
    Q_INVOKABLE void pausePlayer();

signals:
    void agentIDChanged();
    void speakingChanged();
    void compactChanged();
    void skillsChanged();
    void mediaChanged();

private:
    QString m_agentID;
    bool m_speaking = false;
    bool m_compact = false;
    bool m_shown = false;
    QStringList m_skills;
    QUrl m_imageURL;
    std::unique_ptr<LoopingClip> m_player;
};
