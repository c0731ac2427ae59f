/*
 * Keeps two maps of parsed souls: `m_bundledByID`, holding only the bundle's souls, and `m_byID`,
 * holding the effective souls with user overrides laid over the bundled ones. `loadAll` rebuilds
 * both from scratch, bundle first and then the user's souls folder. It runs at construction,
 * before the folder watch starts, and again whenever the watch reports a change. Every lookup and
 * prompt builder reads `m_byID`. Saves and resets write the override file, update `m_byID` in
 * place, keep a per-agent edit count in ".metadata.json" inside the same folder, and post the
 * change notification.
 */
#include "SoulLoader.h"

#include "Core/AgentId.h"
#include "Core/AppPaths.h"
#include "Core/DesignSystemRegistry.h"
#include "Platform/Json.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf8.h"
#include "Souls/SystemPrompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

#include <sys/stat.h>

namespace {

// Owner read, write and search only. `userSoulsDir` compares the folder's permission bits against
// this value.
constexpr mode_t privateDirMode = 0700;

// Nothing for a file that cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // An I/O error during the read counts as unreadable, so a partial read is never parsed as a
    // soul.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Utf8::decoded(bytes);
}

// Markdown files of one folder in name order; hidden files are never souls.
QFileInfoList markdownFiles(const QString &folder)
{
    // An empty path would make `QDir` list the current working directory, so it gives no files
    // instead.
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.md")});
    // Case-sensitive matching excludes names such as "notes.MD". Leaving out `QDir::Hidden` keeps
    // dotfiles out of the list.
    dir.setFilter(QDir::Files | QDir::CaseSensitive);
    dir.setSorting(QDir::Name);
    return dir.entryInfoList();
}

std::optional<mode_t> modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Masks off the file-type bits, so a private directory yields exactly 0700 and compares equal
    // to `privateDirMode`.
    return info.st_mode & 07777;
}

// Internet date-time with whole seconds: "2026-03-05T14:02:11Z", or with an
// offset in place of the "Z".
std::optional<QDateTime> parseHistoryDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return Iso8601::parseWithOffset(value.toString());
}

// "edits" must be an integer. A missing or non-integer count rejects the entry, and
// `readEditHistory` then drops the whole file.
std::optional<SoulLoader::EditMetadata> decodeEntry(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> edits = Json::toInteger(object.value(QStringLiteral("edits")));
    if (!edits)
        return std::nullopt;
    SoulLoader::EditMetadata entry;
    entry.edits = *edits;
    const QJsonValue date = object.value(QStringLiteral("lastEditedAt"));
    // A missing or null date means the soul was never saved. A present date that does not parse
    // rejects the entry.
    if (!date.isUndefined() && !date.isNull()) {
        entry.lastEditedAt = parseHistoryDate(date);
        if (!entry.lastEditedAt)
            return std::nullopt;
    }
    return entry;
}

QJsonObject encodeEntry(const SoulLoader::EditMetadata &entry)
{
    // The date is written only when set, so `decodeEntry` reads this object back as an equal
    // entry.
    QJsonObject object{{QStringLiteral("edits"), entry.edits}};
    if (entry.lastEditedAt)
        object.insert(QStringLiteral("lastEditedAt"), Iso8601::format(*entry.lastEditedAt));
    return object;
}

QString metadataPath()
{
    // Calling `userSoulsDir` also creates the folder and tightens its mode when needed, so this
    // path's parent exists before the metadata is written.
    return QDir(SoulLoader::userSoulsDir()).filePath(SoulLoader::metadataFileName);
}

} // namespace

SoulLoader &SoulLoader::shared()
{
    // Never destroyed: the watch must not outlive the event loop it runs on.
    static SoulLoader *const loader = new SoulLoader;
    return *loader;
}

SoulLoader::SoulLoader(QObject *parent)
    : QObject(parent)
{
    // Loading first means `userSoulsDir` has created the folder by the time the watch is added,
    // because `addPath` fails on a missing folder.
    loadAll();
    startDirectoryWatch();
}

SoulLoader::~SoulLoader() = default;

// MARK: lookups

std::optional<QString> SoulLoader::title(const QString &agentID) const
{
    const auto it = m_byID.constFind(agentID);
    return it == m_byID.cend() ? std::nullopt : it->title;
}

std::optional<QString> SoulLoader::charter(const QString &agentID) const
{
    const auto it = m_byID.constFind(agentID);
    return it == m_byID.cend() ? std::nullopt : std::optional(it->charter);
}

