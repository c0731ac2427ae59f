/*
 * Runs allow-listed skills as a Python child process and turns the last line it prints into a file
 * artifact. invoke checks the skill and the script, launches the child with a timeout, an output
 * cap and a cancel token kept in m_runs so stop and the destructor can end it, then artifactFrom
 * judges the result. The printed path must pass a lexical test against the allowed roots, exist,
 * pass a second test after links are resolved and be a regular file. isRunning and the status line
 * are published for the views.
 */
#include "SkillInvokerService.h"

#include "Core/AppPaths.h"
#include "Platform/ArtifactFileActions.h"
#include "Platform/PythonInterpreter.h"
#include "Platform/Utf8.h"
#include "Skills/SkillText.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// A process-wide replacement parser set through setParseSkillBlocksFunction; while it is empty the
// built-in reader is used.
SkillInvokerService::ParseFunction &parseFunction()
{
    static SkillInvokerService::ParseFunction function;
    return function;
}

QList<SkillInvokerService::SkillBlock> readSkillBlocks(const QString &reply)
{
    // Possessive throughout: an unclosed block near the start of a long
    // reply must not make the search go back over the rest of it.
    static const QRegularExpression block(QStringLiteral("\\[skill:\\s*+([A-Za-z0-9_-]++)\\s*+([^\\]]*+)\\]"));
    QList<SkillInvokerService::SkillBlock> blocks;
    const QStringList &allowed = SkillInvokerService::allowlist();
    for (auto it = block.globalMatch(reply); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // "[skill: PPTX {"title":"Q3"}]" yields name "pptx" and those arguments; arguments cannot
        // hold "]", and names outside the allowlist are dropped without notice.
        const QString name = SkillText::trimHorizontal(match.captured(1)).toLower();
        if (name.isEmpty() || !allowed.contains(name))
            continue;
        blocks.append({name, SkillText::trimHorizontal(match.captured(2))});
    }
    return blocks;
}

QString standardised(const QString &path)
{
    // cleanPath resolves ".." lexically, so "/home/u/Downloads/../.ssh/key" becomes
    // "/home/u/.ssh/key", which no root accepts.
    return QDir::cleanPath(path);
}

// The allowed folders, each standardised and followed by "/".
QStringList allowedRoots()
{
    const QString home = AppPaths::home();
    QStringList roots{home + QStringLiteral("/Downloads"), home + QStringLiteral("/Documents/Claude"),
                      AppPaths::appSupport(), home + QStringLiteral("/.claude/data"), QDir::tempPath()};
    for (QString &root : roots)
        root = standardised(root) + u'/';
    return roots;
}

bool isUnder(const QString &path, const QString &root)
{
    // The appended slash lets the root itself match: with root "/tmp/x/", "/tmp/x" matches but
    // "/tmp/xy/a" does not.
    return (path + u'/').startsWith(root);
}

// The lexical test cannot see links: the file itself, links resolved, must
// lie under a root (also resolved), and under the shared temporary folder it
// must be the user's own.
bool isInsideAfterLinks(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // An empty canonical path means the file does not exist or cannot be resolved, so it is
    // refused.
    if (canonical.isEmpty())
        return false;
    const QString tempRoot = QFileInfo(QDir::tempPath()).canonicalFilePath();
    QStringList roots{QStringLiteral("/Downloads"), QStringLiteral("/Documents/Claude"), QStringLiteral("/.claude/data")};
    for (QString &root : roots)
        root = AppPaths::home() + root;
    roots << AppPaths::appSupport();
    for (const QString &root : std::as_const(roots)) {
        const QString resolved = QFileInfo(root).canonicalFilePath();
        // A root that does not exist resolves to empty and is skipped.
        if (!resolved.isEmpty() && isUnder(canonical, resolved + u'/'))
            return true;
    }
    return !tempRoot.isEmpty() && isUnder(canonical, tempRoot + u'/') && QFileInfo(canonical).ownerId() == ::getuid();
}

