#pragma once

#include <QString>
#include <QUrl>

namespace TextCase {

// Upper-cases the first character after each blank and lower-cases the rest
// ("zeta one" → "Zeta One"), the fallback name of an agent or host with no
// title of its own.
QString capitalisedWords(const QString &text);

} // namespace TextCase

namespace HostNames {

// This machine's own addresses as the model servers are configured.
bool isLoopback(const QString &host);
inline bool isLoopback(const QUrl &url) { return isLoopback(url.host()); }

} // namespace HostNames
