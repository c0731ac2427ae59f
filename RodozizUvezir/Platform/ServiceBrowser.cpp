/*
 * Runs a DNS-SD browse through Avahi's client library on the Qt event loop. The Avahi struct backs
 * Avahi's poll interface with socket notifiers and single-shot timers parented to the browser,
 * creates the client and one service browser, and keeps services by name with their interface and
 * protocol instances and TXT record. Avahi's callbacks only read what they need and queue the work
 * through later(), which drops it once the browse that made it has been stopped or restarted. The
 * queued work updates the map, starts or frees resolvers and calls reportResults, reportReady or
 * reportFailure, which emit the signals. Resolve requests are numbered and kept until their result
 * arrives or they are cancelled.
 */
#include "ServiceBrowser.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <map>

#include <net/if.h>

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
    // The last event delivered; watch_get_events returns it to Avahi while the callback runs.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    // One notifier per direction. The read one also stands for hang-up and error, which are
    // delivered as IN.
    QSocketNotifier *reader = nullptr;
    QSocketNotifier *writer = nullptr;
};

struct AvahiTimeout
{
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    // Single-shot timer owned by the browser, deleted later by freeTimeout.
    QTimer *timer = nullptr;
};

namespace {

QObject *pollOwner(const AvahiPoll *api)
{
    return static_cast<QObject *>(api->userdata);
}

void deliverWatchEvent(AvahiWatch *watch, AvahiWatchEvent event)
{
    // Stored before the call so that Avahi's watch_get_events, called from inside the callback,
    // sees this event.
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
    // Fills fd, callback and userdata in member order; happened starts empty and the notifiers are
    // set just below.
    auto *watch = new AvahiWatch{fd, callback, userdata};
    watch->reader = new QSocketNotifier(fd, QSocketNotifier::Read, pollOwner(api));
    watch->writer = new QSocketNotifier(fd, QSocketNotifier::Write, pollOwner(api));
    // The notifier is the connection's context, so once deleteLater destroys it the lambda can no
    // longer run with a freed watch.
    QObject::connect(watch->reader, &QSocketNotifier::activated, watch->reader,
                     [watch] { deliverWatchEvent(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->writer, &QSocketNotifier::activated, watch->writer,
                     [watch] { deliverWatchEvent(watch, AVAHI_WATCH_OUT); });
    // Both notifiers always exist; only the directions Avahi asked for are enabled.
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
        // Disabled now so no further activation reaches the watch deleted below. deleteLater is
        // used because this can run inside that notifier's own activation.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    delete watch;
}

// Avahi's times are absolute wall-clock times.
void armTimeout(AvahiTimeout *timeout, const struct timeval *when)
{
    // A null time means Avahi wants the timeout disarmed.
    if (!when) {
        timeout->timer->stop();
        return;
    }
    // avahi_age is how long ago `when` was, in microseconds. A time now or past fires at once; a
    // future one is rounded up to whole milliseconds and so never fires early. For example, 1500
    // µs ahead gives age -1500, and (1500 + 999) / 1000 = 2 ms.
    const AvahiUsec age = avahi_age(when);
    timeout->timer->start(age >= 0 ? 0 : int((-age + 999) / 1000));
}

AvahiTimeout *newTimeout(const AvahiPoll *api, const struct timeval *when, AvahiTimeoutCallback callback,
                         void *userdata)
{
    auto *timeout = new AvahiTimeout{callback, userdata, new QTimer(pollOwner(api))};
    timeout->timer->setSingleShot(true);
    // Single-shot, so it fires again only when armTimeout restarts it.
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    armTimeout(timeout, when);
    return timeout;
}

void freeTimeout(AvahiTimeout *timeout)
{
    timeout->timer->stop();
    // deleteLater, since this can run inside the timer's own timeout signal.
    timeout->timer->deleteLater();
    delete timeout;
}

QString avahiErrorText(int error)
{
    return QString::fromUtf8(avahi_strerror(error));
}

// TXT values may be any bytes; keys are text up to the first "=".
QMap<QString, QByteArray> txtMap(AvahiStringList *txt)
{
    QMap<QString, QByteArray> map;
    for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item)) {
        const QByteArray entry(reinterpret_cast<const char *>(avahi_string_list_get_text(item)),
                               qsizetype(avahi_string_list_get_size(item)));
        const qsizetype equals = entry.indexOf('=');
        const QString key = QString::fromUtf8(equals < 0 ? entry : entry.left(equals));
        // An entry with an empty key is skipped, and of repeated keys the first wins. For example,
        // "a=1", "a=2", "flag" give a→1 and flag→empty.
        if (!key.isEmpty() && !map.contains(key))
            map.insert(key, equals < 0 ? QByteArray() : entry.mid(equals + 1));
    }
    return map;
}

ServiceBrowser::Resolution resolutionOf(AvahiIfIndex interface, const AvahiAddress *address, uint16_t port)
{
    ServiceBrowser::Resolution resolution;
    resolution.port = port;
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    // Without a printable address only the port is set: kind stays other and host stays empty.
    if (!address || !avahi_address_snprint(text, sizeof text, address))
        return resolution;
    resolution.host = QString::fromLatin1(text);
    if (address->proto == AVAHI_PROTO_INET) {
        resolution.kind = ServiceBrowser::Resolution::HostKind::ipv4;
    } else if (address->proto == AVAHI_PROTO_INET6) {
        resolution.kind = ServiceBrowser::Resolution::HostKind::ipv6;
        // A link-local address is only usable with its interface.
        char name[IF_NAMESIZE] = {};
        // A textual check of the fe80 prefix. The scope is appended as the interface name, and
        // left off when the index is negative or has no name.
        if (resolution.host.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive) && interface >= 0
            && if_indextoname(unsigned(interface), name))
            resolution.host += QLatin1Char('%') + QString::fromLatin1(name);
    }
    return resolution;
}

} // namespace

