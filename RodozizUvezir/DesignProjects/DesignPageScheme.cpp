#include "DesignPageScheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

void DesignPageScheme::registerScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(name);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // A secure origin: pages keep the modern web's features, and plain
        // http requests from them count as mixed content.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(registered);
}

QUrl DesignPageScheme::publish(const QString &page, const QString &html)
{
    QUrl url;
    url.setScheme(QLatin1String(name));
    url.setHost(page);
    url.setPath(QStringLiteral("/%1").arg(++m_generation));
    m_pages.insert(page, Page{url, html.toUtf8()});
    return url;
}

void DesignPageScheme::withdraw(const QString &page)
{
    m_pages.remove(page);
}

bool DesignPageScheme::isPublished(const QUrl &url) const
{
    const auto found = m_pages.constFind(url.host());
    return found != m_pages.cend() && found->url == url.adjusted(QUrl::RemoveFragment);
}

void DesignPageScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto found = m_pages.constFind(job->requestUrl().host());
    if (found == m_pages.cend() || found->url != job->requestUrl().adjusted(QUrl::RemoveFragment)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *buffer = new QBuffer;
    buffer->setData(found->body);
    buffer->open(QIODevice::ReadOnly);
    connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}
