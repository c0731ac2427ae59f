/*
 * Lets the studio change its own sources. It bundles the source tree as marked file blocks and
 * parses an answer in the same block format into pending changes, which applyBuildAndRelaunch then
 * carries out. That coroutine validates every path, copies each file about to be replaced into a
 * backup folder together with a list of files it creates, writes the new texts and runs the build
 * script. A failed build restores the backup. After a good build it starts a detached shell that
 * waits for this process to end before starting the freshly built program, then quits. Status
 * moves through Applying, Rebuilding and Relaunching to success or failure.
 */
#include "SourceEditorService.h"

#include "Core/AppPaths.h"
#include "Platform/Async.h"
#include "Platform/BoundedFile.h"
#include "Platform/ByteText.h"
#include "Platform/FileModes.h"
#include "Platform/Graphemes.h"
#include "Platform/Json.h"
#include "Platform/UnreadableFile.h"
#include "Platform/Utf8.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTimer>

namespace {

// Spelled in pieces so that this file, which an answer may return, never
// holds a marker whole.
const QString editorFileMarker = QStringLiteral("===" "FILE:");
const QString editorEndMarker = QStringLiteral("===" "END===");
const QString editorHeaderEnd = QStringLiteral("===");
// Name of the backup's list of created files. It starts with a dot, so isSourceFileName rejects it
// and rollback never restores it as a source file.
const QString editorCreatedList = QStringLiteral(".created");
// Only the last 4 MiB of merged build output are kept; a failure status shows the last 800
// characters of it.
constexpr qint64 editorKeptBuildOutput = 4 * 1024 * 1024;
constexpr qsizetype editorFailureTail = 800;

// The relaunch waits for the old studio to end (the single-instance rule
// would otherwise hand the new start back to it), at most 30 s, then runs
// the program. Its path arrives as an argument, never as script text.
const QString editorRelaunchScript = QStringLiteral(
    "sleep \"$3\"; n=0; while kill -0 \"$2\" 2>/dev/null; do n=$((n+1)); "
    "if [ \"$n\" -ge 300 ]; then exit 0; fi; sleep 0.1; done; exec \"$1\"");

// The apply, build and relaunch phases, during which a second run is refused.
bool isRebuildPhase(SourceEditorService::RebuildStatus::Kind kind)
{
    using Status = SourceEditorService::RebuildStatus;
    return kind == Status::Applying || kind == Status::Rebuilding || kind == Status::Relaunching;
}

bool isWithin(const QString &canonicalPath, const QString &canonicalRoot)
{
    // The separator check keeps a sibling such as "/a/src2" from passing as inside "/a/src".
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Walks depth first in name order and records paths relative to the tree root; listSourceFilesIn
// then sorts the result again as whole paths.
void collectSources(const QDir &root, const QString &folder, QStringList &found)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // A linked folder could lead out of the tree or round in a circle;
        // linked files are refused as targets, so they are not offered either.
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            collectSources(root, entry.filePath(), found);
        else if (SourceEditorService::isSourceFileName(entry.fileName()))
            found.append(root.relativeFilePath(entry.filePath()));
    }
}

// Removes the folders an apply made for new files once they are empty again.
void removeEmptyFoldersUpTo(const QString &folder, const QString &root)
{
    // After removing "gen/sub/x.h", "gen/sub" is removed if empty, then "gen". The climb stops at
    // the root itself, at the first folder that holds anything, or when a removal fails.
    QDir dir(folder);
    const QString stop = QDir(root).absolutePath();
    while (dir.absolutePath() != stop && dir.absolutePath().startsWith(stop + QLatin1Char('/'))
           && dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = dir.dirName();
        if (!dir.cdUp() || !dir.rmdir(name))
            return;
    }
}

// Output kept from its end may begin inside a character; that part goes.
QByteArray fromCharacterStart(QByteArray bytes)
{
    // Skips at most four leading continuation bytes (10xxxxxx), so a tail beginning 0x80 0x41 is
    // kept from 0x41.
    qsizetype start = 0;
    while (start < bytes.size() && start < 4 && (uchar(bytes.at(start)) & 0xC0) == 0x80)
        ++start;
    return start ? bytes.mid(start) : bytes;
}

} // namespace

// Empty roots fall back to the default source and project folders; the relaunch waits on this
// process's own id.
SourceEditorService::SourceEditorService(const QString &sourceRoot, const QString &projectRoot, QObject *parent)
    : QObject(parent)
    , m_sourceRoot(sourceRoot.isEmpty() ? AppPaths::rodozizUvezirMacSource() : sourceRoot)
    , m_projectRoot(projectRoot.isEmpty() ? AppPaths::rodozizUvezirMacRoot() : projectRoot)
    , m_relaunchWaitsFor(QCoreApplication::applicationPid())
{
}

