#pragma once

#include "Radar/CompetitorListModel.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The market radar page's own service: merges the outside script's registry
// and snapshots with the user's own competitors into one sorted list, edits
// the user registry and runs the script for one competitor. Each page makes
// its own; the locations are fixed when it is made.
class CompetitorRadarService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CompetitorListModel *entries READ entries CONSTANT)
    Q_PROPERTY(QDateTime lastRefreshed READ lastRefreshed NOTIFY lastRefreshedChanged)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)

public:
    // Why the last add wrote nothing.
    enum class AddRefusal { none, blankName, systemRegistryID, writeFailed };
    Q_ENUM(AddRefusal)

    using Clock = std::function<QDateTime()>;

    static constexpr std::chrono::minutes sweepTimeLimit{20};

    explicit CompetitorRadarService(QObject *parent = nullptr);

    CompetitorListModel *entries() const { return m_entries; }
    QDateTime lastRefreshed() const { return m_lastRefreshed; }
    bool isRefreshing() const { return m_isRefreshing; }
    QString statusLine() const { return m_statusLine; }

    // Reads the radar files in one uninterrupted step.
    Q_INVOKABLE void refresh();
    // Reads the system registry anew at every call; empty when it is unusable.
    QSet<QString> systemRegistryIDs() const;
    Q_INVOKABLE bool isSystemRegistryID(const QString &id) const { return systemRegistryIDs().contains(id); }

    bool addUserCompetitor(const QString &id, const QString &name, const QString &vendor, const QString &category,
                           const QString &threatLevel, const std::optional<QString> &productURL,
                           const std::optional<QString> &newsQuery, const std::optional<QString> &differentiator);
    Q_INVOKABLE bool removeUserCompetitor(const QString &id);
    // Runs the radar script for one competitor, then refreshes; returns after
    // that refresh (at once when there is no script).
    QCoro::Task<> sweepNow(QString id);

    AddRefusal lastAddRefusal() const { return m_lastAddRefusal; }
    // The write's error text when the last add failed to write.
    QString lastWriteError() const { return m_lastWriteError; }

    // The user registry, or {"version": 1, "competitors": []} when it is
    // missing, unreadable or not an object.
    QJsonObject loadUserRegistry() const;
    bool persistUserRegistry(const QJsonObject &registry);

    // An id the script may be given after "--only".
    static bool isSweepSafeID(const QString &id);

    // Seams: the clock behind "updated" and the backup's name; the sweep limit.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setSweepTimeLimit(std::chrono::milliseconds limit) { m_sweepTimeLimit = limit; }

signals:
    void lastRefreshedChanged();
    void isRefreshingChanged();
    void statusLineChanged();

private:
    QDateTime now() const;
    void setRefreshing(bool refreshing);
    void setStatusLine(const QString &line);
    void scheduleRefresh();
    // Keeps a copy of a user registry an add would replace without reading it.
    bool backUpUnreadableUserRegistry();
    bool refuseAdd(AddRefusal refusal, const QString &writeError = {});

    const QString m_registryPath;
    const QString m_snapshotsDir;
    const QString m_userRegistryPath;
    const QString m_scriptPath;
    CompetitorListModel *m_entries;
    QDateTime m_lastRefreshed;
    bool m_isRefreshing = false;
    QString m_statusLine;
    AddRefusal m_lastAddRefusal = AddRefusal::none;
    QString m_lastWriteError;
    Clock m_clock;
    std::chrono::milliseconds m_sweepTimeLimit = sweepTimeLimit;
};
