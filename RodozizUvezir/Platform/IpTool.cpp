/*
 * Finds the configured ip tool and runs it through the shared process helper, and checks text for
 * the strict dotted IPv4 form.
 */
#include "IpTool.h"

#include "Async.h"
#include "Endpoints.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace IpTool {

QString program()
{
    const QString configured = Endpoints::value(Endpoints::ipTool);
    if (configured.isEmpty())
        return {};
    // An absolute path is used only if it can be run; a bare name is searched on PATH and is empty
    // when not found.
    if (QFileInfo(configured).isAbsolute())
        return QFileInfo(configured).isExecutable() ? configured : QString();
    return QStandardPaths::findExecutable(configured);
}

QCoro::Task<std::optional<QByteArray>> run(QStringList arguments, std::chrono::milliseconds deadline)
{
    const QString tool = program();
    if (tool.isEmpty())
        co_return std::nullopt;
    Process::Options options;
    options.timeout = deadline;
    const Process::Result result = co_await Process::run(tool, std::move(arguments), std::move(options));
    // A nonzero exit is not a failure here: whatever reached standard output is returned.
    if (result.failedToStart)
        co_return std::nullopt;
    co_return result.standardOutput;
}

bool isDottedIPv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3
            || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })
            || part.toInt() > 255)
            return false;
    }
    return true;
}

} // namespace IpTool
