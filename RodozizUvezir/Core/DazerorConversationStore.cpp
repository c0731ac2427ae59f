/*
 * Writes each chat message as one compact JSON line into a per-launch session file, and keeps the
 * counts of session files and messages for QML. The constructor prepares the private folder, names
 * the file from the clock plus a UUID fragment, creates it empty, tightens permissions and then
 * counts. record() stamps a MessageRecord, encodes it, appends it when the folder is usable and
 * raises totalMessages. m_folderUsable, fixed at construction, gates every later disk access;
 * listing and counting read the folder anew on each call.
 */
#include "DazerorConversationStore.h"

#include "Core/AppPaths.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

const QString sessionSuffix = QStringLiteral(".jsonl");

bool isEncodable(const QString &text)
{
    // Rejects text with unpaired surrogates; encodedLine then yields nothing and record() drops
    // the message.
    return text.isValidUtf16();
}

} // namespace

QJsonObject MessageRecord::toJson() const
{
    QJsonObject object{
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("author"), author},
        {QStringLiteral("body"), body},
        {QStringLiteral("isError"), isError},
    };
    if (agentTarget)
        object.insert(QStringLiteral("agentTarget"), *agentTarget);
    if (llmTarget)
        object.insert(QStringLiteral("llmTarget"), *llmTarget);
    return object;
}

std::optional<MessageRecord> MessageRecord::fromJson(const QJsonObject &object)
{
    Json::Reader reader(object, QStringLiteral("message record"));
    MessageRecord record;
    record.timestamp = reader.requireString(QStringLiteral("timestamp"));
    record.author = reader.requireString(QStringLiteral("author"));
    record.body = reader.requireString(QStringLiteral("body"));
    record.isError = reader.requireBool(QStringLiteral("isError"));
    record.agentTarget = reader.optString(QStringLiteral("agentTarget"));
    record.llmTarget = reader.optString(QStringLiteral("llmTarget"));
    // The result depends only on reader.ok(), so a record is either complete or not returned at
    // all.
    if (!reader.ok())
        return std::nullopt;
    return record;
}

std::optional<QByteArray> MessageRecord::encodedLine() const
{
    // An absent target is checked as an empty string, which always passes.
    const bool encodable = isEncodable(timestamp) && isEncodable(author) && isEncodable(body)
                           && isEncodable(agentTarget.value_or(QString()))
                           && isEncodable(llmTarget.value_or(QString()));
    if (!encodable)
        return std::nullopt;
    // Compact output keeps the object on one line, and JSON escapes any line feed inside a string,
    // so a message body can never split a record across lines.
    QByteArray line = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    // A "/" byte can only stand inside a string of this object, so escaping
    // every one keeps the line valid JSON.
    line.replace('/', QByteArrayLiteral("\\/"));
    return line;
}

DazerorConversationStore::DazerorConversationStore(QObject *parent)
    : DazerorConversationStore(&QDateTime::currentDateTimeUtc, parent)
{
}

DazerorConversationStore::DazerorConversationStore(Clock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // The path is set even when the folder is refused, so sessionURL and activeSessionID still
    // answer.
    m_folderUsable = prepareFolder();
    m_sessionPath = QDir(baseDir()).filePath(makeSessionName());
    if (m_folderUsable) {
        // Creating the file up front lets refreshCounts count this launch as a session before its
        // first message.
        createEmptySessionFile();
        AppPaths::tightenPermissions(m_sessionPath);
        AppPaths::tightenDirPermissions(baseDir());
    }
    refreshCounts();
}

QString DazerorConversationStore::baseDir()
{
    return AppPaths::appConversationsDir();
}

QString DazerorConversationStore::activeSessionID() const
{
    const QString name = QFileInfo(m_sessionPath).fileName();
    // The suffix is cut by length; makeSessionName always adds it.
    return name.left(name.size() - sessionSuffix.size());
}

// The studio's folder must be trusted first: its fallback may sit where other
// users can write, and a refused folder leaves the log off for this launch.
bool DazerorConversationStore::prepareFolder() const
{
    if (!AppPaths::ensureAppSupport())
        return false;
    return FileModes::ensurePrivateDir(baseDir());
}

