/*
 * Offloads speech-to-text, embedding and short inference to a phone found by peer discovery.
 * Attaching wires the discovery's address changes and a repeating timer to a probe that fetches
 * "/capabilities" from the approved address and keeps the parsed reply. Every call is gated on
 * that reply, on the phone's name being in the approved list in user defaults, and on its heat,
 * power and battery state. Calls share exchange, which posts under the kind's own deadline and
 * turns transport failures, error fields, non-2xx statuses and non-object bodies into lane errors.
 */
#include "Fleet/iPhoneComputeService.h"

#include "Fleet/DazerorPeerDiscovery.h"
#include "Platform/Network.h"
#include "Platform/TransportError.h"
#include "Platform/UserDefaults.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

using Dazeror::LaneError;

namespace {

// Missing keys and non-string values both give the fallback, so a number under "device" keeps the
// default.
QString text(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

bool flag(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// Accepts only numbers with no fraction inside int's range: 768 gives 768, while 768.5 or 3e10
// give nothing, which callers turn into 0.
std::optional<int> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

// A missing or non-object value yields an empty object, so lookups on it fall back as for missing
// keys.
QJsonObject child(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A parse error, an array or a bare value all give nothing, which callers treat as a malformed
// reply.
std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString kindName(int kind)
{
    // Indexed by the kind's integer value, in the same stt, embed, infer order as the path,
    // timeout and message tables.
    static const char *const names[] = {"STT", "Embed", "Infer"};
    return QString::fromLatin1(names[kind]);
}

LaneError phoneError(int code, const QString &message)
{
    return LaneError{iPhoneComputeService::errorDomain, code, message};
}

} // namespace

// ---- Capabilities ----------------------------------------------------------

iPhoneComputeService::Capabilities iPhoneComputeService::Capabilities::fromJson(const QJsonObject &object)
{
    // Starting from a default object means any field the phone omits or sends with the wrong type
    // keeps its default; the battery level is replaced only when it is a number.
    Capabilities capabilities;
    capabilities.device = text(object, "device", capabilities.device);
    capabilities.system = text(object, "system", capabilities.system);
    capabilities.sttAvailable = flag(child(object, "stt"), "available");
    const QJsonObject embed = child(object, "embed");
    capabilities.embedAvailable = flag(embed, "available");
    capabilities.embedDim = wholeNumber(embed.value(QLatin1String("dim"))).value_or(0);
    const QJsonObject llm = child(object, "llm");
    capabilities.llmAvailable = flag(llm, "available");
    capabilities.llmEngine = text(llm, "engine", capabilities.llmEngine);
    const QJsonObject state = child(object, "device_state");
    const QJsonValue battery = state.value(QLatin1String("battery_level"));
    if (battery.isDouble())
        capabilities.batteryLevel = battery.toDouble();
    capabilities.thermal = text(state, "thermal", capabilities.thermal);
    capabilities.lowPowerMode = flag(state, "low_power_mode");
    return capabilities;
}

// Example: device "Pocket", STT on, embeddings of dim 512, LLM off and battery 0.5 give "Pocket ·
// STT · embed(512) · 🔋50%".
QString iPhoneComputeService::Capabilities::summary() const
{
    QStringList parts{device};
    if (sttAvailable)
        parts << QStringLiteral("STT");
    if (embedAvailable)
        parts << QStringLiteral("embed(%1)").arg(embedDim);
    if (llmAvailable)
        parts << QStringLiteral("LLM");
    // A phone's odd battery reading still reads as a percentage.
    if (batteryLevel >= 0) {
        const double percent = std::clamp(batteryLevel * 100.0, 0.0, 100.0);
        // The cast truncates, so a level of 0.427 shows as 42%.
        parts << QStringLiteral("🔋%1%").arg(qint64(percent));
    }
    return parts.join(QStringLiteral(" · "));
}

// ---- Life and links ----------------------------------------------------------

iPhoneComputeService::iPhoneComputeService(QObject *parent)
    : iPhoneComputeService(Options{}, parent)
{
}

iPhoneComputeService::iPhoneComputeService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
}

iPhoneComputeService::~iPhoneComputeService() = default;

void iPhoneComputeService::attach(DazerorPeerDiscovery *peerDiscovery)
{
    // Detaching first means a second attach leaves no old timer or discovery connection behind.
    detach();
    m_peerDiscovery = peerDiscovery;
    if (m_peerDiscovery) {
        m_peerObservers << connect(m_peerDiscovery, &DazerorPeerDiscovery::peerHTTPBaseURLChanged, this,
                                   &iPhoneComputeService::onPeerChanged);
    }
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(m_options.probeInterval);
    connect(m_probeTimer, &QTimer::timeout, this, &iPhoneComputeService::requestProbe);
    m_probeTimer->start();
    // Runs once now, so a phone that is already resolved is checked without waiting a whole
    // interval.
    onPeerChanged();
}

void iPhoneComputeService::detach()
{
    delete m_probeTimer;
    m_probeTimer = nullptr;
    for (const QMetaObject::Connection &observer : std::as_const(m_peerObservers))
        disconnect(observer);
    m_peerObservers.clear();
    // Dropping the capabilities makes isReachable false and closes every call gate until a later
    // probe succeeds.
    setCapabilities(std::nullopt);
}

void iPhoneComputeService::onPeerChanged()
{
    // Approval is recomputed first, because what follows depends on whether the current phone's
    // name is approved.
    updatePendingApproval();
    // Without an address the stale capabilities are dropped; with one, the probe checks approval
    // itself.
    if (!m_peerDiscovery || !m_peerDiscovery->peerHTTPBaseURL()) {
        setCapabilities(std::nullopt);
        return;
    }
    requestProbe();
}

void iPhoneComputeService::requestProbe()
{
    // The task is not awaited: results reach this object only through setCapabilities,
    // setLastError and setLastProbeAt.
    auto probe = probeCapabilities();
    Q_UNUSED(probe) // runs on by itself
}

// ---- Approval ----------------------------------------------------------------

bool iPhoneComputeService::isApproved(const QString &serviceName) const
{
    return defaults().stringList(approvedPhonesKey).contains(serviceName);
}

std::optional<QUrl> iPhoneComputeService::approvedBaseURL() const
{
    // All three are required: an address, a resolved name, and that name in the approved list.
    if (!m_peerDiscovery || !m_peerDiscovery->peerHTTPBaseURL() || !m_peerDiscovery->resolvedPeerName())
        return std::nullopt;
    if (!isApproved(*m_peerDiscovery->resolvedPeerName()))
        return std::nullopt;
    return m_peerDiscovery->peerHTTPBaseURL();
}

// Asked about once the phone has an address, so that the question names a
// phone that is really there; the address is that phone's own.
void iPhoneComputeService::updatePendingApproval()
{
    std::optional<QString> pending;
    // Pending holds the resolved name only while it is unapproved; an unresolved or approved phone
    // leaves nothing pending.
    if (m_peerDiscovery && m_peerDiscovery->resolvedPeerName() && !isApproved(*m_peerDiscovery->resolvedPeerName()))
        pending = m_peerDiscovery->resolvedPeerName();
    // Signals only on a real change, so repeated address updates for the same phone don't ask
    // again.
    if (pending == m_pendingApproval)
        return;
    m_pendingApproval = pending;
    // A newly pending phone loses any capabilities, so no call is routed to it before approval.
    if (m_pendingApproval)
        setCapabilities(std::nullopt);
    emit pendingApprovalChanged();
}

bool iPhoneComputeService::approvalRequested() const
{
    // A postponed name stays pending but no longer raises the question; the postponed set lives
    // only in this object.
    return m_pendingApproval && !m_postponed.contains(*m_pendingApproval);
}

QString iPhoneComputeService::approvalQuestion(const QString &phoneName)
{
    return QStringLiteral("Use the iPhone “%1” for short replies when this machine runs out of memory?").arg(phoneName);
}

void iPhoneComputeService::approvePendingPhone()
{
    if (!m_pendingApproval)
        return;
    // The name is appended once, so approving twice leaves a single entry, and sync follows the
    // write straight away.
    QStringList approved = defaults().stringList(approvedPhonesKey);
    if (!approved.contains(*m_pendingApproval))
        approved << *m_pendingApproval;
    defaults().setValue(approvedPhonesKey, approved);
    defaults().sync();
    // With the name now approved, this clears the pending state, and the probe that follows
    // fetches the phone's capabilities.
    updatePendingApproval();
    requestProbe();
}

void iPhoneComputeService::postponePendingPhone()
{
    if (!m_pendingApproval || m_postponed.contains(*m_pendingApproval))
        return;
    // The emit is needed because approvalRequested changes here while m_pendingApproval does not.
    m_postponed.insert(*m_pendingApproval);
    emit pendingApprovalChanged();
}

// ---- Judgements --------------------------------------------------------------

bool iPhoneComputeService::isReachable() const
{
    // A failed probe keeps earlier capabilities, so this does not prove the phone answers right
    // now.
    return approvedBaseURL() && m_capabilities;
}

bool iPhoneComputeService::isThrottled() const
{
    // No probe result counts as throttled. For example, thermal "serious", low power mode, or a
    // battery of 0.10 each throttle, while a negative battery reading is ignored.
    if (!m_capabilities)
        return true;
    const Capabilities &c = *m_capabilities;
    return c.thermal == QLatin1String("critical") || c.thermal == QLatin1String("serious") || c.lowPowerMode
        || (c.batteryLevel >= 0 && c.batteryLevel < 0.15);
}

bool iPhoneComputeService::canHandleSTT() const
{
    return !gate(Kind::stt);
}

bool iPhoneComputeService::canHandleEmbed() const
{
    return !gate(Kind::embed);
}

bool iPhoneComputeService::canHandleInfer() const
{
    return !gate(Kind::infer);
}

bool iPhoneComputeService::canHandleQuickInfer(qsizetype promptLength) const
{
    // A prompt exactly quickInferCharCap characters long still passes.
    return canHandleInfer() && promptLength <= quickInferCharCap;
}

std::optional<LaneError> iPhoneComputeService::gate(Kind kind) const
{
    static const char *const unavailable[] = {"iPhone STT unavailable", "iPhone embedding unavailable",
                                              "iPhone LLM unavailable"};
    const auto available = [this, kind] {
        switch (kind) {
        case Kind::stt:
            return m_capabilities->sttAvailable;
        case Kind::embed:
            return m_capabilities->embedAvailable;
        case Kind::infer:
            return m_capabilities->llmAvailable;
        }
        return false;
    };
    // The capabilities check comes first, so the lambda only dereferences a probed result; any
    // failing condition gives the same 503 with the kind's message.
    if (!m_capabilities || !isReachable() || isThrottled() || !available() || !approvedBaseURL())
        return phoneError(503, QString::fromLatin1(unavailable[int(kind)]));
    return std::nullopt;
}

// ---- Probe -------------------------------------------------------------------

QCoro::Task<> iPhoneComputeService::probeCapabilities()
{
    // Taken before the await: the service may be destroyed while the request is out, and the base
    // is kept to tell whether the same phone is still approved when the answer lands.
    QPointer self(this);
    const std::optional<QUrl> base = approvedBaseURL();
    if (!base) {
        // With no approved address the capabilities are dropped, so an unapproved or vanished
        // phone is not used.
        setCapabilities(std::nullopt);
        co_return;
    }
    Net::Options options;
    options.deadline = m_options.probeTimeout;
    options.maxBodyBytes = maxReplyBytes;
    auto request = Net::get(network(), QUrl(base->toString() + QStringLiteral("/capabilities")), options);
    const Net::Response response = co_await request;
    // An answer from a phone that is no longer the one found is stale.
    if (!self || approvedBaseURL() != base)
        co_return;
    if (!response.finished()) {
        // A failed probe records the error but leaves the previous capabilities in place.
        setLastError(QStringLiteral("probe-failed: ") + response.errorText);
        co_return;
    }
    const std::optional<QJsonObject> object = parseObject(response.body);
    if (!object) {
        setLastError(QStringLiteral("capabilities: malformed JSON"));
        co_return;
    }
    // Only a parsed reply replaces the capabilities, stamps the probe time and clears the error.
    setCapabilities(Capabilities::fromJson(*object));
    setLastProbeAt(QDateTime::currentDateTimeUtc());
    setLastError(std::nullopt);
}

// ---- Calls -------------------------------------------------------------------

struct iPhoneComputeService::Answer
{
    QJsonObject object;
    qint64 elapsedMs = 0;
};

// A reply that names an error, answers outside 2xx or is no JSON object
// fails the call: what the phone sent back is never taken for a result then.
QCoro::Task<Dazeror::Expected<iPhoneComputeService::Answer>>
iPhoneComputeService::exchange(Kind kind, QByteArray body, QByteArray contentType)
{
    // Indexed like the timeout table below; the gate runs before any request, so a closed lane
    // sends nothing.
    static const char *const paths[] = {"/stt", "/embed", "/infer"};
    if (const std::optional<LaneError> closed = gate(kind))
        co_return *closed;
    const std::chrono::milliseconds timeouts[] = {m_options.transcribeTimeout, m_options.embedTimeout,
                                                  m_options.inferTimeout};
    Net::Options options;
    options.deadline = timeouts[int(kind)];
    options.maxBodyBytes = maxReplyBytes;
    // gate has already required an approved address, so the optional holds a value here.
    const QUrl url(approvedBaseURL()->toString() + QString::fromLatin1(paths[int(kind)]));
    QPointer self(this);
    // The clock spans only the post and its wait, so elapsedMs is the round trip as seen from
    // here.
    QElapsedTimer clock;
    clock.start();
    auto request = Net::post(network(), url, body, contentType, options);
    const Net::Response response = co_await request;
    const qint64 elapsedMs = clock.elapsed();
    if (!response.finished())
        co_return TransportError::from(response);
    const QString name = kindName(int(kind));
    const std::optional<QJsonObject> object = parseObject(response.body);
    // The error field is checked before the status, so a 500 carrying {"error":"busy"} reports
    // "Infer: busy" rather than "Infer: HTTP 500".
    if (object && object->value(QLatin1String("error")).isString())
        co_return phoneError(500, name + QStringLiteral(": ") + object->value(QLatin1String("error")).toString());
    if (response.status < 200 || response.status > 299)
        co_return phoneError(500, name + QStringLiteral(": HTTP %1").arg(response.status));
    if (!object)
        co_return phoneError(500, name + QStringLiteral(": malformed reply"));
    // The offload is counted only while the service still exists; the answer is returned either
    // way.
    if (self)
        countOffload(elapsedMs);
    co_return Answer{*object, elapsedMs};
}

QCoro::Task<Dazeror::Expected<iPhoneComputeService::TranscribeReply>> iPhoneComputeService::transcribe(QByteArray wavBytes)
{
    auto call = exchange(Kind::stt, wavBytes, QByteArrayLiteral("audio/wav"));
    const auto answer = co_await call;
    if (!answer)
        co_return answer.error();
    const QJsonObject &object = answer.value().object;
    const QJsonValue confidence = object.value(QLatin1String("confidence"));
    // A missing text gives an empty string, and a missing or non-numeric confidence gives 0.
    co_return TranscribeReply{text(object, "text", QString()), confidence.isDouble() ? float(confidence.toDouble()) : 0.0f,
                              answer.value().elapsedMs};
}

QCoro::Task<Dazeror::Expected<iPhoneComputeService::EmbedReply>> iPhoneComputeService::embed(QString text)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("text"), text}}).toJson(QJsonDocument::Compact);
    auto call = exchange(Kind::embed, body, QByteArrayLiteral("application/json"));
    const auto answer = co_await call;
    if (!answer)
        co_return answer.error();
    const QJsonObject &object = answer.value().object;
    EmbedReply reply;
    reply.elapsedMs = answer.value().elapsedMs;
    // dim is taken from the reply as sent and is not checked against the vector's length.
    reply.dim = wholeNumber(object.value(QLatin1String("dim"))).value_or(0);
    const QJsonArray vector = object.value(QLatin1String("vector")).toArray();
    for (const QJsonValue &element : vector) {
        // One non-numeric element empties the whole vector, so callers get either every value or
        // none.
        if (!element.isDouble()) {
            reply.vector.clear();
            break;
        }
        reply.vector << element.toDouble();
    }
    co_return reply;
}

