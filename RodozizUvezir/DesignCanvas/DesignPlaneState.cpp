#include "DesignPlaneState.h"

#include "Core/QmlEnvironment.h"
#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignCanvas/ConversationBrief.h"
#include "DesignCanvas/DesignPlanePage.h"
#include "DesignCanvas/ColorPanelBridge.h"
#include "DesignCanvas/ColorText.h"
#include "DesignCanvas/DesignToolbarState.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/ProjectStore.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Diagnostics.h"
#include "Platform/Utf8.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QMimeData>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

const QString blockLabel = QStringLiteral("Block");

QString firstFormat(const QMimeData &data, const QString &prefix)
{
    const QStringList formats = data.formats();
    for (const QString &format : formats) {
        if (format.startsWith(prefix))
            return format;
    }
    return {};
}

// One format's bytes of a QML drop event. The event's text and HTML are
// properties; other formats come through its array-buffer reader, whose
// return type is asked for first (a call with the wrong one answers nothing).
QByteArray dropBytes(QObject *dragEvent, const QString &format)
{
    if (format == QLatin1String("text/plain"))
        return dragEvent->property("text").toString().toUtf8();
    if (format == QLatin1String("text/html"))
        return dragEvent->property("html").toString().toUtf8();
    const QMetaObject *meta = dragEvent->metaObject();
    const int index = meta->indexOfMethod("getDataAsArrayBuffer(QString)");
    if (index < 0)
        return {};
    const QMetaMethod reader = meta->method(index);
    if (reader.returnMetaType() == QMetaType::fromType<QByteArray>()) {
        QByteArray bytes;
        reader.invoke(dragEvent, Qt::DirectConnection, Q_RETURN_ARG(QByteArray, bytes), Q_ARG(QString, format));
        return bytes;
    }
    QVariant bytes;
    reader.invoke(dragEvent, Qt::DirectConnection, Q_RETURN_ARG(QVariant, bytes), Q_ARG(QString, format));
    return bytes.toByteArray();
}

QImage imageOf(const QMimeData &data)
{
    if (data.hasImage()) {
        const QVariant value = data.imageData();
        if (value.canConvert<QImage>() && value.metaType() == QMetaType::fromType<QImage>())
            return value.value<QImage>();
        return QImage::fromData(value.toByteArray());
    }
    return QImage::fromData(data.data(firstFormat(data, QStringLiteral("image/"))));
}

} // namespace

DesignPlaneState::DesignPlaneState(QObject *parent)
    : QObject(parent)
{
}

DesignPlaneState::~DesignPlaneState() = default;

void DesignPlaneState::componentComplete()
{
    if (!m_chat)
        setChat(QmlEnvironment::lookup<ChatViewModel>(this, "ChatViewModel"));
    if (!m_toolbar)
        setToolbar(QmlEnvironment::lookup<DesignToolbarState>(this, "DesignToolbarState"));
    if (!m_cluster)
        setCluster(QmlEnvironment::lookup<ClusterClient>(this, "ClusterClient"));
    if (!m_store)
        setStore(QmlEnvironment::lookup<ProjectStore>(this, "ProjectStore"));
    if (!m_project)
        setProject(QmlEnvironment::lookup<DesignProjectViewModel>(this, "DesignProjectViewModel"));
}

// ---- Links ------------------------------------------------------------------

ChatViewModel *DesignPlaneState::chat() const { return m_chat; }
DesignToolbarState *DesignPlaneState::toolbar() const { return m_toolbar; }
ClusterClient *DesignPlaneState::cluster() const { return m_cluster; }
ProjectStore *DesignPlaneState::store() const { return m_store; }
DesignProjectViewModel *DesignPlaneState::project() const { return m_project; }

void DesignPlaneState::setStore(ProjectStore *store)
{
    if (m_store == store)
        return;
    disconnect(m_storeLink);
    m_store = store;
    if (store)
        m_storeLink = connect(store, &ProjectStore::commentsByProjectChanged, this, &DesignPlaneState::refreshComments);
    emit storeChanged();
    refreshComments();
}

void DesignPlaneState::setProject(DesignProjectViewModel *project)
{
    if (m_project == project)
        return;
    disconnect(m_projectLink);
    m_project = project;
    if (project)
        m_projectLink =
            connect(project, &DesignProjectViewModel::currentChanged, this, &DesignPlaneState::refreshComments);
    emit projectChanged();
    refreshComments();
}

