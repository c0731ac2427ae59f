/*
 * Derives everything the design toolbar shows from up to six partner objects, and turns its button
 * presses into calls on them. Partners are set from QML or looked up in componentComplete. Every
 * setter rewires signals through relink, which forwards partner changes as one derivedChanged so
 * QML re-reads all derived properties. Comment counts come from m_comments, refreshed when the
 * store's comments or the current project change. applyRevise packs open comments and logged edits
 * into a prompt, and sendRevision awaits the chat turn before resolving those comments and
 * clearing those edits, doing so only when a reply brought a design.
 */
#include "DesignToolbarModel.h"

#include "Chat/ModelBadges.h"
#include "Core/QmlEnvironment.h"
#include "Chat/ChatRecords.h"
#include "Chat/ChatViewModel.h"
#include "Chat/HTMLCodeExtractor.h"
#include "DesignProjects/RevisionPrompt.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Diagnostics.h"

#include <QMetaProperty>

#include <algorithm>

namespace {

// The generator's "inFlight", read through its meta-object.
bool inFlightOf(const QObject *service)
{
    // A null service, or one without the property (an invalid variant), reads as not in flight.
    return service && service->property("inFlight").toBool();
}

// Gives sendRevision a snapshot of ids, so it can tell which messages the turn added.
QSet<QUuid> messageIDs(const QList<ChatMessage> &messages)
{
    QSet<QUuid> ids;
    ids.reserve(messages.size());
    for (const ChatMessage &message : messages)
        ids.insert(message.id());
    return ids;
}

} // namespace

DesignToolbarModel::DesignToolbarModel(QObject *parent)
    : QObject(parent)
{
}

DesignToolbarModel::~DesignToolbarModel() = default;

// Only partners QML left unset are looked up, so explicit bindings win. Each lookup that finds one
// goes through a setter and so relinks.
void DesignToolbarModel::componentComplete()
{
    if (!m_toolbar)
        setToolbar(QmlEnvironment::lookup<DesignToolbarState>(this, "DesignToolbarState"));
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_cluster)
        setCluster(QmlEnvironment::lookup<ClusterClient>(this, "ClusterClient"));
    if (!m_store)
        setStore(QmlEnvironment::lookup<ProjectStore>(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
    if (!m_variants)
        setVariantsService(QmlEnvironment::lookupObject(this, "VariantsService"));
}

// ---- Partners -----------------------------------------------------------------

DesignToolbarState *DesignToolbarModel::toolbar() const { return m_toolbar; }
ChatViewModel *DesignToolbarModel::chat() const { return m_chat; }
ClusterClient *DesignToolbarModel::cluster() const { return m_cluster; }
ProjectStore *DesignToolbarModel::store() const { return m_store; }
DesignProjectViewModel *DesignToolbarModel::project() const { return m_project; }
QObject *DesignToolbarModel::variantsService() const { return m_variants; }

void DesignToolbarModel::setToolbar(DesignToolbarState *toolbar)
{
    // Each setter ignores the same pointer. Otherwise it relinks every partner, not just the one
    // that changed.
    if (m_toolbar == toolbar)
        return;
    m_toolbar = toolbar;
    relink();
}

void DesignToolbarModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    relink();
}

void DesignToolbarModel::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    m_cluster = cluster;
    relink();
}

void DesignToolbarModel::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    relink();
}

void DesignToolbarModel::setProject(DesignProjectViewModel *project)
{
    if (m_project == project)
        return;
    m_project = project;
    relink();
}

void DesignToolbarModel::setVariantsService(QObject *service)
{
    if (m_variants == service)
        return;
    m_variants = service;
    relink();
}

