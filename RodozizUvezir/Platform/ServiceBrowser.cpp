#include "ServiceBrowser.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

// Avahi's client library drives its D-Bus connection through a poll interface
// that the caller supplies; this one is the Qt event loop of the browser's
// thread. The notifiers and timers are children of the browser, and are
// only ever deleted later: Avahi frees watches from inside their own callbacks.

struct AvahiWatch
{
    int fd = -1;
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    QSocketNotifier *reader = nullptr;
    QSocketNotifier *writer = nullptr;
};

struct AvahiTimeout
{
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QTimer *timer = nullptr;
};

namespace {

QObject *pollOwner(const AvahiPoll *api)
{
    return static_cast<QObject *>(api->userdata);
}

void deliverWatchEvent(AvahiWatch *watch, AvahiWatchEvent event)
{
    watch->happened = event;
    // The callback may free the watch: nothing of it is touched afterwards.
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void updateWatch(AvahiWatch *watch, AvahiWatchEvent events)
{
    watch->reader->setEnabled(events & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR));
    watch->writer->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch *newWatch(const AvahiPoll *api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata)
{
    auto *watch = new AvahiWatch{fd, callback, userdata};
    watch->reader = new QSocketNotifier(fd, QSocketNotifier::Read, pollOwner(api));
    watch->writer = new QSocketNotifier(fd, QSocketNotifier::Write, pollOwner(api));
    QObject::connect(watch->reader, &QSocketNotifier::activated, watch->reader,
                     [watch] { deliverWatchEvent(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->writer, &QSocketNotifier::activated, watch->writer,
                     [watch] { deliverWatchEvent(watch, AVAHI_WATCH_OUT); });
    updateWatch(watch, events);
    return watch;
}

AvahiWatchEvent watchEvents(AvahiWatch *watch)
{
    return watch->happened;
}

void freeWatch(AvahiWatch *watch)
{
    for (QSocketNotifier *notifier : {watch->reader, watch->writer}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    delete watch;
}

// Avahi's times are absolute wall-clock times.
void armTimeout(AvahiTimeout *timeout, const struct timeval *when)
{
    if (!when) {
        timeout->timer->stop();
        return;
    }
    const AvahiUsec age = avahi_age(when);
    timeout->timer->start(age >= 0 ? 0 : int((-age + 999) / 1000));
}

AvahiTimeout *newTimeout(const AvahiPoll *api, const struct timeval *when, AvahiTimeoutCallback callback,
                         void *userdata)
{
    auto *timeout = new AvahiTimeout{callback, userdata, new QTimer(pollOwner(api))};
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    armTimeout(timeout, when);
    return timeout;
}

void freeTimeout(AvahiTimeout *timeout)
{
    timeout->timer->stop();
    timeout->timer->deleteLater();
    delete timeout;
}

QString avahiErrorText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

} // namespace

struct ServiceBrowser::Avahi
{
    explicit Avahi(ServiceBrowser *owner)
    {
        poll.userdata = owner;
        poll.watch_new = newWatch;
        poll.watch_update = updateWatch;
        poll.watch_get_events = watchEvents;
        poll.watch_free = freeWatch;
        poll.timeout_new = newTimeout;
        poll.timeout_update = armTimeout;
        poll.timeout_free = freeTimeout;
    }
    ~Avahi()
    {
        if (browser)
            avahi_service_browser_free(browser);
        if (client)
            avahi_client_free(client);
    }

    // Avahi calls back from inside its own calls (the client's first state
    // comes during avahi_client_new); the browser hears of it from the event
    // loop, and only while the browse it belongs to still runs.
    void later(ServiceBrowser *owner, std::function<void(ServiceBrowser *)> report)
    {
        QMetaObject::invokeMethod(
            owner,
            [browser = QPointer(owner), generation = this->generation, report = std::move(report)] {
                if (browser && browser->m_avahi && browser->m_avahi->generation == generation)
                    report(browser);
            },
            Qt::QueuedConnection);
    }

    static void onClientState(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        if (state != AVAHI_CLIENT_FAILURE || !owner->m_avahi)
            return;
        const QString error = avahiErrorText(avahi_client_errno(client));
        owner->m_avahi->later(owner, [error](ServiceBrowser *browser) { browser->reportFailure(error); });
    }

    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                         const char *, const char *, const char *, AvahiLookupResultFlags, void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        if (!owner->m_avahi)
            return;
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            owner->m_avahi->later(owner, [](ServiceBrowser *self) { self->reportReady(); });
            break;
        case AVAHI_BROWSER_FAILURE: {
            const QString error = avahiErrorText(avahi_client_errno(avahi_service_browser_get_client(browser)));
            owner->m_avahi->later(owner, [error](ServiceBrowser *self) { self->reportFailure(error); });
            break;
        }
        case AVAHI_BROWSER_REMOVE:
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    AvahiPoll poll{};
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    quint64 generation = 0;
};

ServiceBrowser::ServiceBrowser(QObject *parent) : QObject(parent)
{
}

ServiceBrowser::~ServiceBrowser()
{
    stop();
}

bool ServiceBrowser::start(const QString &serviceType, const QString &domain)
{
    stop();
    m_error.clear();
    static quint64 lastGeneration = 0;
    // In place before the calls below: Avahi reports from inside them.
    m_avahi = std::make_unique<Avahi>(this);
    m_avahi->generation = ++lastGeneration;
    int error = 0;
    m_avahi->client = avahi_client_new(&m_avahi->poll, AvahiClientFlags(0), &Avahi::onClientState, this, &error);
    if (!m_avahi->client) {
        m_avahi.reset();
        m_error = avahiErrorText(error);
        return false;
    }
    const QByteArray type = serviceType.toUtf8();
    const QByteArray domainName = domain.toUtf8();
    m_avahi->browser = avahi_service_browser_new(m_avahi->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                 type.constData(), domain.isEmpty() ? nullptr : domainName.constData(),
                                                 AvahiLookupFlags(0), &Avahi::onBrowse, this);
    if (!m_avahi->browser) {
        m_error = avahiErrorText(avahi_client_errno(m_avahi->client));
        m_avahi.reset();
        return false;
    }
    m_reportedReady = false;
    m_browsing = true;
    return true;
}

void ServiceBrowser::stop()
{
    m_browsing = false;
    m_avahi.reset();
}

void ServiceBrowser::reportReady()
{
    if (!m_browsing || m_reportedReady)
        return;
    m_reportedReady = true;
    emit ready();
}

void ServiceBrowser::reportFailure(const QString &error)
{
    if (!m_browsing)
        return;
    stop();
    m_error = error;
    emit failed(error);
}
