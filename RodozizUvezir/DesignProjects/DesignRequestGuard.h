#pragma once

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// What a design page may load. The page is model output with scripts on: it
// must not reach the studio's loopback daemons, the local network's model
// hosts or the user's files. Remote pictures, fonts and style sheets load.
class DesignRequestGuard : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Refuses "file:" and any scheme but the web's, the canvas's own, data
    // and blob; loopback, private-range, link-local and unspecified
    // addresses; "localhost", ".localhost", ".local" and single-label names.
    static bool allows(const QUrl &url);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};
