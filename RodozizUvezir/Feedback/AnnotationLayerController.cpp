/*
 * Backs the annotation layer's QML with state and actions. The three services arrive through
 * attach or the QML properties and are each held weakly. Their change signals become stateChanged,
 * so every banner and visibility property is re-read, and status() reports idle when there is no
 * editor. A click becomes a staged note through placeAt, and a pin becomes an edited note through
 * openPin. applyNow saves the note and starts runRevision, which bundles the source, hands it off,
 * reviews the answer and then waits for confirmApply or declineApply.
 */
#include "AnnotationLayerController.h"

#include "Feedback/AppAnnotationStore.h"
#include "Feedback/DazerorApplyService.h"

#include "Platform/Graphemes.h"
#include "Platform/Worker.h"

#include <QPointer>

#include <cmath>

using Status = SourceEditorService::RebuildStatus;

namespace {

// Tolerance, in window fractions, for taking a stored note as the one just saved. In an
// 800-pixel-high window, 0.001 is under one pixel.
constexpr double layerSameSpot = 0.001;

} // namespace

AnnotationLayerController::AnnotationLayerController(QObject *parent)
    : QObject(parent)
{
}

// Goes through the property setters, so each service gets its signal hook-ups and the QML sees
// servicesChanged.
void AnnotationLayerController::attach(AppAnnotationStore *store, SourceEditorService *editor,
                                       DazerorApplyService *apply)
{
    setStoreObject(store);
    setEditorObject(editor);
    setApplyObject(apply);
}

// Only the exact value "o" picks the O texts. Anything else, including an empty or upper-case
// route, gets the other route's texts.
QString AnnotationLayerController::routeName(const QString &route)
{
    return isORoute(route) ? QStringLiteral("O") : QStringLiteral("Claude");
}

QString AnnotationLayerController::routeLabel(const QString &route)
{
    return isORoute(route) ? QStringLiteral("O (Zode1 Ollama)") : QStringLiteral("Claude");
}

QString AnnotationLayerController::routeSymbol(const QString &route)
{
    return isORoute(route) ? QStringLiteral("circle.hexagongrid.fill") : QStringLiteral("bubble.left.fill");
}

QString AnnotationLayerController::routeHelpText(const QString &route)
{
    return isORoute(route)
        ? QStringLiteral("O routes via Zode1 Ollama (o-sage / qwen3.6). Claude Code session forwards. Falls back "
                         "to Claude if O unreachable.")
        : QStringLiteral("Claude routes via the Anthropic API session running in the bot-inbox watcher. Fast + "
                         "frontier reasoning.");
}

QString AnnotationLayerController::tooltip(const QString &body, const QString &route)
{
    // An empty body gets a prompt to write. Otherwise tooltip("Fix", "o") gives "[O] Fix".
    if (body.isEmpty())
        return QStringLiteral("(empty — click to write)");
    return QStringLiteral("[") + routeName(route) + QStringLiteral("] ") + body;
}

QObject *AnnotationLayerController::storeObject() const
{
    return m_store;
}

void AnnotationLayerController::setStoreObject(QObject *store)
{
    // qobject_cast turns an object of any other type into null, so setting one clears the store
    // instead of keeping the old one.
    auto *typed = qobject_cast<AppAnnotationStore *>(store);
    if (m_store == typed)
        return;
    // Drops every connection from the old store to this controller, so a replaced store no longer
    // triggers updates.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = typed;
    // Annotate mode drives takesClicks, catcherVisible and pinsVisible, hence stateChanged.
    if (m_store)
        connect(m_store, &AppAnnotationStore::annotateModeChanged, this, &AnnotationLayerController::stateChanged);
    emit servicesChanged();
    emit stateChanged();
}

QObject *AnnotationLayerController::editorObject() const
{
    return m_editor;
}

void AnnotationLayerController::setEditorObject(QObject *editor)
{
    auto *typed = qobject_cast<SourceEditorService *>(editor);
    if (m_editor == typed)
        return;
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = typed;
    // The banner reads the editor's status, so each status change makes it be read again.
    if (m_editor)
        connect(m_editor, &SourceEditorService::statusChanged, this, &AnnotationLayerController::stateChanged);
    emit servicesChanged();
    emit stateChanged();
}

