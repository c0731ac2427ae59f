#pragma once

#include "Platform/Endpoints.h"

#include <QObject>
#include <QString>
#include <QTcpServer>

// Stands in for the phone web-app server until the fleet's own exists: the
// same `start()`, `isRunning` and `lastError`, a real listener on the port of
// the endpoint table, and counts of starts and of live instances.
class CountingMobileServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
public:
    static inline int starts = 0;
    static inline int alive = 0;

    explicit CountingMobileServer(QObject *parent = nullptr) : QObject(parent) { ++alive; }
    ~CountingMobileServer() override { --alive; }

    bool isRunning() const { return m_listener.isListening(); }
    const QString &lastError() const { return m_lastError; }

    Q_INVOKABLE void start()
    {
        ++starts;
        if (m_listener.isListening())
            return;
        const auto port = quint16(Endpoints::port(Endpoints::phoneWebAppPort));
        if (!m_listener.listen(QHostAddress::LocalHost, port)) {
            m_lastError = m_listener.errorString();
            emit lastErrorChanged();
            return;
        }
        m_lastError.clear();
        emit lastErrorChanged();
        emit isRunningChanged();
    }

signals:
    void isRunningChanged();
    void lastErrorChanged();

private:
    QTcpServer m_listener;
    QString m_lastError;
};
