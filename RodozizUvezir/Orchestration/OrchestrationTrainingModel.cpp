/*
 * Builds the training tab's list from the applied workflow document. Every step that has a
 * real-environment binding becomes a row in the section for its binding's kind. sections walks the
 * kinds table and, for each kind, every workflow, lane and step, so rows keep document order
 * within a section. items flattens the non-empty sections into header and card maps for QML.
 * Nothing is cached, so each read of items or isEmpty rebuilds the sections from current().
 */
#include "OrchestrationTrainingModel.h"

#include <array>

namespace {

using Binding = WorkflowState::RealEnvBinding;

// One entry of the kinds table: which variant case it matches, and the section heading and symbol
// it shows.
struct BindingKind
{
    std::size_t index; // of the binding's case
    const char *title;
    const char *symbol;
};

// The array order is the display order. Each index comes from a default-made value of that case,
// so it follows the variant's own case order, not this table's.
const std::array<BindingKind, 5> bindingKinds = {{
    {Binding::Value(Binding::Launchd{}).index(), "Mac launchd", "gearshape.2.fill"},
    {Binding::Value(Binding::Zode1Task{}).index(), "Zode1 scheduled tasks", "server.rack"},
    {Binding::Value(Binding::ConfigFile{}).index(), "Daemon configs", "doc.badge.gearshape"},
    {Binding::Value(Binding::ScriptOnDemand{}).index(), "On-demand scripts", "terminal"},
    {Binding::Value(Binding::SoulSection{}).index(), "Soul sections", "person.text.rectangle"},
}};

} // namespace

QString OrchestrationTrainingModel::Section::header() const
{
    return QObject::tr("%1  \u00B7  %2").arg(title.toUpper()).arg(rows.size());
}

QString OrchestrationTrainingModel::primaryText(const Binding &binding)
{
    struct Primary
    {
        QString operator()(const Binding::Launchd &b) const { return b.label; }
        QString operator()(const Binding::Zode1Task &b) const { return b.name; }
        QString operator()(const Binding::ConfigFile &b) const { return b.path; }
        QString operator()(const Binding::SoulSection &b) const { return b.soulFile + u'#' + b.section; }
        QString operator()(const Binding::ScriptOnDemand &b) const { return b.path; }
    };
    // std::visit picks the overload by the binding's case; a case added to the variant without an
    // overload here stops the build.
    return std::visit(Primary{}, binding.value);
}

QList<OrchestrationTrainingModel::Section> OrchestrationTrainingModel::sections(const WorkflowState &state)
{
    QList<Section> sections;
    for (const BindingKind &kind : bindingKinds) {
        Section section{QString::fromUtf8(kind.title), QString::fromLatin1(kind.symbol), {}};
        for (const WorkflowState::Workflow &workflow : state.workflows)
            for (const WorkflowState::Lane &lane : workflow.lanes)
                for (const WorkflowState::Step &step : lane.steps) {
                    // Steps with no binding are skipped; a step of another kind waits for that
                    // kind's own pass over the document.
                    if (!step.binding || step.binding->value.index() != kind.index)
                        continue;
                    // The secondary line joins workflow and lane, so a "Build" lane in a "Release"
                    // workflow reads "Release › Build".
                    section.rows.append({step.title, primaryText(*step.binding),
                                         workflow.name + QStringLiteral(" \u203A ") + lane.name, step.agent});
                }
        // Kinds with no rows are dropped, so section indexes in items count only the sections that
        // are shown.
        if (!section.rows.isEmpty())
            sections.append(section);
    }
    return sections;
}

QVariantList OrchestrationTrainingModel::items() const
{
    QVariantList list;
    const QList<Section> all = sections(current());
    for (qsizetype index = 0; index < all.size(); ++index) {
        const Section &section = all[index];
        // Each header and its cards carry the same section index; that shared index is what ties
        // the cards to their header in the flat list.
        list.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("header")},
                                {QStringLiteral("section"), index},
                                {QStringLiteral("symbol"), section.symbol},
                                {QStringLiteral("header"), section.header()}});
        for (const BindingRow &row : section.rows)
            list.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("card")},
                                    {QStringLiteral("section"), index},
                                    {QStringLiteral("stepTitle"), row.stepTitle},
                                    {QStringLiteral("primary"), row.primary},
                                    {QStringLiteral("secondary"), row.secondary},
                                    {QStringLiteral("agent"), row.agent}});
    }
    return list;
}

bool OrchestrationTrainingModel::isEmpty() const
{
    // Rebuilds all sections just to test for none; true when no applied step has a binding of a
    // listed kind.
    return sections(current()).isEmpty();
}