QObject *AnnotationLayerController::applyObject() const
{
    return m_apply;
}

void AnnotationLayerController::setApplyObject(QObject *apply)
{
    auto *typed = qobject_cast<DazerorApplyService *>(apply);
    if (m_apply == typed)
        return;
    if (m_apply)
        disconnect(m_apply, nullptr, this, nullptr);
    m_apply = typed;
    // bannerText shows the elapsed seconds while waiting, so each tick refreshes the banner.
    if (m_apply)
        connect(m_apply, &DazerorApplyService::elapsedSecondsChanged, this, &AnnotationLayerController::stateChanged);
    emit servicesChanged();
    emit stateChanged();
}

void AnnotationLayerController::setLayerWidth(double width)
{
    if (qFuzzyCompare(m_width, width))
        return;
    m_width = width;
    // Only layoutChanged is emitted, because no state property reads the width; only placeAt uses
    // it.
    emit layoutChanged();
}

void AnnotationLayerController::setLayerHeight(double height)
{
    if (qFuzzyCompare(m_height, height))
        return;
    m_height = height;
    emit layoutChanged();
    // catcherVisible depends on the height passing topSafeZoneHeight, so state is re-read as well.
    emit stateChanged();
}

void AnnotationLayerController::setDraftText(const QString &text)
{
    if (m_draftText == text)
        return;
    m_draftText = text;
    emit draftChanged();
    // canSave and canApply depend on the draft text, hence stateChanged too.
    emit stateChanged();
}

void AnnotationLayerController::setDraftRoute(const QString &route)
{
    if (m_draftRoute == route)
        return;
    m_draftRoute = route;
    emit draftChanged();
    emit stateChanged();
}

Status AnnotationLayerController::status() const
{
    // Without an editor there is no run, so every banner property sees Idle.
    return m_editor ? m_editor->status() : Status::idle();
}

bool AnnotationLayerController::runInProgress() const
{
    // A run waiting for the user's answer counts as in progress whatever the status says. A second
    // run therefore cannot start before the first is confirmed or declined.
    return status().isRunning() || m_awaitingConfirmation;
}

bool AnnotationLayerController::takesClicks() const
{
    // Clicks are taken in annotate mode and whenever the banner shows, which includes a finished
    // Success or Failure.
    return (m_store && m_store->annotateMode()) || status().kind != Status::Idle;
}

bool AnnotationLayerController::catcherVisible() const
{
    // The catcher lies below the top safe zone, so a layer no taller than 36 has no room for it.
    return m_store && m_store->annotateMode() && m_height > topSafeZoneHeight;
}

bool AnnotationLayerController::pinsVisible() const
{
    return m_store && m_store->annotateMode();
}

QString AnnotationLayerController::editorTitle() const
{
    return m_presented == Editing ? QStringLiteral("App feedback") : QStringLiteral("New app feedback");
}

QString AnnotationLayerController::positionText() const
{
    // Truncates toward zero. For example, x 0.456 and y 1.2 give "(45%, 120%)", and a note outside
    // the window shows outside 0 to 100.
    const auto whole = [](double fraction) { return QString::number(qint64(std::trunc(fraction * 100))); };
    return QStringLiteral("(%1%, %2%)").arg(whole(m_note.x), whole(m_note.y));
}

bool AnnotationLayerController::canApply() const
{
    // Needs a non-blank draft and no run, including a run awaiting confirmation.
    return canSave() && !runInProgress();
}

bool AnnotationLayerController::bannerVisible() const
{
    return status().kind != Status::Idle;
}

bool AnnotationLayerController::bannerBusy() const
{
    const Status::Kind kind = status().kind;
    // Busy for Bundling, AwaitingZoruviz1, Parsing, Applying, Rebuilding and Relaunching. The two
    // finished kinds take a symbol from bannerSymbol instead.
    return kind != Status::Idle && kind != Status::Success && kind != Status::Failure;
}

