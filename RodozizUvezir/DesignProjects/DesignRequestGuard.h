#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// What a design page may load. The page is model output with scripts on: it
// must not reach the studio's loopback daemons, the local network's model
// hosts or the user's files. Remote pictures, fonts and style sheets load,
// except while "Local only" is on: addresses the model wrote often carry the
// brief's own words, so then the page loads nothing from the web at all.
class DesignRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    enum class Verdict {
        allowed,
        refused,
        // An address of the web outside this machine and the LAN, kept back
        // because Local only is on.
        refusedLocalOnly,
    };

    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Refuses "file:" and any scheme but the web's, the canvas's own, data
    // and blob; loopback, private-range, link-local and unspecified
    // addresses; "localhost", ".localhost", ".local" and single-label names.
    // With `localOnly`, every address of the web.
    static Verdict judge(const QUrl &url, bool localOnly);
    // With the Local only choice as it stands, read only for an address that
    // would otherwise load.
    static Verdict judge(const QUrl &url);
    static bool allows(const QUrl &url) { return judge(url) == Verdict::allowed; }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // A page that keeps the same rule in a browser the studio does not run:
    // `html` with a content security policy, first in its head, that lets it
    // load nothing but what it holds itself (inline styles and scripts,
    // data and blob addresses). For a build shown while Local only is on.
    static QString keptHome(const QString &html);

signals:
    // A request of the page at `page` (the top document's address) that Local
    // only kept from leaving; the request was blocked before any connection.
    void outsideLoadRefused(const QUrl &page, const QUrl &address);
};
