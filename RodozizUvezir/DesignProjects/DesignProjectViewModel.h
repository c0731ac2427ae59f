#pragma once

#include "DesignProjects/DesignProject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <optional>

class DesignSessionRecorder;
class ProjectStore;

// The project the user works on and its brief, for the whole window. A typed
// brief reaches the store once typing pauses for briefDebounceInterval; with
// no project, the first non-empty brief makes one. A brief still waiting is
// written at once before the project changes and when the studio quits.
// Sessions begin when the recorder is attached to an open project, on a new
// project and on each selection.
class DesignProjectViewModel : public QObject
{
    Q_OBJECT
    // The current DesignProject, or null when there is none.
    Q_PROPERTY(QVariant current READ currentValue NOTIFY currentChanged)
    // As shown and typed; written to the current project after a pause.
    Q_PROPERTY(QString brief READ brief WRITE setBrief NOTIFY briefChanged)
public:
    static constexpr std::chrono::milliseconds briefDebounceInterval{400};

    explicit DesignProjectViewModel(ProjectStore &store, QObject *parent = nullptr);

    ProjectStore &store() const { return m_store; }
    const std::optional<DesignProject> &current() const { return m_current; }
    const QString &brief() const { return m_brief; }
    // A typed brief: restarts the pause.
    void setBrief(const QString &brief);

    // Held weakly; begins a session for the current project, if any.
    void attachRecorder(DesignSessionRecorder *recorder);
    DesignSessionRecorder *recorder() const;

    Q_INVOKABLE void createNewProject();
    // The current project, made now when there is none (a comment or a build
    // on the design needs one). It keeps the brief the user gave: a project
    // made here, or a current one whose brief is still empty, takes the brief
    // shown, else `conversationBrief` (what the user asked for in the chat).
    QUuid ensureProject(const QString &conversationBrief);
    // An id no project has changes nothing.
    Q_INVOKABLE void selectProject(const QUuid &projectID);
    // Moves to the most recent remaining project; the open session stays.
    Q_INVOKABLE void deleteCurrent();

signals:
    void currentChanged();
    void briefChanged();

private:
    QVariant currentValue() const;
    void setCurrent(std::optional<DesignProject> project);
    void showBrief(const QString &brief);
    void flushPendingBrief();
    void persistIfNeeded(const QString &brief);
    void beginSession(const DesignProject &project);

    ProjectStore &m_store;
    std::optional<DesignProject> m_current;
    QString m_brief;
    QTimer m_briefDebounce;
    QPointer<DesignSessionRecorder> m_recorder;
};
