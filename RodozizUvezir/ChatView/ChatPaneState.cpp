// The chat pane's state: its services, the composer, attachments and sending.

#include "ChatPaneState.h"

#include "ChatBubbleText.h"
#include "ChatComposerText.h"
#include "ComposerPreview.h"
#include "Platform/PropertyValue.h"
#include "Platform/TextCase.h"

#include "Core/QmlEnvironment.h"
#include "Core/StandardAgents.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace {

// One picker is shared by the whole process. While it is empty, pickFiles falls back to the Qt
// file dialog.
ChatPaneState::FilePicker &filePicker()
{
    static ChatPaneState::FilePicker picker;
    return picker;
}

std::optional<QList<QUrl>> runFileDialog(const QString &title)
{
    // A cancelled dialog returns no URLs, which is read as no choice.
    const QList<QUrl> chosen = QFileDialog::getOpenFileUrls(nullptr, title);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

void ChatPaneState::setFilePicker(FilePicker picker)
{
    // This replaces the picker for every pane; an empty function brings back the dialog.
    filePicker() = std::move(picker);
}

ChatPaneState::ChatPaneState(QObject *parent)
    : QObject(parent), m_meetingParticipants(StandardAgents::publicIDs())
{
    m_replyActions = new ChatReplyActions(this);
    // The reply actions follow whatever chat the pane holds. Using them as the context object ends
    // this connection if they are destroyed.
    connect(this, &ChatPaneState::chatChanged, m_replyActions, [this] { m_replyActions->setChat(m_chat); });
    connect(this, &ChatPaneState::composerChanged, this, &ChatPaneState::canSendChanged);
    connect(this, &ChatPaneState::attachedFilesChanged, this, &ChatPaneState::canSendChanged);
    for (auto linkChanged : {&ChatPaneState::chatChanged, &ChatPaneState::clusterChanged,
                             &ChatPaneState::meetingChanged, &ChatPaneState::voiceModeChanged})
        connect(this, linkChanged, this, &ChatPaneState::linkHeader);
    for (auto flagChanged : {&ChatPaneState::workflowActiveChanged, &ChatPaneState::lineageActiveChanged,
                             &ChatPaneState::twinActiveChanged, &ChatPaneState::meetingArmedChanged})
        connect(this, flagChanged, this, &ChatPaneState::emitModeInputsChanged);
}

void ChatPaneState::componentComplete()
{
    // Links bound in QML are kept; the rest come from the QML environment. The reply actions
    // resolve theirs last, after the pane's own links are set.
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_cluster)
        setCluster(QmlEnvironment::lookup<ClusterClient>(this, "ClusterClient"));
    if (!m_meeting)
        setMeeting(QmlEnvironment::lookup<MeetingService>(this, "MeetingService"));
    if (!m_voiceMode)
        setVoiceMode(QmlEnvironment::lookup<VoiceModeService>(this, "VoiceModeService"));
    if (!m_speech)
        setSpeech(QmlEnvironment::lookup<SpeechService>(this, "SpeechService"));
    if (!m_audioListen)
        setAudioListen(QmlEnvironment::lookup<AudioListenService>(this, "AudioListenService"));
    m_replyActions->resolveLinks(this);
}

void ChatPaneState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    // The old chat's connections are cut before the new chat is linked, so a replaced chat no
    // longer moves the title or the caller label.
    disconnect(m_chatTarget);
    disconnect(m_chatSelection);
    m_chat = chat;
    if (chat) {
        m_chatTarget = connect(chat, &ChatViewModel::targetAgentChanged, this, [this] {
            emit attachDialogTitleChanged();
            emit callerLabelChanged();
        });
        m_chatSelection =
            connect(chat, &ChatViewModel::selectedLLMIDsChanged, this, &ChatPaneState::callerLabelChanged);
    }
    emit chatChanged();
    // The new chat may have another target agent or selection, so both derived texts are announced
    // again.
    emit attachDialogTitleChanged();
    emit callerLabelChanged();
}

void ChatPaneState::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    disconnect(m_clusterModels);
    m_cluster = cluster;
    if (cluster)
        m_clusterModels = connect(cluster, &ClusterClient::llmsChanged, this, &ChatPaneState::callerLabelChanged);
    emit clusterChanged();
    emit callerLabelChanged();
}

void ChatPaneState::setMeeting(MeetingService *meeting)
{
    if (m_meeting == meeting)
        return;
    m_meeting = meeting;
    emit meetingChanged();
}

void ChatPaneState::setVoiceMode(VoiceModeService *voiceMode)
{
    if (m_voiceMode == voiceMode)
        return;
    m_voiceMode = voiceMode;
    emit voiceModeChanged();
    linkVoiceErrors();
}

