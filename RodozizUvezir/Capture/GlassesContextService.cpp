/*
 * Folds the realtime records that a glasses companion appends to glasses-realtime files in the
 * learning folder into one Context, and turns it into a prompt block while it is fresh. attach
 * runs a first rescan and sets up a watcher. Watcher events and refresh go through rescanAll,
 * which starts readUntilCaughtUp, or asks a running read for one more pass. Each pass reads the
 * files on a worker from the offsets in m_lastReadOffsets. fold then advances those offsets and
 * ingests the records into a copy of the context, published once. reportRecency and the stale
 * timer signal when freshness starts or ends.
 */
#include "GlassesContextService.h"

#include "Platform/FileModes.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"
#include "Platform/Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString filePrefix = QStringLiteral("glasses-realtime-");
const QString fileSuffix = QStringLiteral(".jsonl");
const QString recordKind = QStringLiteral("realtime-glasses");

// These are grapheme limits for contextPrefix: the digest is cut to 2000 and each listed
// transcript chunk to 400. At most 5 chunks and 5 captions are listed.
constexpr qsizetype digestLimit = 2000;
constexpr qsizetype chunkLimit = 400;
constexpr qsizetype listedEntries = 5;

std::optional<QString> stringAt(const QJsonObject &record, const QString &key)
{
    const QJsonValue value = record.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> nonEmptyStringAt(const QJsonObject &record, const QString &key)
{
    std::optional<QString> text = stringAt(record, key);
    return text && !text->isEmpty() ? text : std::nullopt;
}

void keepLast(QStringList &list, qsizetype count)
{
    // Drops the oldest entries from the front. Example: 12 chunks with count 10 removes the first
    // 2.
    if (list.size() > count)
        list.remove(0, list.size() - count);
}

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (element.isString())
            list << element.toString();
    }
    return list;
}

// The newest `count` entries, newest first.
QStringList newestFirst(const QStringList &list, qsizetype count)
{
    QStringList newest;
    // Walks back from the end. Example: for a,b,c,d,e,f,g with count 5 the result is g,f,e,d,c.
    for (qsizetype i = list.size() - 1; i >= 0 && newest.size() < count; --i)
        newest << list.at(i);
    return newest;
}

} // namespace

QJsonObject GlassesContextService::Context::toJson() const
{
    QJsonObject object{{QStringLiteral("lastTranscriptChunks"), toArray(lastTranscriptChunks)},
                       {QStringLiteral("lastFrameCaptions"), toArray(lastFrameCaptions)},
                       {QStringLiteral("totalIngested"), totalIngested}};
    Json::insertIfPresent(object, QStringLiteral("lastSessionDigest"), lastSessionDigest);
    Json::insertIfPresent(object, QStringLiteral("lastTopic"), lastTopic);
    Json::insertIfPresent(object, QStringLiteral("lastSessionDir"), lastSessionDir);
    if (updatedAt)
        object.insert(QStringLiteral("updatedAt"), Iso8601::format(*updatedAt));
    return object;
}

GlassesContextService::Context GlassesContextService::Context::fromJson(const QJsonObject &object)
{
    Context context;
    // Non-string elements are dropped. A key that is missing or not an array gives an empty list.
    context.lastTranscriptChunks = stringsOf(object.value(QStringLiteral("lastTranscriptChunks")));
    context.lastFrameCaptions = stringsOf(object.value(QStringLiteral("lastFrameCaptions")));
    context.lastSessionDigest = stringAt(object, QStringLiteral("lastSessionDigest"));
    context.lastTopic = stringAt(object, QStringLiteral("lastTopic"));
    context.lastSessionDir = stringAt(object, QStringLiteral("lastSessionDir"));
    if (const std::optional<QString> stamp = stringAt(object, QStringLiteral("updatedAt")))
        context.updatedAt = Iso8601::parseWithOffset(*stamp);
    // A missing or non-integer totalIngested reads as 0.
    context.totalIngested = int(Json::toInteger(object.value(QStringLiteral("totalIngested"))).value_or(0));
    return context;
}

