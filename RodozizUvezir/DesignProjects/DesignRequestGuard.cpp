/*
 * Decides, for each address, whether a design page's request may load, and blocks the rest inside
 * the web engine's request interceptor. judge checks the scheme first. It then checks the host: a
 * literal address is matched against ranges, and a name is matched by its suffix. Local only is
 * applied last. The one-argument judge reads the Local only switch only after the address passes
 * without it. keptHome writes the same limit into the page itself as a content security policy.
 */
#include "DesignRequestGuard.h"

#include "DesignPageScheme.h"

#include "Core/LocalOnly.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

bool isWebScheme(const QString &scheme)
{
    // Only these four schemes go on to the host checks. Any other scheme, "file" included, is
    // refused.
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("wss")
           || scheme == QLatin1String("ws");
}

bool isInnerScheme(const QString &scheme)
{
    // These are allowed without any host check.
    return scheme == QLatin1String(DesignPageScheme::name) || scheme == QLatin1String("data")
           || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

bool isPrivateAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        const QHostAddress plain(v4);
        // "This network", the three private blocks, shared address space, loopback and link-local.
        static const char *const ranges[] = {"0.0.0.0/8",   "10.0.0.0/8",     "100.64.0.0/10", "127.0.0.0/8",
                                             "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16"};
        for (const char *range : ranges) {
            if (plain.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range))))
                return true;
        }
        return false;
    }
    // Unspecified, loopback, unique-local and link-local IPv6.
    static const char *const ranges6[] = {"::/128", "::1/128", "fc00::/7", "fe80::/10"};
    for (const char *range : ranges6) {
        if (address.isInSubnet(QHostAddress::parseSubnet(QLatin1String(range))))
            return true;
    }
    return false;
}

bool isLocalName(const QString &host)
{
    // Any name without a dot counts as local, e.g. "intranet". A name like "example.com" goes on
    // to be judged as the web.
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
           || host.endsWith(QLatin1String(".local")) || !host.contains(QLatin1Char('.'));
}

} // namespace

DesignRequestGuard::Verdict DesignRequestGuard::judge(const QUrl &url, bool localOnly)
{
    const QString scheme = url.scheme().toLower();
    if (isInnerScheme(scheme))
        return Verdict::allowed;
    if (!isWebScheme(scheme))
        return Verdict::refused;
    QString host = url.host().toLower();
    // Trailing dots are dropped, so "localhost." and "10.0.0.1." meet the same checks as the names
    // without them.
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return Verdict::refused;
    // A host that does not parse as an address gives a null QHostAddress. Names are therefore
    // judged by isLocalName, and literals by the ranges.
    const QHostAddress address(host);
    const bool local = address.isNull() ? isLocalName(host) : isPrivateAddress(address);
    // This refusal comes before the Local only test, so a LAN address is refused plainly and never
    // raises outsideLoadRefused.
    if (local)
        return Verdict::refused;
    return localOnly ? Verdict::refusedLocalOnly : Verdict::allowed;
}

DesignRequestGuard::Verdict DesignRequestGuard::judge(const QUrl &url)
{
    // The switch is read only for an address of the web that would load.
    const Verdict verdict = judge(url, false);
    // Inner schemes also come back allowed. The scheme test keeps them, e.g. "data:" addresses,
    // from reading the switch at all.
    if (verdict == Verdict::allowed && isWebScheme(url.scheme().toLower()))
        return judge(url, LocalOnly::isOn());
    return verdict;
}

QString DesignRequestGuard::keptHome(const QString &html)
{
    static const QString policy = QStringLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "style-src 'unsafe-inline' data: blob:; script-src 'unsafe-inline' 'unsafe-eval' data: blob:; "
        "img-src data: blob:; font-src data: blob:; media-src data: blob:\">");
    // In the head, before anything that loads: after "<head>", else after the
    // doctype (the parser puts it in the head it makes), else first.
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString kept = html;
    // The tag must be "<head>" or "<head" followed by whitespace, so "<header>" never matches. The
    // policy goes right after the tag's ">".
    if (const QRegularExpressionMatch found = head.match(kept); found.hasMatch())
        return kept.insert(found.capturedEnd(), policy);
    if (const QRegularExpressionMatch found = doctype.match(kept); found.hasMatch())
        return kept.insert(found.capturedEnd(), policy);
    // With neither a head tag nor a doctype, the policy leads the page.
    return policy + kept;
}

void DesignRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const Verdict verdict = judge(info.requestUrl());
    if (verdict == Verdict::allowed)
        return;
    info.block(true);
    // Only Local only refusals are signalled. Scheme and local-network refusals are blocked
    // silently.
    if (verdict == Verdict::refusedLocalOnly)
        emit outsideLoadRefused(info.firstPartyUrl(), info.requestUrl());
}
