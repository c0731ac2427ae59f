/*
 * Declares the controller that the annotation layer's QML binds to. The services, the layer size
 * and the draft are writable properties, and every other property is read-only and derived. Each
 * derived value is re-read on one of seven signals: stateChanged carries most of them,
 * draftChanged the route texts and canSave, and confirmationChanged and previewChanged the
 * confirmation sheet. The invokable methods are how the QML changes notes and runs, and commitSave
 * and sendForRevision, the two steps of applyNow, are public as well.
 */
#pragma once

#include "Feedback/AppAnnotation.h"
#include "Feedback/ChangeReview.h"
#include "Feedback/SourceEditorService.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <optional>

class AppAnnotationStore;
class DazerorApplyService;

// Everything the annotation layer decides: where a click puts a note, which
// note the editor shows, what its texts, symbols and colours are, what the
// status banner says, and the revision run that sends a note out, waits for
// the answer and, once the user agrees, applies and builds it. The layer's
// QML only draws this and forwards clicks and keys.
class AnnotationLayerController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStoreObject NOTIFY servicesChanged)
    Q_PROPERTY(QObject *editor READ editorObject WRITE setEditorObject NOTIFY servicesChanged)
    Q_PROPERTY(QObject *apply READ applyObject WRITE setApplyObject NOTIFY servicesChanged)
    Q_PROPERTY(double layerWidth READ layerWidth WRITE setLayerWidth NOTIFY layoutChanged)
    Q_PROPERTY(double layerHeight READ layerHeight WRITE setLayerHeight NOTIFY layoutChanged)
    Q_PROPERTY(double topSafeZone READ topSafeZone CONSTANT)

    Q_PROPERTY(Presented presented READ presented NOTIFY presentedChanged)
    Q_PROPERTY(AppAnnotation presentedNote READ presentedNote NOTIFY presentedChanged)
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftChanged)
    Q_PROPERTY(QString draftRoute READ draftRoute WRITE setDraftRoute NOTIFY draftChanged)

    Q_PROPERTY(bool takesClicks READ takesClicks NOTIFY stateChanged)
    Q_PROPERTY(bool catcherVisible READ catcherVisible NOTIFY stateChanged)
    Q_PROPERTY(bool pinsVisible READ pinsVisible NOTIFY stateChanged)
    Q_PROPERTY(QString editorTitle READ editorTitle NOTIFY presentedChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY presentedChanged)
    Q_PROPERTY(QString headerSymbol READ headerSymbol NOTIFY draftChanged)
    Q_PROPERTY(bool draftRouteIsO READ draftRouteIsO NOTIFY draftChanged)
    Q_PROPERTY(QString routeHelp READ routeHelp NOTIFY draftChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY draftChanged)
    Q_PROPERTY(bool canApply READ canApply NOTIFY stateChanged)

    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY stateChanged)
    Q_PROPERTY(bool bannerBusy READ bannerBusy NOTIFY stateChanged)
    Q_PROPERTY(QString bannerSymbol READ bannerSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY stateChanged)
    Q_PROPERTY(QString bannerTextRole READ bannerTextRole NOTIFY stateChanged)
    Q_PROPERTY(int bannerMaxLines READ bannerMaxLines NOTIFY stateChanged)

    Q_PROPERTY(bool confirmationVisible READ confirmationVisible NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationTitle READ confirmationTitle NOTIFY confirmationChanged)
    Q_PROPERTY(QVariantList confirmationFiles READ confirmationFiles NOTIFY confirmationChanged)
    Q_PROPERTY(bool previewVisible READ previewVisible NOTIFY previewChanged)
    Q_PROPERTY(QString previewPath READ previewPath NOTIFY previewChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)
    Q_PROPERTY(QString previewNote READ previewNote NOTIFY previewChanged)

