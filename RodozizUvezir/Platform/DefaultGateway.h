#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The IPv4 default gateway, from `ip -4 route show default`.
namespace DefaultGateway {

// The address after "default via " on the first line that has one.
std::optional<QString> parse(const QByteArray &output);

// Runs the tool; no tool, or no default route, gives none.
QCoro::Task<std::optional<QString>> read(std::chrono::milliseconds deadline = std::chrono::seconds(5));

} // namespace DefaultGateway
