/*
 * Keeps each knowledge file's parsed documents and index entries in an SQLite table keyed by path,
 * reusing a row only when library, size, modification time and embedder all match. Each cache
 * opens its own uniquely named connection and checks the schema, then begins one transaction that
 * holds every write of the load: finish commits it after deleting rows for paths not seen, and
 * close otherwise rolls it back. A failed query or undecodable row deletes the file and recreates
 * it once through rebuild; a second failure closes the cache, after which lookup, store and finish
 * do nothing.
 */
#include "KnowledgeIndexCache.h"

#include "Knowledge/KnowledgeItems.h"
#include "Platform/Diagnostics.h"
#include "Platform/FileModes.h"

#include <QAtomicInteger>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

using Document = BundledKnowledgeService::Document;

QString nextConnectionName()
{
    // The static atomic counter gives each cache a distinct connection name even when caches are
    // made on several threads, since QSqlDatabase connection names are shared by the whole
    // process.
    static QAtomicInteger<int> counter;
    return QStringLiteral("knowledge-index-cache-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Each document as its id, kind, source and item; the rest follows from the item.
QByteArray encodeDocuments(const QList<Document> &documents)
{
    QJsonArray array;
    for (const Document &document : documents) {
        array.append(QJsonObject{{QStringLiteral("id"), document.id},
                                 {QStringLiteral("kind"), Document::rawValue(document.kind)},
                                 {QStringLiteral("overlay"), document.source.overlay},
                                 {QStringLiteral("raw"), document.raw}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Document>> decodeDocuments(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isArray())
        return std::nullopt;
    QList<Document> documents;
    for (const QJsonValue &value : json.array()) {
        const QJsonObject object = value.toObject();
        // A missing or unknown kind rejects the whole row, which lookup then treats as unreadable
        // and answers with a rebuild.
        const std::optional<Document::Kind> kind = Document::kindFromRawValue(object.value(QStringLiteral("kind")).toString());
        if (!kind)
            return std::nullopt;
        // Only the kind is checked; a missing id, raw item or overlay flag decodes as an empty
        // string, empty object or false.
        documents.append(KnowledgeItems::buildDocument(object.value(QStringLiteral("id")).toString(), *kind,
                                                       object.value(QStringLiteral("raw")).toObject(),
                                                       object.value(QStringLiteral("overlay")).toBool()));
    }
    return documents;
}

// Words never hold a space or a line break: one line per document.
QString encodeWords(const QList<KnowledgeIndex::Entry> &entries)
{
    QStringList lines;
    for (const KnowledgeIndex::Entry &entry : entries)
        lines.append(entry.words.join(u' '));
    return lines.join(u'\n');
}

QByteArray encodeVectors(const QList<KnowledgeIndex::Entry> &entries)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const KnowledgeIndex::Entry &entry : entries) {
        // Each entry is a 32-bit length, -1 for none, followed by that many doubles; e.g. a vector
        // [0.5, 1.0] writes 2, 0.5, 1.0, and an entry without one writes just -1.
        stream << qint32(entry.vector ? entry.vector->size() : -1);
        if (entry.vector) {
            for (const double value : *entry.vector)
                stream << value;
        }
    }
    return bytes;
}

std::optional<QList<KnowledgeIndex::Entry>> decodeEntries(const QString &words, const QByteArray &vectors,
                                                          qsizetype count)
{
    QList<KnowledgeIndex::Entry> entries;
    // Zero documents is handled apart because splitting an empty string yields one empty line,
    // which would fail the count check below.
    const QStringList lines = count == 0 ? QStringList() : words.split(u'\n');
    if (lines.size() != count)
        return std::nullopt;
    QDataStream stream(vectors);
    for (const QString &line : lines) {
        KnowledgeIndex::Entry entry;
        // Skipping empty parts turns an empty line back into an empty word list.
        entry.words = line.split(u' ', Qt::SkipEmptyParts);
        qint32 length = 0;
        stream >> length;
        if (length >= 0) {
            KnowledgeIndex::Vector vector(length);
            for (double &value : vector)
                stream >> value;
            entry.vector = std::move(vector);
        }
        entries.append(std::move(entry));
    }
    // A short read or bytes left after the last entry rejects the row, so the vectors must
    // describe exactly `count` entries.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return entries;
}

} // namespace

KnowledgeIndexCache::KnowledgeIndexCache(const QString &path, const QString &embedder)
    : m_path(path), m_embedder(embedder), m_connection(nextConnectionName())
{
    // A database that will not open, or whose schema is refused, is deleted and recreated at once.
    if (const std::optional<QString> problem = open())
        rebuild(*problem);
}

KnowledgeIndexCache::~KnowledgeIndexCache()
{
    close();
}

std::optional<QString> KnowledgeIndexCache::open()
{
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    database.setDatabaseName(m_path);
    if (!database.open())
        return database.lastError().text();
    FileModes::tightenFile(m_path);
    std::optional<QString> problem = prepareSchema();
    // The cache is usable only once the schema is ready and the load's transaction has begun.
    m_open = !problem;
    return problem;
}

// A cache of another format, or not a database at all, fails here.
std::optional<QString> KnowledgeIndexCache::prepareSchema()
{
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(database);
    // Any table other than meta and files means the file holds something else; refusing it makes
    // the constructor delete and recreate the file.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                   "AND name NOT IN ('meta', 'files')")))
        return query.lastError().text();
    if (query.next() && query.value(0).toInt() > 0)
        return QStringLiteral("not a knowledge index");
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)")))
        return query.lastError().text();
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'format'")))
        return query.lastError().text();
    // A recorded format other than `format` makes every row untrusted; a new file gets the current
    // format written in.
    if (query.next()) {
        if (query.value(0).toString() != QString::number(format))
            return QStringLiteral("format ") + query.value(0).toString();
    } else if (!query.exec(QStringLiteral("INSERT INTO meta (key, value) VALUES ('format', '%1')").arg(format))) {
        return query.lastError().text();
    }
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS files (path TEXT PRIMARY KEY, library TEXT NOT NULL, "
                                   "size INTEGER NOT NULL, modified_ns INTEGER NOT NULL, embedder TEXT, "
                                   "documents BLOB, words TEXT, vectors BLOB)")))
        return query.lastError().text();
    // This transaction stays open for the whole load: stored rows last only once finish commits
    // them, and close rolls them back.
    if (!database.transaction())
        return database.lastError().text();
    return std::nullopt;
}