public:
    // None means no editor is shown. Staged is a new note from placeAt that is not yet in the
    // store. Editing is a stored note opened by openPin.
    enum Presented { None, Staged, Editing };
    Q_ENUM(Presented)

    static constexpr double topSafeZoneHeight = 36;

    explicit AnnotationLayerController(QObject *parent = nullptr);

    // Sets all three services at once; a null leaves that service unset.
    void attach(AppAnnotationStore *store, SourceEditorService *editor, DazerorApplyService *apply);

    // The route tables: every value but "o" is Claude.
    Q_INVOKABLE static QString routeName(const QString &route);
    Q_INVOKABLE static QString routeLabel(const QString &route);
    Q_INVOKABLE static QString routeSymbol(const QString &route);
    Q_INVOKABLE static QString routeHelpText(const QString &route);
    // An exact, case-sensitive match.
    Q_INVOKABLE static bool isORoute(const QString &route) { return route == QLatin1String("o"); }
    // The grey of the O route; the Claude route takes the palette's pink.
    Q_INVOKABLE static QColor oRouteColour() { return QColor::fromRgbF(0.55f, 0.55f, 0.62f); }
    // An empty body shows a prompt to write; otherwise the route's name in brackets comes before
    // the body.
    Q_INVOKABLE static QString tooltip(const QString &body, const QString &route);

    // Typed as QObject so QML can set them. A setter given an object of another type clears that
    // service.
    QObject *storeObject() const;
    void setStoreObject(QObject *store);
    QObject *editorObject() const;
    void setEditorObject(QObject *editor);
    QObject *applyObject() const;
    void setApplyObject(QObject *apply);

    double layerWidth() const { return m_width; }
    void setLayerWidth(double width);
    double layerHeight() const { return m_height; }
    void setLayerHeight(double height);
    double topSafeZone() const { return topSafeZoneHeight; }

    Presented presented() const { return m_presented; }
    // A copy. For a staged note it holds the position and default route that placeAt chose.
    AppAnnotation presentedNote() const { return m_note; }
    QString draftText() const { return m_draftText; }
    void setDraftText(const QString &text);
    QString draftRoute() const { return m_draftRoute; }
    void setDraftRoute(const QString &route);

    bool takesClicks() const;
    bool catcherVisible() const;
    bool pinsVisible() const;
    QString editorTitle() const;
    QString positionText() const;
    // The header symbol, route flag and help text follow the draft's route, so they change with
    // draftChanged.
    QString headerSymbol() const { return routeSymbol(m_draftRoute); }
    bool draftRouteIsO() const { return isORoute(m_draftRoute); }
    QString routeHelp() const { return routeHelpText(m_draftRoute); }
    // Whitespace alone does not count.
    bool canSave() const { return !trimmedDraft().isEmpty(); }
    bool canApply() const;

    bool bannerVisible() const;
    bool bannerBusy() const;
    QString bannerSymbol() const;
    QString bannerText() const;
    QString bannerTextRole() const;
    int bannerMaxLines() const;

    // True from the end of a run's review until confirmApply or declineApply.
    bool confirmationVisible() const { return m_awaitingConfirmation; }
    QString confirmationTitle() const;
    QVariantList confirmationFiles() const;
    // One file's new text, read before agreeing; a long one shows its start.
    static constexpr qsizetype previewLimit = 64 * 1024;
    // An index of -1 means no preview is open.
    bool previewVisible() const { return m_previewIndex >= 0; }
    QString previewPath() const;
    QString previewText() const;
    QString previewNote() const;

    // A click in the catcher, in the catcher's own coordinates.
    Q_INVOKABLE void placeAt(double catcherX, double catcherY);
    Q_INVOKABLE void openPin(const QString &noteId);
    // Closes the editor without storing; the draft stays until the next present.
    Q_INVOKABLE void cancel();
    // Stores the note and closes the editor. A blank draft does nothing and leaves the editor
    // open.
    Q_INVOKABLE void save();
    // Stores the note, then starts a revision run; needs canApply.
    Q_INVOKABLE void applyNow();
    Q_INVOKABLE void deletePresented();
    Q_INVOKABLE void confirmApply();
    // Clears the pending changes and ends the run as a failure.
    Q_INVOKABLE void declineApply();
    Q_INVOKABLE void openPreview(int index);
    Q_INVOKABLE void closePreview();

    // Stores the editor's text and route; the stored note, or nothing for a blank text.
    std::optional<AppAnnotation> commitSave(bool fireApply);
    // Starts one revision run for the note and returns at once.
    void sendForRevision(const AppAnnotation &note);

    // The hand-off's limits; tests shorten them.
    void setHandoffTimeout(double seconds) { m_handoffTimeout = seconds; }
    // Both are in seconds. They go to the apply service's submitAndAwait, with defaults of 1800
    // and 2.
    void setPollInterval(double seconds) { m_pollInterval = seconds; }

signals:
    // Emitted together with stateChanged on every service swap.
    void servicesChanged();
    void layoutChanged();
    void presentedChanged();
    void draftChanged();
    // The catch-all for clicks, visibility, the banner and canApply.
    void stateChanged();
    void confirmationChanged();
    void previewChanged();

private:
    QCoro::Task<void> runRevision(QString feedback, QString route, AppAnnotation note);
    QString trimmedDraft() const { return m_draftText.trimmed(); }
    void present(Presented presented, const AppAnnotation &note);
    void dismiss();
    // Defaults to an empty list for closing the confirmation.
    void setConfirmation(bool awaiting, const QList<ChangeReview::Entry> &entries = {});
    SourceEditorService::RebuildStatus status() const;
    bool runInProgress() const;

    // Held weakly: a destroyed service reads as null, and each use checks for that.
    QPointer<AppAnnotationStore> m_store;
    QPointer<SourceEditorService> m_editor;
    QPointer<DazerorApplyService> m_apply;
    // Zero until the QML sets them; placeAt ignores clicks while either is zero.
    double m_width = 0;
    double m_height = 0;
    Presented m_presented = None;
    AppAnnotation m_note;
    QString m_draftText;
    // The route in use until a note is presented.
    QString m_draftRoute = QStringLiteral("claude");
    // Set when a run's changes are waiting for the user's answer.
    bool m_awaitingConfirmation = false;
    QList<ChangeReview::Entry> m_confirmationEntries;
    int m_previewIndex = -1;
    // Thirty minutes for the hand-off, with a poll every two seconds.
    double m_handoffTimeout = 1800;
    double m_pollInterval = 2;
};
