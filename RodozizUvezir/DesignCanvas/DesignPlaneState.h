#pragma once

#include <QByteArray>
#include <QColor>
#include <QUuid>
#include <QVariant>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <QCoro/QCoroTask>

#include "Core/ProfileStore.h"
#include "DesignCanvas/CommentDraft.h"
#include "DesignCanvas/CurrentProjectComments.h"
#include "DesignProjects/DesignComment.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"

#include <chrono>
#include <functional>
#include <optional>

class ChatViewModel;
class ClusterClient;
class DesignToolbarState;
class QMimeData;

// What the design plane (DesignPlane.qml) shows and does: the newest
// artifact as a page, the viewport width and badge, the layer toast, drops
// and the vision critique, comments and the colour tool. It keeps no design of its own: the page follows the
// chat engine's newest artifact. Partners come from the QML environment and
// may be absent; main thread only.
class DesignPlaneState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(ChatViewModel *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(DesignToolbarState *toolbar READ toolbar WRITE setToolbar NOTIFY toolbarChanged)
    Q_PROPERTY(ClusterClient *cluster READ cluster WRITE setCluster NOTIFY clusterChanged)
    Q_PROPERTY(ProjectStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(DesignProjectViewModel *project READ project WRITE setProject NOTIFY projectChanged)
    Q_PROPERTY(ProfileStore *profileStore READ profileStore WRITE setProfileStore NOTIFY profileStoreChanged)
    Q_PROPERTY(bool hasArtifact READ hasArtifact NOTIFY pageChanged)
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    Q_PROPERTY(QString activeTool READ activeTool NOTIFY activeToolChanged)
    // 0 when the design takes the full width.
    Q_PROPERTY(int canvasMaxWidth READ canvasMaxWidth NOTIFY viewportChanged)
    // "Tablet · 768px"; empty for fluid.
    Q_PROPERTY(QString viewportBadge READ viewportBadge NOTIFY viewportChanged)
    Q_PROPERTY(QString viewportSymbol READ viewportSymbol NOTIFY viewportChanged)
    Q_PROPERTY(bool isHoveringDrop READ isHoveringDrop WRITE setHoveringDrop NOTIFY isHoveringDropChanged)
    Q_PROPERTY(bool visionInFlight READ visionInFlight NOTIFY visionInFlightChanged)
    // Empty while no toast shows.
    Q_PROPERTY(QString layerToast READ layerToast NOTIFY layerToastChanged)
    // While true the comment sheet is open, headed by commentDraftHeader.
    Q_PROPERTY(bool hasCommentDraft READ hasCommentDraft NOTIFY commentDraftChanged)
    Q_PROPERTY(QString commentDraftHeader READ commentDraftHeader NOTIFY commentDraftChanged)
    // The current project's comments as markers: maps of "markerX",
    // "markerY" (fractions of the canvas) and "help".
    Q_PROPERTY(QVariantList commentMarkers READ commentMarkers NOTIFY currentCommentsChanged)
    // Every comment of the project for the notes list, in stored order: one
    // map each with "body", "author" and "status" ("open", "resolved", or
    // "earlier design" for an open one pinned on another design).
    Q_PROPERTY(QVariantList commentNotes READ commentNotes NOTIFY currentCommentsChanged)

public:
    static constexpr std::chrono::milliseconds defaultLayerToastDuration{2500};
    static inline const QString visionModel = QStringLiteral("llava:7b");
    static inline const QString critiqueAuthor = QStringLiteral("llava:7b · mac");
    // A comment's author without a profile; with one, the user's name.
    static inline const QString fallbackCommentAuthor = QStringLiteral("You");
    static inline const QString emptyCommentHelp = QStringLiteral("(no note)");
    static inline const QString critiquePrompt = QStringLiteral(
        "You are a design critic. Comment briefly on the visual hierarchy, contrast, spacing, and Apple-feel of "
        "this UI screenshot. 3-5 bullets max.");

    explicit DesignPlaneState(QObject *parent = nullptr);
    ~DesignPlaneState() override;

    void classBegin() override {}
    void componentComplete() override;

    ChatViewModel *chat() const;
    void setChat(ChatViewModel *chat);
    DesignToolbarState *toolbar() const;
    void setToolbar(DesignToolbarState *toolbar);
    ClusterClient *cluster() const;
    void setCluster(ClusterClient *cluster);
    ProjectStore *store() const;
    void setStore(ProjectStore *store);
    DesignProjectViewModel *project() const;
    void setProject(DesignProjectViewModel *project);
    ProfileStore *profileStore() const;
    void setProfileStore(ProfileStore *profileStore);
    // Who a comment saved now is by: the user's name.
    QString commentAuthor() const;

    bool hasArtifact() const { return !m_page.isEmpty(); }
    const QString &page() const { return m_page; }
    QString activeTool() const;
    int canvasMaxWidth() const;
    QString viewportBadge() const;
    QString viewportSymbol() const;
    bool isHoveringDrop() const { return m_isHoveringDrop; }
    void setHoveringDrop(bool hovering);
    bool visionInFlight() const { return m_visionCalls > 0; }
    const QString &layerToast() const { return m_layerToast; }
    const std::optional<CommentDraft> &commentDraft() const { return m_commentDraft; }
    bool hasCommentDraft() const { return m_commentDraft.has_value(); }
    QString commentDraftHeader() const;
    // The current project's comments, in stored order; none without a
    // project. Markers are drawn for those still open on the design shown.
    const QList<DesignComment> &currentComments() const { return m_comments.list(); }
    QVariantList commentMarkers() const;
    QVariantList commentNotes() const;

    void setLayerToastDuration(std::chrono::milliseconds duration) { m_layerToastDuration = duration; }

    // The page's events.
    Q_INVOKABLE void handleTextEdit(const QString &selector, const QString &breadcrumb, const QString &before,
                                    const QString &after);
    Q_INVOKABLE void handleLayerInspect(const QString &selector, const QString &breadcrumb);
    // Opens the comment sheet for a new draft at the drop point, making a
    // project first when there is none.
    Q_INVOKABLE void handleCommentDrop(double x, double y, const QString &label);
    // Opens the colour dialog on the element's colour; each colour picked
    // there is applied in the page (colorScriptDue) and recorded as an edit.
    // Only "color" and "background-color" are taken.
    Q_INVOKABLE void handleColorRequest(const QString &selector, const QString &breadcrumb, const QString &prop,
                                        const QString &currentRGBA);
    // The answer of a colour script the view ran: null, or the page's error.
    Q_INVOKABLE void reportColorApply(const QVariant &result);
    // The answer of the canvas-page script: the edited page as text, kept in
    // the shared toolbar state for the design shown; anything else is dropped.
    Q_INVOKABLE void keepCanvasPage(const QVariant &result);

    // ---- Comments ----------------------------------------------------------
    // The current project's id, after making one when there is none; the
    // brief the user gave in the chat goes with it (see DesignProjectViewModel).
    std::optional<QUuid> ensureProject();
    // The sheet's save: saves the open draft with `body`, then closes it.
    Q_INVOKABLE void saveCommentDraft(const QString &body);
    Q_INVOKABLE void cancelCommentDraft();
    // Saves a trimmed, non-blank body as a comment of the draft's project and
    // recounts the notes.
    void saveCommentDraft(const CommentDraft &draft, const QString &body);

    // A script that sets `prop` to `css` on the element `selector` names;
    // every text goes in as a string literal. It answers null, or the text of
    // the exception it caught.
    static QString colorScript(const QString &selector, const QString &prop, const QString &css);
    // A script that answers the page as the canvas shows it, edits and all,
    // without the marks the canvas tools leave (the tool attribute, an
    // element still being retyped, a layer flash); null when it fails.
    static QString canvasPageScript();
    static bool isColorProperty(const QString &prop);

    // A drop as QML's DropArea delivers it (its drag event).
    Q_INVOKABLE void handleDropEvent(QObject *dragEvent);
    // Handles the first usable item: HTML or plain text goes into the design,
    // an image (or an image file) to the vision critique.
    void handleDrop(const QMimeData &data);
    void insertBlockSnippet(const QString &text);
    QCoro::Task<> runVision(QImage image);

    static std::optional<QByteArray> pngDataFor(const QImage &image);
    // Strict UTF-8; nothing for anything else.
    static std::optional<QString> coerceString(const QByteArray &data);

signals:
    void profileStoreChanged();
    void chatChanged();
    void toolbarChanged();
    void clusterChanged();
    void pageChanged();
    void activeToolChanged();
    void viewportChanged();
    void isHoveringDropChanged();
    void visionInFlightChanged();
    void layerToastChanged();
    // A vision critique's message is in the chat.
    void critiquePosted();
    void storeChanged();
    void projectChanged();
    void commentDraftChanged();
    void currentCommentsChanged();
    // The view runs `script` in the page and reports its answer back.
    void colorScriptDue(const QString &script);
    // The text of the exception a colour script met in the page, after it was logged.
    void colorApplyFailed(const QString &error);
    // After an edit in the page: the view runs `script` and hands its answer to keepCanvasPage.
    void canvasPageDue(const QString &script);

private:
    void refreshPage();
    void setLayerToast(const QString &text);
    void setCommentDraft(std::optional<CommentDraft> draft);
    void refreshComments();
    void applyColor(const QString &selector, const QString &breadcrumb, const QString &prop,
                    const QString &currentRGBA, const QColor &colour);
    void beginVisionCall();
    void endVisionCall();
    // Encodes off the main thread (a large picture takes a while), then asks
    // the model and posts its answer.
    QCoro::Task<> critique(std::function<std::optional<QByteArray>()> encode);

    QPointer<ChatViewModel> m_chat;
    QPointer<DesignToolbarState> m_toolbar;
    QPointer<ClusterClient> m_cluster;
    QPointer<ProjectStore> m_store;
    QPointer<DesignProjectViewModel> m_project;
    QPointer<ProfileStore> m_profileStore;
    QMetaObject::Connection m_storeLink;
    QMetaObject::Connection m_projectLink;
    std::optional<CommentDraft> m_commentDraft;
    CurrentProjectComments m_comments;
    QMetaObject::Connection m_artifactLink;
    QList<QMetaObject::Connection> m_toolbarLinks;
    QString m_artifact;
    QString m_page;
    bool m_isHoveringDrop = false;
    int m_visionCalls = 0;
    QString m_layerToast;
    std::chrono::milliseconds m_layerToastDuration = defaultLayerToastDuration;
};
