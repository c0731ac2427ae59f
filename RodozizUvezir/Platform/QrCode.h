#pragma once

#include <QImage>
#include <QString>

// QR codes of texts (libqrencode, error correction M, 8-bit mode).
namespace QrCode {

// One pixel per module with a quiet zone of four modules; null when the text
// does not fit any QR version or is empty.
QImage render(const QString &text);
// The code scaled with hard edges to exactly `side` by `side` pixels; null as above.
QImage render(const QString &text, int side);

} // namespace QrCode
