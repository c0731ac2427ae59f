/*
 * Backs the build button. It tracks whether the chat's latest artifact holds HTML. build() makes
 * that HTML into a page and writes it through the project store under a project id. It then hands
 * the file to the opener and marks the design session accepted. Partners are held as QPointers and
 * come either from QML properties or from the QML environment at componentComplete. Each setter
 * emits partnersChanged. Only the chat has a live connection, which keeps hasDesign current.
 */
#include "BuildBarModel.h"

#include "Core/LocalOnly.h"
#include "Core/QmlEnvironment.h"
#include "DesignCanvas/ConversationBrief.h"
#include "DesignProjects/DesignPlanePage.h"
#include "DesignProjects/DesignRequestGuard.h"

#include <QDesktopServices>
#include <QUrl>

BuildBarModel::BuildBarModel(QObject *parent) : QObject(parent)
{
    // An empty opener installs the desktop's default, so m_openFile is never empty.
    setFileOpener({});
}

void BuildBarModel::componentComplete()
{
    // QML has assigned its properties before componentComplete runs. The lookup therefore fills
    // only the partners still missing.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_store)
        setStore(QmlEnvironment::lookup<ProjectStore>(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
    if (!m_sessionRecorder)
        setSessionRecorder(QmlEnvironment::lookup<DesignSessionRecorder>(this, "DesignSessionRecorder"));
    if (!m_toolbar)
        setToolbar(QmlEnvironment::lookup<DesignToolbarState>(this, "DesignToolbarState"));
}

QString BuildBarModel::buildPage(const QString &design, const DesignToolbarState *toolbar)
{
    const std::optional<QString> edited = toolbar ? toolbar->canvasPageFor(design) : std::nullopt;
    return edited.value_or(DesignPlanePage::wrapHTML(design));
}

void BuildBarModel::setChat(ChatViewModel *chat)
{
    if (chat == m_chat)
        return;
    // Drops the old chat's connection first, so only the current chat's artifact changes trigger a
    // refresh.
    disconnect(m_chatLink);
    m_chat = chat;
    if (chat)
        m_chatLink = connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this, &BuildBarModel::refreshDesign);
    emit partnersChanged();
    // A different chat may hold a different artifact; with no chat at all, hasDesign becomes
    // false.
    refreshDesign();
}

void BuildBarModel::setStore(ProjectStore *store)
{
    if (store == m_store)
        return;
    m_store = store;
    emit partnersChanged();
}

void BuildBarModel::setProject(DesignProjectViewModel *project)
{
    if (project == m_project)
        return;
    m_project = project;
    emit partnersChanged();
}

void BuildBarModel::setFileOpener(FileOpener opener)
{
    // Both a null function and an empty one fall back to QDesktopServices.
    m_openFile = opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void BuildBarModel::setSessionRecorder(DesignSessionRecorder *recorder)
{
    if (recorder == m_sessionRecorder)
        return;
    m_sessionRecorder = recorder;
    emit partnersChanged();
}

void BuildBarModel::setToolbar(DesignToolbarState *toolbar)
{
    if (toolbar == m_toolbar)
        return;
    m_toolbar = toolbar;
    emit partnersChanged();
}

void BuildBarModel::build()
{
    // The previous error is cleared first, so a build that succeeds leaves buildError empty.
    setBuildError(QString());
    const std::optional<QString> design = m_chat ? m_chat->latestArtifactHTML() : std::nullopt;
    if (!design) {
        setBuildError(noDesignError);
        return;
    }
    if (!m_store) {
        setBuildError(QStringLiteral("no project store"));
        return;
    }
    // The build opens in a browser the studio does not run: while Local only
    // is on, the page itself keeps it from fetching the design's outside
    // addresses, which often carry the brief's words.
    const QString page = buildPage(*design, m_toolbar);
    const ProjectStore::BuildArtifact artifact = m_store->writeBuildArtifact(
        buildProjectID(), LocalOnly::isOn() ? DesignRequestGuard::keptHome(page) : page);
    if (!artifact.succeeded()) {
        setBuildError(artifact.error);
        return;
    }
    // A failure to open does not stop the build. The session is still marked accepted and built is
    // emitted, while notOpenedError stays set.
    if (!m_openFile(QUrl::fromLocalFile(artifact.filePath)))
        setBuildError(notOpenedError);
    if (m_sessionRecorder)
        m_sessionRecorder->markAccepted(*design);
    emit built(artifact.filePath);
}

// The current project, else a new "Untitled Concept" with the brief the user
// gave; with no project view model at all, an id that names no record.
QUuid BuildBarModel::buildProjectID()
{
    // With no project view model, every build gets a fresh random id.
    if (!m_project)
        return QUuid::createUuid();
    return m_project->ensureProject(m_chat ? ConversationBrief::leadingToDesign(m_chat->messages()) : QString());
}

void BuildBarModel::refreshDesign()
{
    // Emits only when the presence of HTML flips. A new artifact that replaces an old one changes
    // nothing here.
    const bool has = m_chat && m_chat->latestArtifactHTML().has_value();
    if (has == m_hasDesign)
        return;
    m_hasDesign = has;
    emit hasDesignChanged();
}

void BuildBarModel::setBuildError(const QString &error)
{
    // An unchanged error emits nothing. Passing an empty string clears the error.
    if (error == m_buildError)
        return;
    m_buildError = error;
    emit buildErrorChanged();
}