// Every published change of a partner may change what the toolbar shows.
void DesignToolbarModel::relink()
{
    // All old connections are dropped first, so a replaced partner stops driving redraws and no
    // signal is connected twice.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    const auto redraw = [this] { emit derivedChanged(); };
    if (m_toolbar) {
        m_links << connect(m_toolbar, &DesignToolbarState::activeToolChanged, this, redraw)
                << connect(m_toolbar, &DesignToolbarState::noteCountChanged, this, redraw)
                << connect(m_toolbar, &DesignToolbarState::editLogChanged, this, redraw)
                << connect(m_toolbar, &DesignToolbarState::viewportChanged, this, redraw)
                << connect(m_toolbar, &DesignToolbarState::liveModeChanged, this, redraw);
    }
    if (m_chat) {
        m_links << connect(m_chat, &ChatViewModel::modeChanged, this, redraw)
                << connect(m_chat, &ChatViewModel::messagesChanged, this, redraw)
                << connect(m_chat, &ChatViewModel::isSendingChanged, this, redraw)
                << connect(m_chat, &ChatViewModel::latestArtifactHTMLChanged, this, redraw)
                << connect(m_chat, &ChatViewModel::selectedLLMIDsChanged, this, redraw)
                << connect(m_chat, &ChatViewModel::targetAgentChanged, this, redraw);
    }
    if (m_cluster)
        m_links << connect(m_cluster, &ClusterClient::llmsChanged, this, redraw);
    if (m_store) {
        m_links << connect(m_store, &ProjectStore::commentsByProjectChanged, this, &DesignToolbarModel::refreshComments)
                << connect(m_store, &ProjectStore::projectsChanged, this, redraw);
    }
    if (m_project) {
        // currentChanged is connected twice: comments are refreshed first, then redraw fires, in
        // connection order.
        m_links << connect(m_project, &DesignProjectViewModel::currentChanged, this,
                           &DesignToolbarModel::refreshComments)
                << connect(m_project, &DesignProjectViewModel::currentChanged, this, redraw)
                << connect(m_project, &DesignProjectViewModel::briefChanged, this, redraw);
    }
    if (m_variants) {
        const QMetaObject *meta = m_variants->metaObject();
        // When the service has no "inFlight", indexOfProperty gives -1 and the property is
        // invalid. It has no notify signal, so nothing is connected.
        const QMetaProperty inFlight = meta->property(meta->indexOfProperty("inFlight"));
        const int redrawSlot = metaObject()->indexOfSignal("derivedChanged()");
        if (inFlight.hasNotifySignal())
            m_links << connect(m_variants, inFlight.notifySignal(), this, metaObject()->method(redrawSlot));
    }
    // Both signals are emitted on every relink, whether or not any value changed.
    refreshComments();
    emit partnersChanged();
    emit derivedChanged();
}

// The notes count follows the project's open comments: a project opened
// again, or a revision that answered some, shows what is left.
void DesignToolbarModel::refreshComments()
{
    // When refresh returns false, neither the toolbar's count nor derivedChanged is touched.
    if (!m_comments.refresh(m_store, m_project))
        return;
    if (m_toolbar)
        m_toolbar->setNoteCount(int(DesignComment::openCount(m_comments.list())));
    emit derivedChanged();
}

// ---- Derived values ---------------------------------------------------------------

bool DesignToolbarModel::isDesignMode() const
{
    return m_chat && m_chat->mode() == ChatMode::design;
}

QString DesignToolbarModel::modeHelp() const
{
    return isDesignMode() ? QStringLiteral("Design mode — agent HTML emissions render here. Tap to switch to Plan "
                                           "mode (conversation only).")
                          : QStringLiteral("Plan mode — conversation only: agents are not asked for designs, and "
                                           "the canvas keeps the last one. Tap to switch to Design mode.");
}

QString DesignToolbarModel::activeTool() const
{
    // With no toolbar, the select tool is shown.
    return DesignToolbarState::rawValue(m_toolbar ? m_toolbar->activeTool() : DesignToolbarState::Tool::select);
}

int DesignToolbarModel::noteCount() const
{
    return m_toolbar ? m_toolbar->noteCount() : 0;
}

QString DesignToolbarModel::variantsBrief() const
{
    // The brief as shown: the one just typed counts before it is stored.
    if (m_project && m_project->current())
        return m_project->brief();
    if (!m_chat)
        return {};
    const QList<ChatMessage> &messages = m_chat->messages();
    // Scans from the newest message back and returns the body of the first one the user wrote.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->author() == ChatAuthors::user)
            return it->body();
    }
    return {};
}

bool DesignToolbarModel::variantsInFlight() const
{
    return inFlightOf(m_variants);
}

bool DesignToolbarModel::variantsEnabled() const
{
    // A brief of only spaces also disables the button.
    return !variantsBrief().trimmed().isEmpty() && !variantsInFlight();
}

bool DesignToolbarModel::liveMode() const
{
    return m_toolbar && m_toolbar->liveMode();
}

bool DesignToolbarModel::liveAllowed() const
{
    // Without chat or cluster there is no model to check, so live is allowed. It is also allowed
    // when no model is selected; only a frontier-lane model refuses it.
    if (!m_chat || !m_cluster)
        return true;
    const std::optional<LLM> model = ModelBadges::selectedModel(m_chat->selectedLLMIDs(), m_cluster->llms());
    return !model || model->lane != LLMLane::frontier;
}

