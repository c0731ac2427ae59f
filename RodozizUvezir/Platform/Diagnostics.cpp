/*
 * Writes each message to standard output as one "[tag] message" line, with its newlines turned
 * into spaces.
 */
#include "Diagnostics.h"

#include <QMutex>

#include <cstdio>

namespace Diagnostics {

void log(const QString &tag, const QString &message)
{
    static QMutex mutex;
    QString line = QLatin1Char('[') + tag + QLatin1String("] ") + message;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8() + '\n';
    // Writing and flushing under one lock keeps lines from different threads whole.
    const QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace Diagnostics
