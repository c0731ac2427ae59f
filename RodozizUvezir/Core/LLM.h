#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// The lane through which a model is reached and paid for. Behaves like an
// enumeration (switch on it, compare it with LLMLane::free) and carries the
// lane's fixed texts and colour. Stored as its raw value.
class LLMLane
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString costHint READ costHint CONSTANT)
    Q_PROPERTY(QString symbol READ symbol CONSTANT)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT)
public:
    enum class Value { frontier, free, local, dazerorFree };
    Q_ENUM(Value)

    // The cases, as values of this type: LLMLane::free.
    static const LLMLane frontier, free, local, dazerorFree;

    constexpr LLMLane() noexcept = default;
    constexpr explicit LLMLane(Value value) noexcept : m_value(value) {}
    // For switch statements: case LLMLane::local: ...
    constexpr operator Value() const noexcept { return m_value; }
    constexpr Value value() const noexcept { return m_value; }
    friend constexpr bool operator==(LLMLane, LLMLane) noexcept = default;

    // The case whose raw value is exactly `raw` (case-sensitive).
    static std::optional<LLMLane> fromRawValue(const QString &raw);
    // frontier, free, local, dazerorFree.
    static const QList<LLMLane> &allCases();

    QString rawValue() const;
    QString label() const;
    QString costHint() const;
    // Name of an image in the studio's icon set.
    QString symbol() const;
    QColor accentColor() const;

private:
    Value m_value = Value::frontier;
};

inline constexpr LLMLane LLMLane::frontier{LLMLane::Value::frontier};
inline constexpr LLMLane LLMLane::free{LLMLane::Value::free};
inline constexpr LLMLane LLMLane::local{LLMLane::Value::local};
inline constexpr LLMLane LLMLane::dazerorFree{LLMLane::Value::dazerorFree};

// Where a model runs. `mac` keeps its raw value and means this machine.
class LLMHost
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
public:
    enum class Value { anthropic, openai, google, groq, xai, ollamaLocal, ollamaDera2, ollamaPeer3, ollamaCloud, mac };
    Q_ENUM(Value)

    static const LLMHost anthropic, openai, google, groq, xai, ollamaLocal, ollamaDera2, ollamaPeer3, ollamaCloud,
        mac;

    constexpr LLMHost() noexcept = default;
    constexpr explicit LLMHost(Value value) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }
    constexpr Value value() const noexcept { return m_value; }
    friend constexpr bool operator==(LLMHost, LLMHost) noexcept = default;

    static std::optional<LLMHost> fromRawValue(const QString &raw);
    // In declaration order.
    static const QList<LLMHost> &allCases();

    QString rawValue() const;

private:
    Value m_value = Value::anthropic;
};

inline constexpr LLMHost LLMHost::anthropic{LLMHost::Value::anthropic};
inline constexpr LLMHost LLMHost::openai{LLMHost::Value::openai};
inline constexpr LLMHost LLMHost::google{LLMHost::Value::google};
inline constexpr LLMHost LLMHost::groq{LLMHost::Value::groq};
inline constexpr LLMHost LLMHost::xai{LLMHost::Value::xai};
inline constexpr LLMHost LLMHost::ollamaLocal{LLMHost::Value::ollamaLocal};
inline constexpr LLMHost LLMHost::ollamaDera2{LLMHost::Value::ollamaDera2};
inline constexpr LLMHost LLMHost::ollamaPeer3{LLMHost::Value::ollamaPeer3};
inline constexpr LLMHost LLMHost::ollamaCloud{LLMHost::Value::ollamaCloud};
inline constexpr LLMHost LLMHost::mac{LLMHost::Value::mac};

size_t qHash(LLMLane lane, size_t seed = 0) noexcept;
size_t qHash(LLMHost host, size_t seed = 0) noexcept;

// One language model that some lane can reach. Discovered models have the id
// "<host id>:<model name>" (this machine: "mac:<name>"); LM Studio models
// "lmstudio-<id>"; fixed lists use short slugs. `id` is the identity in lists.
class LLM
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(LLMLane lane MEMBER lane)
    Q_PROPERTY(LLMHost host MEMBER host)
    Q_PROPERTY(QString providerKey MEMBER providerKey)
    Q_PROPERTY(bool trainedAdapter MEMBER trainedAdapter)
    Q_PROPERTY(QVariant requiredMemoryGB READ requiredMemoryGBValue)
    Q_PROPERTY(QVariant modifiedAt READ modifiedAtValue)
    Q_PROPERTY(QColor accentColor READ accentColor)
public:
    using Lane = LLMLane;
    using Host = LLMHost;

    LLM() = default;
    LLM(QString id, QString name, Lane lane, Host host, QString providerKey, bool trainedAdapter = false,
        std::optional<double> requiredMemoryGB = std::nullopt,
        std::optional<QDateTime> modifiedAt = std::nullopt);

    QString id;
    QString name;
    Lane lane;
    Host host;
    QString providerKey;
    bool trainedAdapter = false;
    std::optional<double> requiredMemoryGB;
    std::optional<QDateTime> modifiedAt;

    // The lane's colour.
    QColor accentColor() const;

    // Strict: the first six keys are required, raw values must match exactly,
    // every present key must have its JSON type. No partial record on failure.
    static std::optional<LLM> fromJson(const QJsonObject &object, QString *error = nullptr);
    // Leaves the two optional keys out when absent.
    QJsonObject toJson() const;

    friend bool operator==(const LLM &a, const LLM &b);
    friend bool operator!=(const LLM &a, const LLM &b) { return !(a == b); }

private:
    QVariant requiredMemoryGBValue() const;
    QVariant modifiedAtValue() const;
};

// Agrees with ==: all eight fields, a presence marker before each optional.
size_t qHash(const LLM &model, size_t seed = 0) noexcept;

// A small fixed list of model records, kept for callers that need a model
// before discovery has run. Screens take their lists from discovery.
namespace LLMCatalog {
const QList<LLM> &all();
}

// The envelope of a provider availability answer: {"providers": {name: flag}}.
struct AvailabilityResponse
{
    QMap<QString, bool> providers;

    static std::optional<AvailabilityResponse> fromJson(const QJsonObject &object, QString *error = nullptr);
    QJsonObject toJson() const;
    friend bool operator==(const AvailabilityResponse &, const AvailabilityResponse &) = default;
};
