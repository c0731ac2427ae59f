/*
 * Watches this machine's memory and unloads models from the local model server when it runs short.
 * snapshotMemoryState reads a meminfo snapshot, derives a pressure level from free GB and a
 * recommended mode from total GB, and emits a change signal for each value that moved. start takes
 * one snapshot, attaches a pressure source whose events sample early and, on critical, evict, then
 * starts the periodic timer. makeRoomFor drives evictLargest, which asks the server which models
 * are loaded, unloads the largest one that is neither embedding-related nor held, waits for memory
 * to settle and samples again. Holds are counted per listed model name.
 */
#include "MemoryPressureGuard.h"

#include "Core/DecimalText.h"
#include "Models/ModelServerRequest.h"
#include "Platform/Diagnostics.h"
#include "Platform/Endpoints.h"
#include "Platform/Json.h"
#include "Platform/UrlPath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

struct ModelCost
{
    const char *model;
    double gb;
};

// An ordered list, not a map: a name that only shares a family takes the
// first entry of that family, so "qwen2.5:14b" costs what "qwen2.5:7b" does.
constexpr ModelCost modelCostGB[] = {
    {"o-designer:14b", 10.0},   {"o-builder:14b", 10.0}, {"o-designer:latest", 10.0}, {"o-builder:latest", 10.0},
    {"qwen2.5:7b", 5.5},        {"llava:7b", 5.5},       {"gemma3:4b", 3.8},          {"dazeror:4b", 3.8},
    {"llama3.2:3b", 2.5},       {"qwen2.5:1.5b", 1.2},   {"nomic-embed-text:latest", 0.4},
};
// Cost assumed for a name matching no entry and no family.
constexpr double unknownModelCostGB = 4.0;

constexpr qint64 bytesPerMB = 1024 * 1024;

// rawValue and the FromRawValue lookups index these by int(enum), so each name's position is its
// enum value.
const char *const pressureNames[] = {"normal", "warning", "critical"};
const char *const modeNames[] = {"full", "smallLocal", "cloudOnly"};

QString family(const char *key)
{
    const QString text = QString::fromLatin1(key);
    // Text before the first colon: "qwen2.5:7b" gives "qwen2.5"; a key with no colon gives the
    // whole key, as left() of a negative count returns the full string.
    return text.left(text.indexOf(QLatin1Char(':')));
}

void logGuard(const QString &message)
{
    Diagnostics::log(QStringLiteral("MemGuard"), message);
}

MemoryPressureGuard::Pressure pressureFor(double freeGB)
{
    // Example: 1.5 GB free is critical, 3 GB is warning, 4 GB and above is normal.
    if (freeGB < 2)
        return MemoryPressureGuard::Pressure::critical;
    if (freeGB < 4)
        return MemoryPressureGuard::Pressure::warning;
    return MemoryPressureGuard::Pressure::normal;
}

MemoryPressureGuard::Mode modeFor(double totalGB)
{
    // Example: 8 GB total recommends cloudOnly, 16 GB smallLocal, 32 GB full.
    if (totalGB < 12)
        return MemoryPressureGuard::Mode::cloudOnly;
    if (totalGB < 24)
        return MemoryPressureGuard::Mode::smallLocal;
    return MemoryPressureGuard::Mode::full;
}

// The name as the server lists a loaded model: a name without a tag is the "latest" one.
QString listedName(const QString &modelName)
{
    // So "llava" and "llava:latest" share one hold count.
    return modelName.contains(QLatin1Char(':')) ? modelName : modelName + QStringLiteral(":latest");
}

std::chrono::milliseconds within(std::chrono::milliseconds wanted, const QDeadlineTimer &budget)
{
    // Otherwise the smaller of the two: 5 s wanted with 2 s left gives 2 s, and an expired budget
    // gives 0.
    if (budget.isForever())
        return wanted;
    return std::min(wanted, std::chrono::milliseconds(budget.remainingTime()));
}