QString AnnotationLayerController::bannerSymbol() const
{
    switch (status().kind) {
    case Status::Success:
        return QStringLiteral("checkmark.circle.fill");
    case Status::Failure:
        return QStringLiteral("xmark.octagon.fill");
    default:
        return {};
    }
}

QString AnnotationLayerController::bannerText() const
{
    const Status current = status();
    switch (current.kind) {
    case Status::Idle:
        return {};
    case Status::Bundling:
        return QStringLiteral("bundling source…");
    case Status::AwaitingZoruviz1:
        // The route shown is the draft's route, which dismiss leaves in place. Elapsed seconds
        // come from the apply service, or 0 without one.
        return QStringLiteral("waiting on %1 · %2s")
            .arg(routeName(m_draftRoute))
            .arg(m_apply ? m_apply->elapsedSeconds() : 0);
    case Status::Parsing:
        // Status stays Parsing after runRevision hands over the changes, so while the user is
        // being asked, the banner shows the confirmation question.
        return m_awaitingConfirmation ? confirmationTitle() : QStringLiteral("parsing FILE blocks…");
    case Status::Applying:
        return QStringLiteral("writing files…");
    case Status::Rebuilding:
        return QStringLiteral("rebuilding…");
    case Status::Relaunching:
        return QStringLiteral("relaunching…");
    case Status::Success:
    case Status::Failure:
        return current.text;
    }
    return {};
}

QString AnnotationLayerController::bannerTextRole() const
{
    switch (status().kind) {
    case Status::AwaitingZoruviz1:
        return QStringLiteral("purple");
    case Status::Relaunching:
    case Status::Success:
        return QStringLiteral("success");
    case Status::Failure:
        return QStringLiteral("error");
    default:
        // The remaining busy kinds use the secondary text colour.
        return QStringLiteral("textSecondary");
    }
}

int AnnotationLayerController::bannerMaxLines() const
{
    // Finished messages may wrap: two lines for success, three for failure. Every busy text stays
    // on one line.
    switch (status().kind) {
    case Status::Success:
        return 2;
    case Status::Failure:
        return 3;
    default:
        return 1;
    }
}