// Matches case-sensitively on the text after the last dot, and a leading dot alone does not count.
// "Main.cpp" and "a.b.json" pass; "Main.CPP" and ".h" do not.
bool SourceEditorService::isSourceFileName(const QString &fileName)
{
    static const QStringList extensions{QStringLiteral("cpp"), QStringLiteral("h"),    QStringLiteral("qml"),
                                        QStringLiteral("js"),  QStringLiteral("json"), QStringLiteral("cmake")};
    if (fileName == QLatin1String("CMakeLists.txt"))
        return true;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && extensions.contains(fileName.mid(dot + 1));
}

void SourceEditorService::setStatus(const RebuildStatus &status)
{
    // Compares whole statuses, so a repeat of the same kind and message neither updates nor
    // signals.
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

QVariantList SourceEditorService::pendingChangeItems() const
{
    QVariantList items;
    for (const FileChange &change : m_pendingChanges)
        items.append(QVariantMap{{QStringLiteral("relPath"), change.relPath},
                                 {QStringLiteral("newContent"), change.newContent}});
    return items;
}

QString SourceEditorService::relaunchTarget() const
{
    // The same build output path that the apply request names as the program to restart.
    return QDir(m_projectRoot).filePath(QStringLiteral("build/bin/RodozizUvezir"));
}

QStringList SourceEditorService::listSourceFiles() const
{
    return listSourceFilesIn(m_sourceRoot);
}

QStringList SourceEditorService::listSourceFilesIn(const QString &sourceRoot)
{
    // A missing root, or a root that is not a folder, gives an empty list rather than an error.
    if (!QFileInfo(sourceRoot).isDir())
        return {};
    QStringList found;
    collectSources(QDir(sourceRoot), sourceRoot, found);
    std::sort(found.begin(), found.end());
    return found;
}

QString SourceEditorService::sourceBundle() const
{
    return sourceBundleOf(m_sourceRoot);
}

QString SourceEditorService::sourceBundleOf(const QString &sourceRoot)
{
    // Each file becomes one block: the file marker, a space, its path, the header end and a
    // newline, then the text. A newline ends the text so that the end marker starts its own line,
    // and a blank line follows. Files that cannot be read in full within the limit, or are not
    // strict UTF-8, are left out without notice.
    QString bundle;
    const QDir root(sourceRoot);
    for (const QString &relPath : listSourceFilesIn(sourceRoot)) {
        // A pipe or device named like a source file is passed over, never waited on.
        const BoundedFile::Read file = BoundedFile::read(root.filePath(relPath), maxSourceFileBytes);
        const std::optional<QString> content = file.ok() ? Utf8::strictlyDecoded(file.bytes) : std::nullopt;
        if (!content)
            continue;
        bundle += editorFileMarker + QLatin1Char(' ') + relPath + editorHeaderEnd + QLatin1Char('\n') + *content;
        if (!content->endsWith(QLatin1Char('\n')))
            bundle += QLatin1Char('\n');
        bundle += editorEndMarker + QStringLiteral("\n\n");
    }
    return bundle;
}

// For each block it finds the file marker, skips spaces and tabs, then takes the path up to the
// header end and the content up to the end marker. Path and content are trimmed, and the content
// gets one final newline. A block whose end marker is missing runs to the end of the answer.
QList<SourceEditorService::FileChange> SourceEditorService::parseChanges(const QString &answer)
{
    QList<FileChange> changes;
    const qsizetype end = answer.size();
    qsizetype cursor = 0;
    // Takes the text from the cursor up to the marker or the end; nothing when
    // that would be no text at all.
    const auto scanUpTo = [&](const QString &marker) -> std::optional<QString> {
        // A marker that is not found means everything up to the end. An empty stretch gives
        // nullopt, and either caller then stops parsing.
        qsizetype stop = answer.indexOf(marker, cursor);
        if (stop < 0)
            stop = end;
        if (stop == cursor)
            return std::nullopt;
        QString taken = answer.mid(cursor, stop - cursor);
        cursor = stop;
        return taken;
    };
    const auto consume = [&](QStringView marker) {
        // Advances only when the marker really is at the cursor, so a missing newline after the
        // header end is tolerated.
        if (QStringView(answer).mid(cursor).startsWith(marker))
            cursor += marker.size();
    };

    while (cursor < end) {
        // Text before the first marker and between blocks is ignored.
        const qsizetype header = answer.indexOf(editorFileMarker, cursor);
        if (header < 0)
            break;
        cursor = header + editorFileMarker.size();
        while (cursor < end && (answer.at(cursor) == QLatin1Char(' ') || answer.at(cursor) == QLatin1Char('\t')))
            ++cursor;
        const std::optional<QString> rawPath = scanUpTo(editorHeaderEnd);
        // An empty path field ends the whole parse, not just this block; blocks already taken are
        // kept.
        if (!rawPath)
            break;
        consume(editorHeaderEnd);
        consume(u"\n");
        const std::optional<QString> rawContent = scanUpTo(editorEndMarker);
        if (!rawContent)
            break;
        consume(editorEndMarker);
        const QString path = rawPath->trimmed();
        const QString content = rawContent->trimmed();
        // Blocks that trim to an empty path or empty content are dropped, and each kept block gets
        // a fresh id.
        if (!path.isEmpty() && !content.isEmpty())
            changes.append({QUuid::createUuid(), path, content + QLatin1Char('\n')});
    }
    return changes;
}

void SourceEditorService::setPending(const QList<FileChange> &changes)
{
    if (m_pendingChanges == changes)
        return;
    m_pendingChanges = changes;
    emit pendingChangesChanged();
}

QString SourceEditorService::backupDir() const
{
    return QDir(m_projectRoot).filePath(backupFolderName());
}

std::optional<QString> SourceEditorService::unsafePathIn(const QString &sourceRoot, const QString &relPath)
{
    const QString unsafe = QStringLiteral("unsafe path ") + relPath;
    // Absolute, home-relative, backslash and NUL paths are refused before the file system is
    // consulted.
    if (relPath.isEmpty() || relPath.startsWith(QLatin1Char('/')) || relPath.startsWith(QLatin1Char('~'))
        || relPath.contains(QLatin1Char('\\')) || relPath.contains(QChar(0)))
        return unsafe;
    const QStringList segments = relPath.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        // An empty segment refuses "a//b.h" and a trailing slash. A leading dot refuses "..", "."
        // and hidden names, so "src/../x.h" never reaches the file system.
        if (segment.isEmpty() || segment.startsWith(QLatin1Char('.')))
            return unsafe;
    }
    if (!isSourceFileName(segments.constLast()))
        return unsafe;

    // Canonical paths resolve links. A root that does not exist gives an empty text, and then
    // every path is refused.
    const QString root = QFileInfo(sourceRoot).canonicalFilePath();
    const QString target = QDir(sourceRoot).filePath(relPath);
    // A link, a folder, a pipe, a device or a socket is never read or replaced.
    const BoundedFile::Kind kind = BoundedFile::kindAt(target);
    if (kind != BoundedFile::Kind::missing && kind != BoundedFile::Kind::regular)
        return unsafe;
    // The folders still to be made cannot be links; the deepest one that
    // exists decides where the file lands.
    QFileInfo existing(QFileInfo(target).absolutePath());
    // Climbs to the deepest existing ancestor, stopping at the file system root, where a path is
    // its own parent.
    while (!existing.exists() && existing.absoluteFilePath() != existing.absolutePath())
        existing.setFile(existing.absolutePath());
    if (root.isEmpty() || !isWithin(existing.canonicalFilePath(), root))
        return unsafe;
    // Only an existing file is checked for size; the new text an apply writes is not limited here.
    if (kind == BoundedFile::Kind::regular && QFileInfo(target).size() > maxSourceFileBytes)
        return QStringLiteral("%1 (larger than %2)").arg(unsafe, ByteText::binary(maxSourceFileBytes));
    return std::nullopt;
}

