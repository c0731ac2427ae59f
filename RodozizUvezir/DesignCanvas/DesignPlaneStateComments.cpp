// The design plane's comments: dropping a pin, its draft, saving it and the markers shown.

#include "DesignPlaneState.h"

#include "Chat/ChatViewModel.h"
#include "Core/ProfileStore.h"
#include "DesignCanvas/ConversationBrief.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"

void DesignPlaneState::handleCommentDrop(double x, double y, const QString &label)
{
    // The label is not kept; the draft records only the point and the project.
    Q_UNUSED(label);
    const std::optional<QUuid> projectID = ensureProject();
    // When no project can be had, no draft is made and the sheet stays closed.
    if (!projectID)
        return;
    // The draft gets a fresh id and an empty body; setting it opens the sheet and sets its header.
    setCommentDraft(CommentDraft{QUuid::createUuid(), *projectID, x, y, QString()});
}

std::optional<QUuid> DesignPlaneState::ensureProject()
{
    if (!m_project)
        return std::nullopt;
    // The brief comes from the chat messages that lead to the design; without a chat an empty
    // brief is passed.
    return m_project->ensureProject(m_chat ? ConversationBrief::leadingToDesign(m_chat->messages()) : QString());
}

QString DesignPlaneState::commentDraftHeader() const
{
    return m_commentDraft ? CommentDraft::header(m_commentDraft->x, m_commentDraft->y) : QString();
}

void DesignPlaneState::saveCommentDraft(const QString &body)
{
    // The sheet closes whether or not anything was saved, and also when no draft was open.
    if (m_commentDraft)
        saveCommentDraft(*m_commentDraft, body);
    setCommentDraft(std::nullopt);
}

void DesignPlaneState::cancelCommentDraft()
{
    setCommentDraft(std::nullopt);
}

void DesignPlaneState::saveCommentDraft(const CommentDraft &draft, const QString &body)
{
    const QString trimmed = body.trimmed();
    // A blank body such as "   ", or a missing store, saves nothing; the caller still closes the
    // draft.
    if (trimmed.isEmpty() || !m_store)
        return;
    DesignComment comment;
    comment.id = QUuid::createUuid();
    comment.projectID = draft.projectID;
    comment.markerX = draft.x;
    comment.markerY = draft.y;
    comment.body = trimmed;
    comment.author = commentAuthor();
    comment.createdAt = QDateTime::currentDateTimeUtc();
    // The hash ties the comment to the design shown now; with no artifact shown it stays empty.
    comment.designHash = m_artifact.isEmpty() ? QString() : DesignComment::designHashOf(m_artifact);
    m_store->addComment(comment);
    // The note count comes from rereading the draft project's comments from the store, not from
    // the cached list.
    if (m_toolbar)
        m_toolbar->setNoteCount(int(DesignComment::openCount(m_store->loadComments(draft.projectID))));
}

void DesignPlaneState::setCommentDraft(std::optional<CommentDraft> draft)
{
    if (m_commentDraft == draft)
        return;
    m_commentDraft = std::move(draft);
    emit commentDraftChanged();
}

void DesignPlaneState::refreshComments()
{
    // Emits only when the refresh reports that the list changed.
    if (m_comments.refresh(m_store, m_project))
        emit currentCommentsChanged();
}

QString DesignPlaneState::commentAuthor() const
{
    // A profile with a blank display name falls back to a name derived from its email.
    if (m_profileStore && m_profileStore->profile()) {
        const Profile &profile = *m_profileStore->profile();
        const QString name = profile.displayName.trimmed();
        return name.isEmpty() ? Profile::displayNameFromEmail(profile.email) : name;
    }
    return fallbackCommentAuthor;
}

QVariantList DesignPlaneState::commentMarkers() const
{
    QVariantList markers;
    markers.reserve(m_comments.list().size());
    for (const DesignComment &comment : m_comments.list()) {
        // Resolved comments get no marker, nor do comments pinned on another design; while no
        // artifact is shown, every unresolved comment is drawn.
        if (comment.isResolved() || (!m_artifact.isEmpty() && !comment.belongsTo(m_artifact)))
            continue;
        markers << QVariantMap{{QStringLiteral("markerX"), comment.markerX},
                               {QStringLiteral("markerY"), comment.markerY},
                               {QStringLiteral("help"), comment.body.isEmpty() ? emptyCommentHelp : comment.body}};
    }
    return markers;
}

QVariantList DesignPlaneState::commentNotes() const
{
    QVariantList notes;
    notes.reserve(m_comments.list().size());
    for (const DesignComment &comment : m_comments.list()) {
        // An unresolved comment for which belongsTo fails on the shown artifact reads "earlier
        // design"; with no artifact shown, every unresolved comment reads "open".
        const QString status = comment.isResolved()                               ? QStringLiteral("resolved")
                               : m_artifact.isEmpty() || comment.belongsTo(m_artifact) ? QStringLiteral("open")
                                                                                       : QStringLiteral("earlier design");
        notes << QVariantMap{{QStringLiteral("body"), comment.body.isEmpty() ? emptyCommentHelp : comment.body},
                             {QStringLiteral("author"), comment.author},
                             {QStringLiteral("status"), status}};
    }
    return notes;
}
