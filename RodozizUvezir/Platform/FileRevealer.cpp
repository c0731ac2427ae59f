#include "FileRevealer.h"

#include "ChatView/ArtifactFileActions.h"

void DesktopFileRevealer::reveal(const QString &path)
{
    ArtifactFileActions::reveal(path);
}
