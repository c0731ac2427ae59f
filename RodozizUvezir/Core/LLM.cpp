/*
 * Defines the text, labels and colours of the lane and host values through two tables, plus the
 * LLM model record with its JSON form, equality and hash. It also holds the built-in model list
 * and the availability reply. Lane and host values map to table rows by position, so rawValue and
 * fromRawValue undo each other for every listed case. LLM::fromJson reads all keys through a
 * Json::Reader, then checks lane, host and date in that order and reports only the first problem.
 * Equality and hashing cover the same eight fields, so equal models hash alike.
 */
#include "LLM.h"

#include "Platform/Json.h"

#include <QHashFunctions>

namespace {

// One lane's data: the raw JSON value, the display label, the cost hint, the symbol name, and the
// accent colour as red, green and blue fractions from 0 to 1.
struct LaneRow
{
    const char *raw;
    const char *label;
    const char *costHint;
    const char *symbol;
    float red, green, blue;
};

// Indexed by LLMLane::Value.
constexpr LaneRow laneRows[] = {
    {"frontier", "frontier", "$$$", "sparkle", 0.59f, 0.39f, 0.93f},
    {"free", "free", "$", "leaf", 0.95f, 0.66f, 0.21f},
    {"local", "local", "free", "desktopcomputer", 0.18f, 0.71f, 0.55f},
    {"dazerorFree", "dazeror free", "free", "gift", 0.024f, 0.714f, 0.831f},
};

// Indexed by LLMHost::Value.
constexpr const char *hostRaws[] = {"anthropic",   "openai",      "google",      "groq",        "xai",
                                    "ollamaLocal", "ollamaDera2", "ollamaPeer3", "ollamaCloud", "mac"};

// Accepts ISO-8601 text with or without fractional seconds; gives nothing when the text does not
// parse.
std::optional<QDateTime> parseDate(const QString &text)
{
    return Iso8601::parseWithFractions(text);
}

// For example, 10:15:30.000 UTC is written with whole seconds, while 10:15:30.250 UTC keeps the
// .250.
QString formatDate(const QDateTime &instant)
{
    // Milliseconds only when there are some, so the record reads back equal.
    return instant.time().msec() == 0 ? Iso8601::format(instant) : Iso8601::formatWithMilliseconds(instant);
}

} // namespace

std::optional<LLMLane> LLMLane::fromRawValue(const QString &raw)
{
    // A linear search in which the matching row's position becomes the enum value, so "local"
    // gives row 2. Text matching no raw value, even a label such as "dazeror free", gives nothing.
    for (std::size_t i = 0; i < std::size(laneRows); ++i) {
        if (raw == QLatin1String(laneRows[i].raw))
            return LLMLane(Value(i));
    }
    return std::nullopt;
}

const QList<LLMLane> &LLMLane::allCases()
{
    // Listed in table order, which is also the enum's order.
    static const QList<LLMLane> cases = {frontier, free, local, dazerorFree};
    return cases;
}

// These index the table directly with the stored value, so that value must stay within the four
// rows.
QString LLMLane::rawValue() const { return QLatin1String(laneRows[int(m_value)].raw); }
QString LLMLane::label() const { return QLatin1String(laneRows[int(m_value)].label); }
QString LLMLane::costHint() const { return QLatin1String(laneRows[int(m_value)].costHint); }
QString LLMLane::symbol() const { return QLatin1String(laneRows[int(m_value)].symbol); }

QColor LLMLane::accentColor() const
{
    const LaneRow &row = laneRows[int(m_value)];
    // The components are fractions: local's 0.18, 0.71, 0.55 is about 46, 181, 140 in 8-bit terms.
    return QColor::fromRgbF(row.red, row.green, row.blue);
}