void ChatPaneState::setSpeech(SpeechService *speech)
{
    if (m_speech == speech)
        return;
    m_speech = speech;
    emit speechChanged();
    linkVoiceErrors();
}

void ChatPaneState::setAudioListen(AudioListenService *audioListen)
{
    if (m_audioListen == audioListen)
        return;
    m_audioListen = audioListen;
    linkVoiceErrors();
    emit audioListenChanged();
}

void ChatPaneState::setVoicePresentation(const QString &style)
{
    // Any style other than the two known ones is ignored, and the current style stays.
    if (style != standardStyle && style != singleWaveStyle)
        return;
    if (assignIfChanged(m_voicePresentation, style))
        emit voicePresentationChanged();
}

void ChatPaneState::setComposer(const QString &text)
{
    if (!assignIfChanged(m_composer, text))
        return;
    // The fit is cached here, so composerPreview, composerNote and pasteIntoComposer do not
    // measure the text again.
    m_composerFitsEditor = ComposerPreview::fitsEditor(m_composer);
    emit composerChanged();
}

QString ChatPaneState::composerPreview() const
{
    // Both texts are empty while the composer fits the editor; only a text too long for it gets a
    // preview and a size note.
    return m_composerFitsEditor ? QString() : ComposerPreview::preview(m_composer);
}

QString ChatPaneState::composerNote() const
{
    return m_composerFitsEditor ? QString() : ComposerPreview::note(m_composer.size());
}

bool ChatPaneState::pasteIntoComposer(int selectionStart, int selectionEnd)
{
    // A text already too long is shown read-only: nothing is pasted into it.
    if (!m_composerFitsEditor)
        return true;
    const QString pasted = QGuiApplication::clipboard()->text();
    const qsizetype length = m_composer.size();
    // The selection ends may come in either order and out of range. For example, start 8 and end 3
    // on a 5-character text give the range 3 to 5.
    const qsizetype start = std::clamp<qsizetype>(qMin(selectionStart, selectionEnd), 0, length);
    const qsizetype end = std::clamp<qsizetype>(qMax(selectionStart, selectionEnd), start, length);
    QString text = m_composer;
    text.replace(start, end - start, pasted);
    // false means the pasted result still fits, and the composer is left untouched. Only a paste
    // that makes the text too long is stored here.
    if (ComposerPreview::fitsEditor(text))
        return false;
    setComposer(text);
    return true;
}

void ChatPaneState::setAttachedFiles(QList<QUrl> files)
{
    if (assignIfChanged(m_attachedFiles, files))
        emit attachedFilesChanged();
}

void ChatPaneState::setPressToTalkActive(bool on)
{
    if (assignIfChanged(m_pressToTalkActive, on))
        emit pressToTalkActiveChanged();
}

void ChatPaneState::setPressToTalkSubmitting(bool on)
{
    if (assignIfChanged(m_pressToTalkSubmitting, on))
        emit pressToTalkSubmittingChanged();
}

void ChatPaneState::setMeetingParticipants(const QStringList &ids)
{
    if (assignIfChanged(m_meetingParticipants, ids))
        emit meetingParticipantsChanged();
}

void ChatPaneState::setWorkflowActive(bool on)
{
    if (assignIfChanged(m_workflowActive, on))
        emit workflowActiveChanged();
}

void ChatPaneState::setLineageActive(bool on)
{
    if (assignIfChanged(m_lineageActive, on))
        emit lineageActiveChanged();
}

void ChatPaneState::setTwinActive(bool on)
{
    if (assignIfChanged(m_twinActive, on))
        emit twinActiveChanged();
}

void ChatPaneState::setMeetingArmed(bool on)
{
    if (assignIfChanged(m_meetingArmed, on))
        emit meetingArmedChanged();
}

bool ChatPaneState::canSend() const
{
    // Attachments alone are enough here, unlike the Return key, which also needs typed text.
    return ChatComposerText::hasSendableText(m_composer) || !m_attachedFiles.isEmpty();
}

QString ChatPaneState::attachDialogTitle() const
{
    const QString agent = m_chat ? m_chat->targetAgent() : QString();
    return QStringLiteral("Attach files to send to ")
           + TextCase::capitalisedWords(agent, TextCase::WordBreak::blankOrHyphen);
}

QString ChatPaneState::callerLabel() const
{
    if (!m_chat)
        return {};
    // Without a cluster the model list is empty, so callerLabel gives the target agent.
    const QList<LLM> none;
    return ChatBubbleText::callerLabel(m_chat->selectedLLMIDs(), m_cluster ? m_cluster->llms() : none,
                                       m_chat->targetAgent());
}

