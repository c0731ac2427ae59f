#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// What a catalog model needs before it can be used. Behaves like an
// enumeration and is stored as its raw text, matched exactly (with case).
class AuthRequirement
{
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue CONSTANT)
public:
    enum Value {
        none,
        openaiKey,
        anthropicKey,
        googleKey,
        groqKey,
        elevenLabsKey,
        ollamaCloudSignin,
        localOllama,
        lmstudio,
    };
    Q_ENUM(Value)

    constexpr AuthRequirement(Value value = none) noexcept : m_value(value) {}
    constexpr operator Value() const noexcept { return m_value; }
    constexpr Value value() const noexcept { return m_value; }

    // The case whose raw value is exactly `raw`; nothing for any other text.
    static std::optional<AuthRequirement> fromRawValue(const QString &raw);
    // In declaration order.
    static const QList<AuthRequirement> &allCases();

    QString rawValue() const;

private:
    Value m_value;
};

size_t qHash(AuthRequirement requirement, size_t seed = 0) noexcept;
