/*
 * Runs a fleet scan as a chain of coroutines. It reads this machine's facts on a worker thread,
 * then the neighbour table and the default gateway, then asks each neighbour for an Ollama model
 * list through a small pool of workers that share one queue, and finally sorts the nodes. Only
 * scan() publishes anything: progress lines, a counter of running scans and the last snapshot. The
 * static steps leave the object alone. After each suspension a QPointer guards every use of the
 * object, because the service can be destroyed while a scan is waiting.
 */
#include "FleetScanService.h"

#include "Platform/DefaultGateway.h"
#include "Platform/Network.h"

#include <QCollator>
#include <QNetworkProxy>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Entry = NeighbourTable::Entry;

// Decimal gigabytes of 1e9 bytes, unlike the 2^30-byte GB in HardwareProfiler. For example, 16e9
// bytes gives 16.0.
double decimalGB(qint64 bytes)
{
    return double(bytes) / 1e9;
}

FleetNode lanNode(const Entry &entry, const std::optional<QString> &gateway, bool runsOllama)
{
    // The gateway is matched by exact address text against the entry's address. With no known
    // gateway, no node becomes a router.
    const bool isGateway = gateway && *gateway == entry.ip;
    FleetNode node;
    node.id = entry.ip;
    node.displayName = isGateway ? FleetScanService::routerNamePrefix + entry.ip : entry.ip;
    node.kind = runsOllama ? FleetNode::gpuBox : isGateway ? FleetNode::router : FleetNode::lanDevice;
    // Every neighbour-table entry is marked reachable, whatever its probe returned.
    node.reachable = true;
    node.hasANE = false;
    node.ipAddress = entry.ip;
    node.macAddress = entry.mac;
    node.runsOllama = runsOllama;
    return node;
}

// Rank 0 for Ollama servers, 1 for the router, 2 for every other kind.
int sortRank(const FleetNode &node)
{
    if (node.kind == FleetNode::gpuBox)
        return 0;
    return node.kind == FleetNode::router ? 1 : 2;
}

// Ollama servers, then the router, then the rest; by address in natural
// order within each group (".9" before ".10").
void sortLanNodes(QList<FleetNode> &nodes)
{
    // Not the C locale: its collation is plain code-point order, without numbers.
    QCollator collator(QLocale(QLocale::English));
    collator.setNumericMode(true);
    std::stable_sort(nodes.begin(), nodes.end(), [&](const FleetNode &a, const FleetNode &b) {
        if (sortRank(a) != sortRank(b))
            return sortRank(a) < sortRank(b);
        return collator.compare(a.id, b.id) < 0;
    });
}

// The addresses still to probe, shared by the probing workers.
struct ProbeQueue
{
    QList<Entry> entries;
    std::optional<QString> gateway;
    // A copy of the options, so each probe reads the same port and deadline.
    FleetScanService::Options options;
    QNetworkAccessManager *manager = nullptr;
    // Index of the next entry that no worker has claimed yet.
    qsizetype next = 0;
    // Sized to match the entries before any worker starts, so each worker writes its result into
    // the slot of the entry it claimed.
    QList<FleetNode> nodes;
};

// Claims an index and advances `next` before the co_await. A worker that resumes later therefore
// always picks a later entry, and no entry is probed twice. A worker that finds nothing left
// returns at once.
QCoro::Task<> probeWorker(ProbeQueue &queue)
{
    while (queue.next < queue.entries.size()) {
        const qsizetype index = queue.next++;
        // Copied, so the worker does not hold a reference into the list across the suspension.
        const Entry entry = queue.entries.at(index);
        const bool runsOllama = co_await FleetScanService::probeOllama(*queue.manager, entry.ip, queue.options);
        queue.nodes[index] = lanNode(entry, queue.gateway, runsOllama);
    }
}

QString closingLine(qsizetype count)
{
    // 1 gives "Found 1 device." and 3 gives "Found 3 devices."
    return QStringLiteral("Found %1 device%2.").arg(count).arg(count == 1 ? "" : "s");
}

} // namespace

FleetScanService::FleetScanService(QObject *parent)
    : FleetScanService(Options{}, parent)
{
}

FleetScanService::FleetScanService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

QString FleetScanService::lastSnapshotJSON() const
{
    // Before the first scan this is the empty snapshot's JSON.
    return m_lastSnapshot ? m_lastSnapshot->bridgeJSON() : FleetSnapshot::empty().bridgeJSON();
}

void FleetScanService::setProgressLine(const QString &line)
{
    // A repeated line emits no signal.
    if (line == m_progressLine)
        return;
    m_progressLine = line;
    emit progressLineChanged();
}