struct ServiceBrowser::Avahi
{
    explicit Avahi(ServiceBrowser *owner)
    {
        // userdata is the browser, so pollOwner makes every notifier and timer its child.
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
        // The client frees every browser and resolver made through it.
        if (client)
            avahi_client_free(client);
    }

    // A service as the browse sees it: one instance per interface and
    // address family, and its TXT record once a resolver has read it.
    struct Instance
    {
        AvahiIfIndex interface;
        AvahiProtocol protocol;
        // contains and removeAll in addInstance and removeInstance rely on this equality of
        // interface and protocol.
        bool operator==(const Instance &) const = default;
    };
    struct Service
    {
        // type and domain come from the first instance and are reused by resolve().
        QByteArray type;
        QByteArray domain;
        QList<Instance> instances;
        QMap<QString, QByteArray> txt;
        // Gates publication; set once the TXT resolver answered or failed, or when it could not be
        // made.
        bool txtKnown = false;
        // The running TXT resolver, freed when it answers or when the service's last instance
        // goes.
        AvahiServiceResolver *txtResolver = nullptr;
    };

    // Avahi calls back from inside its own calls (the client's first state
    // comes during avahi_client_new); the browser hears of it from the event
    // loop, and only while the browse it belongs to still runs.
    void later(ServiceBrowser *owner, std::function<void(ServiceBrowser *)> report)
    {
        QMetaObject::invokeMethod(
            owner,
            [browser = QPointer(owner), generation = this->generation, report = std::move(report)] {
                // The QPointer drops the work when the browser is gone. The generation check drops
                // it when stop() freed this struct or start() made a new one, so a late report
                // never reaches another browse.
                if (browser && browser->m_avahi && browser->m_avahi->generation == generation)
                    report(browser);
            },
            Qt::QueuedConnection);
    }

