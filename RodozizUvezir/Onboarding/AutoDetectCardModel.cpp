/*
 * Turns a ToolDetectorService's state into the texts and rows of a QML card. Setting a detector
 * reconnects its two change signals to this object's notify signals, then re-emits every signal so
 * bindings read again. A scan starts only once the component is complete and shown; appear defers
 * that check to the event loop and scans only while the detector's list is empty. The static
 * helpers read nothing but their arguments.
 */
#include "AutoDetectCardModel.h"

#include "Core/QmlEnvironment.h"

#include <QVariantMap>

#include <algorithm>

AutoDetectCardModel::AutoDetectCardModel(QObject *parent) : QObject(parent)
{
}

QString AutoDetectCardModel::subtitle(bool probing, const QList<DetectedTool> &detected)
{
    // The tool count in this text is fixed, not taken from the list.
    if (probing)
        return QStringLiteral("probing 8 tools…");
    if (detected.isEmpty())
        return QStringLiteral("tap refresh to scan");
    // Three detected out of five gives "3 of 5 ready — one click to connect".
    return QStringLiteral("%1 of %2 ready — one click to connect").arg(readyCount(detected)).arg(detected.size());
}

int AutoDetectCardModel::readyCount(const QList<DetectedTool> &detected)
{
    return int(std::count_if(detected.cbegin(), detected.cend(),
                             [](const DetectedTool &tool) { return tool.status.isDetected(); }));
}

QString AutoDetectCardModel::statusText(const DetectedTool &tool)
{
    return tool.status.state() == ToolStatus::Case::notFound ? QStringLiteral("not installed") : tool.status.text();
}

QString AutoDetectCardModel::dotColor(const ToolStatus &status)
{
    switch (status.state()) {
    case ToolStatus::Case::detected:
        return QStringLiteral("green");
    case ToolStatus::Case::needsAuth:
        return QStringLiteral("orange");
    case ToolStatus::Case::error:
        return QStringLiteral("red");
    case ToolStatus::Case::notFound:
        // notFound falls through to grey, as any value outside the switch would.
        break;
    }
    return QStringLiteral("grey");
}

void AutoDetectCardModel::setDetector(ToolDetectorService *detector)
{
    if (m_detector == detector)
        return;
    // Removes only this object's connections to the old detector.
    if (m_detector)
        m_detector->disconnect(this);
    m_detector = detector;
    if (m_detector) {
        connect(m_detector, &ToolDetectorService::detectedChanged, this, [this] {
            emit rowsChanged();
            emit textsChanged();
        });
        connect(m_detector, &ToolDetectorService::probingChanged, this, [this] {
            emit probingChanged();
            emit textsChanged();
        });
    }
    // Emitted even when the new detector is null, so bindings fall back to empty values.
    emit detectorChanged();
    emit probingChanged();
    emit rowsChanged();
    emit textsChanged();
    // Before componentComplete no scan starts here; componentComplete calls appear itself.
    if (m_complete && m_shown)
        appear();
}

void AutoDetectCardModel::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (m_complete && m_shown)
        appear();
}

void AutoDetectCardModel::componentComplete()
{
    if (!m_detector)
        setDetector(QmlEnvironment::lookup<ToolDetectorService>(this, "ToolDetectorService"));
    // Set after setDetector, so setDetector's own appear call is skipped and appear runs at most
    // once below.
    m_complete = true;
    if (m_shown)
        appear();
}

bool AutoDetectCardModel::probing() const
{
    // A null detector, never set or already destroyed, reads as not probing.
    return m_detector && m_detector->probing();
}

QString AutoDetectCardModel::subtitle() const
{
    return subtitle(probing(), detectedTools());
}

QVariantList AutoDetectCardModel::rows() const
{
    QVariantList rows;
    for (const DetectedTool &tool : detectedTools()) {
        rows.append(QVariantMap{{QStringLiteral("name"), tool.name},
                                {QStringLiteral("statusText"), statusText(tool)},
                                {QStringLiteral("dot"), dotColor(tool.status)},
                                {QStringLiteral("ready"), tool.status.isDetected()}});
    }
    return rows;
}

QString AutoDetectCardModel::emptyText() const
{
    return probing() ? QStringLiteral("scanning…") : QStringLiteral("no tools probed yet");
}

QString AutoDetectCardModel::readyText() const
{
    return QStringLiteral("%1 ready").arg(readyCount(detectedTools()));
}

void AutoDetectCardModel::reprobe()
{
    if (!m_detector)
        return;
    auto run = m_detector->probeAll();
    // The returned task is not awaited, so reprobe returns at once.
    Q_UNUSED(run) // the detector's own; it runs to its end
}

// Once the card is on screen: the rest of its page is built first, so the
// probes' time limit does not count the building.
void AutoDetectCardModel::appear()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again when the queued call runs, since the card may have been hidden, its
            // detector changed or a list arrived in between; with this object as context, the call
            // is dropped if the object is destroyed first.
            if (m_shown && m_detector && m_detector->detected().isEmpty())
                reprobe();
        },
        Qt::QueuedConnection);
}

QList<DetectedTool> AutoDetectCardModel::detectedTools() const
{
    // No detector gives an empty list, so rows, counts and subtitle read as empty.
    return m_detector ? m_detector->detected() : QList<DetectedTool>();
}
