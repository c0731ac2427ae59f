/*
 * Takes the thoughts JSON and the thinking and speaking flags from bindings and merges their
 * changes into one update on the next event-loop turn. That update becomes page scripts: one think
 * script for each new string fragment, and a pulse while the brain thinks or speaks. Thoughts that
 * arrive before the page loads are kept, and pageLoaded replays them.
 */
#include "AppleBrainBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "BrainViews/BrainScript.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

AppleBrainBridge::AppleBrainBridge(QObject *parent)
    : QObject(parent)
    , m_pageUrl(bundledURL())
{
}

QUrl AppleBrainBridge::bundledURL()
{
    return BrainPageLocator::url(QStringLiteral("apple-brain"));
}

void AppleBrainBridge::setThoughts(const QString &json)
{
    if (m_thoughts != json) {
        m_thoughts = json;
        emit thoughtsChanged();
    }
    // The update is scheduled even when the value has not changed, so writing the same value again
    // still sends a pulse while the brain thinks or speaks.
    scheduleUpdate();
}

void AppleBrainBridge::setThinking(bool thinking)
{
    if (m_thinking != thinking) {
        m_thinking = thinking;
        emit isThinkingChanged();
    }
    scheduleUpdate();
}

void AppleBrainBridge::setSpeaking(bool speaking)
{
    if (m_speaking != speaking) {
        m_speaking = speaking;
        emit isSpeakingChanged();
    }
    scheduleUpdate();
}

void AppleBrainBridge::pageLoaded()
{
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
    pushThoughts(m_lastThoughts);
}

void AppleBrainBridge::pageLost()
{
    if (m_loaded) {
        m_loaded = false;
        emit loadedChanged();
    }
}

// Bindings set the three values one by one: they reach the page as one update.
void AppleBrainBridge::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_updateScheduled = false;
        update();
    });
}

void AppleBrainBridge::update()
{
    pushThoughts(m_thoughts);
    if (m_loaded && (m_thinking || m_speaking))
        emit script(BrainScript::applePulse());
}

void AppleBrainBridge::pushThoughts(const QString &json)
{
    m_lastThoughts = json;
    if (!m_loaded || json.isEmpty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Every fragment is checked before any is sent, so an array holding even one non-string sends
    // nothing.
    if (!document.isArray())
        return;
    const QJsonArray fragments = document.array();
    for (const QJsonValue &fragment : fragments) {
        if (!fragment.isString())
            return;
    }
    for (const QJsonValue &fragment : fragments) {
        const QString text = fragment.toString();
        // The sent set outlives pageLost, so a page that loads again gets only the fragments it
        // has not been sent before.
        if (m_sent.contains(text))
            continue;
        m_sent.insert(text);
        emit script(BrainScript::appleThink(text));
    }
}