QCoro::Task<Dazeror::Expected<iPhoneComputeService::QuickInferReply>>
iPhoneComputeService::quickInfer(QString prompt, std::optional<QString> system)
{
    // A missing system prompt is sent as an empty string rather than left out.
    const QJsonObject request{{QStringLiteral("prompt"), prompt}, {QStringLiteral("system"), system.value_or(QString())}};
    auto call = exchange(Kind::infer, QJsonDocument(request).toJson(QJsonDocument::Compact),
                         QByteArrayLiteral("application/json"));
    const auto answer = co_await call;
    if (!answer)
        co_return answer.error();
    co_return QuickInferReply{text(answer.value().object, "text", QString()), answer.value().elapsedMs};
}

// Reached only after a successful exchange, so failures change neither the count nor the last
// latency.
void iPhoneComputeService::countOffload(qint64 elapsedMs)
{
    ++m_totalOffloads;
    emit totalOffloadsChanged();
    m_lastLatencyMs = elapsedMs;
    emit lastLatencyMsChanged();
}

// ---- Plumbing ----------------------------------------------------------------

QNetworkAccessManager &iPhoneComputeService::network() const
{
    // An injected manager or defaults store takes precedence over the shared one.
    return m_options.network ? *m_options.network : Net::sharedManager();
}

