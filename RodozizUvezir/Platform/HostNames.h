#pragma once

#include <QString>
#include <QUrl>

namespace HostNames {

// This machine's own addresses as the model servers are configured.
bool isLoopback(const QString &host);
inline bool isLoopback(const QUrl &url) { return isLoopback(url.host()); }

} // namespace HostNames