void ChatPaneState::submit()
{
    // In meeting mode with no meeting running, the composer starts a meeting instead of being
    // sent, and its text and attachments stay as they are.
    if (currentChatMode() == ChatModeChoice::meeting && !meetingActive()) {
        startMeetingFromComposer();
        return;
    }
    // The message is assembled before the composer and attachments are cleared.
    const QString message = ChatComposerText::assembleMessage(m_composer, m_attachedFiles);
    setComposer(QString());
    setAttachedFiles({});
    // The engine takes the message once this key press is over, so the
    // emptied composer is what the next frame shows.
    QPointer<ChatViewModel> chat = m_chat;
    // The pane is the timer's context, so a pane destroyed first cancels the send. The QPointer
    // skips a chat destroyed before the send runs.
    QTimer::singleShot(0, this, [chat, message] {
        if (chat)
            chat->send(message);
    });
}

bool ChatPaneState::handleReturn(bool shiftHeld)
{
    // Shift held, a blank composer or a send already running returns false and leaves Return to
    // the editor. Attachments without text never send on Return.
    if (shiftHeld || !ChatComposerText::hasSendableText(m_composer) || (m_chat && m_chat->isSending()))
        return false;
    submit();
    return true;
}

void ChatPaneState::reportComposerHeight(qreal height)
{
    const qreal clamped = qBound(minComposerHeight, height, maxComposerHeight);
    // Height changes of one unit or less are ignored. For example, 40.5 then 41.2 keeps 40.5 and
    // emits nothing.
    if (qAbs(clamped - m_composerHeight) <= 1.0)
        return;
    m_composerHeight = clamped;
    emit composerHeightChanged();
}

void ChatPaneState::cancelRequest()
{
    if (m_chat)
        m_chat->cancelRequest();
}

void ChatPaneState::pickFiles()
{
    const FilePicker &picker = filePicker();
    // An installed picker takes the place of the dialog, and both get the same title.
    const std::optional<QList<QUrl>> chosen = picker ? picker(attachDialogTitle()) : runFileDialog(attachDialogTitle());
    if (!chosen || chosen->isEmpty())
        return;
    // Picked files are appended as chosen, duplicates included; only drops skip URLs already
    // attached.
    setAttachedFiles(m_attachedFiles + *chosen);
}

void ChatPaneState::handleFileDrop(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_attachedFiles;
    for (const QUrl &url : urls) {
        // Only local files not yet attached are added, in drop order. Other URLs are passed over.
        if (url.isLocalFile() && !files.contains(url))
            files << url;
    }
    setAttachedFiles(files);
}

void ChatPaneState::removeAttachment(const QUrl &url)
{
    QList<QUrl> files = m_attachedFiles;
    // removeAll drops every copy of the URL, such as one picked twice.
    files.removeAll(url);
    setAttachedFiles(files);
}

QString ChatPaneState::iconName(const QUrl &url)
{
    return ChatComposerText::attachmentIconName(url);
}

bool ChatPaneState::speechIsListening() const
{
    // With no speech service linked, this reports not listening.
    return m_speech && m_speech->isListening();
}

void ChatPaneState::mirrorTranscript(const QString &transcript)
{
    // A transcript that arrives while the recognizer is not listening leaves the composer as it
    // is.
    if (!speechIsListening())
        return;
    setComposer(transcript);
    if (m_pressToTalkActive) {
        SpeechService::debugLog(QStringLiteral("ChatPane press-to-talk partial transcript='") + transcript
                                + QLatin1Char('\''));
        schedulePressToTalkAutoSend();
    }
}

void ChatPaneState::recognizerListeningChanged(bool listening)
{
    // With no voice service linked, the state counts as idle.
    const VoiceModeService::State state = m_voiceMode ? m_voiceMode->state() : VoiceModeService::State::idle;
    // While voice mode runs, the recognizer starting is ignored, and its stopping clears the
    // composer unless the state is ended. When idle, only a stop goes on to the press-to-talk
    // check.
    if (state != VoiceModeService::State::idle) {
        if (listening)
            return;
        if (state != VoiceModeService::State::ended)
            setComposer(QString());
    } else if (listening) {
        return;
    }
    // Nothing is submitted unless press-to-talk is active and no submit is already under way.
    if (!m_pressToTalkActive || m_pressToTalkSubmitting)
        return;
    SpeechService::debugLog(QStringLiteral("ChatPane press-to-talk recognizer stopped; submitting mirrored composer"));
    // The composer as it stands once this change has been handled everywhere.
    QMetaObject::invokeMethod(
        this, [this] { submitPressToTalkTranscript(m_composer); }, Qt::QueuedConnection);
}

bool ChatPaneState::isDesignerArtifact(const QString &author) const
{
    // Without a chat the target agent is empty, so only the author's name can mark the message as
    // a designer's.
    return ChatBubbleText::isDesignerArtifact(author, m_chat ? m_chat->targetAgent() : QString());
}