template<typename T>
bool assign(T &member, const T &value)
{
    // Returns whether the value changed, so callers emit a change signal only on a real change.
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

MemoryPressureGuard::MemoryPressureGuard(QObject *parent) : MemoryPressureGuard(Options{}, parent) {}

MemoryPressureGuard::MemoryPressureGuard(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    m_timer.setInterval(m_options.sampleInterval);
    connect(&m_timer, &QTimer::timeout, this, &MemoryPressureGuard::snapshotMemoryState);
}

MemoryPressureGuard::~MemoryPressureGuard() = default;

QString MemoryPressureGuard::rawValue(Pressure pressure)
{
    return QLatin1String(pressureNames[int(pressure)]);
}

QString MemoryPressureGuard::rawValue(Mode mode)
{
    return QLatin1String(modeNames[int(mode)]);
}

std::optional<MemoryPressureGuard::Pressure> MemoryPressureGuard::pressureFromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(pressureNames)); ++i) {
        if (raw == QLatin1String(pressureNames[i]))
            return Pressure(i);
    }
    return std::nullopt;
}

std::optional<MemoryPressureGuard::Mode> MemoryPressureGuard::modeFromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(modeNames)); ++i) {
        if (raw == QLatin1String(modeNames[i]))
            return Mode(i);
    }
    return std::nullopt;
}

QString MemoryPressureGuard::label(Pressure pressure)
{
    switch (pressure) {
    case Pressure::normal:
        return QStringLiteral("RAM OK");
    case Pressure::warning:
        return QStringLiteral("RAM low");
    case Pressure::critical:
        return QStringLiteral("RAM critical");
    }
    return {};
}

QColor MemoryPressureGuard::color(Pressure pressure)
{
    switch (pressure) {
    case Pressure::normal:
        return QColor::fromRgb(52, 199, 89);
    case Pressure::warning:
        return QColor::fromRgb(255, 149, 0);
    case Pressure::critical:
        return QColor::fromRgb(255, 59, 48);
    }
    return {};
}

void MemoryPressureGuard::start()
{
    if (isStarted())
        return;
    snapshotMemoryState();
    // A factory in the options replaces the default PSI source; a factory returning null leaves
    // the guard on timer samples alone.
    MemoryPressureSource *source = m_options.makePressureSource ? m_options.makePressureSource()
                                                                : new PsiMemoryPressureSource();
    if (source) {
        // Parented to the guard so it is destroyed with it at the latest.
        source->setParent(this);
        connect(source, &MemoryPressureSource::pressureRaised, this, &MemoryPressureGuard::onPressureRaised);
        source->start();
        m_source = source;
    }
    m_timer.start();
}

void MemoryPressureGuard::stop()
{
    m_timer.stop();
    if (m_source) {
        m_source->stop();
        // Deleting the source also nulls m_source, since QPointer tracks the QObject's
        // destruction.
        delete m_source.data();
    }
}

void MemoryPressureGuard::snapshotMemoryState()
{
    const std::optional<MemoryInfo::Snapshot> snapshot = MemoryInfo::read(m_options.meminfoPath);
    // A missing or non-finite reading leaves every value and signal untouched.
    if (!snapshot || !std::isfinite(snapshot->totalGB) || !std::isfinite(snapshot->freeGB))
        return;
    if (assign(m_totalGB, snapshot->totalGB))
        emit totalGBChanged();
    if (assign(m_freeGB, snapshot->freeGB))
        emit freeGBChanged();
    // Both derived values use the totals just stored, so listeners of any signal see a consistent
    // set.
    if (assign(m_pressure, pressureFor(m_freeGB)))
        emit pressureChanged();
    if (assign(m_mode, modeFor(m_totalGB)))
        emit recommendedModeChanged();
}

// The published level follows free memory only; the event just samples early.
void MemoryPressureGuard::onPressureRaised(MemoryPressureSource::Level level)
{
    if (level == MemoryPressureSource::Level::critical) {
        logGuard(QStringLiteral("OS reported CRITICAL pressure — evicting"));
        snapshotMemoryState();
        auto eviction = evictLargestLoadedModel();
        Q_UNUSED(eviction) // runs on by itself
    } else if (level == MemoryPressureSource::Level::warning) {
        logGuard(QStringLiteral("OS reported WARNING pressure"));
        snapshotMemoryState();
    }
}

double MemoryPressureGuard::estimateCostGB(const QString &modelName) const
{
    // Names ending in -cloud run remotely and cost no local memory.
    if (modelName.endsWith(QLatin1String("-cloud")))
        return 0;
    // Exact match first, so a listed name never takes an earlier entry of its family.
    for (const ModelCost &entry : modelCostGB) {
        if (modelName == QLatin1String(entry.model))
            return entry.gb;
    }
    for (const ModelCost &entry : modelCostGB) {
        // startsWith compares only the prefix, so a name such as "llama3.2-vision" also takes the
        // llama3.2 entry.
        if (modelName.startsWith(family(entry.model)))
            return entry.gb;
    }
    return unknownModelCostGB;
}

