#pragma once

#include "Growth/Gap.h"
#include "Growth/GapListModel.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// The open gaps of the review juries. Reads every "*.jsonl" file the juries
// leave in ~/.claude/data/jury/findings, folds repeated findings into one gap
// each, hides those the user marked resolved in ~/.claude/data/jury/gap-tracker.jsonl
// and orders the rest by severity, newest first. One service per gap tracker
// page; nothing of it outlives the page but the resolved log.
//
// No failure is reported: a folder or file that cannot be read counts as
// empty, a bad line is skipped, a log line that cannot be written is dropped.
class GapTrackerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GapListModel *gaps READ gaps CONSTANT)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    using Clock = std::function<QDateTime()>;

    // Creates the findings folder and schedules the first refresh for the
    // next turn of the event loop, so a page is built before it is scanned.
    explicit GapTrackerService(QObject *parent = nullptr);

    GapListModel *gaps() { return &m_gaps; }
    const GapListModel *gaps() const { return &m_gaps; }
    QString statusLine() const { return m_statusLine; }
    bool isRefreshing() const { return m_isRefreshing; }
    const QString &findingsDir() const { return m_findingsDir; }
    const QString &resolvedLog() const { return m_resolvedLog; }
    qsizetype resolvedCount() const { return m_resolvedHashes.size(); }

    // Reads the log and every findings file again and replaces the gaps and
    // the status line, in one step with no turn of the event loop inside.
    Q_INVOKABLE void refresh();
    // Hides every gap of this finding now and in later launches: the hash is
    // appended to the resolved log. No scan follows.
    void markResolved(const Gap &gap);

    // "P0:1 · P1:0 · P2:3 · P3:2 · 4 resolved"
    static QString statusLineFor(const QList<Gap> &gaps, qsizetype resolvedCount);

    // The clock behind "resolved_at" and the time stamps of undated rows.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void statusLineChanged();
    void isRefreshingChanged();

private:
    QSet<QString> readResolvedHashes() const;
    QStringList findingsFiles() const;
    QList<Gap> readFindings(const QStringList &files) const;
    void setRefreshing(bool refreshing);
    void publishStatusLine();
    QDateTime now() const;

    const QString m_findingsDir;
    const QString m_resolvedLog;
    GapListModel m_gaps;
    QString m_statusLine;
    bool m_isRefreshing = false;
    QSet<QString> m_resolvedHashes;
    Clock m_clock;
};
