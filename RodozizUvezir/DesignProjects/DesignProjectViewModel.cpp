#include "DesignProjectViewModel.h"

#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/ProjectStore.h"

#include <QCoreApplication>

DesignProjectViewModel::DesignProjectViewModel(ProjectStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    m_briefDebounce.setSingleShot(true);
    // Never early: a coarse timer may fire 5 % before its interval.
    m_briefDebounce.setTimerType(Qt::PreciseTimer);
    m_briefDebounce.setInterval(briefDebounceInterval);
    connect(&m_briefDebounce, &QTimer::timeout, this, [this] { persistIfNeeded(m_brief); });
    // "Quit" and the termination signals both end here: nothing typed is lost.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DesignProjectViewModel::flushPendingBrief);

    const QList<DesignProject> newest = m_store.recent(1);
    if (!newest.isEmpty()) {
        m_current = newest.first();
        m_brief = m_current->brief;
    }
    // The first value, like every later one, is delivered after a pause; it
    // equals the stored brief and writes nothing.
    m_briefDebounce.start();
}

QVariant DesignProjectViewModel::currentValue() const
{
    return m_current ? QVariant::fromValue(*m_current) : QVariant();
}

void DesignProjectViewModel::setCurrent(std::optional<DesignProject> project)
{
    if (project == m_current)
        return;
    m_current = std::move(project);
    emit currentChanged();
}

void DesignProjectViewModel::setBrief(const QString &brief)
{
    showBrief(brief);
}

// Every change of the brief, typed or set here, is delivered after the pause.
void DesignProjectViewModel::showBrief(const QString &brief)
{
    if (brief == m_brief)
        return;
    m_brief = brief;
    m_briefDebounce.start();
    emit briefChanged();
}

void DesignProjectViewModel::flushPendingBrief()
{
    if (!m_briefDebounce.isActive())
        return;
    m_briefDebounce.stop();
    persistIfNeeded(m_brief);
}

void DesignProjectViewModel::persistIfNeeded(const QString &brief)
{
    if (!m_current) {
        if (brief.isEmpty())
            return;
        // A typed brief with no project makes one; no session begins for it.
        setCurrent(m_store.createProject(DesignProject::untitled, brief));
        return;
    }
    const QUuid id = m_current->id;
    const std::optional<DesignProject> stored = m_store.project(id);
    if (stored && stored->brief == brief)
        return;
    m_store.updateBrief(id, brief);
    setCurrent(m_store.project(id));
}

void DesignProjectViewModel::attachRecorder(DesignSessionRecorder *recorder)
{
    m_recorder = recorder;
    if (m_recorder && m_current)
        m_recorder->beginSession(m_current->id, m_brief);
}

DesignSessionRecorder *DesignProjectViewModel::recorder() const
{
    return m_recorder;
}

void DesignProjectViewModel::beginSession(const DesignProject &project)
{
    if (m_recorder)
        m_recorder->beginSession(project.id, project.brief);
}

void DesignProjectViewModel::createNewProject()
{
    flushPendingBrief();
    const DesignProject project = m_store.createProject(DesignProject::untitled, QString());
    setCurrent(project);
    showBrief(QString());
    beginSession(project);
}

QUuid DesignProjectViewModel::ensureProject(const QString &conversationBrief)
{
    // A brief typed a moment ago makes or updates the project first.
    flushPendingBrief();
    const QString brief = m_brief.isEmpty() ? conversationBrief : m_brief;
    if (!m_current) {
        const DesignProject project = m_store.createProject(DesignProject::untitled, brief);
        setCurrent(project);
        showBrief(brief);
        beginSession(project);
    } else if (m_brief.isEmpty() && !brief.isEmpty()) {
        showBrief(brief);
        flushPendingBrief();
    }
    return m_current->id;
}

void DesignProjectViewModel::selectProject(const QUuid &projectID)
{
    if (!m_store.project(projectID))
        return;
    flushPendingBrief();
    // Read after the flush: the brief just written may be this project's own.
    const std::optional<DesignProject> project = m_store.project(projectID);
    if (!project)
        return;
    setCurrent(project);
    showBrief(project->brief);
    beginSession(*project);
}

void DesignProjectViewModel::deleteCurrent()
{
    flushPendingBrief();
    if (!m_current)
        return;
    m_store.deleteProject(m_current->id);
    const QList<DesignProject> newest = m_store.recent(1);
    setCurrent(newest.isEmpty() ? std::nullopt : std::optional(newest.first()));
    showBrief(m_current ? m_current->brief : QString());
}
