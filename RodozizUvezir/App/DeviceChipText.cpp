/*
 * Pure text and look builders for the header chips. They take plain values or service structs and
 * return strings, flags or menu items, so DeviceChips can call them on every redraw. Memory,
 * glasses, phone and speaker chips each have their own builder. Glasses looks are derived in one
 * pass, so all six fields agree with one another.
 */
#include "DeviceChipText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr int sceneWordsShown = 4;
const QString glassesConnectHelp = QStringLiteral(
    "Connect Meta glasses. When paired as audio, voice capture auto-tags glasses-live for training.");

} // namespace

namespace DeviceChipText {

QString memoryFigures(double freeGB, double totalGB)
{
    // "%.0f" rounds the total, so 12.34 and 63.6 give "12.3/64GB".
    return QString::asprintf("%.1f/%.0fGB", freeGB, totalGB);
}

QString memoryTooltip(const QString &pressureLabel, const QString &modeName, const QString &lastEvictedModel)
{
    // The text always ends in ". " so the eviction sentence follows it without a separator of its
    // own.
    QString text = QStringLiteral("System memory · ") + pressureLabel + QStringLiteral(" · ")
                   + QStringLiteral("recommended: ") + modeName + QStringLiteral(". ");
    if (!lastEvictedModel.isEmpty())
        text += QStringLiteral("Last evicted: ") + lastEvictedModel + u'.';
    return text;
}

QString shortScene(const std::optional<QString> &caption)
{
    if (!caption)
        return {};
    // Tabs and line breaks between words part them too: the status is one line.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Trimming together with SkipEmptyParts keeps leading or doubled blanks from counting as
    // words. "  a\tb c d e" becomes "a b c d".
    const QStringList words = caption->trimmed().split(blanks, Qt::SkipEmptyParts);
    return words.mid(0, sceneWordsShown).join(u' ');
}

GlassesLooks glassesLooks(bool paired, bool live, bool recent, const QStringList &captions)
{
    // Captions are kept oldest first, so the last one is the newest scene.
    const std::optional<QString> scene =
        captions.isEmpty() ? std::nullopt : std::optional<QString>(captions.constLast());
    // Seeing needs a recent context and a non-empty newest caption; an empty caption counts as no
    // scene.
    const bool seeing = recent && scene && !scene->isEmpty();

    GlassesLooks looks;
    looks.discLive = live;
    looks.discActive = paired || live;
    looks.capsuleActive = live || seeing || paired;
    looks.capsuleGreen = live || seeing;
    // Status priority: seeing, then live, then paired, then "connect".
    if (seeing)
        looks.status = QStringLiteral("seeing ") + shortScene(scene);
    else if (live)
        looks.status = QStringLiteral("live");
    else if (paired)
        looks.status = QStringLiteral("paired");
    else
        looks.status = QStringLiteral("connect");
    // The tooltip carries the full caption, not the four-word cut.
    looks.tooltip = seeing ? QStringLiteral("Glasses connected · seeing ") + *scene : glassesConnectHelp;
    return looks;
}

QString capChipLabel(const iPhoneComputeService::Capabilities &capabilities)
{
    QStringList parts;
    if (capabilities.sttAvailable)
        parts << QStringLiteral("STT");
    if (capabilities.embedAvailable)
        parts << QStringLiteral("emb");
    if (capabilities.llmAvailable)
        parts << QStringLiteral("ack");
    // An odd reading above 1 counts as full, as in the phone's summary.
    if (capabilities.batteryLevel >= 0) {
        const double percent = std::clamp(capabilities.batteryLevel * 100.0, 0.0, 100.0);
        parts << QStringLiteral("🔋%1%").arg(qint64(percent));
    }
    // No parts join to "".
    return parts.join(QStringLiteral("·"));
}

QString iphoneHelpText(const iPhoneComputeService::Capabilities &capabilities)
{
    return QStringLiteral("iPhone compute server reachable · ") + capabilities.summary()
           + QStringLiteral(". STT + embed always; quick-LLM only for short replies (≤ ")
           + QString::number(iPhoneComputeService::quickInferCharCap)
           + QStringLiteral(" chars). Substantive Designer work routes to Mac / Zode1 / Cloud — Apple's 3B "
                            "on-device model is generic, not persona-trained.");
}

QList<SpeakerMenuItem> speakerMenu(const QList<HomePodRoutingService::HomePodDevice> &speakers,
                                   const std::optional<QString> &currentOutputName)
{
    QList<SpeakerMenuItem> items;
    items.reserve(speakers.size());
    for (const HomePodRoutingService::HomePodDevice &speaker : speakers) {
        // Matched on the exact name, so with no current output nothing is active, and speakers
        // that share a name are all marked active.
        const bool active = currentOutputName && speaker.name == *currentOutputName;
        items.append({speaker.id, active ? speaker.name + QStringLiteral(" · active") : speaker.name,
                      active ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("hifispeaker"), active});
    }
    return items;
}

} // namespace DeviceChipText
