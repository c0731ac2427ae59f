/*
 * Wraps the SecretService calls for API keys. Each public call checks the account with
 * isValidAccount, builds the item's attributes with itemOf from the current service name and the
 * account, and maps the keyring's status to a plain result. set and deleteItem then post a change
 * notice through announceChange, whatever the keyring answered. The service name lives in one
 * function-local static that useServiceForTests overwrites.
 */
#include "KeychainHelper.h"

#include "Core/NotificationNames.h"
#include "Platform/NotificationCenter.h"
#include "Platform/SecretService.h"

#include <QStringDecoder>

namespace KeychainHelper {

namespace {

// Counted in UTF-16 code units, since the check uses QString::size.
constexpr qsizetype maximumAccountLength = 256;

QString &serviceName()
{
    static QString name = QStringLiteral("com.zoruviz.rodozizuvezir");
    return name;
}

SecretService::Attributes itemOf(const QString &account)
{
    return {{QStringLiteral("service"), service()}, {QStringLiteral("account"), account}};
}

// Strict: any byte sequence that is not UTF-8 is refused; a byte-order mark is kept.
std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// On the main thread, where observers run; a write from a worker thread
// posts once control gets back there.
void announceChange(const QString &account)
{
    NotificationCenter &center = NotificationCenter::shared();
    // The account is captured by value, so the posted call still has it after this function has
    // returned.
    QMetaObject::invokeMethod(&center, [&center, account] {
        center.post(NotificationNames::dazerorKeychainDidChange, {{QStringLiteral("account"), account}});
    });
}

} // namespace

const QString &service()
{
    return serviceName();
}

void useServiceForTests(const QString &name)
{
    serviceName() = name;
}

bool isValidAccount(const QString &account)
{
    if (account.isEmpty() || account.size() > maximumAccountLength)
        return false;
    for (const QChar c : account) {
        // Each UTF-16 unit is tested on its own, so any character outside the Basic Multilingual
        // Plane, being a surrogate pair, makes the account invalid. "frontier.openai" passes;
        // "frontier openai" does not.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.isSurrogate())
            return false;
    }
    return true;
}

bool set(const QString &key, const QString &account)
{
    if (!isValidAccount(account))
        return false;
    const QByteArray bytes = key.toUtf8();
    // A lone surrogate cannot be stored as UTF-8; storing a replacement would not be the key.
    if (QString::fromUtf8(bytes) != key)
        return false;
    const QString label = QStringLiteral("%1 (%2)").arg(service(), account);
    const bool stored = SecretService::store(itemOf(account), label, bytes) == SecretService::Status::ok;
    // Posted whether or not the store succeeded.
    announceChange(account);
    return stored;
}

std::optional<QString> get(const QString &account)
{
    if (!isValidAccount(account))
        return std::nullopt;
    QByteArray bytes;
    if (SecretService::lookup(itemOf(account), &bytes) != SecretService::Status::ok)
        return std::nullopt;
    return decodeUtf8(bytes);
}

bool deleteItem(const QString &account)
{
    if (!isValidAccount(account))
        return false;
    const auto status = SecretService::remove(itemOf(account));
    announceChange(account);
    // A missing item counts as deleted; any other status, such as a locked keyring, gives false.
    return status == SecretService::Status::ok || status == SecretService::Status::notFound;
}

KeyState keyState(const QString &account)
{
    if (!isValidAccount(account))
        return KeyState::absent;
    QByteArray bytes;
    switch (SecretService::lookup(itemOf(account), &bytes)) {
    case SecretService::Status::ok: {
        const std::optional<QString> key = decodeUtf8(bytes);
        // A stored key that trims to empty, such as "  ", is reported absent, as is data that is
        // not UTF-8.
        return key && !key->trimmed().isEmpty() ? KeyState::present : KeyState::absent;
    }
    case SecretService::Status::notFound:
        return KeyState::absent;
    case SecretService::Status::locked:
    case SecretService::Status::unavailable:
    case SecretService::Status::failed:
        return KeyState::unknown;
    }
    // Reached only for a status value outside the cases listed above.
    return KeyState::unknown;
}

bool hasValue(const QString &account)
{
    return keyState(account) == KeyState::present;
}

bool existsUnderAnyService(const QString &account)
{
    if (!isValidAccount(account))
        return false;
    // Only the account attribute is given, so items saved under any service name match.
    return SecretService::exists({{QStringLiteral("account"), account}}) == SecretService::Status::ok;
}

std::optional<QString> account(LLM::Host host)
{
    switch (host) {
    case LLM::Host::anthropic:
    case LLM::Host::openai:
    case LLM::Host::google:
    case LLM::Host::groq:
    case LLM::Host::xai:
        // The account is the prefix plus the host's raw value, so openai gives "frontier.openai".
        return QStringLiteral("frontier.") + host.rawValue();
    case LLM::Host::ollamaCloud:
        return QStringLiteral("free.ollama-cloud");
    case LLM::Host::ollamaLocal:
    case LLM::Host::ollamaDera2:
    case LLM::Host::ollamaPeer3:
    case LLM::Host::mac:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace KeychainHelper
