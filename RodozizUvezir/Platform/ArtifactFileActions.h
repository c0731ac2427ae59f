#pragma once

#include <QString>

// Opening and revealing the files a reply produced. The paths come from skill
// scripts and model-steered steps, so only a plain document is ever handed to
// its default application: an executable or a desktop launcher is revealed
// in the file manager instead. A vanished or relative path does nothing.
namespace ArtifactFileActions {

// A regular, non-executable file that is not a ".desktop" launcher.
bool isSafeToOpen(const QString &filePath);

// Opens a safe file with its default application, reveals anything else.
void open(const QString &filePath);

// Shows the file selected in the file manager (org.freedesktop.FileManager1
// on the session bus), or opens its folder when no file manager answers.
void reveal(const QString &filePath);

} // namespace ArtifactFileActions
