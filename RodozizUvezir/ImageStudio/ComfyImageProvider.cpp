/*
 * Keeps one table of lent pictures for the whole process, keyed by result id, because the provider
 * is static-lent and may be asked from the scene graph's loader thread. One mutex guards every
 * lookup, lend and take-back. requestImage copies the picture out under the lock, then substitutes
 * a placeholder or scales it down outside the lock.
 */
#include "ComfyImageProvider.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

// The provider may be asked from the scene graph's loader thread.
struct ComfyLentImages
{
    QMutex mutex;
    QHash<QUuid, QImage> images;
};

ComfyLentImages &comfyLentImages()
{
    static ComfyLentImages lent;
    return lent;
}

} // namespace

ComfyImageProvider::ComfyImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ComfyImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    {
        ComfyLentImages &lent = comfyLentImages();
        QMutexLocker locker(&lent.mutex);
        // An unknown or unparsable id finds no entry, and value() then returns a null image, which
        // the placeholder below replaces.
        image = lent.images.value(QUuid::fromString(id));
    }
    if (image.isNull()) {
        image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    // A non-positive requested side falls back to the image's own side, which leaves that side
    // unbounded. Example: a 2048×1024 picture asked at 512×0 gets bound 512×1024 and is scaled,
    // keeping aspect, to 512×256.
    const QSize bound(requestedSize.width() > 0 ? requestedSize.width() : image.width(),
                      requestedSize.height() > 0 ? requestedSize.height() : image.height());
    if (image.width() > bound.width() || image.height() > bound.height())
        image = image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size)
        *size = image.size();
    return image;
}

void ComfyImageProvider::lend(const QUuid &id, const QImage &image)
{
    ComfyLentImages &lent = comfyLentImages();
    QMutexLocker locker(&lent.mutex);
    lent.images.insert(id, image);
}

void ComfyImageProvider::takeBack(const QUuid &id)
{
    ComfyLentImages &lent = comfyLentImages();
    QMutexLocker locker(&lent.mutex);
    lent.images.remove(id);
}

QString ComfyImageProvider::source(const QUuid &id)
{
    return QStringLiteral("image://%1/%2").arg(QLatin1String(providerId), id.toString(QUuid::WithoutBraces));
}
