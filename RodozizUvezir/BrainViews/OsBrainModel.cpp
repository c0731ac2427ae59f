/*
 * Derives the local brain overlay's state from the chat, a voice-output service and the profile
 * store. Each setter swaps its connections and calls recompute, which sets the name, avatar
 * letter, model size, speaking, thinking or idle state, the newest fenced HTML or SVG block, and
 * the thoughts JSON, then emits changed. The brain style is read from user defaults at
 * construction and written back whenever it changes. Layout helpers size the brain pane and the
 * card from a given height, shrinking the pane while a document is shown.
 */
#include "OsBrainModel.h"

#include "BrainViews/BrainScript.h"
#include "BrainViews/ThoughtFragmentBridge.h"
#include "Chat/ChatViewModel.h"
#include "Core/Profile.h"
#include "Core/ProfileStore.h"
#include "Core/QmlEnvironment.h"
#include "Platform/Graphemes.h"
#include "Platform/UserDefaults.h"

#include <QMetaProperty>

#include <array>

namespace {

// The minimum height returned by both layout helpers.
constexpr double smallestBrainPane = 120;
constexpr char oAgentID[] = "o";
// Only these exact casings count, and they are tried in this order.
constexpr std::array<const char *, 4> documentMarkers{"```html", "```HTML", "```svg", "```SVG"};

} // namespace

std::optional<QString> newestDocument(const QList<ChatMessage> &messages)
{
    const QLatin1String fence("```");
    // Messages are scanned newest first; the first message with a closed block for any marker
    // decides the result.
    for (qsizetype m = messages.size() - 1; m >= 0; --m) {
        const QString &body = messages.at(m).body();
        // Markers are tried in array order, not by their position in the text, so a body with
        // "```svg" before "```html" yields the html block.
        for (const char *marker : documentMarkers) {
            const QLatin1String opening(marker);
            const qsizetype start = body.indexOf(opening);
            if (start < 0)
                continue;
            const qsizetype contentStart = start + opening.size();
            const qsizetype end = body.indexOf(fence, contentStart);
            // An unclosed marker moves on to the next marker, then to older messages.
            if (end < 0)
                continue;
            const QString document = body.mid(contentStart, end - contentStart).trimmed();
            // An empty block ends the search with no document instead of falling back to older
            // messages.
            if (document.isEmpty())
                return std::nullopt;
            return document;
        }
    }
    return std::nullopt;
}

OsBrainModel::OsBrainModel(QObject *parent)
    : QObject(parent)
{
    const QVariant stored = UserDefaults::standard().value(QLatin1String(styleKey));
    // Only the stored string "Apple" selects Apple; any other value leaves m_style as initialised.
    if (stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("Apple"))
        m_style = BrainStyle::Apple;
    // Computed once so the properties hold values before any service is set.
    recompute();
}

void OsBrainModel::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_voiceOutput)
        setVoiceOutput(QmlEnvironment::lookupObject(this, "VoiceOutputService"));
    if (!m_profileStore)
        setProfileStore(QmlEnvironment::lookup<ProfileStore>(this, "ProfileStore"));
}

void OsBrainModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    for (const auto &link : std::as_const(m_chatLinks))
        disconnect(link);
    m_chatLinks.clear();
    m_chat = chat;
    if (chat) {
        m_chatLinks << connect(chat, &ChatViewModel::messagesChanged, this, &OsBrainModel::recompute)
                    << connect(chat, &ChatViewModel::isSendingChanged, this, &OsBrainModel::recompute);
    }
    emit chatChanged();
    recompute();
}

void OsBrainModel::setVoiceOutput(QObject *voiceOutput)
{
    if (m_voiceOutput == voiceOutput)
        return;
    // Disconnecting a connection that was never made does nothing, so the first call is harmless.
    disconnect(m_voiceLink);
    m_voiceOutput = voiceOutput;
    if (voiceOutput) {
        const QMetaObject *meta = voiceOutput->metaObject();
        const int index = meta->indexOfProperty("isSpeaking");
        // Read by name: the overlay works with any service that publishes the flag.
        if (index >= 0 && meta->property(index).hasNotifySignal())
            m_voiceLink = connect(voiceOutput, meta->property(index).notifySignal(), this,
                                  metaObject()->method(metaObject()->indexOfSlot("recompute()")));
    }
    emit voiceOutputChanged();
    recompute();
}

void OsBrainModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    disconnect(m_profileLink);
    m_profileStore = store;
    if (store)
        m_profileLink = connect(store, &ProfileStore::profileChanged, this, &OsBrainModel::recompute);
    emit profileStoreChanged();
    recompute();
}

QString OsBrainModel::brainStateName() const
{
    switch (m_state) {
    case BrainState::Speaking: return QStringLiteral("speaking");
    case BrainState::Thinking: return QStringLiteral("thinking");
    case BrainState::Idle: break;
    }
    return QStringLiteral("idle");
}

void OsBrainModel::setBrainStyle(BrainStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    // Stores the styleNames entry at the enum's integer value; the constructor recognises only
    // "Apple".
    UserDefaults::standard().setValue(QLatin1String(styleKey), styleNames().at(int(style)));
    emit brainStyleChanged();
}

QStringList OsBrainModel::styleNames() const
{
    return {QStringLiteral("Metal mesh"), QStringLiteral("Apple")};
}

double OsBrainModel::pageHeight(double height) const
{
    // With a document, a height of 500 gives 200, while 250 gives 100, which rises to the 120
    // minimum.
    return qMax(smallestBrainPane, hasDocument() ? 0.4 * height : height);
}

double OsBrainModel::cardHeight(double height) const
{
    // A height of 500 gives 286; 200 gives 106, which rises to 120.
    return qMax(smallestBrainPane, 0.6 * height - 14);
}

void OsBrainModel::appeared()
{
    // The target is set only when it differs, so an unchanged chat sees no redundant set.
    if (m_chat && m_chat->targetAgent() != QLatin1String(oAgentID))
        m_chat->setTargetAgent(QString::fromLatin1(oAgentID));
}

bool OsBrainModel::isSpeaking() const
{
    return m_voiceOutput && m_voiceOutput->property("isSpeaking").toBool();
}

void OsBrainModel::recompute()
{
    const std::optional<Profile> &profile = m_profileStore ? m_profileStore->profile() : std::optional<Profile>();
    m_brainName = profile ? profile->localBrainName : QStringLiteral("Local Brain");
    const QString trimmed = m_brainName.trimmed();
    // Uses the first grapheme of the trimmed name, so "  ada" gives "A" and an empty name gives an
    // empty letter.
    m_avatarLetter = Graphemes::left(trimmed, 1).toUpper();
    // Falls back to 7.0 when there is no profile or no chosen model.
    m_modelBillions = profile && profile->chosenBrainModelID ? billionsFromModelID(*profile->chosenBrainModelID) : 7.0;
    // Speaking outranks thinking, so the voice still talking while the chat sends reads as
    // speaking.
    m_state = isSpeaking() ? BrainState::Speaking
              : (m_chat && m_chat->isSending()) ? BrainState::Thinking
                                                : BrainState::Idle;
    const QList<ChatMessage> messages = m_chat ? m_chat->messages() : QList<ChatMessage>();
    // No document becomes an empty string.
    m_document = newestDocument(messages).value_or(QString());
    m_thoughts = ThoughtFragmentBridge::json(messages);
    emit changed();
}
