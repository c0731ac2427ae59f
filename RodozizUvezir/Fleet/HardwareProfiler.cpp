/*
 * Builds one memory budget for each place that can run a model. This machine's budget comes from
 * the installed physical memory, the LAN GPU host's from a single HTTP probe, and each cloud
 * host's is unlimited. probe() assembles a fresh table, replaces the stored one in a single step
 * and then stamps the time. The summaries and the QML map read that stored table.
 */
#include "HardwareProfiler.h"

#include "Core/DecimalText.h"
#include "Models/ModelServerRequest.h"
#include "Platform/Endpoints.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Binary gigabytes of 2^30 bytes, unlike the fleet scan's decimal GB.
constexpr double bytesPerGB = 1024.0 * 1024.0 * 1024.0;
constexpr double unlimited = std::numeric_limits<double>::infinity();
constexpr int ollamaPort = 11434;

// Each of these hosts gets the same reachable, unlimited budget on every probe.
const LLMHost cloudHosts[] = {LLMHost::anthropic, LLMHost::openai, LLMHost::google,
                              LLMHost::groq,      LLMHost::xai,    LLMHost::ollamaCloud};

} // namespace

HardwareProfiler::HardwareProfiler(QObject *parent) : HardwareProfiler(&MemoryInfo::physicalBytes, parent) {}

HardwareProfiler::HardwareProfiler(MemoryInfo::PhysicalBytes physicalBytes, QObject *parent)
    : QObject(parent), m_physicalBytes(std::move(physicalBytes))
{
}

HostBudget HardwareProfiler::macBudget() const
{
    // A missing reader, a missing reading or a non-positive reading all give a total of 0 and an
    // available amount of 0.
    const std::optional<double> bytes = m_physicalBytes ? m_physicalBytes() : std::nullopt;
    const double total = bytes && *bytes > 0 ? *bytes / bytesPerGB : 0;
    // Unified memory is Apple silicon's; here models use system RAM.
    return {LLMHost::mac, thisMachineName, true, total, std::max(total - systemReserveGB, 0.0), false, false};
}

QCoro::Task<> HardwareProfiler::probe()
{
    QPointer self(this);
    Budgets budgets;
    budgets.insert(LLMHost::mac, macBudget());

    const QUrl lanGPU = Endpoints::url(Endpoints::ollamaDera2);
    auto answer = probeHost(lanGPU.host(), lanGPU.port(ollamaPort));
    // This is the probe's only suspension. If the profiler is destroyed meanwhile, nothing is
    // published.
    const bool reachable = co_await answer;
    if (!self)
        co_return;
    // Only reachability is measured. The name and both sizes are the fixed constants.
    budgets.insert(LLMHost::ollamaDera2,
                   {LLMHost::ollamaDera2, lanGPUHostName, reachable, lanGPUTotalGB, lanGPUAvailableGB, true, false});

    for (LLMHost host : cloudHosts)
        budgets.insert(host, {host, host.rawValue(), true, unlimited, unlimited, false, false});

    // The whole table is replaced, so readers never see a mix of old and new budgets.
    m_budgets = budgets;
    emit budgetsChanged();
    m_lastProbe = QDateTime::currentDateTimeUtc();
    emit lastProbeChanged();
}

void HardwareProfiler::reprobe()
{
    auto task = probe();
    Q_UNUSED(task) // runs on by itself
}

QCoro::Task<bool> HardwareProfiler::probeHost(QString host, int port)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/api/tags"));
    // An endpoint with no host gives false without sending a request.
    if (host.isEmpty() || !url.isValid())
        co_return false;
    auto request = ModelServerRequest::get(url, hostProbeDeadline);
    const Net::Response response = co_await request;
    // A 200 status counts only if the response finished.
    co_return response.finished() && response.status == 200;
}

std::optional<qint64> HardwareProfiler::macMemoryGB() const
{
    // Goes through the virtual budgets(), so a subclass's table is used. macSummary and
    // macPillSummary read m_budgets directly instead.
    const Budgets all = budgets();
    const auto mac = all.constFind(LLMHost::mac);
    return mac == all.cend() ? std::nullopt : wholeGB(mac->totalGB);
}

// 15.5 rounds to 16 and 15.49 to 15. A cloud host's infinite total and any negative value give
// none.
std::optional<qint64> HardwareProfiler::wholeGB(double gigabytes)
{
    // Far beyond any machine, and never a number that does not fit.
    if (!std::isfinite(gigabytes) || gigabytes < 0 || gigabytes > 1e15)
        return std::nullopt;
    return std::llround(gigabytes);
}

QString HardwareProfiler::macSummary() const
{
    const auto mac = m_budgets.constFind(LLMHost::mac);
    if (mac == m_budgets.cend())
        return QStringLiteral("probing…");
    // Available comes first, then total: "10.0 of 16.0 GB available".
    return QStringLiteral("%1 of %2 GB available")
        .arg(DecimalText::printfOneDecimal(mac->availableGB), DecimalText::printfOneDecimal(mac->totalGB));
}

QString HardwareProfiler::macPillSummary(double usedGB) const
{
    const auto mac = m_budgets.constFind(LLMHost::mac);
    if (mac == m_budgets.cend())
        return QString();
    // The second figure is the available memory, not the total.
    return QStringLiteral("%1 of %2 GB used · %3")
        .arg(DecimalText::printfOneDecimal(usedGB), DecimalText::printfOneDecimal(mac->availableGB),
             mac->displayName);
}

QVariantMap HardwareProfiler::budgetsMap() const
{
    QVariantMap map;
    for (auto it = m_budgets.cbegin(); it != m_budgets.cend(); ++it)
        map.insert(it.key().rawValue(), QVariant::fromValue(it.value()));
    return map;
}
