/*
 * Hands the path unchanged to the studio's shared reveal action.
 */
#include "FileRevealer.h"

#include "Platform/ArtifactFileActions.h"

void DesktopFileRevealer::reveal(const QString &path)
{
    ArtifactFileActions::reveal(path);
}