// The last line of the output that holds more than horizontal white space.
std::optional<QString> lastLine(const QByteArray &output)
{
    // Output that is not UTF-8 counts as no output at all.
    const std::optional<QString> text = Utf8::decoded(output);
    if (!text)
        return std::nullopt;
    // Empty lines are dropped and the rest are tried from the end, so trailing space-only lines
    // are passed over.
    const QStringList lines = text->split(u'\n', Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = SkillText::trimHorizontal(*it);
        if (!line.isEmpty())
            return line;
    }
    return std::nullopt;
}

} // namespace

const QStringList &SkillInvokerService::allowlist()
{
    static const QStringList names{
        QStringLiteral("pptx"),         QStringLiteral("docx"),           QStringLiteral("xlsx"),
        QStringLiteral("pdf"),          QStringLiteral("tear-sheet"),     QStringLiteral("research-equity"),
        QStringLiteral("figma-export"), QStringLiteral("design-token-set"), QStringLiteral("youtube-summary"),
        QStringLiteral("url-summarize")};
    return names;
}

QList<SkillInvokerService::SkillBlock> SkillInvokerService::parseSkillBlocks(const QString &reply)
{
    const ParseFunction &function = parseFunction();
    // The override is read on every call, so a change applies to the next parse.
    return function ? function(reply) : readSkillBlocks(reply);
}

void SkillInvokerService::setParseSkillBlocksFunction(ParseFunction function)
{
    parseFunction() = std::move(function);
}

SkillInvokerService::SkillInvokerService(QObject *parent)
    : QObject(parent)
    , m_allowedSkills(allowlist().cbegin(), allowlist().cend())
    , m_scriptPath(AppPaths::superpowersDir() + QStringLiteral("/cast_skill_invoke.py"))
{
    m_venvPython =
        PythonInterpreter::venvOrFallback(AppPaths::claudeRoot() + QStringLiteral("/data/audio-venv/bin/python"));
}

SkillInvokerService::~SkillInvokerService()
{
    stop();
}

void SkillInvokerService::stop()
{
    // Each run removes its own token once its child has gone.
    const QList<CancelToken> runs = m_runs;
    for (const CancelToken &run : runs)
        run.cancel();
}

QCoro::Task<std::optional<SkillArtifact>> SkillInvokerService::invoke(QString castAgentID, QString skill,
                                                                      QString args)
{
    // Both refusals return before isRunning is set, so they change only the status line.
    if (!m_allowedSkills.contains(skill)) {
        setStatusLine(QStringLiteral("Skill '%1' not allowed (whitelist)").arg(skill));
        co_return std::nullopt;
    }
    if (!QFileInfo(m_scriptPath).isFile()) {
        setStatusLine(QStringLiteral("cast_skill_invoke.py missing — install superpowers first"));
        co_return std::nullopt;
    }
    setRunning(true);
    setStatusLine(QStringLiteral("Running %1 skill via %2…").arg(skill, castAgentID));

    // The coroutine may resume after the service is destroyed; the weak pointer is checked before
    // any member is touched again.
    QPointer self(this);
    const CancelToken cancel;
    m_runs.append(cancel);
    Process::Options options;
    options.timeout = m_runTimeout;
    options.cancel = cancel;
    options.discardStandardError = true;
    options.maxStandardOutputBytes = maxOutputBytes;
    const QStringList arguments{m_scriptPath, QStringLiteral("--cast"), castAgentID, QStringLiteral("--skill"),
                                skill, QStringLiteral("--args"), args.isEmpty() ? QStringLiteral("{}") : args};
    auto run = Process::run(m_venvPython, arguments, options);
    const Process::Result result = co_await run;
    if (!self)
        co_return std::nullopt;
    // Removes this run's token, matched by its signal, so stop no longer reaches a finished child.
    m_runs.removeIf([&cancel](const CancelToken &run) { return run.signal() == cancel.signal(); });

    QString status;
    std::optional<SkillArtifact> artifact;
    // A child that never started has no exit code; one ended by a signal
    // reports the signal's number.
    if (result.outcome == Outcome::Cancelled)
        status = QStringLiteral("Skill %1 stopped").arg(skill);
    else if (result.outcome == Outcome::Failed && result.exitCode < 0)
        status = QStringLiteral("Skill launch failed: ") + result.errorText;
    else
        artifact = artifactFrom(result, skill, status);
    // Each branch above leaves a non-empty status, and isRunning is cleared also when no artifact
    // comes back.
    setStatusLine(status);
    setRunning(false);
    co_return artifact;
}

