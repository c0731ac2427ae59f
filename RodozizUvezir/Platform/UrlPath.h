#pragma once

#include <QString>
#include <QUrl>

namespace UrlPath {

// The address with one path component added, exactly one "/" between:
// "http://h:1234" and "v1/models" give "http://h:1234/v1/models"; a path
// already in the address stays.
QUrl appending(QUrl base, const QString &component);

} // namespace UrlPath
