/*
 * Keeps one process-wide ThumbnailProfile behind a guarded pointer, created on first use by
 * shared() and deleted by a post routine registered at that creation. The constructor configures
 * the profile and hands it the request guard and the page scheme handler, both parented to the
 * profile so they are deleted with it.
 */
#include "ThumbnailProfile.h"

#include "DesignProjects/DesignPageScheme.h"
#include "DesignProjects/DesignRequestGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>

namespace {

QPointer<ThumbnailProfile> &instance()
{
    // The QPointer becomes null once the profile is deleted, so a later shared() builds a new one
    // and registers the post routine again.
    static QPointer<ThumbnailProfile> shared;
    return shared;
}

// Runs before the web engine's own post routine (newest first): a profile
// must go while the engine is still there.
void dropSharedProfile()
{
    delete instance().data();
}

} // namespace

ThumbnailProfile &ThumbnailProfile::shared()
{
    if (!instance()) {
        instance() = new ThumbnailProfile;
        qAddPostRoutine(dropSharedProfile);
    }
    return *instance();
}

ThumbnailProfile::ThumbnailProfile()
    : m_profile(new QQuickWebEngineProfile(this))
{
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_guard = new DesignRequestGuard(m_profile);
    m_profile->setUrlRequestInterceptor(m_guard);
    m_pages = new DesignPageScheme(m_profile);
    m_profile->installUrlSchemeHandler(DesignPageScheme::name, m_pages);
}

QString ThumbnailProfile::newPageName()
{
    // Gives "isolated-1", "isolated-2" and so on; the counter only grows, so no name repeats
    // within one profile's life.
    return QStringLiteral("isolated-%1").arg(++m_pageSerial);
}

QUrl ThumbnailProfile::publish(const QString &page, const QString &html)
{
    return m_pages->publish(page, html);
}

void ThumbnailProfile::withdraw(const QString &page)
{
    m_pages->withdraw(page);
}

QObject *ThumbnailProfile::profileObject() const
{
    return m_profile;
}
