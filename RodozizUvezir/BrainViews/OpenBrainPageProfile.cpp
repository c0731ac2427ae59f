#include "OpenBrainPageProfile.h"

#include "Platform/ScriptMessageShim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineScript>

namespace {

QPointer<OpenBrainPageProfile> &openBrainProfileInstance()
{
    static QPointer<OpenBrainPageProfile> shared;
    return shared;
}

// Runs before the web engine's own post routine (newest first).
void dropOpenBrainProfile()
{
    delete openBrainProfileInstance().data();
}

} // namespace

OpenBrainPageProfile &OpenBrainPageProfile::shared()
{
    if (!openBrainProfileInstance()) {
        openBrainProfileInstance() = new OpenBrainPageProfile;
        qAddPostRoutine(dropOpenBrainProfile);
    }
    return *openBrainProfileInstance();
}

OpenBrainPageProfile::OpenBrainPageProfile()
    : m_profile(new QQuickWebEngineProfile(this))
{
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    // On the profile, not the view: a view's own scripts leave the renderer it
    // shares with the next view when it goes.
    QWebEngineScript shim;
    shim.setName(QStringLiteral("dazeror-messages"));
    shim.setSourceCode(ScriptMessageShim::source());
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    QObject *scripts = m_profile->property("userScripts").value<QObject *>();
    QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, shim));
}

QObject *OpenBrainPageProfile::profileObject() const
{
    return m_profile;
}
