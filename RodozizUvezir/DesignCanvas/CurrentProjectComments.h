#pragma once

#include "DesignProjects/DesignComment.h"

#include <QList>

class DesignProjectViewModel;
class ProjectStore;

// The current project's comments as last read from the store. Reading a
// project's comments the first time publishes the store's cache, which calls
// back into the reader's refresh: that inner round has nothing new to add.
class CurrentProjectComments
{
public:
    const QList<DesignComment> &list() const { return m_comments; }
    // True when what was read differs from what was held.
    bool refresh(ProjectStore *store, DesignProjectViewModel *project);

private:
    QList<DesignComment> m_comments;
    bool m_refreshing = false;
};
