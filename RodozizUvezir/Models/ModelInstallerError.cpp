#include "ModelInstallerError.h"

QString ModelInstallerError::description() const
{
    switch (kind) {
    case Kind::InsufficientDisk:
        // asprintf formats in the C locale, so the decimal mark is always a point.
        return QString::asprintf("Not enough free disk: needs %.1f GB, only %.1f GB available.",
                                 neededGB, availableGB);
    case Kind::InstallFailed:
        return QStringLiteral("Install failed: ") + message;
    case Kind::OllamaBinaryNotFound:
        return message;
    }
    return {};
}
