#pragma once

#include "Chat/ChatRecords.h"
#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignProject.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <optional>

// Every design project on disk, with its comments and built pages:
//     <root>/index.json                          every project, one array
//     <root>/projects/<ID>/project.json          that project alone
//     <root>/projects/<ID>/comments.json         its comments
//     <root>/projects/<ID>/conversation.json     its chat, as last shown
//     <root>/projects/<ID>/design.html           its newest design
//     <root>/projects/<ID>/builds/build-<STAMP>.html
// The index is read once; from then on the list in memory is the truth and
// every change rewrites the files it touches at once. Write failures keep the
// change in memory and leave one "[ProjectStore]" line; only a build reports
// its failure to the caller. A file that cannot be read is moved aside before
// it is first replaced, never overwritten.
class ProjectStore : public QObject
{
    Q_OBJECT
    // DesignProject values, in the store's order.
    Q_PROPERTY(QVariantList projects READ projectsValue NOTIFY projectsChanged)
    // Comment lists read or written since start, by upper-case project id.
    Q_PROPERTY(QVariantMap commentsByProject READ commentsValue NOTIFY commentsByProjectChanged)
public:
    using Clock = std::function<QDateTime()>;

    // The built page's path, or why there is none.
    struct BuildArtifact
    {
        QString filePath;
        QString error;
        bool succeeded() const { return error.isEmpty(); }
    };

    // The process's store over AppPaths::appSupport(), made on first use and
    // kept for the life of the process.
    static ProjectStore &shared();
    explicit ProjectStore(const QString &rootPath, Clock clock = {}, QObject *parent = nullptr);

    const QString &rootPath() const { return m_rootPath; }
    QString indexPath() const;
    QString projectsPath() const;
    // Named from the id alone, so no text can point a write elsewhere.
    QString projectDir(const QUuid &projectID) const;

    const QList<DesignProject> &projects() const { return m_projects; }
    const QHash<QUuid, QList<DesignComment>> &commentsByProject() const { return m_comments; }
    std::optional<DesignProject> project(const QUuid &projectID) const;

    // The `limit` most recently updated projects, newest first; ties keep the
    // store's order, which itself never changes here.
    Q_INVOKABLE QList<DesignProject> recent(int limit) const;
    // Goes to the front of projects.
    DesignProject createProject(const QString &title, const QString &brief);
    // Keeps the project's place; an unknown id writes nothing.
    void updateBrief(const QUuid &projectID, const QString &brief);
    // Rewrites the index even for an unknown id.
    void deleteProject(const QUuid &projectID);

    // From the cache, or read once from disk (missing or unreadable: empty).
    QList<DesignComment> loadComments(const QUuid &projectID);
    void addComment(const DesignComment &comment);
    // Rewrites the file even when nothing was removed.
    void deleteComment(const QUuid &commentID, const QUuid &projectID);
    // Marks those comments of the project resolved at `when`; comments
    // already resolved keep their moment. Writes only on a change.
    void resolveComments(const QUuid &projectID, const QSet<QUuid> &commentIDs, const QDateTime &when);

    // The project's chat and newest design as they were last shown, each
    // rewritten whole when it changes, so a restart, or opening the project
    // again, brings them back. Nothing for a project that keeps none (made
    // before they were kept) or for a file that cannot be read; such a
    // conversation is moved aside before it is next written. Unknown
    // projects write nothing.
    std::optional<QList<ChatMessage>> loadConversation(const QUuid &projectID);
    void saveConversation(const QUuid &projectID, const QList<ChatMessage> &messages);
    std::optional<QString> loadDesign(const QUuid &projectID) const;
    void saveDesign(const QUuid &projectID, const QString &html);

    // Writes the page as given, for any id, under the moment's whole-second
    // UTC stamp; a second build in the same second replaces the first.
    BuildArtifact writeBuildArtifact(const QUuid &projectID, const QString &html);

signals:
    void projectsChanged();
    void commentsByProjectChanged();
    // A comment saved by addComment, after its list changed.
    void commentAdded(const DesignComment &comment);

private:
    QVariantList projectsValue() const;
    QVariantMap commentsValue() const;
    QString commentsPath(const QUuid &projectID) const;
    QString conversationPath(const QUuid &projectID) const;
    QString designPath(const QUuid &projectID) const;
    QDateTime now() const;

    void loadIndex();
    void persistIndex();
    void ensureProjectDir(const QUuid &projectID);
    void writeProject(const DesignProject &project);
    void writeComments(const QUuid &projectID, const QList<DesignComment> &comments);
    void storeComments(const QUuid &projectID, const QList<DesignComment> &comments);
    bool writeJson(const QString &path, const QJsonDocument &document);
    bool keepAside(const QString &path);

    QString m_rootPath;
    Clock m_clock;
    QList<DesignProject> m_projects;
    QHash<QUuid, QList<DesignComment>> m_comments;
    // The index, and these projects' comments files, failed to read; each is
    // moved aside before it is written again.
    bool m_indexUnreadable = false;
    QSet<QUuid> m_unreadableComments;
    QSet<QUuid> m_unreadableConversations;
};
