#include "ProjectWorkKeeper.h"

#include "Chat/ChatViewModel.h"
#include "Core/ChatColors.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

const QString designPlaneAuthor = QStringLiteral("Design Plane");

} // namespace

ProjectWorkKeeper::ProjectWorkKeeper(QObject *parent)
    : QObject(parent)
{
}

void ProjectWorkKeeper::attach(ChatViewModel *chat, DesignProjectViewModel *project, ProjectStore *store)
{
    m_chat = chat;
    m_project = project;
    m_store = store;
    if (!m_chat || !m_project || !m_store)
        return;
    connect(m_chat, &ChatViewModel::messagesChanged, this, [this] {
        if (!m_opening)
            scheduleSave();
    });
    connect(m_project, &DesignProjectViewModel::currentChanged, this, &ProjectWorkKeeper::currentChanged);
    // "Quit" right after a reply still finds it in the folder.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_savePending)
                save();
        });
    if (m_project->current())
        open(m_project->current()->id);
}

void ProjectWorkKeeper::currentChanged()
{
    if (!m_chat || !m_project || !m_store)
        return;
    const std::optional<QUuid> next =
        m_project->current() ? std::optional(m_project->current()->id) : std::nullopt;
    if (next == m_shown)
        return;
    // What the old project's chat holds reaches its folder before the chat changes.
    if (m_savePending)
        save();
    if (!next) {
        // The chat stays as it is; it belongs to no project until one is made.
        m_shown.reset();
        return;
    }
    if (!m_shown && !m_store->loadConversation(*next) && !m_store->loadDesign(*next))
        adopt(*next);
    else
        open(*next);
}

void ProjectWorkKeeper::open(const QUuid &projectID)
{
    QList<ChatMessage> messages = m_store->loadConversation(projectID).value_or(QList<ChatMessage>());
    m_savedDesign = m_store->loadDesign(projectID);
    // A design kept without its conversation (that file lost or unreadable)
    // still comes back onto the canvas.
    if (messages.isEmpty() && m_savedDesign && !m_savedDesign->trimmed().isEmpty())
        messages.append(m_chat->makeMessage(designPlaneAuthor, ChatColors::purple(),
                                            QStringLiteral("```html\n") + *m_savedDesign + QStringLiteral("\n```")));
    // A reply still on its way would land in the wrong project's chat.
    if (m_chat->isSending())
        m_chat->cancelRequest();
    m_shown = projectID;
    m_opening = true;
    m_chat->replaceConversation(messages);
    m_opening = false;
    m_savePending = false;
}

void ProjectWorkKeeper::adopt(const QUuid &projectID)
{
    m_shown = projectID;
    m_savedDesign.reset();
    save();
}

void ProjectWorkKeeper::scheduleSave()
{
    if (!m_shown || m_savePending)
        return;
    m_savePending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_savePending)
            save();
    });
}

void ProjectWorkKeeper::save()
{
    m_savePending = false;
    if (!m_shown || !m_chat || !m_store)
        return;
    m_store->saveConversation(*m_shown, m_chat->messages());
    const std::optional<QString> design = m_chat->latestArtifactHTML();
    if (design && design != m_savedDesign) {
        m_store->saveDesign(*m_shown, *design);
        m_savedDesign = design;
    }
}