QCoro::Task<FleetSnapshot> FleetScanService::scan()
{
    const QPointer<FleetScanService> self(this);
    // Copied, so changes made through options() during the scan do not affect this run.
    const Options options = m_options;
    // Counts overlapping scans. The signal fires only on the step from 0 to 1.
    if (m_running++ == 0)
        emit isScanningChanged();
    setProgressLine(QStringLiteral("Reading this machine…"));

    std::function<HostFacts()> readFacts = options.hostFacts;
    if (!readFacts)
        readFacts = [] { return HostFacts::read(); };
    // Runs on the thread pool, so reading the host facts does not block the event loop.
    const HostFacts facts = co_await QtConcurrent::run(readFacts);
    // Starts with this machine alone and consented set to true. The LAN nodes are appended after
    // it, so this machine is always first.
    FleetSnapshot snapshot{{thisMachineNode(facts)}, {}, true};

    // Linux asks for no permission before a program reads its network.
    if (self)
        self->setProgressLine(QStringLiteral("Sweeping the local network…"));
    // The neighbour table and the gateway are each read with their own toolDeadline.
    const QList<Entry> entries = co_await NeighbourTable::read(options.toolDeadline);
    const std::optional<QString> gateway = co_await DefaultGateway::read(options.toolDeadline);

    if (self)
        self->setProgressLine(QStringLiteral("Probing for compute peers…"));
    snapshot.nodes += co_await buildLanNodes(entries, gateway, options);
    // The profile keeps whole seconds; a snapshot reads back equal to itself.
    snapshot.scannedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);

    // If the service is gone, the caller still receives the snapshot, but nothing is published.
    // When scans overlap, the last one to reach this point sets the last snapshot.
    if (self) {
        self->m_lastSnapshot = snapshot;
        emit self->lastSnapshotChanged();
        // Pairs with the increment above. The signal fires only on the step back to 0.
        if (--self->m_running == 0)
            emit self->isScanningChanged();
        self->setProgressLine(closingLine(snapshot.deviceCount()));
    }
    co_return snapshot;
}

FleetNode FleetScanService::thisMachineNode(const HostFacts &facts)
{
    FleetNode node;
    node.id = thisMachineID;
    // With no host name, the fixed fallback name is used.
    node.displayName = facts.hostName.isEmpty() ? thisMachineFallbackName : facts.hostName;
    node.kind = FleetNode::thisMac;
    node.reachable = true;
    // The CPU brand is preferred, then the machine type. If both are empty, cpu stays unset.
    const QString cpu = facts.cpuBrand.isEmpty() ? facts.machineType : facts.cpuBrand;
    if (!cpu.isEmpty())
        node.cpu = cpu;
    node.cpuCores = facts.cpuCores;
    if (facts.memoryBytes)
        node.ramGB = decimalGB(*facts.memoryBytes);
    node.gpuName = facts.gpuName;
    node.hasANE = false;
    if (facts.rootCapacityBytes)
        node.storageGB = decimalGB(*facts.rootCapacityBytes);
    QStringList tier;
    if (node.cpu)
        tier << *node.cpu;
    // RAM is rounded to whole GB for the tier. A CPU text "X" with 15.9 GB gives the tier "X · 16
    // GB".
    if (node.ramGB)
        tier << QString::number(qint64(std::round(*node.ramGB))) + QStringLiteral(" GB");
    // With neither CPU nor RAM known, the tier stays unset rather than empty.
    if (!tier.isEmpty())
        node.tier = tier.join(QStringLiteral(" · "));
    node.runsOllama = false;
    return node;
}

QCoro::Task<QList<FleetNode>> FleetScanService::buildLanNodes(QList<NeighbourTable::Entry> entries,
                                                              std::optional<QString> gateway, Options options)
{
    // The scan's own manager, never through a proxy: the neighbours are on this link.
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> manager(
        Net::makeManager(), [](QNetworkAccessManager *done) { done->deleteLater(); });
    // deleteLater defers the manager's deletion to the event loop instead of running it as the
    // coroutine frame unwinds.
    manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

    ProbeQueue queue;
    // Repeated entries are removed, so each address is probed once.
    queue.entries = NeighbourTable::withoutRepeats(entries);
    queue.gateway = std::move(gateway);
    queue.options = options;
    queue.manager = manager.get();
    queue.nodes.resize(queue.entries.size());

    // Clamped to at least 1 and at most the number of entries. A limit of 64 with 5 entries gives
    // 5 workers. An empty table gives 0 workers and an empty list.
    const qsizetype workerCount = std::min<qsizetype>(std::max(options.maxProbesAtOnce, 1), queue.entries.size());
    std::vector<QCoro::Task<>> workers;
    workers.reserve(workerCount);
    // A QCoro task starts running when it is created, so all workers probe at once. The loop below
    // only waits for each of them to end.
    for (qsizetype i = 0; i < workerCount; ++i)
        workers.push_back(probeWorker(queue));
    // The queue lives in this frame, so every worker must finish before the frame returns.
    for (const QCoro::Task<> &worker : workers)
        co_await worker;

    sortLanNodes(queue.nodes);
    co_return queue.nodes;
}

QCoro::Task<bool> FleetScanService::probeOllama(QNetworkAccessManager &manager, QString address, Options options)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(options.ollamaPort);
    url.setPath(QStringLiteral("/api/tags"));
    // A host text that makes no valid URL gives false without sending a request.
    if (!url.isValid())
        co_return false;
    Net::Options request;
    request.deadline = options.probeDeadline;
    // Only the status counts; a large model list need not be read to its end.
    request.maxBodyBytes = 64 * 1024;
    const Net::Response response = co_await Net::get(manager, url, request);
    // Only a 200 reply that neither timed out nor was cancelled counts. Any other status, or no
    // reply at all, gives false.
    co_return response.status == 200 && response.outcome != Outcome::TimedOut
        && response.outcome != Outcome::Cancelled;
}
