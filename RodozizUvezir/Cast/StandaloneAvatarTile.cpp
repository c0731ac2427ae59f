/*
 * Supplies a tile's media and layout. setupAvatar builds a fresh looping clip and a decodable
 * portrait for the current agent, and speaking changes either play the clip or pause it back at
 * its start. No media is looked up before appear, so setting the agent first does no file work.
 * Static helpers give the sizes, the visible skills and the initial's ink.
 */
#include "StandaloneAvatarTile.h"

#include "Cast/CastMedia.h"
#include "Core/ColourContrast.h"

#include <QImageReader>

#include <algorithm>

StandaloneAvatarTile::StandaloneAvatarTile(QObject *parent)
    : QObject(parent)
{
}

StandaloneAvatarTile::~StandaloneAvatarTile() = default;

AvatarTileMeasures StandaloneAvatarTile::measuresFor(bool compact)
{
    // Values follow the field order: column spacing, glow and avatar diameters, then the initial,
    // name, role and skill text sizes, then the space above the skills. The compact set shrinks
    // each of them and drops that space to 0.
    static const AvatarTileMeasures regular{10, 120, 96, 36, 15, 11, 10, 2};
    static const AvatarTileMeasures small{6, 80, 64, 24, 13, 10, 9, 0};
    return compact ? small : regular;
}

QColor StandaloneAvatarTile::initialInk(const QColor &ink, const QColor &otherInk, const QColor &accent, qreal opacity,
                                        const QColor &behind)
{
    // Behind the letter the disc's gradient runs from about 0.75 to 0.95 of
    // the accent: the ink must read on both ends.
    const QColor paler = ColourContrast::over(accent, 0.75 * opacity, behind);
    const QColor deeper = ColourContrast::over(accent, 0.95 * opacity, behind);
    // worst is an ink's contrast against whichever end of the disc's gradient it reads worse on.
    const auto worst = [&](const QColor &colour) {
        return std::min(ColourContrast::ratio(colour, paler), ColourContrast::ratio(colour, deeper));
    };
    // A tie goes to ink.
    const QColor chosen = worst(ink) >= worst(otherInk) ? ink : otherInk;
    // The chosen ink is then corrected against the end where its contrast is lower, with the paler
    // end taken on a tie.
    return ColourContrast::readableOn(chosen, worst(chosen) == ColourContrast::ratio(chosen, paler) ? paler : deeper,
                                      largeTextContrast);
}

QStringList StandaloneAvatarTile::visibleSkills(const QStringList &skills, bool compact)
{
    // mid clamps to the list's length, so a list of fewer than three skills comes back whole.
    return compact ? skills.mid(0, compactSkillCount) : skills;
}

void StandaloneAvatarTile::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    // Before appear the new id is only stored; appear runs setupAvatar later.
    if (m_shown)
        setupAvatar();
}

void StandaloneAvatarTile::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    emit speakingChanged();
    // With no clip, whether none was found or none was set up yet, only the flag changes.
    if (!m_player)
        return;
    if (m_speaking)
        m_player->play();
    else
        pausePlayer();
}

void StandaloneAvatarTile::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit compactChanged();
    // visibleSkills depends on compact, so its signal fires as well.
    emit skillsChanged();
}

void StandaloneAvatarTile::setSkills(const QStringList &skills)
{
    if (skills == m_skills)
        return;
    m_skills = skills;
    emit skillsChanged();
}

void StandaloneAvatarTile::appear()
{
    m_shown = true;
    setupAvatar();
    if (!m_speaking)
        pausePlayer();
}

void StandaloneAvatarTile::setupAvatar()
{
    // The old clip is kept alive in old until after mediaChanged, so the view moves to the new
    // clip, or to none, before the old one is deleted.
    std::unique_ptr<LoopingClip> old = std::move(m_player);
    const QUrl clip = CastMedia::agentResourceURL(m_agentID, QStringLiteral("talking-head"), QStringLiteral("mp4"));
    // An empty URL means the agent has no clip, which leaves m_player null.
    if (!clip.isEmpty()) {
        m_player = std::make_unique<LoopingClip>();
        m_player->setLooping(true);
        m_player->setSource(clip);
        if (m_speaking)
            m_player->play();
        else
            pausePlayer();
    }
    // Only the plain portrait: the cut-out is for figures without a frame.
    const QUrl still = CastMedia::agentResourceURL(m_agentID, QStringLiteral("avatar"), QStringLiteral("png"));
    // The portrait is kept only when it decodes; otherwise the URL is empty and the view falls
    // back to the initial disc.
    m_imageURL = !still.isEmpty() && !QImageReader(still.toLocalFile()).read().isNull() ? still : QUrl();
    // The view lets go of the old clip first, then it goes.
    emit mediaChanged();
    if (old)
        old.release()->deleteLater();
}

void StandaloneAvatarTile::pausePlayer()
{
    if (!m_player)
        return;
    m_player->pause();
    // Seeking after the pause leaves the clip standing on its first frame, ready for the next play
    // to start from the beginning.
    m_player->seekToStart();
}