QString AnnotationLayerController::confirmationTitle() const
{
    const qsizetype count = m_confirmationEntries.size();
    // For example, one entry gives "Apply 1 changed file and rebuild?" and three give "Apply 3
    // changed files and rebuild?".
    return QStringLiteral("Apply %1 changed file%2 and rebuild?").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

void AnnotationLayerController::present(Presented presented, const AppAnnotation &note)
{
    m_presented = presented;
    m_note = note;
    // Editing loads the stored body and route. Staged starts blank, with the store's default route
    // or the fixed fallback route when no store is attached.
    m_draftText = presented == Editing ? note.body : QString();
    m_draftRoute = presented == Editing ? note.routedTo : (m_store ? m_store->defaultRoute() : QStringLiteral("claude"));
    emit presentedChanged();
    emit draftChanged();
    emit stateChanged();
}

void AnnotationLayerController::dismiss()
{
    if (m_presented == None)
        return;
    // Leaves the draft text, the route and m_note in place. bannerText keeps reading the draft
    // route during a run.
    m_presented = None;
    emit presentedChanged();
    emit stateChanged();
}

void AnnotationLayerController::placeAt(double catcherX, double catcherY)
{
    // Needs annotate mode, a layer taller than the safe zone and a non-zero size, so the divisions
    // below never divide by zero.
    if (!catcherVisible() || m_width <= 0 || m_height <= 0)
        return;
    AppAnnotation note;
    note.id = QUuid::createUuid();
    note.x = catcherX / m_width;
    // The catcher starts topSafeZoneHeight below the layer's top, so that height is added back. A
    // click at (500, 364) in a 1000×800 layer gives x 0.5 and y (364+36)/800 = 0.5.
    note.y = (catcherY + topSafeZoneHeight) / m_height;
    note.routedTo = m_store ? m_store->defaultRoute() : QStringLiteral("claude");
    note.createdAt = QDateTime::currentDateTimeUtc();
    present(Staged, note);
}

void AnnotationLayerController::openPin(const QString &noteId)
{
    if (!m_store)
        return;
    for (const AppAnnotation &note : m_store->annotations()) {
        // Matches either the canonical text or any text QUuid::fromString reads as the same id. An
        // unknown id does nothing.
        if (note.idText() == noteId || note.id == QUuid::fromString(noteId)) {
            present(Editing, note);
            return;
        }
    }
}

void AnnotationLayerController::cancel()
{
    dismiss();
}

void AnnotationLayerController::save()
{
    commitSave(false);
}

void AnnotationLayerController::applyNow()
{
    if (!canApply())
        return;
    if (const std::optional<AppAnnotation> note = commitSave(true))
        sendForRevision(*note);
}

void AnnotationLayerController::deletePresented()
{
    // A staged note is not yet in the store, so only an edited note can be deleted.
    if (m_presented != Editing || !m_store)
        return;
    m_store->remove(m_note.id);
    dismiss();
}

std::optional<AppAnnotation> AnnotationLayerController::commitSave(bool fireApply)
{
    const QString text = trimmedDraft();
    // A blank draft, no presented note or no store stores nothing and returns nullopt, which also
    // stops applyNow.
    if (text.isEmpty() || m_presented == None || !m_store)
        return std::nullopt;
    const AppAnnotation carried = m_note;
    if (m_presented == Editing) {
        m_store->updateBody(carried.id, text);
        m_store->updateRoute(carried.id, m_draftRoute);
    } else {
        m_store->add(carried.x, carried.y, text, m_draftRoute);
    }
    // When applying, the editor stays open so sendForRevision can still read the draft;
    // sendForRevision dismisses it itself.
    if (!fireApply)
        dismiss();
    const QList<AppAnnotation> &notes = m_store->annotations();
    // add is given no id, so the stored note is found by spot and text, newest first from the end
    // of the list. For example, a saved x of 0.5 matches a stored 0.5004. If nothing matches, the
    // staged copy is returned.
    for (auto note = notes.crbegin(); note != notes.crend(); ++note) {
        if (std::abs(note->x - carried.x) < layerSameSpot && std::abs(note->y - carried.y) < layerSameSpot
            && note->body == text)
            return *note;
    }
    return carried;
}

void AnnotationLayerController::sendForRevision(const AppAnnotation &note)
{
    const QString feedback = trimmedDraft();
    // One run at a time: a second would replace the first one's backup.
    if (feedback.isEmpty() || runInProgress() || !m_editor || !m_apply)
        return;
    const QString route = m_draftRoute;
    dismiss();
    // The task is tied to this controller's lifetime and its result is ignored. The run reports
    // only through the editor's status and the confirmation.
    QCoro::connect(runRevision(feedback, route, note), this, [] {});
}

QCoro::Task<void> AnnotationLayerController::runRevision(QString feedback, QString route, AppAnnotation note)
{
    // The services and this controller are held weakly across every await and re-checked after
    // each resume, since any of them may be destroyed while the run waits.
    QPointer<SourceEditorService> editor = m_editor;
    QPointer<DazerorApplyService> apply = m_apply;
    QPointer<AnnotationLayerController> self(this);
    editor->setStatus({Status::Bundling, {}});
    const QString sourceRoot = editor->sourceRoot();
    // The checkout is read away from the window: it may be large, slow or
    // hold files that are not files.
    auto packing = Worker::run([sourceRoot] { return SourceEditorService::sourceBundleOf(sourceRoot); });
    const QString bundle = co_await packing;
    if (!editor || !apply || !self)
        co_return;
    editor->setStatus({Status::AwaitingZoruviz1, {}});
    // Waits for the answer using the hand-off timeout and poll interval. A failure shows its
    // description as a queue error and ends the run.
    const Dazeror::Expected<QString> answer =
        co_await apply->submitAndAwait(feedback, route, note.x, note.y, bundle, sourceRoot,
                                       editor->projectRoot(), m_handoffTimeout, m_pollInterval);
    // apply is not used after this point, so only the editor and the controller are checked.
    if (!editor || !self)
        co_return;
    if (!answer) {
        editor->setStatus(Status::failure(QStringLiteral("Queue error: ") + answer.error().description));
        co_return;
    }
    editor->setStatus({Status::Parsing, {}});
    // Every path is checked before any file it names is opened, and the
    // files it replaces are compared away from the window.
    auto reviewing = Worker::run([sourceRoot, text = answer.value()] { return ChangeReview::review(sourceRoot, text); });
    const ChangeReview::Result review = co_await reviewing;
    if (!editor || !self)
        co_return;
    // An answer with no changes fails before any refusal is looked at.
    if (review.changes.isEmpty()) {
        editor->setStatus(Status::failure(
            routeName(route)
            + QStringLiteral(" emitted no FILE blocks. Response saved to processed/. Refine feedback and retry.")));
        co_return;
    }
    if (review.refusal) {
        editor->setStatus(Status::failure(QStringLiteral("apply error: ") + *review.refusal));
        co_return;
    }
    // Code from outside is written, built and run only after the user has
    // seen what it changes and agreed.
    editor->setPending(review.changes);
    // The run ends here with status still Parsing. confirmApply or declineApply continues from
    // this point.
    setConfirmation(true, review.entries);
}

void AnnotationLayerController::setConfirmation(bool awaiting, const QList<ChangeReview::Entry> &entries)
{
    m_awaitingConfirmation = awaiting;
    m_confirmationEntries = entries;
    // Any open preview is closed, so m_previewIndex never points past the new list.
    m_previewIndex = -1;
    emit previewChanged();
    emit confirmationChanged();
    emit stateChanged();
}

QVariantList AnnotationLayerController::confirmationFiles() const
{
    QVariantList files;
    // One map per file for the QML list, holding path, summary and changesBuild.
    for (const ChangeReview::Entry &entry : m_confirmationEntries)
        files.append(QVariantMap{{QStringLiteral("path"), entry.relPath},
                                 {QStringLiteral("summary"), entry.summary},
                                 {QStringLiteral("changesBuild"), entry.changesBuild}});
    return files;
}

void AnnotationLayerController::openPreview(int index)
{
    // Works only while asking and only for an index in range; an index that is already open does
    // nothing.
    if (!m_awaitingConfirmation || index < 0 || index >= m_confirmationEntries.size() || index == m_previewIndex)
        return;
    m_previewIndex = index;
    emit previewChanged();
}

void AnnotationLayerController::closePreview()
{
    if (m_previewIndex < 0)
        return;
    m_previewIndex = -1;
    emit previewChanged();
}

QString AnnotationLayerController::previewPath() const
{
    return previewVisible() ? m_confirmationEntries.at(m_previewIndex).relPath : QString();
}

QString AnnotationLayerController::previewText() const
{
    if (!previewVisible())
        return {};
    const QString &text = m_confirmationEntries.at(m_previewIndex).newContent;
    // previewLimit counts UTF-16 units, and a text longer than 65,536 of them is cut by
    // Graphemes::left.
    return text.size() > previewLimit ? Graphemes::left(text, previewLimit) : text;
}

QString AnnotationLayerController::previewNote() const
{
    if (!previewVisible())
        return {};
    const QString &text = m_confirmationEntries.at(m_previewIndex).newContent;
    if (text.size() <= previewLimit)
        return {};
    // Reports the length previewText actually returned, so the count is right even when the cut
    // ends short of previewLimit, as in "Showing the first N of 100000 characters."
    return QStringLiteral("Showing the first %1 of %2 characters.").arg(previewText().size()).arg(text.size());
}

void AnnotationLayerController::confirmApply()
{
    if (!m_awaitingConfirmation || !m_editor)
        return;
    // The confirmation closes first, then the editor applies the pending changes runRevision gave
    // it, builds and relaunches.
    setConfirmation(false);
    QCoro::connect(m_editor->applyBuildAndRelaunch(), this, [] {});
}

void AnnotationLayerController::declineApply()
{
    if (!m_awaitingConfirmation || !m_editor)
        return;
    setConfirmation(false);
    // Drops the pending changes so nothing from the answer can be applied later, and ends the run
    // as a failure so the banner says why.
    m_editor->setPending({});
    m_editor->setStatus(Status::failure(QStringLiteral("Not applied: the answer's changes were declined.")));
}
