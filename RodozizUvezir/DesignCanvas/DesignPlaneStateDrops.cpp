// The design plane's drops: a snippet goes to the chat as a block, an image to a vision critique.

#include "DesignPlaneState.h"

#include "Core/ChatColors.h"
#include "Chat/ChatViewModel.h"
#include "DesignProjects/DesignToolbarState.h"
#include "Lanes/ClusterClient.h"
#include "Platform/Utf8.h"

#include <QBuffer>
#include <QMetaMethod>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {

// Label passed with every dropped snippet, under which the chat shows it as a block.
const QString blockLabel = QStringLiteral("Block");

// Returns the first format, in the data's own order, that starts with the prefix, or an empty
// string when none does; callers read that empty string as "no such format". For example,
// ["text/uri-list", "text/plain;charset=utf-8"] with prefix "text/plain" gives the second.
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
    // The reader is found by signature on the event's runtime meta-object; an event type without
    // it gives empty bytes for every format other than text and HTML.
    const int index = meta->indexOfMethod("getDataAsArrayBuffer(QString)");
    if (index < 0)
        return {};
    const QMetaMethod reader = meta->method(index);
    if (reader.returnMetaType() == QMetaType::fromType<QByteArray>()) {
        QByteArray bytes;
        reader.invoke(dragEvent, Qt::DirectConnection, Q_RETURN_ARG(QByteArray, bytes), Q_ARG(QString, format));
        return bytes;
    }
    // Any other return type is read as a QVariant and converted; a variant that cannot become a
    // byte array gives empty bytes.
    QVariant bytes;
    reader.invoke(dragEvent, Qt::DirectConnection, Q_RETURN_ARG(QVariant, bytes), Q_ARG(QString, format));
    return bytes.toByteArray();
}

// Without image data, the bytes of the first "image/" format are decoded. A failed decode gives a
// null QImage, which pngDataFor turns into no critique.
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

// Rebuilds a QMimeData from the QML drop event, one listed format at a time plus its URLs, so that
// handleDrop works on one shape of data. A null event is ignored.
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

// Takes exactly one action, in priority order: HTML, then plain text when no URLs came with it,
// then image data, then the first local file. Text that coerceString rejects ends the drop
// silently rather than falling through.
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
        // The encoding is handed over as a lambda that captures the image by value, so critique
        // can run it off the main thread.
        critique([image] { return pngDataFor(image); });
        return;
    }
    const QList<QUrl> urls = data.urls();
    // Remote URLs are skipped. Only the first local file is critiqued, and a file that does not
    // load as an image gives a null QImage and so no call.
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
    // The mode is set only when it differs, after the snippet is in.
    if (m_chat->mode() != ChatMode::design)
        m_chat->setMode(ChatMode::design);
}

std::optional<QString> DesignPlaneState::coerceString(const QByteArray &data)
{
    return Utf8::decoded(data);
}

// Encodes to PNG in memory. A null image, a buffer that will not open or a failed save each give
// nullopt, which critique reads as nothing to send.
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

// Guarded pointers are taken before the first suspension, because this state, the chat or the
// cluster may be destroyed while encoding runs on the thread pool or the call is out. Each is
// checked after resuming.
QCoro::Task<> DesignPlaneState::critique(std::function<std::optional<QByteArray>()> encode)
{
    QPointer<DesignPlaneState> self(this);
    QPointer<ChatViewModel> chat = m_chat;
    QPointer<ClusterClient> cluster = m_cluster;
    const std::optional<QByteArray> png = co_await QtConcurrent::run(std::move(encode));
    if (!png || !chat || !cluster)
        co_return;
    // The counter is raised only once encoding succeeded and the partners exist, so the overlay
    // covers real calls only.
    if (self)
        self->beginVisionCall();
    const auto reply =
        co_await cluster->visionCall(critiquePrompt, QString::fromLatin1(png->toBase64()), visionModel);
    // A failed call is posted in orange with the error flag set; an empty answer is replaced by a
    // placeholder text.
    if (chat) {
        const bool answered = reply.hasValue();
        const QString body =
            answered ? (reply.value().isEmpty() ? QStringLiteral("(empty critique)") : reply.value())
                     : QStringLiteral("vision call failed: ") + reply.error().description
                           + QStringLiteral("\n\nIs Ollama running on this machine with llava:7b pulled?");
        chat->appendMessage(
            chat->makeMessage(critiqueAuthor, answered ? ChatColors::pink() : ChatColors::orange(), body, !answered));
    }
    // The counter is lowered on every path that raised it, as long as this state still exists.
    if (self)
        self->endVisionCall();
}

void DesignPlaneState::beginVisionCall()
{
    // Signals only on the step from 0 to 1. For example, two overlapping critiques emit once when
    // the first starts.
    if (++m_visionCalls == 1)
        emit visionInFlightChanged();
}

// The overlay stays while any critique runs.
void DesignPlaneState::endVisionCall()
{
    // Signals only on the step back to 0, while critiquePosted fires after every call.
    if (--m_visionCalls == 0)
        emit visionInFlightChanged();
    emit critiquePosted();
}
