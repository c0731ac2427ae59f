/*
 * Builds the whole library in one pass. load opens an optional index cache labelled with the
 * embedder, then walks the three bundle folders and then the three overlay folders in the table's
 * order. A Builder reads each item file: it takes the cached record when the path, library label,
 * size and modification time match, or else reads, parses and indexes the file and stores the
 * record. The Builder then merges each document by id. Because every bundle folder is read before
 * any overlay folder, overlay copies can supersede bundle copies. After the walk the cache is
 * given the set of paths it saw.
 */
#include "KnowledgeLoader.h"

#include "Knowledge/KnowledgeIndexCache.h"
#include "Knowledge/KnowledgeItems.h"
#include "Platform/Json.h"
#include "Platform/SentenceEmbedder.h"
#include "Platform/WordSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

namespace KnowledgeLoader {

namespace {

struct LibraryFolder
{
    const char *name;
    Document::Kind kind;
};

// Both passes use this order, so it decides which positions documents of different kinds take in
// the result.
constexpr LibraryFolder libraryFolders[] = {
    {"PatternLibrary", Document::Kind::pattern},
    {"AestheticLibrary", Document::Kind::aesthetic},
    {"Heuristics", Document::Kind::heuristic},
};

// The library in the making: documents in the order they were first added.
class Builder
{
public:
    // Only a reference to the plan is kept, so the plan must outlive the builder, as it does
    // inside load.
    Builder(const Plan &plan, KnowledgeIndexCache *cache) : m_plan(plan), m_cache(cache) {}

    void readFolder(const QString &folder, Document::Kind kind, bool overlay)
    {
        // With NoSort the listing comes in filesystem order, and that order decides which of two
        // bundle copies of an id is met first. Hidden folders are walked, but hidden files are
        // still rejected by isItemFile.
        const QFileInfoList entries =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            // isDir follows links, so a linked folder is recognised here and skipped. A linked
            // file is not a folder, so it is still read.
            if (entry.isDir()) {
                // A linked folder could lead back up the tree.
                if (!entry.isSymLink())
                    readFolder(entry.filePath(), kind, overlay);
            } else if (KnowledgeItems::isItemFile(entry.fileName())) {
                readFile(entry.filePath(), kind, overlay);
            }
        }
    }

    // Non-const so that load can record lastError and move the finished library out.
    Library &library() { return m_library; }
    const QSet<QString> &seenPaths() const { return m_seen; }

private:
    void readFile(const QString &path, Document::Kind kind, bool overlay)
    {
        // The label, such as "overlay/" plus the kind's raw value, keeps records of the same path
        // apart when that path is read under another root or kind.
        const QString library = (overlay ? QStringLiteral("overlay/") : QStringLiteral("bundle/"))
                                + Document::rawValue(kind);
        // When stat fails there is no key, so the cache is neither consulted nor filled and the
        // path is not marked seen. The file is still read through the plan's reader.
        std::optional<KnowledgeIndexCache::Key> key = cacheKey(path, library);
        std::optional<KnowledgeIndexCache::FileRecord> record;
        if (m_cache && key)
            record = m_cache->lookup(*key);
        if (!record) {
            const std::optional<QByteArray> bytes = m_plan.reader(path);
            // An unreadable file adds nothing and is not marked seen.
            if (!bytes)
                return;
            // A file that does not parse as a JSON object gives an empty record, and that record
            // is cached too, so an unchanged broken file is not parsed again.
            record = recordOf(path, *bytes, kind, overlay);
            if (m_cache && key)
                m_cache->store(*key, *record);
        }
        if (key)
            m_seen.insert(path);
        // Documents and entries at the same index belong together. recordOf builds them in step,
        // and the lists of a cached record are read the same way.
        for (qsizetype n = 0; n < record->documents.size(); ++n)
            insertOrSupersede(record->documents.at(n), record->entries.at(n));
    }

