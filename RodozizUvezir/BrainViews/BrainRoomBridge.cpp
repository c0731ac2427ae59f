/*
 * Holds the brain-room values QML binds to and coalesces their changes into one script per
 * event-loop turn through a zero-delay timer. The script is emitted only while the page is marked
 * loaded. pageLoaded pushes at once so a new load gets the current values, and pageLost stops
 * pushes until the next load.
 */
#include "BrainRoomBridge.h"

#include "BrainViews/BrainPageLocator.h"
#include "BrainViews/BrainScript.h"

#include <QFile>
#include <QTimer>
#include <QStringDecoder>

BrainRoomBridge::BrainRoomBridge(QObject *parent)
    : QObject(parent)
    , m_document(loadRoomDocument())
{
}

QString BrainRoomBridge::loadRoomDocument()
{
    const QString path = BrainPageLocator::find(QStringLiteral("brain-room"));
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The decoder's error state is checked, so a file with invalid UTF-8 yields an empty document
    // rather than text with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString body = decoder.decode(file.readAll());
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return {};
    return BrainScript::roomPage(body);
}

void BrainRoomBridge::setState(const QString &state)
{
    if (m_state != state) {
        m_state = state;
        emit stateChanged();
    }
    // Scheduled even when the value is unchanged, so setting the same value again still resends
    // all four.
    scheduleUpdate();
}

void BrainRoomBridge::setModelBillions(double billions)
{
    if (m_modelBillions != billions) {
        m_modelBillions = billions;
        emit modelBillionsChanged();
    }
    scheduleUpdate();
}

void BrainRoomBridge::setLearnProgress(double progress)
{
    if (m_learnProgress != progress) {
        m_learnProgress = progress;
        emit learnProgressChanged();
    }
    scheduleUpdate();
}

void BrainRoomBridge::setThoughtsJSON(const QString &json)
{
    if (m_thoughts != json) {
        m_thoughts = json;
        emit thoughtsJSONChanged();
    }
    scheduleUpdate();
}

void BrainRoomBridge::pageLoaded()
{
    m_loaded = true;
    push();
}

void BrainRoomBridge::pageLost()
{
    m_loaded = false;
}

// Bindings set the four values one by one: they reach the page as one update.
void BrainRoomBridge::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    // The timer is tied to this object and will not fire once it is deleted. Values set in the
    // same turn share this one push.
    QTimer::singleShot(0, this, [this] {
        m_updateScheduled = false;
        push();
    });
}

void BrainRoomBridge::push()
{
    if (m_loaded)
        emit script(BrainScript::brainSphere(m_state, m_modelBillions, m_learnProgress, m_thoughts));
}