void KnowledgeIndexCache::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        {
            // The inner scope destroys this handle before removeDatabase, which expects no live
            // handle on the connection.
            QSqlDatabase database = QSqlDatabase::database(m_connection, false);
            // Rollback only while open: finish has already committed and cleared the flag.
            if (m_open)
                database.rollback();
            database.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    m_open = false;
}

// Made anew once per load at most; a second failure leaves the load without a cache.
void KnowledgeIndexCache::rebuild(const QString &reason)
{
    close();
    // A second failure within the same cache leaves it closed for the rest of the load.
    if (m_rebuilt)
        return;
    m_rebuilt = true;
    Diagnostics::log(QStringLiteral("Knowledge"), QStringLiteral("index cache rebuilt: ") + reason);
    // A directory at the path, or a file that cannot be removed, leaves the cache closed.
    if (QFileInfo(m_path).isDir() || (QFileInfo::exists(m_path) && !QFile::remove(m_path)))
        return;
    // A fresh name, since the old connection was just removed by close.
    m_connection = nextConnectionName();
    // open returns a problem on failure, so this tears down the half-opened connection.
    if (open())
        close();
}

std::optional<KnowledgeIndexCache::FileRecord> KnowledgeIndexCache::lookup(const Key &key)
{
    // A closed cache misses every lookup, so the caller has to produce the file's record itself.
    if (!m_open)
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT library, size, modified_ns, embedder, documents, words, vectors "
                                 "FROM files WHERE path = ?"));
    query.addBindValue(key.path);
    if (!query.exec()) {
        rebuild(query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    // Any mismatch is a plain miss, not corruption; a later store for the same path replaces the
    // row, since path is the primary key.
    if (query.value(0).toString() != key.library || query.value(1).toLongLong() != key.size
        || query.value(2).toLongLong() != key.modifiedNs || query.value(3).toString() != m_embedder)
        return std::nullopt;
    FileRecord record;
    const std::optional<QList<Document>> documents = decodeDocuments(query.value(4).toByteArray());
    // Entries are decoded only once documents are, because the document count fixes how many word
    // lines and vectors must follow.
    const std::optional<QList<KnowledgeIndex::Entry>> entries =
        documents ? decodeEntries(query.value(5).toString(), query.value(6).toByteArray(), documents->size())
                  : std::nullopt;
    // Either part failing to decode counts as corruption and rebuilds the cache instead of only
    // missing.
    if (!entries) {
        rebuild(QStringLiteral("unreadable entry"));
        return std::nullopt;
    }
    return FileRecord{*documents, *entries};
}

void KnowledgeIndexCache::store(const Key &key, const FileRecord &record)
{
    if (!m_open)
        return;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO files (path, library, size, modified_ns, embedder, "
                                 "documents, words, vectors) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(key.path);
    query.addBindValue(key.library);
    query.addBindValue(key.size);
    query.addBindValue(key.modifiedNs);
    query.addBindValue(m_embedder);
    query.addBindValue(encodeDocuments(record.documents));
    query.addBindValue(encodeWords(record.entries));
    query.addBindValue(encodeVectors(record.entries));
    // A failed write rebuilds, which also discards rows stored earlier in this load's uncommitted
    // transaction.
    if (!query.exec())
        rebuild(query.lastError().text());
}

void KnowledgeIndexCache::finish(const QSet<QString> &seenPaths)
{
    if (!m_open)
        return;
    QSqlDatabase database = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(database);
    QStringList stale;
    // If the listing fails, nothing is marked stale and no row is deleted, but the commit below
    // still runs.
    if (query.exec(QStringLiteral("SELECT path FROM files"))) {
        while (query.next()) {
            const QString path = query.value(0).toString();
            if (!seenPaths.contains(path))
                stale.append(path);
        }
    }
    QSqlQuery remove(database);
    remove.prepare(QStringLiteral("DELETE FROM files WHERE path = ?"));
    for (const QString &path : std::as_const(stale)) {
        remove.addBindValue(path);
        remove.exec();
    }
    // The commit ends the load's transaction; with the flag cleared, later calls do nothing and
    // close only removes the connection.
    database.commit();
    m_open = false;
}
