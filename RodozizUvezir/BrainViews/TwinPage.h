#pragma once

#include <QUrl>

// Where the twin page comes from: the twin daemon the endpoint table names,
// else the bundled page. Both the fleet's brain and the chat's twin pane load it.
namespace TwinPage {

// The daemon's page, when the endpoint table names an http(s) address with a
// host; empty otherwise, so an odd entry never points a view at local files.
QUrl daemonPage();
// The bundled twin page; empty when the bundle has none.
QUrl bundledPage();
// The page with "_cb=<seconds>" added to its query, the fragment kept last,
// so no cache between here and the daemon answers with an old copy.
QUrl cacheBusted(const QUrl &page, qint64 unixSeconds);

} // namespace TwinPage
