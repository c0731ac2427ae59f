/*
 * Keeps design projects, their comments, conversations, designs and builds as JSON and HTML files
 * under one root, and caches the project list and comment lists in memory. The constructor makes
 * the projects folder and reads the index once. Each change updates memory first, emits its
 * signal, then writes the files it touches through writeJson, which logs failures. A file found
 * unreadable is flagged for its kind: the index, or a project's comments or conversation. The next
 * write moves it aside first and is skipped if that move fails. Comments are cached per project
 * after first load; conversations and designs are read from disk on each call.
 */
#include "ProjectStore.h"

#include "Core/AppPaths.h"
#include "DesignProjects/ProjectConversation.h"
#include "Platform/Diagnostics.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/UnreadableFile.h"
#include "Platform/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

const QString projectStoreTag = QStringLiteral("ProjectStore");

void logStore(const QString &message)
{
    Diagnostics::log(projectStoreTag, message);
}

// The whole file as a JSON array, or why not. A missing file is no file.
struct ArrayRead
{
    // False only when the path does not exist. The array is then empty and the reason blank,
    // meaning "nothing stored yet".
    bool present = false;
    // nullopt when the file exists but could not be opened or parsed as an array; reason then says
    // why.
    std::optional<QJsonArray> array;
    QString reason;
};

ArrayRead readArrayFile(const QString &path)
{
    // A missing file returns the default ArrayRead, which callers treat differently from an
    // unreadable one: they never flag it or move it aside.
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {true, std::nullopt, QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    QString reason;
    std::optional<QJsonArray> array = Json::parseArray(file.readAll(), &reason);
    // The reason text is built even on success; callers use it only when the array is missing, and
    // decodeAll replaces it on a record failure.
    return {true, std::move(array), path + QStringLiteral(": ") + reason};
}

// Every element decoded, or the first element's problem.
template <typename Record>
std::optional<QList<Record>> decodeAll(const QJsonArray &array, QString *reason)
{
    QList<Record> records;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue value = array.at(i);
        QString problem = QStringLiteral("is not an object");
        // Each record type supplies a static fromJson that fills problem on failure. The preset
        // text covers non-object elements, for example "record 2: is not an object" for the third
        // element.
        std::optional<Record> record = value.isObject() ? Record::fromJson(value.toObject(), &problem) : std::nullopt;
        if (!record) {
            *reason = QStringLiteral("record %1: %2").arg(i).arg(problem);
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    return records;
}

void sortNewestFirst(QList<DesignProject> &projects)
{
    // Using > puts the latest updatedAt first; stable_sort keeps equal timestamps in their earlier
    // relative order.
    std::stable_sort(projects.begin(), projects.end(),
                     [](const DesignProject &a, const DesignProject &b) { return a.updatedAt > b.updatedAt; });
}

} // namespace

ProjectStore &ProjectStore::shared()
{
    // Never destroyed: views and the composition root refer to it until exit.
    static ProjectStore *const store = [] {
        AppPaths::ensureAppSupport(); // the fallback folder, owner-only, when the data home fails
        return new ProjectStore(AppPaths::appSupport());
    }();
    return *store;
}

ProjectStore::ProjectStore(const QString &rootPath, Clock clock, QObject *parent)
    : QObject(parent)
    , m_rootPath(rootPath)
    , m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTimeUtc))
{
    // A folder problem is only logged; the store still loads the index, and later writes log their
    // own failures.
    if (const std::optional<QString> problem = FileModes::makeFolders(projectsPath()))
        logStore(*problem);
    loadIndex();
}

QString ProjectStore::indexPath() const
{
    return m_rootPath + QStringLiteral("/index.json");
}

QString ProjectStore::projectsPath() const
{
    return m_rootPath + QStringLiteral("/projects");
}

QString ProjectStore::projectDir(const QUuid &projectID) const
{
    return projectsPath() + QLatin1Char('/') + UuidText::canonical(projectID);
}

QString ProjectStore::commentsPath(const QUuid &projectID) const
{
    return projectDir(projectID) + QStringLiteral("/comments.json");
}

QString ProjectStore::conversationPath(const QUuid &projectID) const
{
    return projectDir(projectID) + QStringLiteral("/conversation.json");
}

