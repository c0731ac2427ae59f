#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

// The studio's one in-process notification bus. Names are used as they stand
// ("dazeror.soulChanged"). An observer runs on its context object's thread,
// and only while that object lives: at once, in the order observers were
// added, for a post from that same thread; queued to it for a post from any
// other, so a worker's post never runs a view's observer off the GUI thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Observer = std::function<void(const QVariantMap &userInfo)>;

    static NotificationCenter &shared();

    Q_INVOKABLE void post(const QString &name, const QVariantMap &userInfo = {});
    Q_INVOKABLE void postDelayed(const QString &name, int delayMs, const QVariantMap &userInfo = {});

    // Calls `observer` for every post of `name` until `context` is destroyed
    // or the returned connection is disconnected.
    QMetaObject::Connection addObserver(const QString &name, QObject *context, Observer observer);

signals:
    void posted(const QString &name, const QVariantMap &userInfo);
};
