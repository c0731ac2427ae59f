/*
 * Connects the design views' signals to the session recorder's record methods. Every connection
 * uses the recorder as its context object, so the connections end when the recorder is destroyed.
 * Partners that a handler reads later are held through QPointer and checked before use. The
 * recorder ignores each record call made while no session is in flight. link does nothing without
 * a recorder and skips each partner that is null.
 */
#include "DesignSessionFeeds.h"

#include "DesignProjects/DesignCritic.h"
#include "DesignProjects/DesignProjectViewModel.h"
#include "DesignProjects/DesignSessionRecorder.h"
#include "DesignProjects/DesignToolbarState.h"
#include "DesignProjects/ProjectStore.h"
#include "DesignProjects/VariantsService.h"
#include "Platform/UuidText.h"

#include <QPointer>

#include <memory>

namespace DesignSessionFeeds {

namespace {

void linkEdits(DesignSessionRecorder *recorder, DesignToolbarState *toolbar)
{
    QObject::connect(toolbar, &DesignToolbarState::editAppended, recorder,
                     [recorder](const DesignToolbarState::VisualEdit &edit) {
                         // A layer inspect looks at the page; it changes nothing.
                         if (edit.kind == DesignToolbarState::VisualEdit::Kind::layerInspect)
                             return;
                         // rawValue gives the edit kind as text for the log, along with the
                         // selector and both values.
                         recorder->recordEdit(DesignToolbarState::VisualEdit::rawValue(edit.kind), edit.selector,
                                              edit.before, edit.after);
                     });
}

void linkComments(DesignSessionRecorder *recorder, ProjectStore *store)
{
    QObject::connect(store, &ProjectStore::commentAdded, recorder, [recorder](const DesignComment &comment) {
        // Only the marker position and body are kept, not the comment's other fields.
        recorder->recordComment(comment.markerX, comment.markerY, comment.body);
    });
}

// Only an audit that succeeded counts: a failed one keeps the findings of an
// earlier design, and the error is published after them.
void linkReviewer(DesignSessionRecorder *recorder, DesignCritic *critic)
{
    QPointer<DesignCritic> watched(critic);
    // All four conditions must hold, so the count is read once the audit has settled with a page
    // and no error. A count reported more than once is harmless, because the recorder keeps the
    // maximum.
    const auto report = [recorder, watched] {
        if (watched && !watched->isAnalyzing() && !watched->lastError() && !watched->lastAnalyzedHTML().isEmpty())
            recorder->recordCriticIssueCount(watched->issueCount());
    };
    // Connected to all four signals, so the report runs after whichever of them changes last and
    // sees the finished state.
    QObject::connect(critic, &DesignCritic::issuesChanged, recorder, report);
    QObject::connect(critic, &DesignCritic::lastAnalyzedHTMLChanged, recorder, report);
    QObject::connect(critic, &DesignCritic::lastErrorChanged, recorder, report);
    QObject::connect(critic, &DesignCritic::isAnalyzingChanged, recorder, report);
}

// Each variant is recorded once, as it arrives; a cleared row forgets nothing.
void linkVariants(DesignSessionRecorder *recorder, VariantsService *variants)
{
    // The set is shared by every run of the handler and lives as long as the connection. It is
    // never cleared, so a variant removed and shown again is not recorded a second time.
    auto seen = std::make_shared<QSet<QUuid>>();
    QPointer<VariantsService> watched(variants);
    QObject::connect(variants, &VariantsService::variantsChanged, recorder, [recorder, watched, seen] {
        if (!watched)
            return;
        QList<VariantRecord> arrived;
        for (const DesignVariant &variant : watched->variants()) {
            if (seen->contains(variant.id))
                continue;
            seen->insert(variant.id);
            // Only the page's hash is recorded, never its HTML. Promotion arrives separately
            // through variantPromoted.
            arrived.append(VariantRecord{variant.modelLabel, DesignSessionRecorder::sha256(variant.html), false});
        }
        if (!arrived.isEmpty())
            recorder->recordVariants(arrived);
    });
    QObject::connect(variants, &VariantsService::variantPromoted, recorder, [recorder](const DesignVariant &variant) {
        // The recorder matches the promoted variant by its HTML hash. A variant it never saw is
        // added already promoted, under its model label.
        recorder->markVariantPromoted(variant.html, variant.modelLabel);
    });
}

// Only the open session's own project: a selection changes the current
// project a moment before its session begins.
void linkBrief(DesignSessionRecorder *recorder, DesignProjectViewModel *project)
{
    QPointer<DesignProjectViewModel> watched(project);
    QObject::connect(project, &DesignProjectViewModel::currentChanged, recorder, [recorder, watched] {
        // The in-flight session holds its project id as canonical text, so the current id is
        // converted before the comparison.
        if (!watched || !watched->current() || !recorder->inFlight())
            return;
        if (recorder->inFlight()->projectID == UuidText::canonical(watched->current()->id))
            recorder->updateBrief(watched->current()->brief);
    });
}

} // namespace

void link(DesignSessionRecorder *recorder, DesignToolbarState *toolbar, ProjectStore *store, DesignCritic *critic,
          VariantsService *variants, DesignProjectViewModel *project)
{
    // Without a recorder no connection is made, since every link targets it.
    if (!recorder)
        return;
    if (toolbar)
        linkEdits(recorder, toolbar);
    if (store)
        linkComments(recorder, store);
    if (critic)
        linkReviewer(recorder, critic);
    if (variants)
        linkVariants(recorder, variants);
    if (project)
        linkBrief(recorder, project);
}

} // namespace DesignSessionFeeds
