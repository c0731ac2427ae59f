#pragma once

#include "Platform/ServiceBrowser.h"

#include <QList>
#include <QMap>
#include <QString>

// Stands in for the Avahi daemon: the test sets the result set and answers
// resolutions by hand. Nothing leaves the process.
class FakeServiceBrowser : public ServiceBrowser
{
    Q_OBJECT
public:
    int starts = 0;
    // Set to make start() fail, as without a daemon.
    QString startError;
    QString browsedType;
    QString browsedDomain;
    // Resolutions asked for and neither answered nor cancelled, by number.
    QMap<quint64, QString> pending;
    QList<quint64> cancelled;

    bool start(const QString &serviceType, const QString &domain = {}) override
    {
        ++starts;
        browsedType = serviceType;
        browsedDomain = domain;
        if (!startError.isEmpty()) {
            setErrorString(startError);
            return false;
        }
        setBrowsing(true);
        return true;
    }
    void stop() override
    {
        setBrowsing(false);
        for (quint64 request : pending.keys())
            cancelled << request;
        pending.clear();
    }
    quint64 resolve(const QString &serviceName) override
    {
        pending.insert(++m_last, serviceName);
        return m_last;
    }
    void cancelResolve(quint64 request) override
    {
        if (pending.remove(request))
            cancelled << request;
    }

    void show(const QList<Result> &results) { reportResults(results); }
    void fail(const QString &error) { reportFailure(error); }
    // Answers the newest pending resolution.
    void answer(Resolution::HostKind kind, const QString &host, quint16 port)
    {
        if (pending.isEmpty())
            return;
        const quint64 request = pending.lastKey();
        pending.remove(request);
        emit resolved(request, Resolution{kind, host, port});
    }
    void answerFailure()
    {
        if (pending.isEmpty())
            return;
        const quint64 request = pending.lastKey();
        pending.remove(request);
        emit resolveFailed(request, QStringLiteral("Timeout reached"));
    }

private:
    quint64 m_last = 0;
};
