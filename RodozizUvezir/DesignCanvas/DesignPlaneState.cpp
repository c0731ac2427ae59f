// The design plane's state: its links to the chat, toolbar, cluster and projects, and what the plane shows.

#include "DesignPlaneState.h"

#include "Core/QmlEnvironment.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"

DesignPlaneState::DesignPlaneState(QObject *parent)
    : QObject(parent)
{
}

DesignPlaneState::~DesignPlaneState() = default;

// Runs once QML has set the declared properties, so partners bound in the layout stay; only those
// still null are looked up by name in the QML environment. Each setter wires its own signals and
// refreshes what depends on it.
void DesignPlaneState::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_toolbar)
        setToolbar(QmlEnvironment::lookup<DesignToolbarState>(this, "DesignToolbarState"));
    if (!m_cluster)
        setCluster(QmlEnvironment::lookup<ClusterClient>(this, "ClusterClient"));
    if (!m_store)
        setStore(QmlEnvironment::lookup<ProjectStore>(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

// ---- Links ------------------------------------------------------------------

ChatViewModel *DesignPlaneState::chat() const { return m_chat; }
DesignToolbarState *DesignPlaneState::toolbar() const { return m_toolbar; }
ClusterClient *DesignPlaneState::cluster() const { return m_cluster; }
ProjectStore *DesignPlaneState::store() const { return m_store; }
DesignProjectViewModel *DesignPlaneState::project() const { return m_project; }
ProfileStore *DesignPlaneState::profileStore() const { return m_profileStore; }

// No signal is linked here; commentAuthor reads the profile store only when a comment is saved.
void DesignPlaneState::setProfileStore(ProfileStore *profileStore)
{
    if (m_profileStore == profileStore)
        return;
    m_profileStore = profileStore;
    emit profileStoreChanged();
}

void DesignPlaneState::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    // Dropping the old connection first stops a replaced store from still refreshing this plane;
    // disconnecting a default, never-made connection does nothing.
    disconnect(m_storeLink);
    m_store = store;
    if (store)
        m_storeLink = connect(store, &ProjectStore::commentsByProjectChanged, this, &DesignPlaneState::refreshComments);
    emit storeChanged();
    // Called after the field changes so the refresh reads the new store.
    refreshComments();
}

void DesignPlaneState::setProject(DesignProjectViewModel *project)
{
    if (m_project == project)
        return;
    disconnect(m_projectLink);
    m_project = project;
    if (project)
        m_projectLink =
            connect(project, &DesignProjectViewModel::currentChanged, this, &DesignPlaneState::refreshComments);
    emit projectChanged();
    refreshComments();
}

void DesignPlaneState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    disconnect(m_artifactLink);
    m_chat = chat;
    if (chat)
        m_artifactLink = connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this, &DesignPlaneState::refreshPage);
    emit chatChanged();
    refreshPage();
}

void DesignPlaneState::setToolbar(DesignToolbarState *toolbar)
{
    if (m_toolbar == toolbar)
        return;
    // The toolbar has two links, kept in a list so that a swap undoes both.
    for (const QMetaObject::Connection &link : std::as_const(m_toolbarLinks))
        disconnect(link);
    m_toolbarLinks.clear();
    m_toolbar = toolbar;
    if (toolbar) {
        m_toolbarLinks << connect(toolbar, &DesignToolbarState::activeToolChanged, this,
                                  &DesignPlaneState::activeToolChanged)
                       << connect(toolbar, &DesignToolbarState::viewportChanged, this,
                                  &DesignPlaneState::viewportChanged);
    }
    emit toolbarChanged();
    // Both derived properties read the toolbar, so they change with it even though the toolbar's
    // own signals did not fire.
    emit activeToolChanged();
    emit viewportChanged();
    // refreshPage looks up an edited page in the toolbar, so a different toolbar can change the
    // page.
    refreshPage();
}

void DesignPlaneState::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    m_cluster = cluster;
    emit clusterChanged();
}

// ---- What the plane shows -----------------------------------------------------

// Called when the design or the shared state changes, never for an edit the
// page itself made: the page on screen already shows it, and a reload would
// lose the scroll position and the caret.
void DesignPlaneState::refreshPage()
{
    // With no chat, or no artifact, the shown artifact becomes empty, which then empties the page.
    const std::optional<QString> latest = m_chat ? m_chat->latestArtifactHTML() : std::nullopt;
    // Markers belong to the design they were pinned on.
    if (const QString shown = latest.value_or(QString()); shown != m_artifact) {
        m_artifact = shown;
        emit currentCommentsChanged();
    }
    QString page;
    if (!m_artifact.isEmpty()) {
        // An edited page kept in the toolbar for this artifact wins over the raw artifact;
        // otherwise the artifact is wrapped into a full page, so "<p>Hi</p>" with no kept edit
        // becomes wrapHTML("<p>Hi</p>").
        const std::optional<QString> edited = m_toolbar ? m_toolbar->canvasPageFor(m_artifact) : std::nullopt;
        page = edited.value_or(DesignPlanePage::wrapHTML(m_artifact));
    }
    // Equal text emits nothing, so the view is not reloaded for an unchanged page.
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

QString DesignPlaneState::activeTool() const
{
    // Without a toolbar the tool reads as select.
    return DesignToolbarState::rawValue(m_toolbar ? m_toolbar->activeTool() : DesignToolbarState::Tool::select);
}

int DesignPlaneState::canvasMaxWidth() const
{
    // A viewport with no width, or no toolbar, gives 0, which the property reads as the full
    // width.
    return m_toolbar ? DesignToolbarState::width(m_toolbar->viewport()).value_or(0) : 0;
}

QString DesignPlaneState::viewportBadge() const
{
    if (!m_toolbar)
        return {};
    const DesignToolbarState::Viewport viewport = m_toolbar->viewport();
    const std::optional<int> width = DesignToolbarState::width(viewport);
    // A viewport labelled Tablet with width 768 gives "Tablet · 768px"; one with no width gives an
    // empty badge.
    return width ? DesignToolbarState::label(viewport) + QStringLiteral(" · %1px").arg(*width) : QString();
}

QString DesignPlaneState::viewportSymbol() const
{
    return m_toolbar ? DesignToolbarState::symbol(m_toolbar->viewport()) : QString();
}

void DesignPlaneState::setHoveringDrop(bool hovering)
{
    // Repeating the same state emits nothing, so a drag hovering over the area does not re-signal.
    if (m_isHoveringDrop == hovering)
        return;
    m_isHoveringDrop = hovering;
    emit isHoveringDropChanged();
}
