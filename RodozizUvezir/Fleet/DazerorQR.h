#pragma once

#include "Platform/NetworkInterfaces.h"

#include <QImage>
#include <QString>

// The QR images of the connect sheets, the address of this machine the
// glasses bridge is reached on, and the glasses bridge's token.
namespace DazerorQR {

// The QR code of `text` (error correction M) at `scale` pixels per module;
// null when the text has no code.
QImage image(const QString &text, int scale);

// The address a phone uses to reach this machine: the last shared-space
// (100.64.0.0/10) address, else the first 192.168.x or 10.x address, else the
// host name without one trailing dot.
QString host(const QList<NetworkInterfaces::Interface> &interfaces, const QString &hostName);
QString host();

// 32 URL-safe Base64 characters of 24 random bytes from the system's generator.
QString newToken();

// The token file's path under `home`: ".claude/data/dazeror-mobile-token".
QString tokenFilePath(const QString &home);

struct Token
{
    // Empty when `error` says why there is none to show.
    QString token;
    // "Couldn't save the token: …" or "Couldn't read the token file: …".
    QString error;
};

// The token of the file, trimmed; a new one when the file is missing or
// blank, written privately and atomically. A file that cannot be read is left
// alone: a running bridge may be reading it.
Token mobileToken(const QString &home);
Token mobileToken();

} // namespace DazerorQR