std::optional<QString> SourceEditorService::applyPending()
{
    // Nothing pending counts as success with nothing done.
    if (m_pendingChanges.isEmpty())
        return std::nullopt;
    if (!QFileInfo(m_sourceRoot).isDir())
        return QStringLiteral("source folder %1 is missing").arg(m_sourceRoot);
    // Every path is checked before the backup folder is touched, so a refused path changes nothing
    // on disk.
    for (const FileChange &change : std::as_const(m_pendingChanges)) {
        if (std::optional<QString> unsafe = unsafePath(change.relPath))
            return unsafe;
    }

    const QDir sources(m_sourceRoot);
    const QDir backup(backupDir());
    // The backup holds only the latest apply: the previous one is wiped first.
    QDir(backup).removeRecursively();
    if (!QDir().mkpath(backup.path()))
        return QStringLiteral("could not create the backup folder %1").arg(backup.path());

    // Every target is backed up once, with what it held before this apply,
    // before anything is written.
    QSet<QString> seen;
    QJsonArray created;
    for (const FileChange &change : std::as_const(m_pendingChanges)) {
        // A file named by several blocks is copied once, before any of them is written, so the
        // backup holds what the file held before this apply.
        if (seen.contains(change.relPath))
            continue;
        seen.insert(change.relPath);
        const QString target = sources.filePath(change.relPath);
        // A target that does not exist yet is only listed, so rollback deletes it rather than
        // restoring it.
        if (!QFileInfo::exists(target)) {
            created.append(change.relPath);
            continue;
        }
        const BoundedFile::Read before = BoundedFile::read(target, maxSourceFileBytes);
        if (!before.ok())
            return QStringLiteral("backup failed: could not read %1").arg(change.relPath);
        const QString copy = backup.filePath(change.relPath);
        QString error;
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()))
            return QStringLiteral("backup failed: could not create the folder for %1").arg(change.relPath);
        if (!Json::writeBytesAtomically(copy, before.bytes, &error, false))
            return QStringLiteral("backup failed: ") + error;
    }
    QString listError;
    // Written before any source file changes, so a rollback after a failed write knows which new
    // files to delete.
    if (!Json::writeFileAtomically(backup.filePath(editorCreatedList), created, &listError))
        return QStringLiteral("backup failed: ") + listError;

    // Blocks are written in order, so for a path named twice the last block's text is what stays.
    for (const FileChange &change : std::as_const(m_pendingChanges)) {
        const QString target = sources.filePath(change.relPath);
        QString error;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            error = QStringLiteral("could not create the folder for %1").arg(change.relPath);
        else
            Json::writeBytesAtomically(target, change.newContent.toUtf8(), &error, false);
        if (!error.isEmpty()) {
            // Leave the tree as it was, not half-changed.
            if (const std::optional<QString> undo = rollback())
                error += QStringLiteral("; roll-back failed: ") + *undo;
            return error;
        }
    }
    return std::nullopt;
}

