/*
 * Keeps the window's pinned feedback notes in memory and mirrors them to a JSON array file in a
 * support folder. The constructor loads the file and then drops notes whose body is blank. Each
 * later change edits the list, signals annotationsChanged for the views and calls persist, which
 * rewrites the whole file. A file that exists but cannot be decoded leaves the list empty and sets
 * a flag, so the first write moves that file aside instead of overwriting it. If that move fails,
 * the write is skipped and tried again on the next change.
 */
#include "AppAnnotationStore.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/FileModes.h"
#include "Platform/Json.h"
#include "Platform/UnreadableFile.h"
#include "Platform/Utf8.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Tag for this store's diagnostics lines, written when an unreadable file is moved aside or left
// in place.
const QString annotationStoreTag = QStringLiteral("Feedback");

// All or nothing: bytes that are not strict UTF-8 or not a JSON array, or that hold any element
// which is not an object or fails AppAnnotation::fromJson, give nullopt. One bad note therefore
// marks the whole file unreadable, and no note is quietly lost on the next write.
std::optional<QList<AppAnnotation>> decodeNotes(const QByteArray &bytes)
{
    if (!Utf8::strictlyDecoded(bytes))
        return std::nullopt;
    const std::optional<QJsonArray> array = Json::parseArray(bytes);
    if (!array)
        return std::nullopt;
    QList<AppAnnotation> notes;
    notes.reserve(array->size());
    for (const QJsonValue &element : *array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<AppAnnotation> note = AppAnnotation::fromJson(element.toObject());
        if (!note)
            return std::nullopt;
        notes.append(std::move(*note));
    }
    return notes;
}

} // namespace

AppAnnotationStore::AppAnnotationStore(const QString &folder, QObject *parent)
    : QObject(parent)
{
    // An empty folder argument falls back to the app support folder, which is created if missing
    // before the file path is built.
    const QString dir = folder.isEmpty() ? AppPaths::appSupport() : folder;
    FileModes::makeFolders(dir);
    m_filePath = QDir(dir).filePath(QStringLiteral("app-feedback.json"));
    // Load runs before pruneEmpty so that the loaded notes are the ones pruned. After a failed
    // load the list is empty, so pruning writes nothing and the unreadable file stays untouched
    // until the first real change.
    load();
    pruneEmpty();
}

QVariantList AppAnnotationStore::annotationItems() const
{
    QVariantList items;
    items.reserve(m_annotations.size());
    // Plain maps: what the views read from a note.
    for (const AppAnnotation &note : m_annotations)
        items.append(QVariantMap{{QStringLiteral("id"), note.idText()},
                                 {QStringLiteral("x"), note.x},
                                 {QStringLiteral("y"), note.y},
                                 {QStringLiteral("body"), note.body},
                                 {QStringLiteral("routedTo"), note.routedTo}});
    return items;
}

void AppAnnotationStore::setAnnotateMode(bool on)
{
    if (m_annotateMode == on)
        return;
    m_annotateMode = on;
    emit annotateModeChanged();
}

void AppAnnotationStore::setDefaultRoute(const QString &route)
{
    if (m_defaultRoute == route)
        return;
    m_defaultRoute = route;
    emit defaultRouteChanged();
}

AppAnnotation AppAnnotationStore::add(double x, double y, const QString &body, const QString &routedTo)
{
    AppAnnotation note{QUuid::createUuid(), x, y, body, routedTo, m_clock().toUTC()};
    // Stored times have whole seconds, as the file writes them.
    note.createdAt.setTime(QTime(note.createdAt.time().hour(), note.createdAt.time().minute(),
                                note.createdAt.time().second()));
    // The appended note is the truncated one, so a time of 12:34:56.789 is held as 12:34:56, the
    // same value a reload gives.
    m_annotations.append(note);
    emit annotationsChanged();
    persist();
    return note;
}

void AppAnnotationStore::updateBody(const QUuid &id, const QString &body)
{
    // An id not in the list is ignored: no signal and no write.
    AppAnnotation *note = find(id);
    if (!note)
        return;
    note->body = body;
    emit annotationsChanged();
    persist();
}

void AppAnnotationStore::updateRoute(const QUuid &id, const QString &routedTo)
{
    // As in updateBody, an unknown id changes nothing and writes nothing.
    AppAnnotation *note = find(id);
    if (!note)
        return;
    note->routedTo = routedTo;
    emit annotationsChanged();
    persist();
}

void AppAnnotationStore::remove(const QUuid &id)
{
    // annotationsChanged fires only when a note was really removed, but the file is rewritten
    // either way.
    if (m_annotations.removeIf([&](const AppAnnotation &note) { return note.id == id; }) > 0)
        emit annotationsChanged();
    persist();
}

void AppAnnotationStore::clear()
{
    // Checked before clearing so that an already empty store does not signal, though it still
    // rewrites the file.
    const bool had = !m_annotations.isEmpty();
    m_annotations.clear();
    if (had)
        emit annotationsChanged();
    persist();
}

void AppAnnotationStore::load()
{
    // No file means there is nothing to load: the list stays empty and nothing is flagged.
    if (!QFileInfo::exists(m_filePath))
        return;
    const std::optional<QByteArray> bytes = UnreadableFile::readWhole(m_filePath);
    // A failed read and a failed decode are treated alike: the list stays empty and the flag makes
    // persist keep the old file.
    std::optional<QList<AppAnnotation>> notes = bytes ? decodeNotes(*bytes) : std::nullopt;
    if (notes)
        m_annotations = std::move(*notes);
    else
        m_keepAsideBeforeWrite = true;
}

void AppAnnotationStore::pruneEmpty()
{
    const qsizetype before = m_annotations.size();
    // Bodies of only whitespace count as empty, so a body of "  \n" is dropped.
    m_annotations.removeIf([](const AppAnnotation &note) { return note.body.trimmed().isEmpty(); });
    // If nothing was removed there is no signal and no write, so an ordinary launch does not
    // rewrite the file.
    if (m_annotations.size() == before)
        return;
    emit annotationsChanged();
    persist();
}

void AppAnnotationStore::persist()
{
    // Only acts when the flag is set and the file is still there; if the file has vanished
    // meanwhile there is nothing to keep.
    if (m_keepAsideBeforeWrite && QFileInfo::exists(m_filePath)) {
        QString error;
        const std::optional<QString> aside = UnreadableFile::keepAside(m_filePath, &error);
        if (!aside) {
            // Writing now would destroy the only copy of what the file held.
            Diagnostics::log(annotationStoreTag, QStringLiteral("unreadable notes not replaced: ") + error);
            return;
        }
        Diagnostics::log(annotationStoreTag,
                         QStringLiteral("unreadable notes kept as ") + QFileInfo(*aside).fileName());
    }
    // The flag clears only after a successful move aside or when no file existed, so a failed move
    // is retried on the next change.
    m_keepAsideBeforeWrite = false;
    // The whole list is written as one JSON array each time, in the order of m_annotations.
    Json::writeFileAtomically(m_filePath, Json::arrayOf(m_annotations));
}

AppAnnotation *AppAnnotationStore::find(const QUuid &id)
{
    // The returned pointer points into m_annotations and holds only until the list next changes,
    // so callers use it at once.
    for (AppAnnotation &note : m_annotations) {
        if (note.id == id)
            return &note;
    }
    return nullptr;
}
