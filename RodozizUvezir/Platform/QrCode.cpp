/*
 * Encodes text as UTF-8 bytes into a QR code through libqrencode and draws it as a grayscale
 * image, one pixel per module with a white quiet zone, optionally scaled.
 */
#include "QrCode.h"

#include <qrencode.h>

#include <memory>

namespace QrCode {

namespace {

constexpr int qrQuietZoneModules = 4;

} // namespace

QImage render(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    // A version 1 code is 21 modules wide, so the image is 21 + 8 = 29 pixels square.
    const int side = width + 2 * qrQuietZoneModules;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        uchar *line = image.scanLine(y + qrQuietZoneModules);
        for (int x = 0; x < width; ++x) {
            // The lowest bit of each module byte from libqrencode marks a dark module.
            if (code->data[y * width + x] & 1)
                line[x + qrQuietZoneModules] = 0;
        }
    }
    return image;
}

QImage render(const QString &text, int side)
{
    if (side <= 0)
        return {};
    const QImage modules = render(text);
    if (modules.isNull())
        return {};
    // Fast scaling keeps module edges hard; when side is not a multiple of the module count,
    // modules come out a pixel wider or narrower.
    return modules.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace QrCode
