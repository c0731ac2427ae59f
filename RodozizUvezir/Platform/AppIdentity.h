#pragma once

#include <QString>

// The studio's names as the system sees them.
namespace AppIdentity {
inline const QString displayName = QStringLiteral("RodozizUvezir");
inline const QString folderName = QStringLiteral("RodozizUvezir");
inline const QString organization = QStringLiteral("Dazeror");
} // namespace AppIdentity