GlassesContextService::GlassesContextService(const QString &learningDir, QObject *parent)
    : QObject(parent), m_learningDir(learningDir)
{
    // Single-shot because reportRecency re-arms it for each new deadline, so it fires once, when
    // the context goes stale.
    m_staleTimer.setSingleShot(true);
    connect(&m_staleTimer, &QTimer::timeout, this, &GlassesContextService::reportRecency);
}

GlassesContextService::~GlassesContextService() = default;

void GlassesContextService::attach()
{
    // The guard keeps a second attach from rescanning again or building a second watcher.
    if (m_attached)
        return;
    rescanAll();
    startDirectoryWatch();
    m_attached = true;
    emit isAttachedChanged();
}

void GlassesContextService::detach()
{
    // The watcher goes even when the service is not attached. m_watcher is a QPointer, so it reads
    // null after this.
    delete m_watcher;
    if (!m_attached)
        return;
    m_attached = false;
    emit isAttachedChanged();
}

void GlassesContextService::refresh()
{
    rescanAll();
}

namespace {

QStringList glassesFilesIn(const QString &learningDir)
{
    // With no folder there are no files, so a service built without one reads nothing.
    if (learningDir.isEmpty())
        return {};
    const QDir folder(learningDir);
    // Hidden and system entries count too, and the name pattern matches case-sensitively.
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive;
    QStringList names = folder.entryList({filePrefix + QLatin1Char('*') + fileSuffix}, filters, QDir::NoSort);
    // Plain text order: a later-sorting file's records are folded in last.
    std::sort(names.begin(), names.end());
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder.filePath(name);
    return paths;
}

// Reads up to the last complete line only: a line still being written is
// read whole at a later read, and a file that became shorter than what was
// read of it was replaced, so it is read again from its start. When more is
// new than a read may take, only the newest part is read, from the first
// line that begins inside it; the context would keep none of the older
// records anyway. Nothing when the file cannot be read (its offset stays).
std::optional<GlassesContextService::FileRead> readNewLines(const QString &path, qint64 offset)
{
    GlassesContextService::FileRead read;
    read.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // A file now smaller than the stored offset was replaced, so reading restarts at 0.
    qint64 start = size < offset ? 0 : offset;
    // From the byte before the window: a line feed there means the window
    // starts on a whole line.
    const bool skipped = size - start > GlassesContextService::maxReadBytes;
    if (skipped)
        start = size - GlassesContextService::maxReadBytes - 1;
    // If seeking fails, the whole file is read from its start instead.
    if (!file.seek(start)) {
        start = 0;
        file.seek(0);
    }
    const QByteArray bytes = file.read(size - start);
    qsizetype begin = 0;
    if (skipped) {
        const qsizetype firstLineFeed = bytes.indexOf('\n');
        if (firstLineFeed < 0) {
            // One line longer than any read may take: it is passed over.
            read.offset = start + bytes.size();
            return read;
        }
        // If the byte before the window was itself a line feed, firstLineFeed is 0 and begin is 1,
        // so the window's first line is kept whole.
        begin = firstLineFeed + 1;
    }
    const qsizetype lastLineFeed = bytes.lastIndexOf('\n');
    // With no line feed after begin, the tail is an unfinished line. The offset stops at begin, so
    // that line is read again next time.
    if (lastLineFeed < begin) {
        read.offset = start + begin;
        return read;
    }
    // The offset moves past the last line feed, because bytes after it belong to a line still
    // being written.
    read.offset = start + lastLineFeed + 1;
    for (const QByteArray &line : bytes.mid(begin, lastLineFeed - begin).split('\n')) {
        // A line is skipped if it is not strict UTF-8, does not start with a brace after trimming,
        // or is not a JSON object. It still counts as read, since the offset is already past it.
        const std::optional<QString> text = Utf8::strictlyDecoded(line);
        if (!text)
            continue;
        const QString trimmed = text->trimmed();
        if (!trimmed.startsWith(QLatin1Char('{')))
            continue;
        if (std::optional<QJsonObject> record = Json::parseObject(trimmed.toUtf8()))
            read.records << std::move(*record);
    }
    return read;
}

} // namespace