void DesignPlaneState::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    disconnect(m_artifactLink);
    m_chat = chat;
    if (chat)
        m_artifactLink = connect(chat, &ChatViewModel::latestArtifactHTMLChanged, this, &DesignPlaneState::refreshPage);
    emit chatChanged();
    refreshPage();
}

void DesignPlaneState::setToolbar(DesignToolbarState *toolbar)
{
    if (m_toolbar == toolbar)
        return;
    for (const QMetaObject::Connection &link : std::as_const(m_toolbarLinks))
        disconnect(link);
    m_toolbarLinks.clear();
    m_toolbar = toolbar;
    if (toolbar) {
        m_toolbarLinks << connect(toolbar, &DesignToolbarState::activeToolChanged, this,
                                  &DesignPlaneState::activeToolChanged)
                       << connect(toolbar, &DesignToolbarState::viewportChanged, this,
                                  &DesignPlaneState::viewportChanged);
    }
    emit toolbarChanged();
    emit activeToolChanged();
    emit viewportChanged();
    refreshPage();
}

void DesignPlaneState::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    m_cluster = cluster;
    emit clusterChanged();
}

// ---- What the plane shows -----------------------------------------------------

// Called when the design or the shared state changes, never for an edit the
// page itself made: the page on screen already shows it, and a reload would
// lose the scroll position and the caret.
void DesignPlaneState::refreshPage()
{
    const std::optional<QString> latest = m_chat ? m_chat->latestArtifactHTML() : std::nullopt;
    m_artifact = latest.value_or(QString());
    QString page;
    if (!m_artifact.isEmpty()) {
        const std::optional<QString> edited = m_toolbar ? m_toolbar->canvasPageFor(m_artifact) : std::nullopt;
        page = edited.value_or(DesignPlanePage::wrapHTML(m_artifact));
    }
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

QString DesignPlaneState::activeTool() const
{
    return DesignToolbarState::rawValue(m_toolbar ? m_toolbar->activeTool() : DesignToolbarState::Tool::select);
}

int DesignPlaneState::canvasMaxWidth() const
{
    return m_toolbar ? DesignToolbarState::width(m_toolbar->viewport()).value_or(0) : 0;
}

QString DesignPlaneState::viewportBadge() const
{
    if (!m_toolbar)
        return {};
    const DesignToolbarState::Viewport viewport = m_toolbar->viewport();
    const std::optional<int> width = DesignToolbarState::width(viewport);
    return width ? DesignToolbarState::label(viewport) + QStringLiteral(" · %1px").arg(*width) : QString();
}

QString DesignPlaneState::viewportSymbol() const
{
    return m_toolbar ? DesignToolbarState::symbol(m_toolbar->viewport()) : QString();
}

void DesignPlaneState::setHoveringDrop(bool hovering)
{
    if (m_isHoveringDrop == hovering)
        return;
    m_isHoveringDrop = hovering;
    emit isHoveringDropChanged();
}

// ---- Page events --------------------------------------------------------------

void DesignPlaneState::handleTextEdit(const QString &selector, const QString &breadcrumb, const QString &before,
                                      const QString &after)
{
    if (before == after || !m_toolbar)
        return;
    m_toolbar->appendEdit(DesignToolbarState::VisualEdit(DesignToolbarState::VisualEdit::Kind::text, selector,
                                                         breadcrumb, before, after,
                                                         QDateTime::currentDateTimeUtc()));
    emit canvasPageDue(canvasPageScript());
}

void DesignPlaneState::handleLayerInspect(const QString &selector, const QString &breadcrumb)
{
    if (m_toolbar) {
        m_toolbar->appendEdit(DesignToolbarState::VisualEdit(DesignToolbarState::VisualEdit::Kind::layerInspect,
                                                             selector, breadcrumb, QString(), breadcrumb,
                                                             QDateTime::currentDateTimeUtc()));
    }
    setLayerToast(breadcrumb);
    // Each inspect clears only its own text: a later one with another
    // breadcrumb keeps its full time, the same one again does not extend it.
    QTimer::singleShot(m_layerToastDuration, this, [this, breadcrumb] {
        if (m_layerToast == breadcrumb)
            setLayerToast(QString());
    });
}

void DesignPlaneState::setLayerToast(const QString &text)
{
    if (m_layerToast == text)
        return;
    m_layerToast = text;
    emit layerToastChanged();
}

// ---- Comments -----------------------------------------------------------------

void DesignPlaneState::handleCommentDrop(double x, double y, const QString &label)
{
    Q_UNUSED(label);
    const std::optional<QUuid> projectID = ensureProject();
    if (!projectID)
        return;
    setCommentDraft(CommentDraft{QUuid::createUuid(), *projectID, x, y, QString()});
}

std::optional<QUuid> DesignPlaneState::ensureProject()
{
    if (!m_project)
        return std::nullopt;
    return m_project->ensureProject(m_chat ? ConversationBrief::leadingToDesign(m_chat->messages()) : QString());
}

QString DesignPlaneState::commentDraftHeader() const
{
    return m_commentDraft ? CommentDraft::header(m_commentDraft->x, m_commentDraft->y) : QString();
}

void DesignPlaneState::saveCommentDraft(const QString &body)
{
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
    if (trimmed.isEmpty() || !m_store)
        return;
    DesignComment comment;
    comment.id = QUuid::createUuid();
    comment.projectID = draft.projectID;
    comment.markerX = draft.x;
    comment.markerY = draft.y;
    comment.body = trimmed;
    comment.author = commentAuthor;
    comment.createdAt = QDateTime::currentDateTimeUtc();
    m_store->addComment(comment);
    if (m_toolbar)
        m_toolbar->setNoteCount(int(m_store->loadComments(draft.projectID).size()));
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
    if (m_comments.refresh(m_store, m_project))
        emit currentCommentsChanged();
}

QVariantList DesignPlaneState::commentMarkers() const
{
    QVariantList markers;
    markers.reserve(m_comments.list().size());
    for (const DesignComment &comment : m_comments.list()) {
        markers << QVariantMap{{QStringLiteral("markerX"), comment.markerX},
                               {QStringLiteral("markerY"), comment.markerY},
                               {QStringLiteral("help"), comment.body.isEmpty() ? emptyCommentHelp : comment.body}};
    }
    return markers;
}

// ---- Colour tool ----------------------------------------------------------------

bool DesignPlaneState::isColorProperty(const QString &prop)
{
    return prop == QLatin1String("color") || prop == QLatin1String("background-color");
}

QString DesignPlaneState::colorScript(const QString &selector, const QString &prop, const QString &css)
{
    // The selector comes from the page, which is model output: as JSON string
    // literals no text can end its string and run as code.
    const auto literal = [](const QString &text) {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    };
    return QStringLiteral("(function () { try { var el = document.querySelector(%1); "
                          "if (el) { el.style.setProperty(%2, %3); } return null; } "
                          "catch (e) { return String(e); } })()")
        .arg(literal(selector), literal(prop), literal(css));
}

void DesignPlaneState::handleColorRequest(const QString &selector, const QString &breadcrumb, const QString &prop,
                                          const QString &currentRGBA)
{
    if (!isColorProperty(prop))
        return;
    const QColor initial = ColorText::fromRGBA(currentRGBA).value_or(ChatColors::blue());
    QPointer<DesignPlaneState> self(this);
    ColorPanelBridge::shared().show(initial, [self, selector, breadcrumb, prop, currentRGBA](const QColor &colour) {
        if (self)
            self->applyColor(selector, breadcrumb, prop, currentRGBA, colour);
    });
}

void DesignPlaneState::applyColor(const QString &selector, const QString &breadcrumb, const QString &prop,
                                  const QString &currentRGBA, const QColor &colour)
{
    const QString css = ColorText::cssRGBA(colour);
    emit colorScriptDue(colorScript(selector, prop, css));
    if (m_toolbar) {
        m_toolbar->appendEdit(DesignToolbarState::VisualEdit(
            DesignToolbarState::VisualEdit::Kind::color, selector, breadcrumb,
            prop + QStringLiteral(": ") + currentRGBA, prop + QStringLiteral(": ") + css,
            QDateTime::currentDateTimeUtc()));
    }
}

void DesignPlaneState::reportColorApply(const QVariant &result)
{
    if (result.isNull() || !result.isValid()) {
        emit canvasPageDue(canvasPageScript());
        return;
    }
    Diagnostics::log(QStringLiteral("DesignPlane"), QStringLiteral("color apply JS error: ") + result.toString());
    emit colorApplyFailed(result.toString());
}

// ---- The edited page ------------------------------------------------------------

QString DesignPlaneState::canvasPageScript()
{
    return QStringLiteral(
        "(function () { try {"
        " var root = document.documentElement.cloneNode(true);"
        " var body = root.querySelector('body'); if (body) body.removeAttribute('data-tool');"
        " root.querySelectorAll('[contenteditable]').forEach(function (el) { el.removeAttribute('contenteditable'); });"
        " root.querySelectorAll('.__dazeror_layer_flash').forEach(function (el) {"
        "   el.classList.remove('__dazeror_layer_flash'); if (!el.classList.length) el.removeAttribute('class'); });"
        " var type = document.doctype;"
        " var doctype = type ? '<!doctype ' + type.name + (type.publicId ? ' PUBLIC \"' + type.publicId + '\"' : '')"
        "   + (type.systemId ? ' \"' + type.systemId + '\"' : '') + '>\\n' : '';"
        " return doctype + root.outerHTML; } catch (e) { return null; } })()");
}

void DesignPlaneState::keepCanvasPage(const QVariant &result)
{
    if (!m_toolbar || m_artifact.isEmpty() || result.metaType() != QMetaType::fromType<QString>())
        return;
    const QString page = result.toString();
    if (!page.isEmpty())
        m_toolbar->keepCanvasPage(m_artifact, page);
}

// ---- Drops --------------------------------------------------------------------

void DesignPlaneState::handleDropEvent(QObject *dragEvent)
{
    if (!dragEvent)
        return;
    QMimeData data;
    const QStringList formats = dragEvent->property("formats").toStringList();
    for (const QString &format : formats)
        data.setData(format, dropBytes(dragEvent, format));
    const QList<QUrl> urls = dragEvent->property("urls").value<QList<QUrl>>();
    if (!urls.isEmpty())
        data.setUrls(urls);
    handleDrop(data);
}

void DesignPlaneState::handleDrop(const QMimeData &data)
{
    if (data.hasFormat(QStringLiteral("text/html"))) {
        if (const auto text = coerceString(data.data(QStringLiteral("text/html"))))
            insertBlockSnippet(*text);
        return;
    }
    // A file manager also lists the dropped files as plain text; those are files.
    const QString plain = firstFormat(data, QStringLiteral("text/plain"));
    if (!plain.isEmpty() && !data.hasUrls()) {
        if (const auto text = coerceString(data.data(plain)))
            insertBlockSnippet(*text);
        return;
    }
    if (data.hasImage() || !firstFormat(data, QStringLiteral("image/")).isEmpty()) {
        const QImage image = imageOf(data);
        critique([image] { return pngDataFor(image); });
        return;
    }
    const QList<QUrl> urls = data.urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        critique([path] { return pngDataFor(QImage(path)); });
        return;
    }
}

