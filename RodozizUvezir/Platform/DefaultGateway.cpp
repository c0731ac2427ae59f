/*
 * Finds the IPv4 default gateway by running the ip tool and reading the address from its output.
 */
#include "DefaultGateway.h"

#include "IpTool.h"

namespace DefaultGateway {

std::optional<QString> parse(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // simplified collapses runs of spaces, so "default via X dev eth0" splits with X as the
        // third word. The first such line decides: if its third word is not dotted IPv4 there is
        // no gateway, and later lines are not tried.
        if (words.size() >= 3 && words.at(0) == "default" && words.at(1) == "via") {
            const QString address = QString::fromLatin1(words.at(2));
            return IpTool::isDottedIPv4(address) ? std::optional(address) : std::nullopt;
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> read(std::chrono::milliseconds deadline)
{
    // Built before the await: GCC 12 fails on a braced list inside one.
    const QStringList arguments{QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                                QStringLiteral("default")};
    const auto output = co_await IpTool::run(arguments, deadline);
    // When the tool gives no output, the result is no gateway.
    co_return output ? parse(*output) : std::nullopt;
}

} // namespace DefaultGateway
