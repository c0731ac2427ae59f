#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

class ChatViewModel;
class DesignProjectViewModel;
class ProjectStore;

// Keeps the chat and the newest design of the project the user works on in
// that project's folder, and brings them back: at start for the current
// project, and whenever another project becomes current. A project made
// while no project was open (by a comment, a build or a typed brief) takes
// over the chat on screen; opening another project, or starting a new one,
// shows that project's own chat, empty when it keeps none. What changes is
// written once per turn of the event loop, and at once before the project
// changes.
class ProjectWorkKeeper : public QObject
{
    Q_OBJECT
public:
    explicit ProjectWorkKeeper(QObject *parent = nullptr);

    // All three held weakly. Shows the current project's chat at once.
    void attach(ChatViewModel *chat, DesignProjectViewModel *project, ProjectStore *store);
    // The project whose chat the chat engine holds; none before the first.
    const std::optional<QUuid> &shownProject() const { return m_shown; }

private:
    void currentChanged();
    void open(const QUuid &projectID);
    void adopt(const QUuid &projectID);
    void scheduleSave();
    void save();

    QPointer<ChatViewModel> m_chat;
    QPointer<DesignProjectViewModel> m_project;
    QPointer<ProjectStore> m_store;
    std::optional<QUuid> m_shown;
    // The design last written, so a message without a new one writes no page.
    std::optional<QString> m_savedDesign;
    bool m_savePending = false;
    // While a project's chat is put in place, the chat's changes are its own.
    bool m_opening = false;
};
