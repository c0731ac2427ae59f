/*
 * Reloads the current project's comments from the store and reports whether they changed. A
 * missing store, project or current project empties the list, and a refresh entered again during
 * the load returns false at once.
 */
#include "CurrentProjectComments.h"

#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

bool CurrentProjectComments::refresh(ProjectStore *store, DesignProjectViewModel *project)
{
    if (m_refreshing)
        return false;
    m_refreshing = true;
    QList<DesignComment> comments;
    if (store && project && project->current())
        comments = store->loadComments(project->current()->id);
    m_refreshing = false;
    if (comments == m_comments)
        return false;
    m_comments = comments;
    return true;
}