    static std::optional<KnowledgeIndexCache::Key> cacheKey(const QString &path, const QString &library)
    {
        // stat follows links, so a linked file is keyed by its target's size and time. The time is
        // in nanoseconds: 5 s and 20 ns give 5'000'000'020.
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return std::nullopt;
        return KnowledgeIndexCache::Key{path, library, qint64(status.st_size),
                                        qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
    }

    KnowledgeIndexCache::FileRecord recordOf(const QString &path, const QByteArray &bytes, Document::Kind kind,
                                             bool overlay) const
    {
        KnowledgeIndexCache::FileRecord record;
        const std::optional<QJsonObject> object = Json::parseObject(bytes);
        if (!object)
            return record;
        record.documents = KnowledgeItems::documentsOf(path, *object, kind, overlay);
        for (const Document &document : std::as_const(record.documents)) {
            KnowledgeIndex::Entry entry;
            entry.words = WordSet::of(document.body);
            // Without an embedder the entry keeps its default vector, and only word matching has
            // data.
            if (m_plan.embedder)
                entry.vector = m_plan.embedder->vector(document.body);
            record.entries.append(std::move(entry));
        }
        return record;
    }

    // The first copy in the bundle wins; an overlay copy replaces a bundle
    // copy, and another overlay copy only with a later version text.
    void insertOrSupersede(const Document &document, const KnowledgeIndex::Entry &entry)
    {
        // m_positions maps an id to its index in both library lists.
        const auto existing = m_positions.constFind(document.id);
        if (existing == m_positions.cend()) {
            m_positions.insert(document.id, int(m_library.documents.size()));
            m_library.documents.append(document);
            m_library.entries.append(entry);
            return;
        }
        const Document &current = m_library.documents.at(*existing);
        if (!document.source.overlay)
            return;
        // Versions compare code point by code point, not as numbers. "1.10" is less than "1.9"
        // because '1' < '9', so an overlay at "1.10" leaves one at "1.9" in place. Equal versions
        // keep the current copy.
        if (current.source.overlay && !(current.version.toUcs4() < document.version.toUcs4()))
            return;
        // The replacement takes the first copy's position, so the order of first addition holds.
        m_library.documents[*existing] = document;
        m_library.entries[*existing] = entry;
    }

    const Plan &m_plan;
    KnowledgeIndexCache *m_cache;
    Library m_library;
    QHash<QString, int> m_positions;
    QSet<QString> m_seen;
};

} // namespace

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

Library load(const Plan &plan)
{
    std::unique_ptr<KnowledgeIndexCache> cache;
    // The cache's folder is created before the cache is opened on the file.
    if (!plan.cachePath.isEmpty()) {
        QDir().mkpath(QFileInfo(plan.cachePath).path());
        // Identifies the embedder by id and dimension, so id "m" with dimension 384 gives "m/384".
        // It is empty when there is no embedder.
        const QString embedder =
            plan.embedder ? plan.embedder->id() + u'/' + QString::number(plan.embedder->dimension()) : QString();
        cache = std::make_unique<KnowledgeIndexCache>(plan.cachePath, embedder);
    }
    Builder builder(plan, cache.get());
    for (const LibraryFolder &folder : libraryFolders) {
        const QString name = QString::fromLatin1(folder.name);
        // With no bundle root, every bundle library is reported as missing. lastError then holds
        // the message for the last one in the table order, "Heuristics not found in bundle".
        const QString path = plan.bundleRoot.isEmpty() ? QString() : QDir(plan.bundleRoot).filePath(name);
        if (path.isEmpty() || !QFileInfo(path).isDir()) {
            builder.library().lastError = name + QStringLiteral(" not found in bundle");
            continue;
        }
        builder.readFolder(path, folder.kind, false);
    }
    for (const LibraryFolder &folder : libraryFolders) {
        const QString path = QDir(plan.overlayRoot).filePath(QString::fromLatin1(folder.name));
        // The overlay folder is created so that later syncs have a place to land. If it still is
        // not a folder, it is skipped without an error.
        QDir().mkpath(path);
        if (QFileInfo(path).isDir())
            builder.readFolder(path, folder.kind, true);
    }
    // The cache is finished only after both passes, so seenPaths covers bundle and overlay files
    // alike.
    if (cache)
        cache->finish(builder.seenPaths());
    return std::move(builder.library());
}

} // namespace KnowledgeLoader