bool MemoryPressureGuard::canFit(const QString &modelName) const
{
    // A -cloud model still needs safetyMarginGB free here, whereas blockReason never blocks it.
    return freeGB() >= estimateCostGB(modelName) + safetyMarginGB;
}

std::optional<QString> MemoryPressureGuard::blockReason(const QString &modelName) const
{
    const double cost = estimateCostGB(modelName);
    const double free = freeGB();
    if (cost == 0 || free >= cost + safetyMarginGB)
        return std::nullopt;
    return QStringLiteral("Need %1 GB free (+ 2.0 GB safety) for %2 — only %3 GB available right now.")
        .arg(DecimalText::printfOneDecimal(cost), modelName, DecimalText::printfOneDecimal(free));
}

QCoro::Task<bool> MemoryPressureGuard::makeRoomFor(QString modelName, CancelToken cancel)
{
    QPointer self(this);
    // Fixed once; each pass compares it with the freeGB left by the eviction's closing snapshot.
    const double needed = estimateCostGB(modelName) + safetyMarginGB;
    if (needed <= freeGB())
        co_return true;
    // Unloading the model room is made for would only load it again.
    const Hold spared = holdWhileGenerating(modelName);
    // One deadline covers every attempt, and within() shortens each request and settle wait to
    // what is left of it.
    const QDeadlineTimer budget(makeRoomDeadline);
    // An eviction that found nothing to unload still counts: memory may free itself.
    for (int attempt = 0; attempt < maxEvictions; ++attempt) {
        if (cancel.isCancelled())
            co_return false;
        if (budget.hasExpired()) {
            logGuard(QStringLiteral("no room for %1 within %2 s").arg(modelName).arg(makeRoomDeadline.count() / 1000));
            co_return false;
        }
        auto eviction = evictLargest(budget, cancel);
        co_await eviction;
        // The guard may be destroyed while the task is suspended; self is then null and the task
        // ends without touching members.
        if (!self)
            co_return false;
        if (needed <= freeGB())
            co_return true;
    }
    co_return false;
}

MemoryPressureGuard::Hold::Hold(MemoryPressureGuard *guard, QString modelName)
    : m_guard(guard), m_modelName(std::move(modelName))
{
}

// The moved-from hold gets a null guard, so its destructor releases nothing and the count drops
// only once.
MemoryPressureGuard::Hold::Hold(Hold &&other) noexcept
    : m_guard(std::exchange(other.m_guard, nullptr)), m_modelName(std::move(other.m_modelName))
{
}

MemoryPressureGuard::Hold &MemoryPressureGuard::Hold::operator=(Hold &&other) noexcept
{
    if (this != &other) {
        // Releases what this hold had before taking over the other's.
        release();
        m_guard = std::exchange(other.m_guard, nullptr);
        m_modelName = std::move(other.m_modelName);
    }
    return *this;
}

MemoryPressureGuard::Hold::~Hold()
{
    release();
}

void MemoryPressureGuard::Hold::release()
{
    if (!m_guard)
        return;
    const auto held = m_guard->m_held.find(m_modelName);
    // At 0 the name is removed, so isHeld turns false only once every hold on it is gone.
    if (held != m_guard->m_held.end() && --held.value() <= 0)
        m_guard->m_held.erase(held);
    m_guard = nullptr;
}

MemoryPressureGuard::Hold MemoryPressureGuard::holdWhileGenerating(const QString &modelName)
{
    const QString name = listedName(modelName);
    // A count rather than a set: two concurrent generations of one model both have to release
    // before it can be evicted.
    ++m_held[name];
    return Hold(this, name);
}

bool MemoryPressureGuard::isHeld(const QString &modelName) const
{
    return m_held.contains(listedName(modelName));
}

