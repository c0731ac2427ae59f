#pragma once

#include <QString>

#include <functional>
#include <optional>

// Where the setup page reads and writes API keys: the keychain helper unless a
// test puts a recording store in its place. Each call may run on any thread.
struct SetupKeyStore
{
    std::function<std::optional<QString>(const QString &account)> get;
    std::function<bool(const QString &key, const QString &account)> set;
    std::function<bool(const QString &account)> remove;

    static SetupKeyStore keychain();
};
