#pragma once

#include "Platform/Async.h"
#include "Skills/SkillArtifact.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// Runs the allow-listed outside skills that agents ask for in their replies
// ("[skill: pdf quarterly review]") through the user's skill script, and
// hands back the file a run produced when it lies inside the allowed folders.
// Runs are awaited without blocking the main thread; the service's status
// line tells how the last one went. Main thread only.
class SkillInvokerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    // "[skill: <name> <arguments>]" written in a reply.
    struct SkillBlock
    {
        QString name;
        QString args;
        friend bool operator==(const SkillBlock &, const SkillBlock &) = default;
    };

    // A run that has not ended after this is ended, with everything it
    // started, so a hung script holds nothing for long.
    static constexpr std::chrono::milliseconds runTimeout = std::chrono::minutes(10);
    // A skill prints the path of what it made; more than this is no path, and
    // the run is ended rather than held in memory.
    static constexpr qint64 maxOutputBytes = 1024 * 1024;

    // The skills a reply may ask for, in their listed order.
    static const QStringList &allowlist();

    // The allowed skill blocks of a reply, in order. An installed function
    // answers instead (tests); an empty one restores the real reading.
    static QList<SkillBlock> parseSkillBlocks(const QString &reply);
    using ParseFunction = std::function<QList<SkillBlock>(const QString &reply)>;
    static void setParseSkillBlocksFunction(ParseFunction function);

    // The interpreter is chosen here, once: the agent data tree's audio
    // environment when it exists now, else the fallback interpreter.
    explicit SkillInvokerService(QObject *parent = nullptr);
    ~SkillInvokerService() override;

    const QString &statusLine() const { return m_statusLine; }
    bool isRunning() const { return m_isRunning; }
    const QSet<QString> &allowedSkills() const { return m_allowedSkills; }
    const QString &scriptPath() const { return m_scriptPath; }
    const QString &venvPython() const { return m_venvPython; }
    // Tests shorten the cap on one run.
    void setRunTimeout(std::chrono::milliseconds timeout) { m_runTimeout = timeout; }

    // Runs the skill for the casting agent and waits for it to end; nothing
    // when the skill is not allowed, the script is missing or the run fails,
    // and the status line then says why. Its standard error is thrown away.
    // Stopped, with nothing for the caller, when the service goes first; a
    // stop or a time-out ends whatever the skill started too.
    virtual QCoro::Task<std::optional<SkillArtifact>> invoke(QString castAgentID, QString skill, QString args);
    // Ends every run under way, each with the status "Skill <name> stopped".
    Q_INVOKABLE virtual void stop();

    // The path a script printed, standardised, when it lies inside one of the
    // allowed folders (a test of the text alone); nothing otherwise.
    static std::optional<QString> resolveSafe(const QString &rawPath);

    // As the chat pane's skill chip does it.
    static void reveal(const SkillArtifact &artifact);
    static void open(const SkillArtifact &artifact);

signals:
    void statusLineChanged();
    void isRunningChanged();

private:
    void setStatusLine(const QString &line);
    void setRunning(bool running);
    // The artifact a finished run names, with the status line it earns.
    static std::optional<SkillArtifact> artifactFrom(const Process::Result &result, const QString &skill,
                                                     QString &status);

    QString m_statusLine;
    bool m_isRunning = false;
    QSet<QString> m_allowedSkills;
    QString m_scriptPath;
    QString m_venvPython;
    std::chrono::milliseconds m_runTimeout = runTimeout;
    // One per run under way; cancelled by stop and when the service goes.
    QList<CancelToken> m_runs;
};