std::optional<QList<MemoryPressureGuard::LoadedModel>> MemoryPressureGuard::evictableModels(const QByteArray &body) const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue listed = document.object().value(QLatin1String("models"));
    // A body that is not an object with a models array, or any non-object entry, yields nullopt
    // and nothing is evicted; entries lacking a name or a non-negative size are only skipped.
    if (!document.isObject() || !listed.isArray())
        return std::nullopt;
    QList<LoadedModel> models;
    for (const QJsonValue &entry : listed.toArray()) {
        if (!entry.isObject())
            return std::nullopt;
        const QJsonObject object = entry.toObject();
        const std::optional<QString> name = Json::toString(object.value(QLatin1String("name")));
        const std::optional<qint64> size = Json::toInteger(object.value(QLatin1String("size")));
        if (!name || !size || *size < 0)
            continue;
        // Embedding models are small and wanted by every knowledge search;
        // a held model is answering someone right now.
        if (name->contains(QLatin1String("embed")) || name->contains(QLatin1String("nomic")) || isHeld(*name))
            continue;
        models.append({*name, *size});
    }
    // Largest first; stable, so equal sizes keep the server's order.
    std::stable_sort(models.begin(), models.end(),
                     [](const LoadedModel &a, const LoadedModel &b) { return a.sizeBytes > b.sizeBytes; });
    return models;
}

QCoro::Task<> MemoryPressureGuard::evictLargestLoadedModel()
{
    // No deadline and no cancel token, since the pressure handler doesn't wait for it.
    return evictLargest(QDeadlineTimer(QDeadlineTimer::Forever), {});
}

QCoro::Task<> MemoryPressureGuard::evictLargest(QDeadlineTimer budget, CancelToken cancel)
{
    QPointer self(this);
    const QUrl server = Endpoints::url(Endpoints::ollamaMac);
    auto probe = ModelServerRequest::get(UrlPath::appending(server, QStringLiteral("api/ps")),
                                         within(loadedListDeadline, budget), cancel);
    const Net::Response listed = co_await probe;
    // Cancellation ends quietly; other failures are logged.
    if (!self || listed.outcome == Outcome::Cancelled)
        co_return;
    if (!listed.finished()) {
        logGuard(QStringLiteral("evict probe failed: ") + listed.errorText);
        co_return;
    }
    const std::optional<QList<LoadedModel>> models = evictableModels(listed.body);
    if (!models)
        co_return;
    if (models->isEmpty()) {
        logGuard(QStringLiteral("no evictable models loaded"));
        co_return;
    }
    // One unload per call; makeRoomFor repeats up to maxEvictions times.
    const LoadedModel largest = models->constFirst();
    auto request = unload(largest.name, within(unloadDeadline, budget), cancel);
    const Net::Response unloaded = co_await request;
    if (!self || unloaded.outcome == Outcome::Cancelled)
        co_return;
    // Only a server that took the request freed anything.
    if (unloaded.ok()) {
        recordEviction(largest.name);
        logGuard(QStringLiteral("evicted %1 (%2 MB)").arg(largest.name, QString::number(largest.sizeBytes / bytesPerMB)));
    } else {
        logGuard(QStringLiteral("unload failed: %1: %2").arg(largest.name, unloaded.errorText));
    }
    // The settle wait runs after a failed unload too, then memory is sampled so the caller sees
    // fresh free GB.
    auto settle = cancellableSleep(within(m_options.evictionSettle, budget), cancel);
    co_await settle;
    if (self)
        snapshotMemoryState();
}

QCoro::Task<Net::Response> MemoryPressureGuard::unload(QString modelName, std::chrono::milliseconds deadline,
                                                       CancelToken cancel)
{
    const QUrl url = UrlPath::appending(Endpoints::url(Endpoints::ollamaMac), QStringLiteral("api/generate"));
    // An empty prompt with keep_alive 0 asks the Ollama server to unload the model right away.
    const QJsonObject body{{"model", modelName}, {"prompt", QString()}, {"keep_alive", 0}};
    auto exchange = Net::postJson(Net::sharedManager(), url, body, {.deadline = deadline, .cancel = cancel});
    co_return co_await exchange;
}

void MemoryPressureGuard::recordEviction(const QString &modelName)
{
    // Each eviction stamps the current UTC time; the model signal fires only when a different
    // model is evicted.
    if (assign(m_lastEvictAt, std::optional(QDateTime::currentDateTimeUtc())))
        emit lastEvictAtChanged();
    if (assign(m_lastEvictedModel, std::optional(modelName)))
        emit lastEvictedModelChanged();
}
