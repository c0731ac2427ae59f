#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QUuid>

// Hands the image studio's decoded pictures to QML by their result's id
// ("image://comfyImage/<id>"), so the screen never fetches anything itself.
// The studio model lends each picture while its result is shown.
class ComfyImageProvider : public QQuickImageProvider
{
public:
    static constexpr char providerId[] = "comfyImage";

    ComfyImageProvider();

    // Scaled down to the requested size, never up; a transparent pixel for an
    // unknown id.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    static void lend(const QUuid &id, const QImage &image);
    static void takeBack(const QUuid &id);
    static QString source(const QUuid &id);
};