QString ProjectStore::designPath(const QUuid &projectID) const
{
    return projectDir(projectID) + QStringLiteral("/design.html");
}

QDateTime ProjectStore::now() const
{
    return m_clock();
}

std::optional<DesignProject> ProjectStore::project(const QUuid &projectID) const
{
    const auto found = std::find_if(m_projects.cbegin(), m_projects.cend(),
                                    [&](const DesignProject &project) { return project.id == projectID; });
    // Returns a copy, so callers cannot change the stored project through it.
    return found == m_projects.cend() ? std::nullopt : std::optional(*found);
}

QVariantList ProjectStore::projectsValue() const
{
    QVariantList list;
    for (const DesignProject &project : m_projects)
        list.append(QVariant::fromValue(project));
    return list;
}

QVariantMap ProjectStore::commentsValue() const
{
    QVariantMap map;
    for (auto it = m_comments.cbegin(); it != m_comments.cend(); ++it) {
        QVariantList list;
        for (const DesignComment &comment : it.value())
            list.append(QVariant::fromValue(comment));
        // Keys are the ids' canonical text, because a QVariantMap is keyed by strings.
        map.insert(UuidText::canonical(it.key()), list);
    }
    return map;
}

void ProjectStore::loadIndex()
{
    const ArrayRead read = readArrayFile(indexPath());
    // No index file means a fresh store: the list stays empty and no flag is set, so the first
    // persistIndex creates the file directly.
    if (!read.present)
        return;
    QString reason = read.reason;
    std::optional<QList<DesignProject>> projects;
    if (read.array)
        projects = decodeAll<DesignProject>(*read.array, &reason);
    // Reached both when the file would not open or parse and when any one record failed to decode.
    // A single bad record discards the whole index rather than loading the rest.
    if (!projects) {
        // Starts empty; the file is kept aside before the first rewrite.
        m_indexUnreadable = true;
        logStore(QStringLiteral("index unreadable: ") + reason);
        return;
    }
    // Loaded projects start newest first, and createProject prepends. Only updateBrief then
    // changes a time without moving the project, which is why recent sorts again.
    sortNewestFirst(*projects);
    m_projects = std::move(*projects);
}

QList<DesignProject> ProjectStore::recent(int limit) const
{
    if (limit <= 0)
        return {};
    // Sorts a copy so m_projects keeps its order. mid stops at the end of the list, so a limit of
    // 10 over 3 projects returns all 3.
    QList<DesignProject> sorted = m_projects;
    sortNewestFirst(sorted);
    return sorted.mid(0, limit);
}

DesignProject ProjectStore::createProject(const QString &title, const QString &brief)
{
    const QDateTime moment = now();
    const DesignProject project{QUuid::createUuid(), title, brief, moment, moment};
    // Prepending keeps the new project, which has the latest time, at the front.
    m_projects.prepend(project);
    emit projectsChanged();
    // The index is written before the folder exists. writeProject does not create folders, so
    // ensureProjectDir must come before it.
    persistIndex();
    ensureProjectDir(project.id);
    writeProject(project);
    return project;
}

void ProjectStore::updateBrief(const QUuid &projectID, const QString &brief)
{
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [&](const DesignProject &project) { return project.id == projectID; });
    if (found == m_projects.end())
        return;
    found->brief = brief;
    found->updatedAt = now();
    // Copied before the signal, since a connected slot could change m_projects and invalidate the
    // iterator found points with.
    const DesignProject changed = *found;
    emit projectsChanged();
    persistIndex();
    writeProject(changed);
}

void ProjectStore::deleteProject(const QUuid &projectID)
{
    const qsizetype removed =
        m_projects.removeIf([&](const DesignProject &project) { return project.id == projectID; });
    if (removed > 0)
        emit projectsChanged();
    // Cached comments are dropped even when no project matched, and views are told only when an
    // entry existed.
    if (m_comments.remove(projectID))
        emit commentsByProjectChanged();
    m_unreadableComments.remove(projectID);
    m_unreadableConversations.remove(projectID);
    // If the index was flagged unreadable, this is also where the old file is moved aside.
    persistIndex();
    const QString folder = projectDir(projectID);
    // The folder goes last, after memory and the index. A failure is only logged, so files may
    // remain on disk for a project the index no longer lists.
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        logStore(QStringLiteral("cannot remove %1").arg(folder));
}

