#pragma once

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

// The short line an agent says in the chat when the user taps its card: its
// introduction the first time in a run of the studio, then its suggestions in
// turn. A third kind, a status line, tells what the agent's local files show
// for the last day; only an explicit request gets one. Counters live in
// memory only. Nothing inside the user's Documents folder is ever read.
//
// Four agents have lines of their own ("overlord", "zoruviz-claude",
// "companion", "designer", matched exactly); every other id gets the generic ones.
class AgentGreetingService : public QObject
{
    Q_OBJECT
public:
    enum class Kind { none, intro, suggestions, status };
    Q_ENUM(Kind)

    using Clock = std::function<QDateTime()>;

    explicit AgentGreetingService(QObject *parent = nullptr);

    // The next line for the agent. `kind` is "" for the usual rotation,
    // "intro", "suggestions" or "status"; any other text counts as "".
    // Always returns a line.
    Q_INVOKABLE QString generate(const QString &agentID, const QString &kind = QString());
    QString generate(const QString &agentID, Kind kind);
    static Kind kindNamed(const QString &kind);

    static QString introLine(const QString &agentID);
    QString suggestionLine(const QString &agentID);
    QString statusLine(const QString &agentID) const;
    QString overlordStatus() const;
    QString zoruvizStatus() const;
    QString companionStatus() const;
    QString designerStatus() const;

    // How many lines each agent has been given; where its suggestions stand.
    int tapCount(const QString &agentID) const { return m_tapCounts.value(agentID); }
    int suggestionIndex(const QString &agentID) const { return m_suggestionIndices.value(agentID); }

    // ---- What the status lines read -----------------------------------------
    // Direct, visible entries of `folder` with one of `extensions` (lower case,
    // without dot), changed within the last `maxAgeHours`.
    int countFiles(const QString &folder, const QStringList &extensions, int maxAgeHours) const;
    // Journal entries of the last `maxAgeHours` whose kind holds a needle,
    // walking back from the end until the first older entry.
    int countJournalEntries(const QStringList &kindNeedles, int maxAgeHours) const;
    // Direct entries of `folder`, hidden ones included, named beginning with `prefix`.
    int countDirs(const QString &folder, const QString &prefix, int maxAgeHours) const;
    // Inside ~/Documents (the folder itself is not); ".." is resolved, links are not.
    static bool isProtectedDocumentsPath(const QString &path);
    // A leading "~" as the home folder.
    static QString expandHome(const QString &path);

    // The files the status lines read, below the user's home (AppPaths).
    static QString zoruvizJournal();
    static QString trainingCyclesDir();

    // The clock and the zone of the local date; tests set both. An empty
    // clock or an invalid zone goes back to the system's.
    void setClock(Clock clock);
    void setTimeZone(const QTimeZone &zone);

private:
    QDateTime now() const { return m_clock(); }
    static std::optional<QDir> listableFolder(const QString &folder);

    QHash<QString, int> m_tapCounts;
    QHash<QString, int> m_suggestionIndices;
    Clock m_clock;
    QTimeZone m_zone;
};
