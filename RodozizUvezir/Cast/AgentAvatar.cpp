/*
 * Paints an agent's square face: its cached cast portrait, scaled to fit and centred, or else the
 * drawn face. Portraits go through one process-wide cache that records hits and misses per id, so
 * an id reads the bundle at most once until the cache is cleared. Changes to geometry, pixel ratio
 * or window resize the backing texture to the screen, within maxTextureSide.
 */
#include "AgentAvatar.h"

#include "Cast/AvatarDrawing.h"
#include "Cast/CastMedia.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QSet>
#include <QThread>

#include <cmath>

namespace {

// Keyed by agent id; a miss is recorded only after both names failed, and images is checked first.
struct PortraitCache
{
    QHash<QString, QImage> images;
    QSet<QString> misses;
};

// Touched only on the main thread.
PortraitCache &portraits()
{
    static PortraitCache cache;
    return cache;
}

// Nothing for a file that does not read as an image, so the next name is tried.
std::optional<QImage> loadPortrait(const QString &agentID, const QString &name)
{
    const QUrl url = CastMedia::agentResourceURL(agentID, name, QStringLiteral("png"));
    if (url.isEmpty())
        return std::nullopt;
    QImageReader reader(url.toLocalFile());
    QImage image = reader.read();
    // A file that is there but does not decode counts like an absent one.
    if (image.isNull())
        return std::nullopt;
    return image;
}

bool drawable(qreal size)
{
    // NaN, infinities, zero and negatives all mean nothing to draw.
    return std::isfinite(size) && size > 0;
}

} // namespace

AgentAvatar::AgentAvatar(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AgentAvatar::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    m_portrait = castAvatarImage(agentID).value_or(QImage());
    emit agentIDChanged();
    update();
}

void AgentAvatar::setSize(qreal size)
{
    // NaN never equals itself, so the second test stops a repeated NaN from signalling and
    // repainting again.
    if (size == m_size || (std::isnan(size) && std::isnan(m_size)))
        return;
    m_size = size;
    // An undrawable size is still stored and signalled, but gives the item no implicit room.
    const qreal side = drawable(size) ? size : 0;
    setImplicitSize(side, side);
    emit sizeChanged();
    update();
}

void AgentAvatar::setAccentColor(const QColor &colour)
{
    if (colour == m_accent)
        return;
    m_accent = colour;
    emit accentColorChanged();
    update();
}

QString AgentAvatar::tooltip() const
{
    return AvatarTraits::forAgent(m_agentID).tooltip;
}

void AgentAvatar::paint(QPainter *painter)
{
    if (!drawable(m_size))
        return;
    const qreal s = m_size;
    // The face's square, centred in whatever room the item was given.
    const QRectF square((width() - s) / 2, (height() - s) / 2, s, s);
    painter->save();
    if (!m_portrait.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Example: a 400×600 portrait in a 100 square fits as about 66.7×100 and is placed about
        // 16.7 in from the left.
        const QSizeF fitted = QSizeF(m_portrait.size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter->drawImage(target, m_portrait);
    } else {
        // drawFace draws from the origin, so the painter moves to the square's corner; restore
        // undoes the move.
        painter->translate(square.topLeft());
        AvatarDrawing::drawFace(*painter, s, AvatarTraits::forAgent(m_agentID), m_accent);
    }
    painter->restore();
}

void AgentAvatar::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    fitTexture();
}

void AgentAvatar::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        fitTexture();
}

// The picture is painted sharp at the screen's pixel ratio up to a bound; a
// larger item shows it scaled rather than asking for a texture no device has.
void AgentAvatar::fitTexture()
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSizeF pixels = QSizeF(width(), height()) * ratio;
    if (pixels.isEmpty())
        return;
    // Example: a 1500×1000 item at ratio 2 needs 3000×2000, which scales to 2048×1365.3 and rounds
    // to 2048×1365.
    const QSizeF bounded = pixels.width() <= maxTextureSide && pixels.height() <= maxTextureSide
                               ? pixels
                               : pixels.scaled(QSizeF(maxTextureSide, maxTextureSide), Qt::KeepAspectRatio);
    // Rounding a side under half a pixel would give zero, so each side is held at 1 or more.
    setTextureSize(QSize(std::max(1, qRound(bounded.width())), std::max(1, qRound(bounded.height()))));
}

std::optional<QImage> AgentAvatar::castAvatarImage(const QString &agentID)
{
    // The cache has no lock, so calls must come from the application's thread when one exists.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    PortraitCache &cache = portraits();
    if (const auto found = cache.images.constFind(agentID); found != cache.images.constEnd())
        return *found;
    if (cache.misses.contains(agentID))
        return std::nullopt;
    // The plain still is tried only when the cut-out is absent or unreadable.
    for (const char *name : {"avatar-cut", "avatar"}) {
        if (std::optional<QImage> image = loadPortrait(agentID, QLatin1String(name))) {
            cache.images.insert(agentID, *image);
            return image;
        }
    }
    cache.misses.insert(agentID);
    return std::nullopt;
}

void AgentAvatar::clearPortraitCache()
{
    portraits() = PortraitCache{};
}
