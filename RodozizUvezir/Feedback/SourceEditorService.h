#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Where the revision loop stands; success and failure carry a text for the user.
class SourceRebuildStatus
{
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)

public:
    enum Kind { Idle, Bundling, AwaitingZoruviz1, Parsing, Applying, Rebuilding, Relaunching, Success, Failure };
    Q_ENUM(Kind)

    Kind kind = Idle;
    QString text;

    static SourceRebuildStatus idle() { return {Idle, {}}; }
    static SourceRebuildStatus success(const QString &text) { return {Success, text}; }
    static SourceRebuildStatus failure(const QString &text) { return {Failure, text}; }
    // A run is under way: from bundling until it succeeds or fails.
    bool isRunning() const { return kind != Idle && kind != Success && kind != Failure; }

    bool operator==(const SourceRebuildStatus &) const = default;
};

// Works on the user's checkout of the studio's own sources: packs the source
// files into one text for a revision request, reads an answer of whole-file
// blocks, writes them after backing up what they replace, builds, and either
// starts the new build or puts the old files back.
class SourceEditorService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SourceRebuildStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariantList pendingChanges READ pendingChangeItems NOTIFY pendingChangesChanged)
    Q_PROPERTY(QString lastBuildLog READ lastBuildLog NOTIFY lastBuildLogChanged)
    Q_PROPERTY(QString sourceRoot READ sourceRoot CONSTANT)
    Q_PROPERTY(QString projectRoot READ projectRoot CONSTANT)

public:
    struct FileChange
    {
        QUuid id;
        QString relPath;
        QString newContent;

        bool operator==(const FileChange &) const = default;
    };

    using RebuildStatus = SourceRebuildStatus;

    struct BuildResult
    {
        bool succeeded = false;
        QString output;
    };

    using QuitHook = std::function<void()>;

    // The project root holds the build script and the backup; the source
    // root the files that answers may change. Defaults: the checkout under
    // ~/source.
    explicit SourceEditorService(const QString &sourceRoot = {}, const QString &projectRoot = {},
                                 QObject *parent = nullptr);

    // A file answers may change and the bundle carries: C++, QML, script,
    // JSON and CMake files.
    static bool isSourceFileName(const QString &fileName);
    // No source file is larger: a bigger one is neither packed, compared nor
    // replaced.
    static constexpr qint64 maxSourceFileBytes = 4 * 1024 * 1024;
    // Why an answer may not write `relPath` inside `sourceRoot`: it must name
    // a source file inside the folder, reached through no hidden folder and
    // no link that leads out of it, and anything already there must be a
    // regular file of at most maxSourceFileBytes. Nothing when it may. Only
    // looks at the file system, so it may run on any thread.
    static std::optional<QString> unsafePathIn(const QString &sourceRoot, const QString &relPath);
    std::optional<QString> unsafePath(const QString &relPath) const { return unsafePathIn(m_sourceRoot, relPath); }
    // The pieces of listSourceFiles and sourceBundle that need no service,
    // for a worker thread.
    static QStringList listSourceFilesIn(const QString &sourceRoot);
    static QString sourceBundleOf(const QString &sourceRoot);
    static QString backupFolderName() { return QStringLiteral(".build-snapshot"); }

    RebuildStatus status() const { return m_status; }
    void setStatus(const RebuildStatus &status);
    const QList<FileChange> &pendingChanges() const { return m_pendingChanges; }
    QVariantList pendingChangeItems() const;
    QString lastBuildLog() const { return m_lastBuildLog; }
    QString sourceRoot() const { return m_sourceRoot; }
    QString projectRoot() const { return m_projectRoot; }
    QString relaunchTarget() const;

    QStringList listSourceFiles() const;
    QString sourceBundle() const;
    static QList<FileChange> parseChanges(const QString &answer);
    void setPending(const QList<FileChange> &changes);

    // Each gives the reason when it could not finish; nothing when it did.
    std::optional<QString> applyPending();
    std::optional<QString> rollback();

    QCoro::Task<BuildResult> runBuild();
    QCoro::Task<void> applyBuildAndRelaunch();

    // Seams for tests; the studio keeps the defaults.
    void setQuitHook(QuitHook hook) { m_quitHook = std::move(hook); }
    void setBuildTimeout(std::chrono::seconds timeout) { m_buildTimeout = timeout; }
    void setQuitDelay(std::chrono::milliseconds delay) { m_quitDelay = delay; }
    void setRelaunchDelay(std::chrono::milliseconds delay) { m_relaunchDelay = delay; }
    // The process the relaunch waits for; this one by default.
    void setRelaunchWaitsFor(qint64 pid) { m_relaunchWaitsFor = pid; }

signals:
    void statusChanged();
    void pendingChangesChanged();
    void lastBuildLogChanged();

private:
    QString backupDir() const;
    std::optional<QString> relaunch();
    void setLastBuildLog(const QString &log);

    QString m_sourceRoot;
    QString m_projectRoot;
    RebuildStatus m_status;
    QList<FileChange> m_pendingChanges;
    QString m_lastBuildLog;
    QuitHook m_quitHook;
    std::chrono::seconds m_buildTimeout{1800};
    std::chrono::milliseconds m_quitDelay{600};
    std::chrono::milliseconds m_relaunchDelay{1000};
    qint64 m_relaunchWaitsFor = 0;
};

Q_DECLARE_METATYPE(SourceRebuildStatus)
