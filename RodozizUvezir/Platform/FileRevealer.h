#pragma once

#include <QString>

// Shows a file or folder in the desktop's file manager.
class FileRevealer
{
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const QString &path) = 0;
};

// The file manager over D-Bus, else the folder opened by the desktop, as
// every other reveal of the studio does it.
class DesktopFileRevealer : public FileRevealer
{
public:
    void reveal(const QString &path) override;
};
