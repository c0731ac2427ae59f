/*
 * Adds one component to a URL's path, inserting a slash only when it is missing.
 */
#include "UrlPath.h"

QUrl UrlPath::appending(QUrl base, const QString &component)
{
    QString path = base.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    base.setPath(path + component);
    return base;
}
