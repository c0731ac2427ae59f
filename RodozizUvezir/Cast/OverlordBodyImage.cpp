/*
 * Finds the overlord's body image once per process. The first candidate that exists and decodes
 * becomes a cached URL shared by every instance through url(). forget clears the cache, so the
 * next call searches again.
 */
#include "OverlordBodyImage.h"

#include "Cast/CastMedia.h"

#include <QFileInfo>
#include <QImageReader>

#include <optional>

namespace {

std::optional<QUrl> &cached()
{
    // Unset means not yet looked up. An empty URL stored here means the search found nothing, and
    // it is not repeated.
    static std::optional<QUrl> found;
    return found;
}

QUrl firstDecodable()
{
    const QStringList candidates = CastMedia::resourceCandidates(
        CastMedia::agentFolder(QStringLiteral("overlord")), QStringLiteral("avatar-body"), QStringLiteral("png"));
    for (const QString &candidate : candidates) {
        if (!QFileInfo(candidate).isFile())
            continue;
        QImageReader reader(candidate);
        // Decoding the whole image, not only checking that the file exists, skips files that are
        // present but unreadable.
        if (!reader.read().isNull())
            return QUrl::fromLocalFile(candidate);
    }
    return {};
}

} // namespace

OverlordBodyImage::OverlordBodyImage(QObject *parent)
    : QObject(parent)
{
}

QUrl OverlordBodyImage::url()
{
    if (!cached())
        cached() = firstDecodable();
    return *cached();
}

void OverlordBodyImage::forget()
{
    cached().reset();
}