void DesignPlaneState::insertBlockSnippet(const QString &text)
{
    if (!m_chat)
        return;
    m_chat->insertBlockSnippet(text, blockLabel);
    if (m_chat->mode() != ChatMode::design)
        m_chat->setMode(ChatMode::design);
}

std::optional<QString> DesignPlaneState::coerceString(const QByteArray &data)
{
    return Utf8::decoded(data);
}

std::optional<QByteArray> DesignPlaneState::pngDataFor(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

// ---- Vision critique ------------------------------------------------------------

QCoro::Task<> DesignPlaneState::runVision(QImage image)
{
    co_await critique([image] { return pngDataFor(image); });
}

QCoro::Task<> DesignPlaneState::critique(std::function<std::optional<QByteArray>()> encode)
{
    QPointer<DesignPlaneState> self(this);
    QPointer<ChatViewModel> chat = m_chat;
    QPointer<ClusterClient> cluster = m_cluster;
    const std::optional<QByteArray> png = co_await QtConcurrent::run(std::move(encode));
    if (!png || !chat || !cluster)
        co_return;
    if (self)
        self->beginVisionCall();
    const auto reply =
        co_await cluster->visionCall(critiquePrompt, QString::fromLatin1(png->toBase64()), visionModel);
    if (chat) {
        const bool answered = reply.hasValue();
        const QString body =
            answered ? (reply.value().isEmpty() ? QStringLiteral("(empty critique)") : reply.value())
                     : QStringLiteral("vision call failed: ") + reply.error().description
                           + QStringLiteral("\n\nIs Ollama running on this machine with llava:7b pulled?");
        chat->appendMessage(
            chat->makeMessage(critiqueAuthor, answered ? ChatColors::pink() : ChatColors::orange(), body, !answered));
    }
    if (self)
        self->endVisionCall();
}

void DesignPlaneState::beginVisionCall()
{
    if (++m_visionCalls == 1)
        emit visionInFlightChanged();
}

// The overlay stays while any critique runs.
void DesignPlaneState::endVisionCall()
{
    if (--m_visionCalls == 0)
        emit visionInFlightChanged();
    emit critiquePosted();
}
