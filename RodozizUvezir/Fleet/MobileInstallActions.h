#pragma once

#include <QObject>
#include <QPointer>

// The install sheet's two buttons over the phone server: both hand on its
// pairing link, and do nothing while the server has none.
class MobileInstallActions : public QObject
{
    Q_OBJECT
    // The phone web-app server: `pairingLink`.
    Q_PROPERTY(QObject *server READ server WRITE setServer NOTIFY serverChanged)

public:
    using QObject::QObject;

    QObject *server() const { return m_server; }
    void setServer(QObject *server);

    Q_INVOKABLE void copyLink() const;
    Q_INVOKABLE void openLink() const;

signals:
    void serverChanged();

private:
    QString pairingLink() const;

    QPointer<QObject> m_server;
};