UserDefaults &iPhoneComputeService::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

void iPhoneComputeService::setCapabilities(const std::optional<Capabilities> &capabilities)
{
    // Emits only when the value differs, so repeated identical probes leave bindings untouched.
    if (m_capabilities == capabilities)
        return;
    m_capabilities = capabilities;
    emit capabilitiesChanged();
}

void iPhoneComputeService::setLastProbeAt(const QDateTime &when)
{
    m_lastProbeAt = when;
    emit lastProbeAtChanged();
}

void iPhoneComputeService::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

QVariant iPhoneComputeService::capabilitiesValue() const
{
    // Having no capabilities gives an invalid QVariant, which QML sees as undefined; the map
    // carries the summary text alongside the raw fields.
    if (!m_capabilities)
        return {};
    const Capabilities &c = *m_capabilities;
    return QVariantMap{{QStringLiteral("device"), c.device},
                       {QStringLiteral("system"), c.system},
                       {QStringLiteral("sttAvailable"), c.sttAvailable},
                       {QStringLiteral("embedAvailable"), c.embedAvailable},
                       {QStringLiteral("embedDim"), c.embedDim},
                       {QStringLiteral("llmAvailable"), c.llmAvailable},
                       {QStringLiteral("llmEngine"), c.llmEngine},
                       {QStringLiteral("batteryLevel"), c.batteryLevel},
                       {QStringLiteral("thermal"), c.thermal},
                       {QStringLiteral("lowPowerMode"), c.lowPowerMode},
                       {QStringLiteral("summary"), c.summary()}};
}

QVariant iPhoneComputeService::lastErrorValue() const
{
    return m_lastError ? QVariant(*m_lastError) : QVariant();
}

QVariant iPhoneComputeService::lastLatencyMsValue() const
{
    return m_lastLatencyMs ? QVariant(*m_lastLatencyMs) : QVariant();
}
