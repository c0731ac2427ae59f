#include "TwinPageProfile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace {

QPointer<TwinPageProfile> &twinPageProfileInstance()
{
    static QPointer<TwinPageProfile> shared;
    return shared;
}

// Runs before the web engine's own post routine (newest first).
void dropTwinPageProfile()
{
    delete twinPageProfileInstance().data();
}

// Asks for the page itself past every cache: a proxy between this machine and
// the twin's host would otherwise hand back its own copy.
class TwinFreshPageRequests : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        info.setHttpHeader("Cache-Control", "no-cache");
        info.setHttpHeader("Pragma", "no-cache");
    }
};

} // namespace

TwinPageProfile &TwinPageProfile::shared()
{
    if (!twinPageProfileInstance()) {
        twinPageProfileInstance() = new TwinPageProfile;
        qAddPostRoutine(dropTwinPageProfile);
    }
    return *twinPageProfileInstance();
}

TwinPageProfile::TwinPageProfile()
    : m_profile(new QQuickWebEngineProfile(this))
    , m_freshPages(new TwinFreshPageRequests(this))
{
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::NoCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_profile->setUrlRequestInterceptor(m_freshPages);
}

QObject *TwinPageProfile::profile() const
{
    return m_profile;
}