std::optional<LLMHost> LLMHost::fromRawValue(const QString &raw)
{
    // The same positional lookup as for lanes, over hostRaws; "mac" is the last row, index 9.
    for (std::size_t i = 0; i < std::size(hostRaws); ++i) {
        if (raw == QLatin1String(hostRaws[i]))
            return LLMHost(Value(i));
    }
    return std::nullopt;
}

const QList<LLMHost> &LLMHost::allCases()
{
    static const QList<LLMHost> cases = {anthropic,   openai,      google,      groq,        xai,
                                         ollamaLocal, ollamaDera2, ollamaPeer3, ollamaCloud, mac};
    return cases;
}

QString LLMHost::rawValue() const { return QLatin1String(hostRaws[int(m_value)]); }

// Each value has exactly one raw text, so hashing by that text gives equal hashes wherever values
// compare equal.
size_t qHash(LLMLane lane, size_t seed) noexcept { return qHash(lane.rawValue(), seed); }
size_t qHash(LLMHost host, size_t seed) noexcept { return qHash(host.rawValue(), seed); }

LLM::LLM(QString id, QString name, Lane lane, Host host, QString providerKey, bool trainedAdapter,
         std::optional<double> requiredMemoryGB, std::optional<QDateTime> modifiedAt)
    : id(std::move(id))
    , name(std::move(name))
    , lane(lane)
    , host(host)
    , providerKey(std::move(providerKey))
    , trainedAdapter(trainedAdapter)
    , requiredMemoryGB(requiredMemoryGB)
    , modifiedAt(std::move(modifiedAt))
{
}

QColor LLM::accentColor() const { return lane.accentColor(); }

QVariant LLM::requiredMemoryGBValue() const
{
    return requiredMemoryGB ? QVariant(*requiredMemoryGB) : QVariant();
}

QVariant LLM::modifiedAtValue() const { return modifiedAt ? QVariant(*modifiedAt) : QVariant(); }

std::optional<LLM> LLM::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("model"));
    LLM model;
    model.id = reader.requireString(QStringLiteral("id"));
    model.name = reader.requireString(QStringLiteral("name"));
    // Lane and host are read as text first and converted later. This way a wrong JSON type and an
    // unknown name produce different messages.
    const QString lane = reader.requireString(QStringLiteral("lane"));
    const QString host = reader.requireString(QStringLiteral("host"));
    model.providerKey = reader.requireString(QStringLiteral("providerKey"));
    model.trainedAdapter = reader.requireBool(QStringLiteral("trainedAdapter"));
    model.requiredMemoryGB = reader.optNumber(QStringLiteral("requiredMemoryGB"));
    const auto modified = reader.optString(QStringLiteral("modifiedAt"));

    // Only the first problem is kept. A reader error suppresses the lane, host and date checks,
    // and an unknown lane suppresses the host check.
    QString problem = reader.error();
    const auto laneCase = LLMLane::fromRawValue(lane);
    const auto hostCase = LLMHost::fromRawValue(host);
    if (problem.isEmpty() && !laneCase)
        problem = QStringLiteral("'model.lane' is not a known lane: \"%1\"").arg(lane);
    if (problem.isEmpty() && !hostCase)
        problem = QStringLiteral("'model.host' is not a known host: \"%1\"").arg(host);
    if (problem.isEmpty() && modified) {
        model.modifiedAt = parseDate(*modified);
        if (!model.modifiedAt)
            problem = QStringLiteral("'model.modifiedAt' must be an ISO-8601 UTC time");
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    // An empty problem means both lookups found a case, so these dereferences always have a value.
    model.lane = *laneCase;
    model.host = *hostCase;
    return model;
}

QJsonObject LLM::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("lane"), lane.rawValue()},
        {QStringLiteral("host"), host.rawValue()},
        {QStringLiteral("providerKey"), providerKey},
        {QStringLiteral("trainedAdapter"), trainedAdapter},
    };
    // Optional fields are written only when present, so fromJson reads an absent key back as no
    // value.
    if (requiredMemoryGB)
        object.insert(QStringLiteral("requiredMemoryGB"), *requiredMemoryGB);
    if (modifiedAt)
        object.insert(QStringLiteral("modifiedAt"), formatDate(*modifiedAt));
    return object;
}

