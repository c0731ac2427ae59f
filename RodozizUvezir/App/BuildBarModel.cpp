#include "BuildBarModel.h"

#include "Core/QmlEnvironment.h"

#include <QDesktopServices>
#include <QUrl>

BuildBarModel::BuildBarModel(QObject *parent) : QObject(parent) {}

void BuildBarModel::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_store)
        setStore(QmlEnvironment::lookup<ProjectStore>(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
    if (!m_sessionRecorder)
        setSessionRecorder(QmlEnvironment::lookup<DesignSessionRecorder>(this, "DesignSessionRecorder"));
}

QString BuildBarModel::wrapPreview(const QString &html)
{
    if (html.contains(QLatin1String("<!doctype"), Qt::CaseInsensitive)
        || html.contains(QLatin1String("<html"), Qt::CaseInsensitive))
        return html;
    return QStringLiteral("<!doctype html>\n"
                          "<html lang=\"en\">\n"
                          "<head>\n"
                          "<meta charset=\"utf-8\">\n"
                          "<title>Dazeror Design build</title>\n"
                          "<style>\n"
                          "  html,body{margin:0;padding:0;background:#0a0c14;color:#e6e6f0;font:14px system-ui}\n"
                          "</style>\n"
                          "</head>\n"
                          "<body>\n")
           + html + QStringLiteral("\n</body>\n</html>");
}

void BuildBarModel::setChat(ChatViewModel *chat)
{
    if (chat == m_chat)
        return;
    disconnect(m_chatLink);
    m_chat = chat;
    if (chat)
        m_chatLink = connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this, &BuildBarModel::refreshDesign);
    emit partnersChanged();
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

void BuildBarModel::setSessionRecorder(DesignSessionRecorder *recorder)
{
    if (recorder == m_sessionRecorder)
        return;
    m_sessionRecorder = recorder;
    emit partnersChanged();
}

void BuildBarModel::build()
{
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
    const ProjectStore::BuildArtifact artifact = m_store->writeBuildArtifact(buildProjectID(), wrapPreview(*design));
    if (!artifact.succeeded()) {
        setBuildError(artifact.error);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(artifact.filePath));
    if (m_sessionRecorder)
        m_sessionRecorder->markAccepted(*design);
    emit built(artifact.filePath);
}

// The current project, else a new "Untitled Concept"; with no project at all,
// an id that names no record.
QUuid BuildBarModel::buildProjectID()
{
    if (m_project && !m_project->current())
        m_project->createNewProject();
    if (m_project && m_project->current())
        return m_project->current()->id;
    return QUuid::createUuid();
}

void BuildBarModel::refreshDesign()
{
    const bool has = m_chat && m_chat->latestArtifactHTML().has_value();
    if (has == m_hasDesign)
        return;
    m_hasDesign = has;
    emit hasDesignChanged();
}

void BuildBarModel::setBuildError(const QString &error)
{
    if (error == m_buildError)
        return;
    m_buildError = error;
    emit buildErrorChanged();
}