    static void onClientState(AvahiClient *client, AvahiClientState state, void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        // Only failure is acted on. m_avahi is already null while ~Avahi frees the client, because
        // unique_ptr::reset clears the pointer before deleting, so callbacks during teardown are
        // dropped.
        if (state != AVAHI_CLIENT_FAILURE || !owner->m_avahi)
            return;
        const QString error = avahiErrorText(avahi_client_errno(client));
        owner->m_avahi->later(owner, [error](ServiceBrowser *browser) { browser->reportFailure(error); });
    }

    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type, const char *domain,
                         AvahiLookupResultFlags, void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        if (!owner->m_avahi)
            return;
        switch (event) {
        // Recording the instance and marking readiness together lets the first result fire
        // ready().
        case AVAHI_BROWSER_NEW:
            owner->m_avahi->later(owner, [instance = Instance{interface, protocol}, name = QString::fromUtf8(name),
                                          type = QByteArray(type), domain = QByteArray(domain)](ServiceBrowser *self) {
                self->m_avahi->addInstance(self, name, type, domain, instance);
                self->reportReady();
            });
            break;
        case AVAHI_BROWSER_ALL_FOR_NOW:
            owner->m_avahi->later(owner, [](ServiceBrowser *self) { self->reportReady(); });
            break;
        case AVAHI_BROWSER_FAILURE: {
            const QString error = avahiErrorText(avahi_client_errno(avahi_service_browser_get_client(browser)));
            owner->m_avahi->later(owner, [error](ServiceBrowser *self) { self->reportFailure(error); });
            break;
        }
        case AVAHI_BROWSER_REMOVE:
            owner->m_avahi->later(owner, [instance = Instance{interface, protocol},
                                          name = QString::fromUtf8(name)](ServiceBrowser *self) {
                self->m_avahi->removeInstance(self, name, instance);
            });
            break;
        // Needs no action; ALL_FOR_NOW covers readiness.
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    void addInstance(ServiceBrowser *owner, const QString &name, const QByteArray &type, const QByteArray &domain,
                     Instance instance)
    {
        Service &service = services[name];
        // A repeat of the same interface and protocol is ignored.
        if (service.instances.contains(instance))
            return;
        service.instances.append(instance);
        if (service.instances.size() > 1)
            return;
        // Only the first instance of a name stores type and domain and starts the TXT resolver,
        // with any address family, so a service seen on several interfaces is read once. publish()
        // still leaves it out until txtKnown is set.
        service.type = type;
        service.domain = domain;
        service.txtResolver = avahi_service_resolver_new(client, instance.interface, instance.protocol,
                                                         name.toUtf8().constData(), type.constData(), domain.constData(),
                                                         AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &Avahi::onTxt, owner);
        // Without a resolver the service is still listed, with no TXT record.
        service.txtKnown = !service.txtResolver;
        publish(owner);
    }

    void removeInstance(ServiceBrowser *owner, const QString &name, Instance instance)
    {
        auto found = services.find(name);
        if (found == services.end())
            return;
        found->instances.removeAll(instance);
        // The service stays while any instance remains. With the last one gone, its pending TXT
        // resolver is freed and the set published; reportResults drops that publish when nothing
        // visible changed, as for a service whose TXT was still unknown.
        if (!found->instances.isEmpty())
            return;
        if (found->txtResolver)
            avahi_service_resolver_free(found->txtResolver);
        services.erase(found);
        publish(owner);
    }

    static void onTxt(AvahiServiceResolver *resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char *, const char *, const char *, const char *, const AvahiAddress *, uint16_t,
                      AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        if (!owner->m_avahi)
            return;
        // A failed read still marks the record known, with an empty map, so the service is listed
        // anyway.
        QMap<QString, QByteArray> record = event == AVAHI_RESOLVER_FOUND ? txtMap(txt) : QMap<QString, QByteArray>();
        owner->m_avahi->later(owner, [resolver, record = std::move(record)](ServiceBrowser *self) {
            for (Service &service : self->m_avahi->services) {
                // If the service was removed meanwhile, its resolver was freed there and nothing
                // matches here, so the report does nothing.
                if (service.txtResolver != resolver)
                    continue;
                avahi_service_resolver_free(resolver);
                service.txtResolver = nullptr;
                service.txt = record;
                service.txtKnown = true;
                self->m_avahi->publish(self);
                return;
            }
        });
    }

    // Services whose TXT record is still being read wait for it, so that a
    // service is first reported whole.
    void publish(ServiceBrowser *owner)
    {
        QList<Result> results;
        for (auto it = services.cbegin(); it != services.cend(); ++it) {
            // The map is sorted by name, so equal sets give equal lists for the comparison in
            // reportResults.
            if (it->txtKnown)
                results.append(Result{it.key(), it->txt});
        }
        owner->reportResults(results);
    }

    quint64 resolve(ServiceBrowser *owner, const QString &name)
    {
        const auto found = services.constFind(name);
        // An unknown name, or one with no instance left, gives 0.
        if (found == services.cend() || found->instances.isEmpty())
            return 0;
        // An IPv4 address first: it needs no interface to be reached.
        Instance instance = found->instances.constFirst();
        for (const Instance &candidate : found->instances) {
            if (candidate.protocol == AVAHI_PROTO_INET)
                instance = candidate;
        }
        AvahiServiceResolver *resolver = avahi_service_resolver_new(
            client, instance.interface, instance.protocol, name.toUtf8().constData(), found->type.constData(),
            found->domain.constData(), instance.protocol, AvahiLookupFlags(0), &Avahi::onResolved, owner);
        if (!resolver)
            return 0;
        // One counter shared by every browser, starting at 1, so 0 stays free to mean failure and
        // numbers are never reused across restarts.
        static quint64 lastRequest = 0;
        const quint64 request = ++lastRequest;
        resolvers.emplace(request, resolver);
        return request;
    }

    void cancelResolve(quint64 request)
    {
        // Unknown or finished numbers are ignored. A result already queued for a cancelled request
        // is dropped by the resolvers check in onResolved's queued work.
        const auto found = resolvers.find(request);
        if (found == resolvers.end())
            return;
        avahi_service_resolver_free(found->second);
        resolvers.erase(found);
    }

    static void onResolved(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol,
                           AvahiResolverEvent event, const char *, const char *, const char *, const char *,
                           const AvahiAddress *address, uint16_t port, AvahiStringList *, AvahiLookupResultFlags,
                           void *userdata)
    {
        auto *owner = static_cast<ServiceBrowser *>(userdata);
        if (!owner->m_avahi)
            return;
        quint64 request = 0;
        // The resolver is mapped back to its number by a linear search; one no longer in the map,
        // because it was cancelled, is ignored.
        for (const auto &[number, pending] : owner->m_avahi->resolvers) {
            if (pending == resolver)
                request = number;
        }
        if (!request)
            return;
        // Any other event is treated as failure and reported with the client's error text.
        if (event == AVAHI_RESOLVER_FOUND) {
            const Resolution resolution = resolutionOf(interface, address, port);
            owner->m_avahi->later(owner, [request, resolution](ServiceBrowser *self) {
                if (!self->m_avahi->resolvers.count(request))
                    return;
                // Freed before the signal, so a slot may resolve again or cancel freely and the
                // request is never reported twice.
                self->m_avahi->cancelResolve(request);
                emit self->resolved(request, resolution);
            });
        } else {
            const QString error = avahiErrorText(avahi_client_errno(avahi_service_resolver_get_client(resolver)));
            owner->m_avahi->later(owner, [request, error](ServiceBrowser *self) {
                if (!self->m_avahi->resolvers.count(request))
                    return;
                self->m_avahi->cancelResolve(request);
                emit self->resolveFailed(request, error);
            });
        }
    }

    AvahiPoll poll{};
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;
    // Stamped by start() from a counter; queued work carries it and is dropped when it differs.
    quint64 generation = 0;
    QMap<QString, Service> services;
    // Resolve requests by number while their resolver runs.
    std::map<quint64, AvahiServiceResolver *> resolvers;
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
    // Ends any earlier browse; the fresh generation below makes its queued reports void.
    stop();
    m_error.clear();
    static quint64 lastGeneration = 0;
    // In place before the calls below: Avahi reports from inside them.
    m_avahi = std::make_unique<Avahi>(this);
    m_avahi->generation = ++lastGeneration;
    int error = 0;
    m_avahi->client = avahi_client_new(&m_avahi->poll, AvahiClientFlags(0), &Avahi::onClientState, this, &error);
    if (!m_avahi->client) {
        // Without a client the struct goes and isBrowsing stays false.
        m_avahi.reset();
        m_error = avahiErrorText(error);
        return false;
    }
    const QByteArray type = serviceType.toUtf8();
    const QByteArray domainName = domain.toUtf8();
    // A null domain makes Avahi browse its default domain.
    m_avahi->browser = avahi_service_browser_new(m_avahi->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                 type.constData(), domain.isEmpty() ? nullptr : domainName.constData(),
                                                 AvahiLookupFlags(0), &Avahi::onBrowse, this);
    if (!m_avahi->browser) {
        // Read before the reset below, which frees the client.
        m_error = avahiErrorText(avahi_client_errno(m_avahi->client));
        m_avahi.reset();
        return false;
    }
    // A failure queued during avahi_client_new carries this generation, so it is still delivered
    // and reportFailure then ends the browse.
    m_reportedReady = false;
    m_browsing = true;
    return true;
}

void ServiceBrowser::stop()
{
    m_browsing = false;
    // Frees the client and with it every browser and resolver. Pending resolves end without a
    // signal, and queued work fails its m_avahi check. m_error is kept.
    m_avahi.reset();
    m_results.clear();
}

quint64 ServiceBrowser::resolve(const QString &serviceName)
{
    return m_avahi ? m_avahi->resolve(this, serviceName) : 0;
}

void ServiceBrowser::cancelResolve(quint64 request)
{
    if (m_avahi)
        m_avahi->cancelResolve(request);
}

void ServiceBrowser::reportResults(const QList<Result> &results)
{
    // No signal once the browse is over, or when the set is unchanged.
    if (!m_browsing || results == m_results)
        return;
    m_results = results;
    emit resultsChanged(m_results);
}

void ServiceBrowser::reportReady()
{
    // ready() fires at most once per start, which resets the flag.
    if (!m_browsing || m_reportedReady)
        return;
    m_reportedReady = true;
    emit ready();
}

void ServiceBrowser::reportFailure(const QString &error)
{
    if (!m_browsing)
        return;
    // stop() clears the results without resultsChanged, and m_error is set after it, so
    // errorString() returns this error once failed() is emitted.
    stop();
    m_error = error;
    emit failed(error);
}
