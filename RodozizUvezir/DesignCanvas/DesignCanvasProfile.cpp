#include "DesignCanvasProfile.h"

#include "DesignPageBridge.h"
#include "DesignProjects/DesignPageScheme.h"
#include "DesignProjects/DesignRequestGuard.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>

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

QWebEngineScript pageScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

DesignCanvasProfile &DesignCanvasProfile::shared()
{
    if (!instance())
        instance() = new DesignCanvasProfile;
    return *instance();
}

DesignCanvasProfile *DesignCanvasProfile::existing()
{
    return instance().data();
}

DesignCanvasProfile::DesignCanvasProfile()
    : m_pages(new DesignPageScheme(this))
{
}

DesignCanvasProfile::~DesignCanvasProfile()
{
    // The profile before the scheme handler it serves pages through.
    delete m_profile;
}

QQuickWebEngineProfile *DesignCanvasProfile::profile()
{
    if (!m_profile)
        makeProfile();
    return m_profile;
}

void DesignCanvasProfile::makeProfile()
{
    m_profile = new QQuickWebEngineProfile(this);
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_profile->installUrlSchemeHandler(DesignPageScheme::name, m_pages);
    auto *guard = new DesignRequestGuard(m_profile);
    connect(guard, &DesignRequestGuard::outsideLoadRefused, this, &DesignCanvasProfile::outsideLoadRefused);
    m_profile->setUrlRequestInterceptor(guard);
    // On the profile, not the view: a view's own scripts leave the renderer it
    // shares with the next view when it goes, and that view's pages load without them.
    QObject *scripts = m_profile->property("userScripts").value<QObject *>();
    for (const QWebEngineScript &script :
         {pageScript(QStringLiteral("dazeror-bridge"), DesignPageBridge::bridgeScript(), QWebEngineScript::DocumentCreation),
          pageScript(QStringLiteral("dazeror-tools"), DesignPageBridge::toolScriptSource(), QWebEngineScript::DocumentReady)})
        QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script));
    // Registered once the engine runs (a profile starts it): post routines
    // run newest first, so this one runs before the engine's own.
    qAddPostRoutine(dropSharedProfile);
}

QObject *DesignCanvasProfile::profileObject()
{
    return profile();
}
