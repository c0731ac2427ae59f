/*
 * A process-wide bus: post emits one signal carrying the name, and each observer is its own
 * connection to that signal that checks the name itself. Every observer therefore sees every post.
 */
#include "NotificationCenter.h"

#include <QPointer>
#include <QTimer>

NotificationCenter &NotificationCenter::shared()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    emit posted(name, userInfo);
}

void NotificationCenter::postDelayed(const QString &name, int delayMs, const QVariantMap &userInfo)
{
    // The timer is bound to the center, so the delayed post runs on the center's thread and is
    // dropped if the center is gone.
    QTimer::singleShot(delayMs, this, [this, name, userInfo] { post(name, userInfo); });
}

QMetaObject::Connection NotificationCenter::addObserver(const QString &name, QObject *context,
                                                        Observer observer)
{
    return connect(this, &NotificationCenter::posted, context,
                   [name, observer = std::move(observer)](const QString &postedName,
                                                          const QVariantMap &userInfo) {
                       if (postedName == name)
                           observer(userInfo);
                   },
                   Qt::AutoConnection);
}
