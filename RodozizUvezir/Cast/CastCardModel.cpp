/*
 * Turns one cast member and a brain tier into the values a QML card binds to. Each setter emits
 * the signals of the values derived from what it set, and the getters compute those values afresh
 * on every read. The portrait URL is the one stored result: it is looked up once QML has finished
 * building the object, and again whenever the cast changes after that.
 */
#include "CastCardModel.h"

#include "Cast/AgentCardLook.h"
#include "Cast/CastMedia.h"
#include "Core/ColourContrast.h"

#include <QImageReader>
#include <QVariantMap>

#include <algorithm>

CastCardModel::CastCardModel(QObject *parent)
    : QObject(parent)
{
}

void CastCardModel::componentComplete()
{
    m_built = true;
    refreshPortrait();
}

void CastCardModel::setCast(const QVariant &cast)
{
    // A QVariant that holds no CastDef yields a default one, so the card shows an empty member.
    const CastPage::CastDef next = cast.value<CastPage::CastDef>();
    if (next == m_cast)
        return;
    m_cast = next;
    emit castChanged();
    // The skill rows and the unlocked count depend on the cast as well as on the tier.
    emit tierRowsChanged();
    if (m_built)
        refreshPortrait();
}

void CastCardModel::setBrainTier(int tier)
{
    if (m_brainTier == tier)
        return;
    m_brainTier = tier;
    emit brainTierChanged();
    emit tierRowsChanged();
}

QString CastCardModel::initial() const
{
    return AgentCardLook::monogram(m_cast.name);
}

QVariantList CastCardModel::skills() const
{
    QVariantList rows;
    for (const CastPage::CastSkill &skill : m_cast.skills) {
        rows << QVariantMap{{QStringLiteral("id"), skill.id},
                            {QStringLiteral("label"), skill.label},
                            {QStringLiteral("minTier"), skill.minTier},
                            {QStringLiteral("unlocked"), skill.minTier <= m_brainTier},
                            {QStringLiteral("stars"), QString(std::max(skill.minTier, 0), QChar(0x2605))}};
    }
    return rows;
}

int CastCardModel::filledStars() const
{
    // The tier itself is stored unbounded, so a tier of 5 still fills only 3 stars while every
    // skill reads as unlocked.
    return std::clamp(m_brainTier, 0, maxStars);
}

QColor CastCardModel::deepAccent() const
{
    // White must read on it: the accent is darkened towards black until it would read on white.
    return ColourContrast::readableOn(m_cast.accent, QColor(Qt::white), 4.5);
}

void CastCardModel::refreshPortrait()
{
    QUrl found;
    const QUrl file = CastMedia::agentResourceURL(m_cast.id, QStringLiteral("avatar"), QStringLiteral("png"));
    if (!file.isEmpty()) {
        QImageReader reader(file.toLocalFile());
        if (reader.canRead() && reader.size().isValid() && !reader.size().isEmpty())
            found = file;
    }
    if (found == m_portraitURL)
        return;
    m_portraitURL = found;
    emit portraitChanged();
}

QColor CastCardModel::lockedInk(const QColor &ink, const QColor &behind) const
{
    using namespace ColourContrast;
    const auto reads = [&](const QColor &c) { return ratio(over(c, lockedOpacity, behind), behind) >= 4.5; };
    const QColor towards = luminance(behind) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor mixed = ink.toRgb();
    // Mixes `ink` towards white over dark backgrounds (luminance under 0.18) or towards black
    // otherwise, in twentieths, and stops at the first mix that reads; after the twentieth step
    // the last mix is returned whether it reads or not.
    for (int step = 1; !reads(mixed) && step <= 20; ++step)
        mixed = over(towards, step / 20.0, ink);
    return mixed;
}