GlassesContextService::FolderRead GlassesContextService::readFolder(const QString &learningDir,
                                                                    const QHash<QString, qint64> &offsets)
{
    FolderRead folder;
    folder.paths = glassesFilesIn(learningDir);
    for (const QString &path : std::as_const(folder.paths)) {
        // A file not yet in the offsets is read from 0. A file that cannot be opened is left out,
        // so its offset stays as it was.
        if (std::optional<FileRead> read = readNewLines(path, offsets.value(QFileInfo(path).fileName(), 0)))
            folder.files << std::move(*read);
    }
    return folder;
}

void GlassesContextService::rescanAll()
{
    // With a read already in flight, the flag makes readUntilCaughtUp loop once more rather than
    // run two reads at once.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    auto reading = readUntilCaughtUp();
    Q_UNUSED(reading) // runs on by itself
}

QCoro::Task<> GlassesContextService::readUntilCaughtUp()
{
    QPointer self(this);
    m_reading = true;
    do {
        m_readAgain = false;
        // The folder and the offsets are copied into the lambda, so the worker never touches the
        // service's members.
        auto reading = Worker::run([folder = m_learningDir, offsets = m_lastReadOffsets] {
            return readFolder(folder, offsets);
        });
        const FolderRead read = co_await reading;
        // The service may have been destroyed while the worker ran. In that case nothing of it is
        // touched.
        if (!self)
            co_return;
        // Each pass folds before m_readAgain is checked, so the next pass starts from the offsets
        // this one advanced.
        fold(read);
    } while (m_readAgain);
    m_reading = false;
    emit rescanned();
}

// The whole read becomes one new context, published once.
void GlassesContextService::fold(const FolderRead &read)
{
    // Files first listed by this read join the watcher here, because the directory watch only
    // reports entries coming and going.
    watchFiles(read.paths);
    Context next = m_context;
    bool changed = false;
    for (const FileRead &file : read.files) {
        // Offsets advance even when a file brought no usable record, so skipped lines are not read
        // again.
        m_lastReadOffsets.insert(file.name, file.offset);
        for (const QJsonObject &record : file.records)
            changed = ingest(next, record) || changed;
    }
    // When nothing of the glasses kind arrived, there is no signal and no recency check.
    if (!changed)
        return;
    m_context = next;
    emit contextChanged();
    reportRecency();
}

// The folder's own events only tell of entries coming and going; each
// listed file is watched too, so a line appended to it is read at once.
void GlassesContextService::startDirectoryWatch()
{
    delete m_watcher;
    if (m_learningDir.isEmpty())
        return;
    FileModes::makeFolders(m_learningDir);
    auto *watcher = new QFileSystemWatcher(this);
    // If the folder cannot be watched, there is no watcher, and reads happen only through refresh.
    if (!watcher->addPath(m_learningDir)) {
        delete watcher;
        return;
    }
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &GlassesContextService::rescanAll);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &GlassesContextService::rescanAll);
    m_watcher = watcher;
    // The files the first read finds are watched once it has listed them.
}

