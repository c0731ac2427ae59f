#pragma once

#include "Knowledge/BundledKnowledgeService.h"
#include "Knowledge/KnowledgeIndex.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// What one knowledge file yields in a load, kept between loads in an SQLite
// file so an unchanged file is neither read, parsed nor embedded again. The
// key is the file's path, size and modification time, its library, the
// embedder and the format of this cache. SQLite only stores: ranking stays
// with the index. A connection belongs to one thread, so the cache is made,
// used and dropped within one load. A cache that cannot be trusted is
// deleted and made anew; one that cannot be made anew is not used.
class KnowledgeIndexCache
{
public:
    static constexpr int format = 1;

    struct Key
    {
        QString path;
        QString library;
        qint64 size = 0;
        qint64 modifiedNs = 0;
    };
    struct FileRecord
    {
        QList<BundledKnowledgeService::Document> documents;
        QList<KnowledgeIndex::Entry> entries;
    };

    // `embedder` names the embedding and its size; empty without one.
    KnowledgeIndexCache(const QString &path, const QString &embedder);
    ~KnowledgeIndexCache();
    KnowledgeIndexCache(const KnowledgeIndexCache &) = delete;
    KnowledgeIndexCache &operator=(const KnowledgeIndexCache &) = delete;

    bool isOpen() const { return m_open; }
    std::optional<FileRecord> lookup(const Key &key);
    void store(const Key &key, const FileRecord &record);
    // Drops the files not seen in this load and writes everything out.
    void finish(const QSet<QString> &seenPaths);

private:
    // The problem, or none once the cache is usable.
    std::optional<QString> open();
    std::optional<QString> prepareSchema();
    void rebuild(const QString &reason);
    void close();

    QString m_path;
    QString m_embedder;
    QString m_connection;
    bool m_open = false;
    bool m_rebuilt = false;
};