QList<DesignComment> ProjectStore::loadComments(const QUuid &projectID)
{
    // Returns even an empty list cached after an unreadable read, so each project's file is read
    // at most once per store.
    if (const auto cached = m_comments.constFind(projectID); cached != m_comments.cend())
        return cached.value();
    const QString path = commentsPath(projectID);
    const ArrayRead read = readArrayFile(path);
    QString reason = read.reason;
    std::optional<QList<DesignComment>> comments;
    // An absent file is an empty list and sets no flag. A file that exists but fails is flagged
    // and cached as empty, so the next writeComments moves it aside before replacing it.
    if (!read.present)
        comments.emplace();
    else if (read.array)
        comments = decodeAll<DesignComment>(*read.array, &reason);
    if (!comments) {
        m_unreadableComments.insert(projectID);
        logStore(QStringLiteral("comments unreadable: ") + reason);
    }
    const QList<DesignComment> list = comments.value_or(QList<DesignComment>());
    // Caching here makes later calls skip the disk; storeComments emits only when the cached list
    // actually differs.
    storeComments(projectID, list);
    return list;
}

void ProjectStore::addComment(const DesignComment &comment)
{
    // Goes through loadComments so an existing file is read before appending, rather than being
    // replaced by the new comment alone.
    QList<DesignComment> comments = loadComments(comment.projectID);
    comments.append(comment);
    storeComments(comment.projectID, comments);
    writeComments(comment.projectID, comments);
    emit commentAdded(comment);
}

void ProjectStore::deleteComment(const QUuid &commentID, const QUuid &projectID)
{
    QList<DesignComment> comments = loadComments(projectID);
    comments.removeIf([&](const DesignComment &comment) { return comment.id == commentID; });
    storeComments(projectID, comments);
    writeComments(projectID, comments);
}

void ProjectStore::resolveComments(const QUuid &projectID, const QSet<QUuid> &commentIDs, const QDateTime &when)
{
    QList<DesignComment> comments = loadComments(projectID);
    bool changed = false;
    for (DesignComment &comment : comments) {
        if (commentIDs.contains(comment.id) && !comment.isResolved()) {
            comment.resolvedAt = when;
            changed = true;
        }
    }
    // Nothing is stored, written or emitted when no listed comment changed, for example when all
    // were already resolved or none belong to the project.
    if (!changed)
        return;
    storeComments(projectID, comments);
    writeComments(projectID, comments);
}

std::optional<QList<ChatMessage>> ProjectStore::loadConversation(const QUuid &projectID)
{
    // Unlike comments, not cached: every call reads the file again.
    const ArrayRead read = readArrayFile(conversationPath(projectID));
    // A missing file returns the same nullopt as an unreadable one but sets no flag, so the next
    // save simply writes it.
    if (!read.present)
        return std::nullopt;
    QString reason = read.reason;
    std::optional<QList<ChatMessage>> messages;
    if (read.array)
        messages = ProjectConversation::decode(*read.array, &reason);
    if (!messages) {
        m_unreadableConversations.insert(projectID);
        logStore(QStringLiteral("conversation unreadable: ") + reason);
    }
    return messages;
}

void ProjectStore::saveConversation(const QUuid &projectID, const QList<ChatMessage> &messages)
{
    if (!project(projectID))
        return;
    const QString path = conversationPath(projectID);
    // The flag comes from loadConversation. The old file is moved aside once and the flag cleared,
    // so later saves overwrite normally. If the move fails, nothing is written and the unreadable
    // file stays as it was.
    if (m_unreadableConversations.contains(projectID)) {
        if (!keepAside(path))
            return;
        m_unreadableConversations.remove(projectID);
    }
    // The write result is not checked here; writeJson has already logged any failure.
    writeJson(path, QJsonDocument(ProjectConversation::encode(messages)));
}

