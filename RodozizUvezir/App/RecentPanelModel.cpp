/*
 * Backs the recent-projects panel as a list model fed by two partner objects, reached only through
 * PartnerMembers. setStore and setProject swap their notify connections and read the project count
 * or current id again. followProjects and followCurrent read rows again only while the panel is
 * open. setOpen reads rows on opening and starts the minute timer, whose tick lets
 * refreshRelativeTimes update each subtitle from the row's kept record. componentComplete fills in
 * either partner left unset, taking it from the QML environment after QML has set its properties.
 */
#include "RecentPanelModel.h"

#include "App/PartnerMembers.h"
#include "Core/QmlEnvironment.h"

#include <QMetaProperty>

RecentPanelModel::RecentPanelModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // The timer runs only while the panel is open; setOpen starts and stops it.
    m_minuteTimer.setInterval(minuteMs);
    connect(&m_minuteTimer, &QTimer::timeout, this, &RecentPanelModel::refreshRelativeTimes);
}

int RecentPanelModel::rowCount(const QModelIndex &parent) const
{
    // Flat list: the children of any valid index have no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecentPanelModel::data(const QModelIndex &index, int role) const
{
    // An index past the end, for example one held across a reset, gives invalid.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case ActiveRole:
        // An empty current id makes nothing active, so rows whose id text is empty never all show
        // as active at once.
        return !m_currentId.isEmpty() && row.id == m_currentId;
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentPanelModel::roleNames() const
{
    return {{IdRole, "projectId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {ActiveRole, "active"}};
}

void RecentPanelModel::componentComplete()
{
    // Runs after QML has applied its bindings, so a store or project set in QML is kept and only a
    // missing one is looked up.
    if (!m_store)
        setStore(QmlEnvironment::lookupObject(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookupObject(this, "DesignProjectViewModel"));
}

void RecentPanelModel::setStore(QObject *store)
{
    // Setting the same object again keeps the connections and emits nothing.
    if (m_store == store)
        return;
    // The old connections are cut first, so a replaced store no longer drives followProjects.
    for (const QMetaObject::Connection &connection : std::as_const(m_storeConnections))
        disconnect(connection);
    m_storeConnections.clear();
    m_store = store;
    if (store) {
        // When `projects` has no notify signal nothing is connected, and the count then changes
        // only on a new store or the store's destruction.
        connectNotify(store, "projects", "followProjects()", m_storeConnections);
        // Queued: by the time followProjects runs, the destroyed store has left m_store null, so
        // the count reads 0.
        m_storeConnections << connect(store, &QObject::destroyed, this, &RecentPanelModel::followProjects,
                                      Qt::QueuedConnection);
    }
    emit storeChanged();
    // The count is taken at once. For example, a new store with 12 projects raises projectCount
    // from 0 to 12 and, if the panel is open, reads the rows again.
    followProjects();
}

void RecentPanelModel::setProject(QObject *project)
{
    if (m_project == project)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_projectConnections))
        disconnect(connection);
    m_projectConnections.clear();
    m_project = project;
    if (project) {
        connectNotify(project, "current", "followCurrent()", m_projectConnections);
        // Queued for the same reason as the store: once the project is gone, followCurrent reads
        // an empty id.
        m_projectConnections << connect(project, &QObject::destroyed, this, &RecentPanelModel::followCurrent,
                                        Qt::QueuedConnection);
    }
    emit projectChanged();
    followCurrent();
}

void RecentPanelModel::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    // Rows are read on each opening and then the minute tick starts; closing keeps the rows but
    // stops the tick.
    if (open) {
        readRows();
        m_minuteTimer.start();
    } else {
        m_minuteTimer.stop();
    }
    emit openChanged();
}

void RecentPanelModel::select(const QString &id)
{
    // The row's raw id (a QUuid, for example) goes back to the project; the text itself is passed
    // only when no row has that id.
    QVariant rawId = id;
    for (const Row &row : std::as_const(m_rows)) {
        if (row.id == id) {
            rawId = row.rawId;
            break;
        }
    }
    // The result is not used: with no project, or no one-argument selectProject, nothing is
    // called, and the panel is still asked to close.
    PartnerMembers::call(m_project, "selectProject", rawId);
    emit closeRequested();
}

void RecentPanelModel::refreshRelativeTimes()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const QString subtitle = PartnerMembers::field(row.record, "subtitle").toString();
        // Only rows whose subtitle text changed are signalled, one dataChanged each, for the
        // subtitle role only.
        if (subtitle == row.subtitle)
            continue;
        row.subtitle = subtitle;
        emit dataChanged(index(i), index(i), {SubtitleRole});
    }
}

// The number of projects is followed even while the panel is closed, so a
// change seen while open is a change against what was last known.
void RecentPanelModel::followProjects()
{
    const int count = countProjects();
    // An unchanged count sends no signal and reads nothing, so a project swapped for another at
    // the same count leaves the open rows as they were.
    if (count == m_projectCount)
        return;
    m_projectCount = count;
    emit projectCountChanged();
    if (m_open)
        readRows();
}

void RecentPanelModel::followCurrent()
{
    const QString id = readCurrentId();
    if (id == m_currentId)
        return;
    m_currentId = id;
    emit currentIdChanged();
    if (m_open)
        readRows();
    else if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {ActiveRole});
}

void RecentPanelModel::readRows()
{
    QList<Row> rows;
    if (m_store) {
        // Counts only the readings that call `recent`; with no store the rows are cleared without
        // one.
        ++m_readings;
        const QVariantList records =
            PartnerMembers::elements(PartnerMembers::call(m_store, "recent", rowLimit).value_or(QVariant()));
        // Capped at 50 even when recent returns more.
        for (const QVariant &record : records.mid(0, rowLimit)) {
            Row row;
            // The record is kept so refreshRelativeTimes can ask it for its subtitle again.
            row.record = record;
            row.rawId = PartnerMembers::field(record, "id");
            row.id = PartnerMembers::idText(row.rawId);
            row.title = PartnerMembers::field(record, "title").toString();
            row.subtitle = PartnerMembers::field(record, "subtitle").toString();
            rows.append(row);
        }
    }
    // A full reset: views rebuild every delegate, even for rows that did not change.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void RecentPanelModel::connectNotify(QObject *source, const char *property, const char *slot,
                                     QList<QMetaObject::Connection> &connections)
{
    const QMetaObject *meta = source->metaObject();
    const int index = meta->indexOfProperty(property);
    // A missing property, or one without a notify signal, adds no connection.
    if (index < 0 || !meta->property(index).hasNotifySignal())
        return;
    // The slot is found by its normalized signature in this class's meta-object, which also lists
    // private slots.
    const QMetaMethod follower = metaObject()->method(metaObject()->indexOfSlot(slot));
    connections << connect(source, meta->property(index).notifySignal(), this, follower);
}

int RecentPanelModel::countProjects() const
{
    // Counts every project in `projects`, not only the rowLimit rows; 0 without a store or when
    // the value is not a list.
    return m_store ? int(PartnerMembers::elements(m_store->property("projects")).size()) : 0;
}

QString RecentPanelModel::readCurrentId() const
{
    if (!m_project)
        return {};
    // Empty when there is no project, no `current`, or an id that is null or invalid.
    return PartnerMembers::idText(PartnerMembers::field(m_project->property("current"), "id"));
}