std::optional<QString> SourceEditorService::rollback()
{
    const QDir backup(backupDir());
    // No backup folder means nothing to undo, which counts as success.
    if (!backup.exists())
        return std::nullopt;
    const QDir sources(m_sourceRoot);
    QDirIterator walk(backup.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString copy = walk.next();
        // The created list's name starts with a dot, so this check skips it; only copies of source
        // files are restored.
        if (!isSourceFileName(walk.fileName()))
            continue;
        // A copy's path inside the backup is the file's path inside the source tree.
        const QString relPath = backup.relativeFilePath(copy);
        const std::optional<QByteArray> bytes = UnreadableFile::readWhole(copy);
        if (!bytes)
            return QStringLiteral("could not read the backup of %1").arg(relPath);
        QString error;
        if (!Json::writeBytesAtomically(sources.filePath(relPath), *bytes, &error, false))
            return error;
    }

    const QString listPath = backup.filePath(editorCreatedList);
    if (!QFileInfo::exists(listPath))
        return std::nullopt;
    QString listError;
    // A list that cannot be read becomes empty bytes, which fail to parse and so return an error.
    const std::optional<QJsonArray> created =
        Json::parseArray(UnreadableFile::readWhole(listPath).value_or(QByteArray()), &listError);
    if (!created)
        return QStringLiteral("could not read the list of created files: ") + listError;
    for (const QJsonValue &value : *created) {
        const QString relPath = value.toString();
        // Each listed path passes the same path check as on apply before anything is deleted;
        // empty or refused entries are passed over.
        if (relPath.isEmpty() || unsafePath(relPath))
            continue;
        const QString target = sources.filePath(relPath);
        if (QFileInfo::exists(target) && !QFile::remove(target))
            return QStringLiteral("could not delete %1").arg(relPath);
        removeEmptyFoldersUpTo(QFileInfo(target).absolutePath(), m_sourceRoot);
    }
    // The list is removed only after every created file it names is gone.
    QFile::remove(listPath);
    return std::nullopt;
}