std::optional<QString> ProjectStore::loadDesign(const QUuid &projectID) const
{
    QFile file(designPath(projectID));
    if (!file.exists())
        return std::nullopt;
    // A design that cannot be opened is logged but returned like a missing one, and no flag is
    // kept for it.
    if (!file.open(QIODevice::ReadOnly)) {
        logStore(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return std::nullopt;
    }
    // Decoded as UTF-8 to match the encoding saveDesign and writeBuildArtifact use.
    return QString::fromUtf8(file.readAll());
}

void ProjectStore::saveDesign(const QUuid &projectID, const QString &html)
{
    if (!project(projectID))
        return;
    QString error;
    if (!Json::writeBytesAtomically(designPath(projectID), html.toUtf8(), &error))
        logStore(error);
}

ProjectStore::BuildArtifact ProjectStore::writeBuildArtifact(const QUuid &projectID, const QString &html)
{
    ensureProjectDir(projectID);
    const QString builds = projectDir(projectID) + QStringLiteral("/builds");
    if (const std::optional<QString> problem = FileModes::makeFolders(builds))
        return {QString(), *problem};
    // Colons are replaced so the stamp can be a file name, for example "12:04:09" becomes
    // "12-04-09". Names therefore differ only from one whole second to the next.
    const QString stamp = Iso8601::format(now()).replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString path = builds + QStringLiteral("/build-") + stamp + QStringLiteral(".html");
    QString error;
    // A failed write returns an empty path with the error, the only failure in this class reported
    // to a caller.
    if (!Json::writeBytesAtomically(path, html.toUtf8(), &error))
        return {QString(), error};
    return {path, QString()};
}

void ProjectStore::storeComments(const QUuid &projectID, const QList<DesignComment> &comments)
{
    const auto cached = m_comments.constFind(projectID);
    // An equal list changes nothing and emits nothing, so storing the same comments again, as
    // deleteComment does for an unknown id, does not notify views.
    if (cached != m_comments.cend() && cached.value() == comments)
        return;
    m_comments.insert(projectID, comments);
    emit commentsByProjectChanged();
}

void ProjectStore::persistIndex()
{
    // If the aside move fails, nothing is written and the flag stays set, so the next change tries
    // again rather than overwriting the unreadable index.
    if (m_indexUnreadable) {
        if (!keepAside(indexPath()))
            return;
        m_indexUnreadable = false;
    }
    // Written in memory order, newest first at load and after each createProject.
    writeJson(indexPath(), QJsonDocument(Json::arrayOf(m_projects)));
}

void ProjectStore::ensureProjectDir(const QUuid &projectID)
{
    if (const std::optional<QString> problem = FileModes::makeFolders(projectDir(projectID)))
        logStore(*problem);
}

// The folder is not made here: a project whose folder is gone stays without one.
void ProjectStore::writeProject(const DesignProject &project)
{
    writeJson(projectDir(project.id) + QStringLiteral("/project.json"), QJsonDocument(project.toJson()));
}

void ProjectStore::writeComments(const QUuid &projectID, const QList<DesignComment> &comments)
{
    const QString path = commentsPath(projectID);
    // Same rule as the index: the unreadable comments file is moved aside once before its first
    // replacement.
    if (m_unreadableComments.contains(projectID)) {
        if (!keepAside(path))
            return;
        m_unreadableComments.remove(projectID);
    }
    writeJson(path, QJsonDocument(Json::arrayOf(comments)));
}

bool ProjectStore::writeJson(const QString &path, const QJsonDocument &document)
{
    QString error;
    if (Json::writeFileAtomically(path, document, &error))
        return true;
    logStore(error);
    return false;
}

// True when nothing unreadable is left under the name. A file that cannot be
// moved is not replaced either.
bool ProjectStore::keepAside(const QString &path)
{
    // Nothing to move, so the caller may write.
    if (!QFileInfo::exists(path))
        return true;
    QString error;
    // The store's clock is passed so the aside name follows the same time source as everything
    // else the store stamps.
    const std::optional<QString> aside = UnreadableFile::keepAside(path, &error, now());
    if (!aside) {
        logStore(error);
        return false;
    }
    // Logs both names so the moved file can be found, for example "unreadable index.json kept as"
    // followed by the name the helper chose.
    logStore(QStringLiteral("unreadable %1 kept as %2").arg(QFileInfo(path).fileName(), QFileInfo(*aside).fileName()));
    return true;
}
