/*
 * Maps a sheet's kind text to a ConnectKind and derives every text the sheet shows from it. Each
 * function is a two-way choice in which anything that is not mobile takes the glasses branch.
 */
#include "ConnectKind.h"

#include "Platform/Endpoints.h"

namespace ConnectKinds {

// Matching is exact and case-sensitive, so "Mobile" or " mobile" yields nothing.
std::optional<ConnectKind> fromText(const QString &text)
{
    if (text == QLatin1String("mobile"))
        return ConnectKind::mobile;
    if (text == QLatin1String("glasses"))
        return ConnectKind::glasses;
    return std::nullopt;
}

QString symbol(ConnectKind kind)
{
    return kind == ConnectKind::mobile ? QStringLiteral("iphone") : QStringLiteral("eyeglasses");
}

QString title(ConnectKind kind)
{
    return kind == ConnectKind::mobile ? QStringLiteral("Get the Dazeror app") : QStringLiteral("Connect Meta glasses");
}

QString helpText(ConnectKind kind)
{
    return kind == ConnectKind::mobile ? QStringLiteral("Connect iPhone (companion app)")
                                       : QStringLiteral("Connect Meta glasses");
}

QString payload(ConnectKind kind, const QString &host)
{
    if (kind == ConnectKind::mobile)
        return Endpoints::value(Endpoints::companionDownloadPage);
    return QStringLiteral("http://") + host + QStringLiteral(":7240");
}

QString explanation(ConnectKind kind, const QString &token)
{
    if (kind == ConnectKind::mobile)
        return QStringLiteral("Scan with your iPhone camera to install the native Dazeror app (iOS via TestFlight) "
                              "or download the desktop app.");
    const QString lead = QStringLiteral("Point your iPhone here to load the glasses bridge, then add it to your "
                                        "Meta View iOS Shortcut.");
    if (token.isEmpty())
        return lead;
    // The token is inserted as it is, with no escaping.
    return lead + QStringLiteral(" The Shortcut must send the header  X-Dazeror-Token: ") + token
        + QStringLiteral("  so the bridge accepts it.");
}

} // namespace ConnectKinds