QCoro::Task<SourceEditorService::BuildResult> SourceEditorService::runBuild()
{
    // Runs in the project root with both channels merged, so the log shows errors in line with the
    // rest of the output.
    Process::Options options;
    options.timeout = m_buildTimeout;
    options.workingDirectory = m_projectRoot;
    options.mergeChannels = true;
    options.keepLastStandardOutputBytes = editorKeptBuildOutput;
    // Built before the await: the compiler cannot keep a braced list in the coroutine's frame.
    QStringList arguments;
    arguments << QStringLiteral("scripts/build") << QStringLiteral("build") << QStringLiteral("Release")
              << QStringLiteral("-DRODOZIZUVEZIR_TESTS=OFF");
    const Process::Result result = co_await Process::run(QStringLiteral("/bin/bash"), arguments, options);
    if (result.failedToStart)
        co_return BuildResult{false, QStringLiteral("process error: ") + result.errorText};
    // Output that is not strict UTF-8, even after the partial character is trimmed, becomes empty
    // text.
    QString output = Utf8::strictlyDecoded(fromCharacterStart(result.standardOutput)).value_or(QString());
    // A timeout keeps what was printed and appends its own line, starting it on a fresh line.
    if (result.outcome == Outcome::TimedOut) {
        if (!output.isEmpty() && !output.endsWith(QLatin1Char('\n')))
            output += QLatin1Char('\n');
        output += QStringLiteral("build timed out after %1 s").arg(m_buildTimeout.count());
    }
    co_return BuildResult{result.succeeded(), output};
}

std::optional<QString> SourceEditorService::relaunch()
{
    const QString program = relaunchTarget();
    // Checked first so that a missing build output fails here rather than silently inside the
    // detached shell.
    if (!FileModes::isExecutableFile(program))
        return QStringLiteral("%1 is not an executable program").arg(program);
    // The delay is given in seconds with three decimals: 1500 ms gives "1.500".
    const QString delay = QString::number(double(m_relaunchDelay.count()) / 1000.0, 'f', 3);
    // With -c, the word after the script becomes $0. The program, this process id and the delay
    // become $1, $2 and $3, so none of them is parsed as shell text.
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 {QStringLiteral("-c"), editorRelaunchScript, QStringLiteral("sh"), program,
                                  QString::number(m_relaunchWaitsFor), delay}))
        return QStringLiteral("could not start /bin/sh");
    return std::nullopt;
}

void SourceEditorService::setLastBuildLog(const QString &log)
{
    if (m_lastBuildLog == log)
        return;
    m_lastBuildLog = log;
    emit lastBuildLogChanged();
}

QCoro::Task<void> SourceEditorService::applyBuildAndRelaunch()
{
    // A second run would replace the backup the first one still relies on.
    if (m_pendingChanges.isEmpty() || isRebuildPhase(m_status.kind))
        co_return;
    QPointer<SourceEditorService> self(this);
    setStatus({RebuildStatus::Applying, {}});
    // On a write failure applyPending has already rolled back; after a refusal or a backup failure
    // no source file was written.
    if (const std::optional<QString> error = applyPending()) {
        setStatus(RebuildStatus::failure(QStringLiteral("apply error: ") + *error));
        co_return;
    }
    setStatus({RebuildStatus::Rebuilding, {}});
    const BuildResult build = co_await runBuild();
    // If the service was destroyed during the build, nothing further runs.
    if (!self)
        co_return;
    setLastBuildLog(build.output);

    if (!build.succeeded) {
        // A rollback error takes the place of the output tail in the status; after a good rollback
        // the status ends with the last 800 characters of output.
        if (const std::optional<QString> error = rollback())
            setStatus(RebuildStatus::failure(QStringLiteral("build failed — roll-back failed: ") + *error));
        else
            setStatus(RebuildStatus::failure(QStringLiteral("build failed — rolled back. tail:\n")
                                             + Graphemes::right(build.output, editorFailureTail)));
        co_return;
    }

    setStatus({RebuildStatus::Relaunching, {}});
    // Counted before the pending list is cleared, for the success message.
    const qsizetype count = m_pendingChanges.size();
    const std::optional<QString> relaunchError = relaunch();
    // The changes are in place either way; applying them again would
    // replace the backup of the files as they were.
    setPending({});
    if (relaunchError) {
        setStatus(RebuildStatus::failure(QStringLiteral("relaunch failed: ") + *relaunchError));
        co_return;
    }
    // "s" is added unless exactly one change was applied: "applied 1 file change" but "applied 3
    // file changes".
    setStatus(RebuildStatus::success(QStringLiteral("applied %1 file change%2. app will relaunch in a moment.")
                                         .arg(count)
                                         .arg(count == 1 ? QString() : QStringLiteral("s"))));
    // Quits after m_quitDelay so the success status can show first; a set m_quitHook is called
    // instead of quitting the application.
    QTimer::singleShot(m_quitDelay, this, [this] {
        if (m_quitHook)
            m_quitHook();
        else
            QCoreApplication::quit();
    });
}
