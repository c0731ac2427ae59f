/*
 * Loopback means only the exact texts localhost or 127.0.0.1.
 */
#include "HostNames.h"

bool HostNames::isLoopback(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}
