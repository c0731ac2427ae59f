#include "DesignCanvasProfile.h"

#include "DesignPageScheme.h"
#include "DesignRequestGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>

namespace {

QPointer<DesignCanvasProfile> &instance()
{
    static QPointer<DesignCanvasProfile> shared;
    return shared;
}

// Post routines run newest first, so this one runs before the web engine's
// own, registered when the engine started: a profile must go while the
// engine is still there.
void dropSharedProfile()
{
    delete instance().data();
}

} // namespace

DesignCanvasProfile &DesignCanvasProfile::shared()
{
    if (!instance()) {
        instance() = new DesignCanvasProfile;
        qAddPostRoutine(dropSharedProfile);
    }
    return *instance();
}

DesignCanvasProfile *DesignCanvasProfile::existing()
{
    return instance().data();
}

DesignCanvasProfile::DesignCanvasProfile()
    : m_profile(new QQuickWebEngineProfile(this))
{
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_pages = new DesignPageScheme(m_profile);
    m_guard = new DesignRequestGuard(m_profile);
    m_profile->installUrlSchemeHandler(DesignPageScheme::name, m_pages);
    m_profile->setUrlRequestInterceptor(m_guard);
}

QObject *DesignCanvasProfile::profileObject() const
{
    return m_profile;
}
