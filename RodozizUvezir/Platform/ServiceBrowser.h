#pragma once

#include <QObject>
#include <QString>

#include <memory>

// A DNS-SD browse for one service type through the machine's Avahi daemon,
// delivered on the thread that made the browser. It reports when the browse
// is ready (the first result, or Avahi's "all for now" when nothing answers)
// and when it fails; the results themselves are not kept. Subclasses stand in
// for the daemon in tests.
class ServiceBrowser : public QObject
{
    Q_OBJECT
public:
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

signals:
    // Once per browse, for whichever comes first of a result and "all for now".
    void ready();
    // The daemon or the browse failed after a successful start; the browse is over.
    void failed(const QString &error);

protected:
    // For subclasses: report as the daemon would; nothing once stopped.
    void reportReady();
    void reportFailure(const QString &error);
    void setBrowsing(bool browsing) { m_browsing = browsing; }
    void setErrorString(const QString &error) { m_error = error; }

private:
    struct Avahi;
    std::unique_ptr<Avahi> m_avahi;
    bool m_browsing = false;
    bool m_reportedReady = false;
    QString m_error;
};
