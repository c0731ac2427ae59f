#pragma once

#include <QFileDevice>
#include <QString>

// Private files are readable by their owner only (600), private folders 700.
namespace FileModes {
inline constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions privateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool tightenFile(const QString &path);
bool tightenDir(const QString &path);
// Creates the folder and its parents when missing, then makes it private.
bool ensurePrivateDir(const QString &path);
} // namespace FileModes