std::optional<QString> SoulLoader::charterSnippet(const QString &agentID) const
{
    const auto it = m_byID.constFind(agentID);
    return it == m_byID.cend() ? std::nullopt : std::optional(it->charterSnippet);
}

bool SoulLoader::ragEnabled(const QString &agentID) const
{
    const auto it = m_byID.constFind(agentID);
    return it != m_byID.cend() && it->ragEnabled;
}

QString SoulLoader::userSoulsDir()
{
    const QString folder = QDir(AppPaths::appSupport()).filePath(QStringLiteral("souls"));
    // The studio's folder is checked before anything is made inside it.
    if (!QFileInfo::exists(folder) && AppPaths::ensureAppSupport())
        QDir().mkpath(folder);
    // Only when it differs: a mode change is itself an event for the watch.
    if (const auto mode = modeOf(folder); mode && *mode != privateDirMode)
        AppPaths::tightenDirPermissions(folder);
    return folder;
}

QString SoulLoader::userSoulPath(const QString &agentID)
{
    if (!AgentId::isSafe(agentID))
        return {};
    return QDir(userSoulsDir()).filePath(agentID + QStringLiteral(".md"));
}

bool SoulLoader::hasUserOverride(const QString &agentID)
{
    const QString path = userSoulPath(agentID);
    // Without a file name for an unsafe id there is no override. A dangling symlink also counts as
    // none, because `exists` follows links.
    return !path.isEmpty() && QFileInfo::exists(path);
}

std::optional<QString> SoulLoader::resolvedSoul(const QString &agentID) const
{
    // An override that exists but cannot be read as UTF-8 falls back to the bundled text, not to
    // the parsed soul in `m_byID`.
    if (hasUserOverride(agentID))
        if (auto text = readUtf8(userSoulPath(agentID)))
            return text;
    return bundledDefaultSoul(agentID);
}

std::optional<QString> SoulLoader::bundledDefaultSoul(const QString &agentID) const
{
    const auto it = m_bundledByID.constFind(agentID);
    return it == m_bundledByID.cend() ? std::nullopt : std::optional(it->rawText);
}

// MARK: prompts

std::optional<QString> SoulLoader::fullSystemPrompt(const QString &agentID, qsizetype maxChars) const
{
    const auto it = m_byID.constFind(agentID);
    if (it == m_byID.cend())
        return std::nullopt;
    return SystemPrompt::full(*it, agentID, maxChars,
                              [] { return DesignSystemRegistry::shared().formatTokenManifest(); });
}

std::optional<QString> SoulLoader::systemPromptFraming(const QString &agentID) const
{
    const auto it = m_byID.constFind(agentID);
    if (it == m_byID.cend())
        return std::nullopt;
    return SystemPrompt::framing(*it, agentID);
}

// MARK: loading

void SoulLoader::loadAll()
{
    // Both maps are cleared first, so souls whose files have been deleted do not survive a reload.
    m_byID.clear();
    m_bundledByID.clear();
    loadFromBundle();
    loadFromUserOverrides();
}

void SoulLoader::loadFromBundle()
{
    const QString root = ResourceBundle::root();
    if (root.isEmpty())
        return;
    // A copy in "Souls" shadows a top-level file of the same name.
    QSet<QString> seenNames;
    // The "Souls" folder is listed before the top level, so its file with a given name is the one
    // read. When two files declare the same id, the one read later replaces the earlier in both
    // maps.
    const QFileInfoList files = markdownFiles(QDir(root).filePath(QStringLiteral("Souls")))
        + markdownFiles(root);
    for (const QFileInfo &file : files) {
        if (seenNames.contains(file.fileName()))
            continue;
        seenNames.insert(file.fileName());
        const std::optional<QString> text = readUtf8(file.filePath());
        if (!text)
            continue;
        // Text that does not parse as a soul is skipped without any message.
        if (const std::optional<Soul> soul = Soul::parse(*text)) {
            m_bundledByID.insert(soul->id, *soul);
            m_byID.insert(soul->id, *soul);
        }
    }
}

void SoulLoader::loadFromUserOverrides()
{
    for (const QFileInfo &file : markdownFiles(userSoulsDir())) {
        // Dotfiles are skipped even if a listing includes them. Overrides are inserted after the
        // bundle, so they replace bundled souls that share their front-matter id.
        if (file.fileName().startsWith(u'.'))
            continue;
        const std::optional<QString> text = readUtf8(file.filePath());
        if (!text)
            continue;
        if (const std::optional<Soul> soul = Soul::parse(*text))
            m_byID.insert(soul->id, *soul);
    }
}

