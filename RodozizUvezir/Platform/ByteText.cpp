/*
 * Formats a byte count in the largest of MiB, KiB or bytes that divides it exactly, so 3145728
 * gives "3 MiB" and 1536 gives "1536 bytes".
 */
#include "ByteText.h"

namespace ByteText {

QString binary(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = 1024 * kib;
    if (bytes >= mib && bytes % mib == 0)
        return QStringLiteral("%1 MiB").arg(bytes / mib);
    if (bytes >= kib && bytes % kib == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kib);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace ByteText