bool operator==(const LLM &a, const LLM &b)
{
    return a.id == b.id && a.name == b.name && a.lane == b.lane && a.host == b.host
        && a.providerKey == b.providerKey && a.trainedAdapter == b.trainedAdapter
        && a.requiredMemoryGB == b.requiredMemoryGB && a.modifiedAt == b.modifiedAt;
}

size_t qHash(const LLM &model, size_t seed) noexcept
{
    // Fields are mixed in the order operator== compares them. Each optional adds a presence flag
    // first, so an absent value and a present zero hash differently.
    QtPrivate::QHashCombine combine;
    seed = combine(seed, model.id);
    seed = combine(seed, model.name);
    seed = combine(seed, model.lane);
    seed = combine(seed, model.host);
    seed = combine(seed, model.providerKey);
    seed = combine(seed, model.trainedAdapter);
    seed = combine(seed, model.requiredMemoryGB.has_value());
    // -0.0 == 0.0, so both must hash alike.
    if (model.requiredMemoryGB)
        seed = combine(seed, *model.requiredMemoryGB == 0 ? 0.0 : *model.requiredMemoryGB);
    seed = combine(seed, model.modifiedAt.has_value());
    // Milliseconds since the epoch name the instant, as QDateTime equality does, so equal instants
    // given in different time zones hash alike.
    if (model.modifiedAt)
        seed = combine(seed, model.modifiedAt->toMSecsSinceEpoch());
    return seed;
}

namespace LLMCatalog {

const QList<LLM> &all()
{
    // Built once on first call and shared by reference.
    static const QList<LLM> models = {
        LLM(QStringLiteral("llama3-mac"), QStringLiteral("llama3.2:3b"), LLMLane::local, LLMHost::mac,
            QStringLiteral("_mac_local")),
        LLM(QStringLiteral("qwen25-mac"), QStringLiteral("qwen2.5:7b"), LLMLane::local, LLMHost::mac,
            QStringLiteral("_mac_local")),
        LLM(QStringLiteral("qwen-local-fallback"), QStringLiteral("qwen3.6:latest"), LLMLane::local,
            LLMHost::ollamaLocal, QStringLiteral("ollama_local")),
        LLM(QStringLiteral("claude-opus"), QStringLiteral("claude-opus-4-7"), LLMLane::frontier,
            LLMHost::anthropic, QStringLiteral("anthropic")),
        LLM(QStringLiteral("gemini-flash-lite"), QStringLiteral("gemini-2.5-flash-lite"), LLMLane::free,
            LLMHost::google, QStringLiteral("google")),
    };
    return models;
}

} // namespace LLMCatalog

std::optional<AvailabilityResponse> AvailabilityResponse::fromJson(const QJsonObject &object, QString *error)
{
    Json::Reader reader(object, QStringLiteral("availability"));
    const QJsonObject providers = reader.requireObject(QStringLiteral("providers"));
    QString problem = reader.error();
    AvailabilityResponse response;
    // Every provider value must be a JSON boolean. The loop stops at the first one that is not and
    // names its key, e.g. "'availability.providers.groq' must be true or false".
    for (auto it = providers.begin(); problem.isEmpty() && it != providers.end(); ++it) {
        if (!it->isBool())
            problem = QStringLiteral("'availability.providers.%1' must be true or false").arg(it.key());
        else
            response.providers.insert(it.key(), it->toBool());
    }
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return response;
}

QJsonObject AvailabilityResponse::toJson() const
{
    QJsonObject providersObject;
    // Each entry becomes a boolean member, and the providers object is the only key written.
    for (auto it = providers.begin(); it != providers.end(); ++it)
        providersObject.insert(it.key(), it.value());
    return {{QStringLiteral("providers"), providersObject}};
}
