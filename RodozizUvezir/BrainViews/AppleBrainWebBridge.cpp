/*
 * Holds a list of thoughts and, once the page reports a load, emits one think script for each
 * thought not sent before. flush runs on every list change and every load, and it does nothing
 * until the first load.
 */
#include "AppleBrainWebBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "BrainViews/BrainScript.h"

AppleBrainWebBridge::AppleBrainWebBridge(QObject *parent)
    : QObject(parent)
    , m_pageUrl(bundledURL())
{
}

QUrl AppleBrainWebBridge::bundledURL()
{
    return BrainPageLocator::url(QStringLiteral("apple-brain"), BrainPageLocator::Candidates::BrainFolderOnly);
}

void AppleBrainWebBridge::setThoughts(const QStringList &thoughts)
{
    if (m_thoughts == thoughts)
        return;
    m_thoughts = thoughts;
    emit thoughtsChanged();
    flush();
}

// Loaded stays true from the first load on, as the sent set stays.
void AppleBrainWebBridge::pageLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
    flush();
}

void AppleBrainWebBridge::flush()
{
    if (!m_loaded)
        return;
    // Iterating a const view keeps the loop from detaching the list.
    for (const QString &thought : std::as_const(m_thoughts)) {
        if (m_sent.contains(thought))
            continue;
        m_sent.insert(thought);
        emit script(BrainScript::appleThink(thought));
    }
}
