#pragma once

#include <QFileDevice>
#include <QString>

#include <optional>

// Private files are readable by their owner only (600), private folders 700.
namespace FileModes {
inline constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions privateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool tightenFile(const QString &path);
bool tightenDir(const QString &path);
// Creates the folder and its missing parents as makeFolders does, then makes
// the folder itself private even when it was there before.
bool ensurePrivateDir(const QString &path);
// Creates the folder and its missing parents, each one private (700) from
// its creation; folders that already exist may be shared with outside tools
// and keep their modes. The reason when the folder cannot be had.
std::optional<QString> makeFolders(const QString &path);
// Creates the file empty and private (600) from its creation, or empties an
// existing one and makes it private; never through a symbolic link.
bool createPrivateFile(const QString &path);
// A regular file (or a link to one) its owner may run.
bool isExecutableFile(const QString &path);
} // namespace FileModes
