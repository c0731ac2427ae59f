#pragma once

#include "Core/LLM.h"

#include <QString>

#include <optional>

// The user's API keys, kept only in the Secret Service keyring: one item per
// account ("frontier.openai", "free.ollama-cloud", ...) with the attributes
// service and account. Nothing is cached here, so a key added or removed
// elsewhere shows at the next call. With no keyring, or a locked one, writes
// return false and reads give nothing, quickly and without a prompt; there is
// no fallback to a file. Any thread may call these.
//
// Every write and delete posts "dazeror.keychainDidChange" on the main
// thread, with the account under "account" (never the key), so that those
// who remember what the keyring said can forget it.
namespace KeychainHelper {

// The items' service attribute: "com.zoruviz.rodozizuvezir", unless a test
// program has named its own.
const QString &service();
// Test programs run side by side against one keyring; each keeps to items
// of a service name of its own. Call before any other call here.
void useServiceForTests(const QString &name);

// True when the account's item now holds the key. An empty key is stored as
// an item with empty data.
bool set(const QString &key, const QString &account);
// The stored key; nothing when there is no item, the item is locked, or its
// data is not UTF-8. An empty key is a text.
std::optional<QString> get(const QString &account);
// True when no item of the account is left (also when there was none).
bool deleteItem(const QString &account);

// What the keyring says of an account's key, without handing the key out.
enum class KeyState {
    present, // a key that is not blank
    absent,  // no item, or a key that is empty, blank or not UTF-8
    unknown, // the keyring is locked, missing or did not answer
};
KeyState keyState(const QString &account);
// True when the account holds a key that is not blank (keyState is present).
bool hasValue(const QString &account);

// Whether an item of this account exists under any service. Reads no secret
// and unlocks nothing; for detecting tools the user already set up.
bool existsUnderAnyService(const QString &account);

// The account whose key a model of this host needs: "frontier.<host>" for the
// five cloud APIs, "free.ollama-cloud" for Ollama's cloud; none for the hosts
// on this machine and the LAN.
std::optional<QString> account(LLM::Host host);

// Accounts are short printable texts without spaces or control characters.
bool isValidAccount(const QString &account);

} // namespace KeychainHelper
