#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A view's observer of NotificationCenter names. Posts from any thread reach
// `received` on the observer's own (main) thread; the observation ends with
// the observer, so a closed view leaves nothing behind.
class NotificationObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
public:
    explicit NotificationObserver(QObject *parent = nullptr);

    const QStringList &names() const { return m_names; }
    void setNames(const QStringList &names);

signals:
    void namesChanged();
    void received(const QString &name, const QVariantMap &userInfo);

private:
    void onPosted(const QString &name, const QVariantMap &userInfo);

    QStringList m_names;
};
