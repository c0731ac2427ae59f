#include "ThumbnailProfile.h"

#include "DesignProjects/DesignRequestGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>

namespace {

QPointer<ThumbnailProfile> &instance()
{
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
}

QObject *ThumbnailProfile::profileObject() const
{
    return m_profile;
}
