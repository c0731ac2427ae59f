#pragma once

#include <QString>

// Where one growth view's fetch stands. Views start at Loading; a fetch only
// ever ends in one of the other three.
enum class RemoteKind { Loading, Hidden, Loaded, Failed };

// "loading", "hidden", "loaded" or "failed", as the views read it.
QString remoteKindName(RemoteKind kind);

template <typename T>
struct AgentRemoteState
{
    RemoteKind kind = RemoteKind::Loading;
    T value{};       // meaningful when Loaded
    QString message; // one line, when Failed

    static AgentRemoteState loading() { return {}; }
    static AgentRemoteState hidden() { return {RemoteKind::Hidden, T{}, {}}; }
    static AgentRemoteState loaded(T record) { return {RemoteKind::Loaded, std::move(record), {}}; }
    static AgentRemoteState failed(QString line) { return {RemoteKind::Failed, T{}, std::move(line)}; }

    bool isLoaded() const { return kind == RemoteKind::Loaded; }
    bool operator==(const AgentRemoteState &) const = default;
};
