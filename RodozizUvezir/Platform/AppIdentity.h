#pragma once

#include <QString>

// The studio's names as the system sees them.
namespace AppIdentity {
// Also the name Qt shows wherever it needs the application's display name
// (dialogs, notifications): it falls back to the application name. Setting a
// display name of its own would make Qt append it to every window title.
inline const QString folderName = QStringLiteral("RodozizUvezir");
inline const QString organization = QStringLiteral("Dazeror");
} // namespace AppIdentity