std::optional<SkillArtifact> SkillInvokerService::artifactFrom(const Process::Result &result, const QString &skill,
                                                               QString &status)
{
    // Checks run from the child's own failures to the path's, and the first that fails sets the
    // status; output over the cap is refused even with exit code 0.
    if (result.outputTooLarge) {
        status = QStringLiteral("Skill %1 stopped: %2").arg(skill, result.errorText);
        return std::nullopt;
    }
    if (result.outcome == Outcome::TimedOut) {
        status = QStringLiteral("Skill %1 timed out").arg(skill);
        return std::nullopt;
    }
    if (result.outcome != Outcome::Finished || result.exitCode != 0) {
        // A child that exits 2 gives "Skill pptx exited 2"; a Failed outcome with a non-negative
        // code also lands here.
        status = QStringLiteral("Skill %1 exited %2").arg(skill).arg(result.exitCode);
        return std::nullopt;
    }
    const std::optional<QString> line = lastLine(result.standardOutput);
    if (!line) {
        status = QStringLiteral("Skill %1: no artifact path printed").arg(skill);
        return std::nullopt;
    }
    const QString outsideSandbox = QStringLiteral("Skill %1: artifact path outside allowed sandbox").arg(skill);
    const std::optional<QString> path = resolveSafe(*line);
    // The lexical test runs before the existence test, so a path outside the roots is reported as
    // outside whether or not it exists.
    if (!path || path->isEmpty()) {
        status = outsideSandbox;
        return std::nullopt;
    }
    if (!QFileInfo::exists(*path)) {
        status = QStringLiteral("Skill %1: artifact not at %2").arg(skill, *path);
        return std::nullopt;
    }
    // Only after existence, since resolving links needs a real file; a link under Downloads that
    // points elsewhere fails here.
    if (!isInsideAfterLinks(*path)) {
        status = outsideSandbox;
        return std::nullopt;
    }
    // A folder or a pipe is no artifact: there is nothing to open or reveal.
    if (!QFileInfo(*path).isFile()) {
        status = QStringLiteral("✗ %1 produced no file").arg(skill);
        return std::nullopt;
    }
    SkillArtifact artifact;
    artifact.skillName = skill;
    artifact.filePath = *path;
    artifact.displayName = QFileInfo(*path).fileName();
    // Stamped with the wall clock when the result is judged, not with any time reported by the
    // child.
    artifact.producedAt = QDateTime::currentDateTimeUtc();
    status = QStringLiteral("✓ %1 built %2").arg(skill, artifact.displayName);
    return artifact;
}

std::optional<QString> SkillInvokerService::resolveSafe(const QString &rawPath)
{
    QString path = SkillText::trimHorizontal(rawPath);
    // "~/out/deck.pptx" becomes the home folder followed by "/out/deck.pptx"; any other path must
    // already be absolute.
    if (path.startsWith(QStringLiteral("~/")))
        path = AppPaths::home() + path.mid(1);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    path = standardised(path);
    for (const QString &root : allowedRoots()) {
        if (isUnder(path, root))
            return path;
    }
    return std::nullopt;
}

void SkillInvokerService::reveal(const SkillArtifact &artifact)
{
    ArtifactFileActions::reveal(artifact.filePath);
}

void SkillInvokerService::open(const SkillArtifact &artifact)
{
    ArtifactFileActions::open(artifact.filePath);
}

void SkillInvokerService::setStatusLine(const QString &line)
{
    // An unchanged value emits nothing, so a repeated identical status line is not signalled
    // again.
    if (m_statusLine == line)
        return;
    m_statusLine = line;
    emit statusLineChanged();
}

void SkillInvokerService::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged();
}