void GlassesContextService::watchFiles(const QStringList &paths)
{
    if (!m_watcher)
        return;
    // Only paths not yet watched are added, so repeated reads do not add the same files again.
    const QStringList watched = m_watcher->files();
    QStringList added;
    for (const QString &path : paths) {
        if (!watched.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        m_watcher->addPaths(added);
}

bool GlassesContextService::ingest(Context &next, const QJsonObject &record) const
{
    // Records of any other kind are ignored and leave totalIngested alone.
    if (stringAt(record, QStringLiteral("kind")) != recordKind)
        return false;
    next.totalIngested += 1;
    const std::optional<QString> stamp = stringAt(record, QStringLiteral("ts"));
    // A missing or unparseable ts stamps the record with the clock's present instead.
    next.updatedAt = (stamp ? Iso8601::parseWithOffset(*stamp) : std::nullopt).value_or(m_clock());
    if (const auto topic = nonEmptyStringAt(record, QStringLiteral("topic")))
        next.lastTopic = topic;
    if (const auto digest = nonEmptyStringAt(record, QStringLiteral("synthesis")))
        next.lastSessionDigest = digest;
    // Unlike topic and synthesis, an empty session_dir still replaces the previous value.
    if (const auto folder = stringAt(record, QStringLiteral("session_dir")))
        next.lastSessionDir = folder;
    if (const auto transcript = nonEmptyStringAt(record, QStringLiteral("transcript"))) {
        // A transcript's chunks go at the end, and keepLast keeps the newest 10. Captions below
        // are capped at 20 the same way.
        next.lastTranscriptChunks << chunkTranscript(*transcript);
        keepLast(next.lastTranscriptChunks, maxTranscriptChunks);
    }
    const QJsonValue captions = record.value(QStringLiteral("frame_captions"));
    if (captions.isArray()) {
        for (const QJsonValue &caption : captions.toArray()) {
            if (caption.isString() && !caption.toString().isEmpty())
                next.lastFrameCaptions << caption.toString();
        }
        keepLast(next.lastFrameCaptions, maxFrameCaptions);
    }
    return true;
}

// Tells observers when freshness turns on or runs out, and wakes up again
// at the moment it will run out.
void GlassesContextService::reportRecency()
{
    const bool recent = isRecent();
    if (recent != m_reportedRecent) {
        m_reportedRecent = recent;
        emit isRecentChanged();
    }
    m_staleTimer.stop();
    if (recent && m_context.updatedAt) {
        const qint64 age = m_context.updatedAt->msecsTo(m_clock());
        // The timer fires 1 ms after freshness runs out, when isRecent's strict comparison is
        // false. Example: with freshness 60000 ms and age 59000 ms it is armed for 1001 ms; a
        // context already past due gets 1 ms.
        m_staleTimer.start(std::chrono::milliseconds(std::max<qint64>(m_freshness.count() - age, 0) + 1));
    }
}

bool GlassesContextService::isRecent() const
{
    if (!m_context.updatedAt)
        return false;
    // The comparison is strict, so a record exactly 60 s old is no longer recent.
    return m_context.updatedAt->msecsTo(m_clock()) < m_freshness.count();
}

QString GlassesContextService::contextPrefix() const
{
    if (!isRecent())
        return {};
    QStringList lines{QStringLiteral("## Recent glasses context (zoruviz's first-person view, last 60s)")};
    if (m_context.lastTopic && !m_context.lastTopic->isEmpty())
        lines << QStringLiteral("**topic:** ") + *m_context.lastTopic;
    if (m_context.lastSessionDigest && !m_context.lastSessionDigest->isEmpty())
        lines << QStringLiteral("**session digest:**") << Graphemes::left(*m_context.lastSessionDigest, digestLimit);
    if (!m_context.lastTranscriptChunks.isEmpty()) {
        lines << QStringLiteral("**recent spoken (latest first):**");
        for (const QString &chunk : newestFirst(m_context.lastTranscriptChunks, listedEntries))
            lines << QStringLiteral("- ") + Graphemes::left(chunk, chunkLimit);
    }
    if (!m_context.lastFrameCaptions.isEmpty()) {
        lines << QStringLiteral("**recent scene (latest first):**");
        for (const QString &caption : newestFirst(m_context.lastFrameCaptions, listedEntries))
            lines << QStringLiteral("- ") + caption;
    }
    // The final empty entry makes the joined block end with a line feed.
    lines << QString();
    return lines.join(QLatin1Char('\n'));
}

QStringList GlassesContextService::chunkTranscript(const QString &transcript)
{
    const QString trimmed = transcript.trimmed();
    if (trimmed.isEmpty())
        return {};
    QString text = trimmed;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    static const QRegularExpression endMarks(QStringLiteral("[.!?]"));
    QStringList sentences;
    // Example: "Hi. How are you? Fine! Ok" splits into Hi, How are you, Fine and Ok, giving "Hi.
    // How are you. Fine." and "Ok.". Every end mark becomes a period.
    for (const QString &piece : text.split(endMarks, Qt::SkipEmptyParts)) {
        const QString sentence = piece.trimmed();
        if (!sentence.isEmpty())
            sentences << sentence;
    }
    // This happens only when the text is nothing but end marks and spaces, such as "...", which is
    // then kept as one chunk.
    if (sentences.isEmpty())
        return {trimmed};
    QStringList chunks;
    for (qsizetype i = 0; i < sentences.size(); i += 3)
        chunks << sentences.mid(i, 3).join(QStringLiteral(". ")) + QLatin1Char('.');
    return chunks;
}

QVariantMap GlassesContextService::contextForQml() const
{
    // The QML map carries the same keys as the JSON form.
    return m_context.toJson().toVariantMap();
}
