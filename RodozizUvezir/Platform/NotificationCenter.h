#pragma once

#include <QObject>
#include <QVariantMap>

#include <functional>

// The studio's one in-process notification bus. Names are used as they stand
// ("dazeror.soulChanged"); observers run synchronously on the main thread in
// the order they were added, and only while their context object lives.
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