QString DazerorConversationStore::makeSessionName() const
{
    // Colons are not allowed in file names on some platforms, so each ':' of the stamp becomes
    // '-'.
    const QString stamp = Iso8601::format(m_clock()).replace(QLatin1Char(':'), QLatin1Char('-'));
    // Eight uppercase hex digits of a random UUID keep two launches stamped at the same instant
    // apart.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    return QStringLiteral("session-") + stamp + QLatin1Char('-') + unique + sessionSuffix;
}

void DazerorConversationStore::createEmptySessionFile() const
{
    QFile file(m_sessionPath);
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, FileModes::privateFile);
}

void DazerorConversationStore::record(const QString &author, const QString &body, bool isError,
                                      const std::optional<QString> &agentTarget,
                                      const std::optional<QString> &llmTarget)
{
    const MessageRecord record{Iso8601::formatWithMilliseconds(m_clock()), author, body, isError,
                               agentTarget, llmTarget};
    const std::optional<QByteArray> line = record.encodedLine();
    if (!line)
        return;
    // appendLine's result is ignored, so a failed write still counts.
    if (m_folderUsable)
        appendLine(*line + '\n');
    setTotalMessages(m_totalMessages + 1);
}

// Appends to the existing file, or makes it anew (private from its first
// byte) only when it no longer exists. Any other failure drops this one line
// and leaves the file as it was: the log is never rewritten.
bool DazerorConversationStore::appendLine(const QByteArray &line) const
{
    QFile file(m_sessionPath);
    // ExistingOnly keeps this branch from creating the file; ReadWrite is needed to read back the
    // last byte.
    if (file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::ExistingOnly)) {
        QByteArray bytes = line;
        if (file.size() > 0) {
            // A line cut short by an abrupt exit must not swallow this one.
            file.seek(file.size() - 1);
            if (file.read(1) != "\n")
                bytes.prepend('\n');
        }
        // Success requires every byte written and flushed.
        return file.write(bytes) == bytes.size() && file.flush();
    }
    // QFileInfo::exists follows links, so a dangling symlink reports false; isSymLink catches it,
    // and no file is made through a link.
    if (QFileInfo::exists(m_sessionPath) || QFileInfo(m_sessionPath).isSymLink())
        return false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, FileModes::privateFile))
        return false;
    const bool written = file.write(line) == line.size() && file.flush();
    // Permissions are tightened again after creation, as the constructor does.
    AppPaths::tightenPermissions(m_sessionPath);
    return written;
}

std::optional<QStringList> DazerorConversationStore::sessionFileNames() const
{
    const QFileInfo folder(baseDir());
    // Listing entries needs both read and execute permission on the folder.
    if (!m_folderUsable || !folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return std::nullopt;
    const QStringList names =
        QDir(baseDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList sessions;
    for (const QString &name : names) {
        if (name.endsWith(sessionSuffix, Qt::CaseSensitive))
            sessions << name;
    }
    return sessions;
}

int DazerorConversationStore::countLinesOfSessionFile() const
{
    QFile file(m_sessionPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const std::optional<QString> text = Utf8::decoded(file.readAll());
    // SkipEmptyParts ignores the trailing line feed and blank lines: "a\nb\n" counts 2. A file
    // that is not valid UTF-8 counts 0.
    return text ? int(text->split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : 0;
}

void DazerorConversationStore::refreshCounts()
{
    const std::optional<QStringList> names = sessionFileNames();
    // Only the session count is reset here; totalMessages keeps its value.
    if (!names) {
        setTotalSessions(0);
        return;
    }
    setTotalSessions(int(names->size()));
    setTotalMessages(countLinesOfSessionFile());
}

QList<QUrl> DazerorConversationStore::listSessions() const
{
    std::optional<QStringList> names = sessionFileNames();
    if (!names)
        return {};
    // Descending name order is newest first, because the time stamp directly follows the
    // "session-" prefix.
    std::sort(names->begin(), names->end(), std::greater<>());
    QList<QUrl> urls;
    const QDir folder(baseDir());
    for (const QString &name : *names)
        urls << QUrl::fromLocalFile(folder.filePath(name));
    return urls;
}

void DazerorConversationStore::setTotalSessions(int value)
{
    // Notifies only on a real change.
    if (m_totalSessions == value)
        return;
    m_totalSessions = value;
    emit totalSessionsChanged();
}

void DazerorConversationStore::setTotalMessages(int value)
{
    if (m_totalMessages == value)
        return;
    m_totalMessages = value;
    emit totalMessagesChanged();
}
