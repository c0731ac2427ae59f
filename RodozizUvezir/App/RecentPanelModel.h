#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariant>

// The rows of the recent-projects panel. The project store and the current
// design project are read through their published members only (`projects`,
// `recent(limit)`, `current`, `selectProject(id)`; a project's `id`, `title`
// and `subtitle`), so either partner may be absent: without a store the panel
// is empty, without a current project no row is active.
//
// The rows are read again at exactly three moments: when the panel opens,
// when the number of projects changes while it is open, and when the current
// project's id changes while it is open. In between they keep what they were
// read with; only the relative time in each subtitle is worked out again, on
// the minute tick while the panel is open.
class RecentPanelModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)

    // Taken from the QML environment ("ProjectStore", "DesignProjectViewModel")
    // when left unset.
    Q_PROPERTY(QObject *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)
    // Live: every project of the store, not only the rows.
    Q_PROPERTY(int projectCount READ projectCount NOTIFY projectCountChanged)
    // Live; empty without a current project.
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentIdChanged)

public:
    static constexpr int rowLimit = 50;
    static constexpr int minuteMs = 60 * 1000;

    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, ActiveRole };
    Q_ENUM(Role)

    explicit RecentPanelModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject *store() const { return m_store; }
    void setStore(QObject *store);
    QObject *project() const { return m_project; }
    void setProject(QObject *project);
    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    int projectCount() const { return m_projectCount; }
    const QString &currentId() const { return m_currentId; }

    // How many times the rows were read; a reading is a call of `recent`.
    int readings() const { return m_readings; }
    const QTimer &minuteTimer() const { return m_minuteTimer; }

    // Makes the project current, then asks the panel to close; a project the
    // store no longer has only closes it.
    Q_INVOKABLE void select(const QString &id);

    void classBegin() override {}
    void componentComplete() override;

public slots:
    // The minute tick: each subtitle worked out again from its read record.
    void refreshRelativeTimes();

signals:
    void storeChanged();
    void projectChanged();
    void openChanged();
    void projectCountChanged();
    void currentIdChanged();
    void closeRequested();

private slots:
    void followProjects();
    void followCurrent();

private:
    struct Row
    {
        QVariant record;
        QVariant rawId;
        QString id;
        QString title;
        QString subtitle;
    };

    void readRows();
    void connectNotify(QObject *source, const char *property, const char *slot,
                       QList<QMetaObject::Connection> &connections);
    int countProjects() const;
    QString readCurrentId() const;

    QPointer<QObject> m_store;
    QPointer<QObject> m_project;
    QList<QMetaObject::Connection> m_storeConnections;
    QList<QMetaObject::Connection> m_projectConnections;
    QList<Row> m_rows;
    QTimer m_minuteTimer;
    bool m_open = false;
    int m_projectCount = 0;
    QString m_currentId;
    int m_readings = 0;
};