QString DesignToolbarModel::liveHelp() const
{
    return liveAllowed() ? liveAllowedHelp : liveRefusedHelp;
}

QString DesignToolbarModel::viewport() const
{
    return DesignToolbarState::rawValue(m_toolbar ? m_toolbar->viewport() : DesignToolbarState::Viewport::fluid);
}

int DesignToolbarModel::reviseTotal() const
{
    // For example, 2 changing edits and 1 open comment give 3, and the label "Revise (3)".
    return (m_toolbar ? m_toolbar->changingEditCount() : 0) + int(DesignComment::openCount(m_comments.list()));
}

bool DesignToolbarModel::reviseEnabled() const
{
    // Needs a design, at least one item to send, and no turn in progress.
    return m_chat && m_chat->latestArtifactHTML().has_value() && reviseTotal() >= 1 && !m_chat->isSending();
}

QString DesignToolbarModel::reviseLabel() const
{
    const int total = reviseTotal();
    return total < 1 ? QStringLiteral("Revise") : QStringLiteral("Revise (%1)").arg(total);
}

QString DesignToolbarModel::reviseHelp() const
{
    if (!reviseEnabled())
        return reviseDisabledHelp;
    // Past the check above, m_chat is non-null, since reviseEnabled requires it.
    return QStringLiteral("Send %1 tool edit(s) + %2 comment(s) + current design to %3 for a revision")
        .arg(m_toolbar ? m_toolbar->changingEditCount() : 0)
        .arg(DesignComment::openCount(m_comments.list()))
        .arg(m_chat->targetAgent());
}

QString DesignToolbarModel::statusHint() const
{
    switch (m_toolbar ? m_toolbar->activeTool() : DesignToolbarState::Tool::select) {
    case DesignToolbarState::Tool::comment:
        return QStringLiteral("click on the design to drop a comment");
    case DesignToolbarState::Tool::type:
        return QStringLiteral("click any element to edit its text");
    case DesignToolbarState::Tool::color:
        return QStringLiteral("click any element to pick a colour");
    case DesignToolbarState::Tool::layer:
        return QStringLiteral("click any element to see its DOM path");
    // Select and notes fall through to the generic hint built from the tool's raw value.
    case DesignToolbarState::Tool::select:
    case DesignToolbarState::Tool::notes:
        break;
    }
    return QStringLiteral("tool · ") + activeTool();
}

QVariantList DesignToolbarModel::tools()
{
    QVariantList list;
    for (const DesignToolbarState::Tool tool : DesignToolbarState::allTools()) {
        // A tool's help text is its label.
        list << QVariantMap{{QStringLiteral("id"), DesignToolbarState::rawValue(tool)},
                            {QStringLiteral("label"), DesignToolbarState::label(tool)},
                            {QStringLiteral("symbol"), DesignToolbarState::symbol(tool)},
                            {QStringLiteral("help"), DesignToolbarState::label(tool)}};
    }
    return list;
}

QVariantList DesignToolbarModel::viewports()
{
    QVariantList list;
    for (const DesignToolbarState::Viewport viewport : DesignToolbarState::allViewports()) {
        const std::optional<int> width = DesignToolbarState::width(viewport);
        const QString label = DesignToolbarState::label(viewport);
        list << QVariantMap{{QStringLiteral("id"), DesignToolbarState::rawValue(viewport)},
                            {QStringLiteral("label"), label},
                            {QStringLiteral("symbol"), DesignToolbarState::symbol(viewport)},
                            {QStringLiteral("help"), width ? label + QStringLiteral(" · %1px").arg(*width) : label}};
    }
    return list;
}

// ---- Actions ------------------------------------------------------------------

void DesignToolbarModel::toggleMode()
{
    if (m_chat)
        m_chat->setMode(isDesignMode() ? ChatMode::plan : ChatMode::design);
}

void DesignToolbarModel::selectTool(const QString &tool)
{
    // An unknown raw value is ignored.
    if (const auto chosen = DesignToolbarState::toolFromRawValue(tool); chosen && m_toolbar)
        m_toolbar->setActiveTool(*chosen);
}

void DesignToolbarModel::selectViewport(const QString &viewport)
{
    if (const auto chosen = DesignToolbarState::viewportFromRawValue(viewport); chosen && m_toolbar)
        m_toolbar->setViewport(*chosen);
}

