#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// A DNS-SD browse for one service type through the machine's Avahi daemon,
// delivered on the thread that made the browser. It reports when the browse
// is ready (the first result, or Avahi's "all for now" when nothing answers),
// the whole set of services seen after every change, and when it fails. One
// service resolves on request to a host and port. Subclasses stand in for the
// daemon in tests.
class ServiceBrowser : public QObject
{
    Q_OBJECT
public:
    // One service of the browse, however many interfaces and address
    // families it is seen on.
    struct Result
    {
        QString name;
        // The TXT record's keys and their raw values.
        QMap<QString, QByteArray> txt;
        friend bool operator==(const Result &, const Result &) = default;
    };

    struct Resolution
    {
        enum class HostKind { name, ipv4, ipv6, other };
        HostKind kind = HostKind::other;
        // The address in text form (an IPv6 one possibly with "%" and its
        // interface), or the host name.
        QString host;
        quint16 port = 0;
    };

    explicit ServiceBrowser(QObject *parent = nullptr);
    ~ServiceBrowser() override;

    // Starts browsing for `serviceType` ("_http._tcp") in `domain`, the
    // default domain when empty, ending any earlier browse. False, with
    // errorString() saying why, when the browse could not start (no daemon,
    // no system bus, a malformed type).
    virtual bool start(const QString &serviceType, const QString &domain = {});
    // Ends the browse; nothing is reported for it afterwards.
    virtual void stop();

    bool isBrowsing() const { return m_browsing; }
    QString errorString() const { return m_error; }
    QList<Result> results() const { return m_results; }

    // Starts resolving the named service of the running browse and returns
    // the request's number (never 0); resolved() or resolveFailed() follows,
    // each once, unless the request is cancelled first. 0 when nothing can
    // be resolved (no browse).
    virtual quint64 resolve(const QString &serviceName);
    // Frees the request's resolver; nothing is reported for it afterwards.
    virtual void cancelResolve(quint64 request);

signals:
    // Once per browse, for whichever comes first of a result and "all for now".
    void ready();
    // The daemon or the browse failed after a successful start; the browse is over.
    void failed(const QString &error);
    // After every change of the set of services, the whole set.
    void resultsChanged(const QList<ServiceBrowser::Result> &results);
    void resolved(quint64 request, const ServiceBrowser::Resolution &resolution);
    void resolveFailed(quint64 request, const QString &error);

protected:
    // For subclasses: report as the daemon would; nothing once stopped.
    void reportReady();
    void reportFailure(const QString &error);
    void reportResults(const QList<Result> &results);
    void setBrowsing(bool browsing) { m_browsing = browsing; }
    void setErrorString(const QString &error) { m_error = error; }

private:
    struct Avahi;
    std::unique_ptr<Avahi> m_avahi;
    bool m_browsing = false;
    bool m_reportedReady = false;
    QString m_error;
    QList<Result> m_results;
};