// MARK: overrides

std::optional<QString> SoulLoader::saveUserSoul(const QString &text, const QString &agentID)
{
    if (!AgentId::isSafe(agentID))
        return AgentId::invalidMessage;
    const QString path = userSoulPath(agentID);
    QString error;
    if (!Json::writeBytesAtomically(path, text.toUtf8(), &error))
        return error;
    AppPaths::tightenPermissions(path);

    // A soul declaring a different id is stored under that id. The agent's own entry is then left
    // as it was.
    if (const std::optional<Soul> soul = Soul::parse(text))
        m_byID.insert(soul->id, *soul);
    else if (const auto bundled = m_bundledByID.constFind(agentID); bundled != m_bundledByID.cend())
        m_byID.insert(agentID, *bundled);
    bumpMetadata(agentID);
    postChange(agentID);
    return std::nullopt;
}

std::optional<QString> SoulLoader::resetToBundled(const QString &agentID)
{
    if (!AgentId::isSafe(agentID))
        return AgentId::invalidMessage;
    const QString path = userSoulPath(agentID);
    const QFileInfo info(path);
    // `exists` is false for a dangling symlink, so `isSymLink` makes sure such a link is still
    // removed.
    if (info.exists() || info.isSymLink()) {
        QFile file(path);
        if (!file.remove())
            return QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    }
    if (const auto bundled = m_bundledByID.constFind(agentID); bundled != m_bundledByID.cend())
        m_byID.insert(agentID, *bundled);
    // The history is cleared even for an agent that never had an override. A failed metadata write
    // does not fail the reset.
    EditHistory history = readEditHistory();
    history.remove(agentID);
    saveMetadataDict(history);
    postChange(agentID);
    return std::nullopt;
}

// MARK: edit history

SoulLoader::EditMetadata SoulLoader::editMetadata(const QString &agentID) const
{
    return readEditHistory().value(agentID);
}

SoulLoader::EditHistory SoulLoader::readEditHistory()
{
    const std::optional<QJsonObject> object = Json::readObjectFile(metadataPath());
    if (!object)
        return {};
    EditHistory history;
    for (auto it = object->begin(); it != object->end(); ++it) {
        const std::optional<EditMetadata> entry = decodeEntry(it.value());
        // One bad entry spoils the whole file; the next save replaces it.
        if (!entry)
            return {};
        history.insert(it.key(), *entry);
    }
    return history;
}

void SoulLoader::bumpMetadata(const QString &agentID)
{
    EditHistory history = readEditHistory();
    // A missing agent is inserted with 0 edits, so the first save records one edit. The timestamp
    // is kept in UTC.
    EditMetadata &entry = history[agentID];
    entry.lastEditedAt = QDateTime::currentDateTimeUtc();
    entry.edits += 1;
    saveMetadataDict(history);
}

void SoulLoader::saveMetadataDict(const EditHistory &history)
{
    QJsonObject object;
    for (auto it = history.begin(); it != history.end(); ++it)
        object.insert(it.key(), encodeEntry(it.value()));
    const QString path = metadataPath();
    // The history is a courtesy: a failed write keeps the old file and the save stands.
    if (Json::writeFileAtomically(path, object))
        AppPaths::tightenPermissions(path);
}

// MARK: folder watch

void SoulLoader::startDirectoryWatch()
{
    // Deleting any earlier watcher also drops its connection, so calling this again does not
    // double the reloads.
    delete m_dirWatcher;
    m_dirWatcher = new QFileSystemWatcher(this);
    // inotify reports entries created, removed, renamed or re-moded in the folder.
    if (!m_dirWatcher->addPath(userSoulsDir())) {
        delete m_dirWatcher;
        m_dirWatcher = nullptr;
        return;
    }
    connect(m_dirWatcher, &QFileSystemWatcher::directoryChanged, this, &SoulLoader::onFolderChanged);
}

void SoulLoader::onFolderChanged()
{
    loadAll();
    // A watch event does not say which file changed, so every agent is reported with "*".
    postChange(anyAgent);
}

QString SoulLoader::watchedFolder() const
{
    if (!m_dirWatcher)
        return {};
    const QStringList folders = m_dirWatcher->directories();
    // The list holds at most the one folder added in `startDirectoryWatch`.
    return folders.isEmpty() ? QString() : folders.first();
}

void SoulLoader::postChange(const QString &agentID)
{
    NotificationCenter::shared().post(dazerorSoulChanged, {{agentIDKey, agentID}});
}