void DesignToolbarModel::toggleLive()
{
    // While liveAllowed is false this does nothing, so live mode cannot be switched either on or
    // off from here.
    if (m_toolbar && liveAllowed())
        m_toolbar->setLiveMode(!m_toolbar->liveMode());
}

void DesignToolbarModel::generateVariants()
{
    if (!m_variants)
        return;
    // The service itself ignores a blank brief and a second run.
    if (!QMetaObject::invokeMethod(m_variants, "start", Q_ARG(QString, variantsBrief())))
        Diagnostics::log(QStringLiteral("DesignToolbar"), QStringLiteral("variants service takes no start(brief)"));
}

void DesignToolbarModel::applyRevise()
{
    if (!m_project || !m_project->current() || !m_chat)
        return;
    // A missing or blank design ends here.
    const QString html = m_chat->latestArtifactHTML().value_or(QString()).trimmed();
    if (html.isEmpty())
        return;
    // Comments a revision already answered are not sent again.
    QList<DesignComment> comments =
        m_store ? m_store->loadComments(m_project->current()->id) : QList<DesignComment>();
    comments.removeIf([](const DesignComment &comment) { return comment.isResolved(); });
    const QList<DesignToolbarState::VisualEdit> edits =
        m_toolbar ? m_toolbar->editLog() : QList<DesignToolbarState::VisualEdit>();
    if (!RevisionPrompt::hasRevisableWork(comments, edits))
        return;
    RevisionPrompt::Inputs inputs;
    inputs.brief = m_project->brief();
    inputs.html = html;
    inputs.comments = comments;
    inputs.edits = edits;
    inputs.lastLayerInspect = m_toolbar ? m_toolbar->lastLayerInspect() : std::nullopt;
    // Ids are recorded now, so that only the edits actually sent leave the log, even if more are
    // logged during the turn.
    QSet<QUuid> sent;
    sent.reserve(edits.size());
    for (const DesignToolbarState::VisualEdit &edit : edits)
        sent.insert(edit.id);
    QSet<QUuid> sentComments;
    for (const DesignComment &comment : std::as_const(comments))
        sentComments.insert(comment.id);
    // Runs on; the toolbar does not wait for the turn.
    sendRevision(RevisionPrompt::build(inputs), std::move(sent), m_project->current()->id, std::move(sentComments));
}

QCoro::Task<> DesignToolbarModel::sendRevision(QString prompt, QSet<QUuid> sentEdits, QUuid projectID,
                                               QSet<QUuid> sentComments)
{
    QPointer<DesignToolbarModel> self(this);
    QPointer<ChatViewModel> chat = m_chat;
    QPointer<DesignToolbarState> toolbar = m_toolbar;
    QPointer<ProjectStore> store = m_store;
    // chat is non-null here because applyRevise checked m_chat.
    const QSet<QUuid> before = messageIDs(chat->messages());
    co_await chat->sendAndWait(prompt);
    // A turn that went out left the user's message; a dropped one left
    // nothing. The edits leave the log only when a reply brought a design:
    // after a failed or stopped turn the canvas still shows them, and the
    // next Revise sends them again.
    bool went = false;
    bool revised = false;
    if (chat) {
        // Only messages absent from the snapshot count. The turn went out if one of them is the
        // user's, and it revised if one that may hold a design contains an HTML block.
        for (const ChatMessage &message : chat->messages()) {
            if (before.contains(message.id()))
                continue;
            went = went || message.author() == ChatAuthors::user;
            revised = revised || (ChatAuthors::mayHoldDesign(message)
                                  && HTMLCodeExtractor::firstHTMLBlock(message.body()).has_value());
        }
    }
    if (revised && toolbar) {
        toolbar->removeEdits(sentEdits);
        toolbar->clearLastLayerInspect();
    }
    // So do the comments: answered by the new design, they leave its page
    // and the count, and stay in the notes as resolved.
    if (revised && store && !sentComments.isEmpty()) {
        // Sent comments are marked resolved now, and the note count is recounted from the store.
        store->resolveComments(projectID, sentComments, QDateTime::currentDateTimeUtc());
        if (toolbar)
            toolbar->setNoteCount(int(DesignComment::openCount(store->loadComments(projectID))));
    }
    // Emitted whether or not a design came back, carrying whether the user's message went out.
    if (self)
        emit self->revisionFinished(went);
}
