#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <algorithm>

// The design projects as the recent panel reads them, until the project
// store lands: a project record with the published members the panel uses,
// a store publishing its list with `recent(limit)`, and the current project
// with `selectProject(id)`. Times are read against a clock the test sets.
struct StandInProject
{
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString brief MEMBER brief)
    Q_PROPERTY(QDateTime updatedAt MEMBER updatedAt)
    Q_PROPERTY(QString subtitle READ subtitle)
public:
    QUuid id = QUuid::createUuid();
    QString title;
    QString brief;
    QDateTime updatedAt;
    // Added to the subtitle, to try long ones.
    QString note;

    static inline QDateTime now = QDateTime::currentDateTimeUtc();

    QString subtitle() const
    {
        const qint64 minutes = updatedAt.secsTo(now) / 60;
        return (brief.isEmpty() ? QStringLiteral("draft · ") : QStringLiteral("edited "))
               + QStringLiteral("%1 min. ago").arg(minutes) + note;
    }
    bool operator==(const StandInProject &other) const { return id == other.id; }
};

class StandInProjectStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<StandInProject> projects READ projects NOTIFY projectsChanged)
public:
    QList<StandInProject> list;
    int recentCalls = 0;

    const QList<StandInProject> &projects() const { return list; }

    Q_INVOKABLE QList<StandInProject> recent(int limit)
    {
        ++recentCalls;
        QList<StandInProject> sorted = list;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
        return sorted.mid(0, std::max(limit, 0));
    }

    // `count` projects, the first changed most recently, one minute apart.
    void fill(int count, const QString &titlePrefix = QStringLiteral("Project"))
    {
        list.clear();
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list.append({QUuid::createUuid(), QStringLiteral("%1 %2").arg(titlePrefix).arg(i), {},
                         StandInProject::now.addSecs(-60 * (i + 1))});
        emit projectsChanged();
    }
    void add(const StandInProject &project)
    {
        list.prepend(project);
        emit projectsChanged();
    }
    void removeAt(int index)
    {
        list.removeAt(index);
        emit projectsChanged();
    }
    void editBrief(int index, const QString &brief)
    {
        list[index].brief = brief;
        list[index].title += QStringLiteral(" (edited)");
        list[index].updatedAt = StandInProject::now;
        emit projectsChanged();
    }

signals:
    void projectsChanged();
};

class StandInProjectViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant current READ current NOTIFY currentChanged)
public:
    StandInProjectStore *store = nullptr;
    QVariant currentProject;
    // Every call in order, "select <id>", shared with whoever else records.
    QStringList *log = nullptr;

    QVariant current() const { return currentProject; }
    void setCurrent(const QVariant &project)
    {
        currentProject = project;
        emit currentChanged();
    }

    Q_INVOKABLE void selectProject(const QUuid &id)
    {
        if (log)
            log->append(QStringLiteral("select ") + id.toString(QUuid::WithoutBraces));
        for (const StandInProject &project : std::as_const(store->list)) {
            if (project.id == id) {
                setCurrent(QVariant::fromValue(project));
                return;
            }
        }
    }

signals:
    void currentChanged();
};
