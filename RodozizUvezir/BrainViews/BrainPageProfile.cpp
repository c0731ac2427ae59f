/*
 * Keeps one lazily created, off-the-record web profile for the brain pages, and deletes it at
 * application shutdown through a post routine.
 */
#include "BrainPageProfile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWebEngineProfile>

namespace {

QPointer<BrainPageProfile> &brainPageProfileInstance()
{
    // A QPointer, so a profile deleted anywhere reads as null here and the next shared() call
    // builds a new one.
    static QPointer<BrainPageProfile> shared;
    return shared;
}

// Runs before the web engine's own post routine (newest first).
void dropBrainPageProfile()
{
    delete brainPageProfileInstance().data();
}

} // namespace

BrainPageProfile &BrainPageProfile::shared()
{
    if (!brainPageProfileInstance()) {
        brainPageProfileInstance() = new BrainPageProfile;
        qAddPostRoutine(dropBrainPageProfile);
    }
    return *brainPageProfileInstance();
}

BrainPageProfile::BrainPageProfile()
    : m_profile(new QQuickWebEngineProfile(this))
{
    m_profile->setOffTheRecord(true);
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
}

QObject *BrainPageProfile::profileObject() const
{
    return m_profile;
}
