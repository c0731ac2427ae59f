#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

// The canvas's own URL scheme: each web host publishes its page under a host
// name of its own and the handler serves it from memory. A page of any size
// loads this way, where loading HTML text directly stops at 2 MB.
class DesignPageScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr char name[] = "dazeror-canvas";

    // Once, before the application object exists.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Puts `html` at a new address for the page named `page` and returns it;
    // the page's earlier text is gone.
    QUrl publish(const QString &page, const QString &html);
    void withdraw(const QString &page);
    // The address without its fragment names the published page.
    bool isPublished(const QUrl &url) const;

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Page
    {
        QUrl url;
        QByteArray body;
    };
    QHash<QString, Page> m_pages;
    quint64 m_generation = 0;
};
