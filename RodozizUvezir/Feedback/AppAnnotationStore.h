#pragma once

#include "Feedback/AppAnnotation.h"

#include <QList>
#include <QObject>
#include <QVariantList>

#include <functional>

// The one owner of the notes pinned on the window. Every change rewrites
// "app-feedback.json" whole and atomically, so a note is saved when the call
// returns. Annotate mode and the preselected route start afresh each launch.
class AppAnnotationStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList annotations READ annotationItems NOTIFY annotationsChanged)
    Q_PROPERTY(bool annotateMode READ annotateMode WRITE setAnnotateMode NOTIFY annotateModeChanged)
    Q_PROPERTY(QString defaultRoute READ defaultRoute WRITE setDefaultRoute NOTIFY defaultRouteChanged)

public:
    using Clock = std::function<QDateTime()>;

    // `folder` holds the notes file; it is created when missing.
    explicit AppAnnotationStore(const QString &folder = {}, QObject *parent = nullptr);

    const QList<AppAnnotation> &annotations() const { return m_annotations; }
    QVariantList annotationItems() const;
    bool annotateMode() const { return m_annotateMode; }
    void setAnnotateMode(bool on);
    QString defaultRoute() const { return m_defaultRoute; }
    void setDefaultRoute(const QString &route);
    QString filePath() const { return m_filePath; }

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The note as stored, for callers that need its fresh id.
    AppAnnotation add(double x, double y, const QString &body, const QString &routedTo);
    Q_INVOKABLE void updateBody(const QUuid &id, const QString &body);
    Q_INVOKABLE void updateRoute(const QUuid &id, const QString &routedTo);
    Q_INVOKABLE void remove(const QUuid &id);
    Q_INVOKABLE void clear();

signals:
    void annotationsChanged();
    void annotateModeChanged();
    void defaultRouteChanged();

private:
    void load();
    void pruneEmpty();
    void persist();
    AppAnnotation *find(const QUuid &id);

    QString m_filePath;
    QList<AppAnnotation> m_annotations;
    bool m_annotateMode = false;
    QString m_defaultRoute = QStringLiteral("claude");
    // The file held something we could not read; it is moved aside before
    // the first write replaces it.
    bool m_keepAsideBeforeWrite = false;
    Clock m_clock = [] { return QDateTime::currentDateTimeUtc(); };
};
