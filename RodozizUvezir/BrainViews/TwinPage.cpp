/*
 * Checks the endpoint table's daemon entry, locates the bundled twin page by its name, and appends
 * a time stamp to a page's query.
 */
#include "TwinPage.h"

#include "BrainViews/BrainPageLocator.h"
#include "Platform/Endpoints.h"

namespace TwinPage {

QUrl daemonPage()
{
    const QUrl page(Endpoints::value(Endpoints::twinDaemon).trimmed(), QUrl::StrictMode);
    const QString scheme = page.scheme();
    if (!page.isValid() || page.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return page;
}

QUrl bundledPage()
{
    return BrainPageLocator::url(QStringLiteral("twin"));
}

QUrl cacheBusted(const QUrl &page, qint64 unixSeconds)
{
    const QString stamp = QStringLiteral("_cb=") + QString::number(unixSeconds);
    const QString query = page.query(QUrl::FullyEncoded);
    QUrl busted = page;
    // An existing query keeps its encoded form and gets the stamp after an "&": "?a=1" with 42
    // seconds becomes "?a=1&_cb=42". A result that is not valid returns the page unchanged.
    busted.setQuery(query.isEmpty() ? stamp : query + QLatin1Char('&') + stamp, QUrl::StrictMode);
    return busted.isValid() ? busted : page;
}

} // namespace TwinPage
