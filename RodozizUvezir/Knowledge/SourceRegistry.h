#pragma once

#include <QObject>
#include <QStringList>

class NotificationCenter;
class UserDefaults;

// The folders the user connected as data sources, in the order they were
// added, kept in the user defaults across launches. Main thread only; the
// brain views hand a copy of `roots` to their background scans.
class SourceRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList roots READ roots NOTIFY rootsChanged)

public:
    static constexpr char key[] = "dazeror.connectedSources";

    // The process-wide registry over the standard defaults; loaded on first use.
    static SourceRegistry &shared();

    SourceRegistry(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent = nullptr);

    const QStringList &roots() const { return m_roots; }

    // Appends a folder not yet connected, stores the list and posts
    // "dazeror.sourcesChanged". Takes a path or a file URL.
    Q_INVOKABLE void add(const QString &folder);

    // The form a folder is kept in: absolute, without "." or ".." parts.
    static QString standardized(const QString &folder);

signals:
    void rootsChanged();

private:
    void load();
    void persist();

    UserDefaults &m_defaults;
    NotificationCenter &m_notifications;
    QStringList m_roots;
};
