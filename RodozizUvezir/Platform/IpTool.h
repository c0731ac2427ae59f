#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// The iproute2 `ip` tool named by the endpoint table's "ipTool" entry (a
// path, or a name looked for on PATH).
namespace IpTool {

inline constexpr std::chrono::milliseconds defaultDeadline{5000};

// The tool's path; empty when it is not there.
QString program();

// What the tool printed on standard output; nothing when it is missing or
// does not start. A run still going at the deadline is ended, and what it
// printed so far is used.
QCoro::Task<std::optional<QByteArray>> run(QStringList arguments,
                                           std::chrono::milliseconds deadline = defaultDeadline);

// Four dot-separated decimal numbers of at most three digits, each up to 255.
bool isDottedIPv4(QStringView text);

} // namespace IpTool
