/*
 * Converts the auth requirement between its enumeration value and its raw text through one table,
 * and hashes it by that text.
 */
#include "AuthRequirement.h"

#include <QHashFunctions>

namespace {

// Indexed by AuthRequirement::Value.
constexpr const char *authRawValues[] = {"none",          "openaiKey",         "anthropicKey",
                                         "googleKey",     "groqKey",           "elevenLabsKey",
                                         "ollamaCloudSignin", "localOllama",   "lmstudio"};

} // namespace

std::optional<AuthRequirement> AuthRequirement::fromRawValue(const QString &raw)
{
    for (std::size_t i = 0; i < std::size(authRawValues); ++i) {
        if (raw == QLatin1String(authRawValues[i]))
            return AuthRequirement(Value(i));
    }
    return std::nullopt;
}

const QList<AuthRequirement> &AuthRequirement::allCases()
{
    static const QList<AuthRequirement> cases = {none,    openaiKey,     anthropicKey,      googleKey,  groqKey,
                                                 elevenLabsKey, ollamaCloudSignin, localOllama, lmstudio};
    return cases;
}

QString AuthRequirement::rawValue() const
{
    return QLatin1String(authRawValues[m_value]);
}

size_t qHash(AuthRequirement requirement, size_t seed) noexcept
{
    // Hashing the raw text keeps hashes consistent with equality, since each value has its own
    // text.
    return qHash(requirement.rawValue(), seed);
}
