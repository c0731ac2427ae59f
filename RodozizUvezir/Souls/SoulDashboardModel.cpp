/*
 * Presents one agent's soul document to a QML dashboard. loadSoul fills either m_soul or
 * m_loadError from SoulDocument::load. Every derived property (state, header, readiness, lanes) is
 * recomputed from the first workflow on each read, and all are announced together through
 * soulChanged. The static rule functions turn lanes and steps into QVariantMaps with display-ready
 * text and colours, so QML needs no logic of its own. Expanded cards live in a set of step ids
 * that toggleStep flips, independently of loading.
 */
#include "SoulDashboardModel.h"

#include "Platform/Graphemes.h"
#include "Souls/DriftBridgeService.h"

#include <cmath>

namespace {

const QColor &stressRed()
{
    // Built once, on first use, and shared by the "critical" gap circle and the "mandatory"
    // priority colour, so the two always match.
    static const QColor colour = QColor::fromRgbF(1.0f, 0.32f, 0.32f);
    return colour;
}

} // namespace

SoulDashboardModel::SoulDashboardModel(QObject *parent)
    : QObject(parent)
{
}

void SoulDashboardModel::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    // Changing the agent neither clears nor reloads the soul; the caller must call loadSoul
    // afterwards.
    m_agentID = agentID;
    emit agentIDChanged();
}

void SoulDashboardModel::loadSoul()
{
    QString error;
    // A success does not clear m_loadError. displayState and failureLine check m_soul first, so an
    // old error stays hidden while a soul is held.
    if (auto loaded = SoulDocument::load(m_agentID, &error))
        m_soul = std::move(loaded);
    else
        m_loadError = error;
    // Emitted on failure too, so the state moves from "loading" to "failed" when no soul was held
    // before.
    emit soulChanged();
}

void SoulDashboardModel::toggleStep(const QString &stepID)
{
    // QSet::remove reports whether the id was present, so one lookup decides between collapsing
    // and expanding. Cards that share an id in different lanes flip together.
    if (!m_expandedSteps.remove(stepID))
        m_expandedSteps.insert(stepID);
    emit expandedStepsChanged();
}

QStringList SoulDashboardModel::expandedSteps() const
{
    // QSet keeps no order, so the list comes out in an arbitrary order; only membership matters.
    return QStringList(m_expandedSteps.begin(), m_expandedSteps.end());
}

const SoulWorkflow *SoulDashboardModel::firstWorkflow() const
{
    // The pointer refers into m_soul and becomes invalid when loadSoul replaces it, so each caller
    // uses it within a single call only.
    return m_soul && !m_soul->workflows.isEmpty() ? &m_soul->workflows.first() : nullptr;
}

QString SoulDashboardModel::displayState() const
{
    if (m_soul)
        return QStringLiteral("loaded");
    // Before any load attempt both m_soul and m_loadError are empty, which reads as "loading".
    return m_loadError ? QStringLiteral("failed") : QStringLiteral("loading");
}

QString SoulDashboardModel::failureLine() const
{
    return !m_soul && m_loadError ? QStringLiteral("Soul load failed: ") + *m_loadError : QString();
}

QString SoulDashboardModel::initial() const
{
    const SoulWorkflow *workflow = firstWorkflow();
    // Takes the first user-perceived character, so a name that starts with an emoji or an accented
    // letter keeps it whole. A missing or unnamed workflow shows "D".
    return workflow && !workflow->name.isEmpty() ? Graphemes::left(workflow->name, 1) : QStringLiteral("D");
}

QString SoulDashboardModel::title() const
{
    const SoulWorkflow *workflow = firstWorkflow();
    return workflow ? workflow->name : QStringLiteral("Soul");
}

QString SoulDashboardModel::subtitle() const
{
    const SoulWorkflow *workflow = firstWorkflow();
    return workflow ? workflow->subtitle : QString();
}

QString SoulDashboardModel::readinessText() const
{
    // Readiness is recomputed on every read; without a soul the text is "0% READY".
    return QString::number(m_soul ? readiness(*m_soul).percent : 0) + QStringLiteral("% READY");
}

QString SoulDashboardModel::skillsText() const
{
    // A default Readiness gives "0 of 0 skills".
    const Readiness value = m_soul ? readiness(*m_soul) : Readiness{};
    return QStringLiteral("%1 of %2 skills").arg(value.done).arg(value.total);
}

QVariantList SoulDashboardModel::lanes() const
{
    QVariantList entries;
    if (const SoulWorkflow *workflow = firstWorkflow()) {
        // Rebuilt on every read, so QML receives fresh maps after each soulChanged.
        for (const SoulLane &lane : workflow->lanes)
            entries.append(laneEntry(lane));
    }
    return entries;
}

QString SoulDashboardModel::driftTooltip() const
{
    // Depends only on the agent id, which is why its notify signal is agentIDChanged rather than
    // soulChanged.
    return QStringLiteral("Capture persona drift: ask ") + DriftBridgeService::agentTitle(m_agentID)
        + QStringLiteral(" to draft 5 counter-example training pairs. Lands in ~/.claude/data/lora-train/learning/ for "
                         "Zode1's next training cycle.");
}

SoulDashboardModel::Readiness SoulDashboardModel::readiness(const SoulData &soul)
{
    Readiness value;
    if (soul.workflows.isEmpty())
        return value;
    // Lanes of later workflows are never counted.
    for (const SoulLane &lane : soul.workflows.first().lanes) {
        // Example: 2 done of 3 steps is 66.67, stored as 67. With no steps at all, percent stays 0
        // instead of dividing by zero.
        value.total += lane.steps.size();
        value.done += std::count_if(lane.steps.begin(), lane.steps.end(), [](const SoulStep &s) { return s.done; });
    }
    // std::round takes halves away from zero: 1 of 8 is 12.5, shown as 13.
    if (value.total > 0)
        value.percent = qint64(std::round(double(value.done) / double(value.total) * 100.0));
    return value;
}

double SoulDashboardModel::laneFraction(const SoulLane &lane)
{
    // Guards the division, so an empty lane reads as 0 rather than NaN.
    if (lane.steps.isEmpty())
        return 0;
    const auto done = std::count_if(lane.steps.begin(), lane.steps.end(), [](const SoulStep &s) { return s.done; });
    // Example: 3 done of 4 gives 0.75, which laneEntry turns into a fillWidth of 60 out of
    // progressBarWidth 80.
    return double(done) / double(lane.steps.size());
}

SoulDashboardModel::GapStyle SoulDashboardModel::gapStyle(const QString &gap)
{
    if (gap == QLatin1String("critical"))
        return {QStringLiteral("!"), stressRed(), Qt::white};
    if (gap == QLatin1String("question"))
        return {QStringLiteral("?"), QColor::fromRgbF(1.0f, 0.84f, 0.25f), Qt::black};
    if (gap == QLatin1String("idea"))
        return {QStringLiteral("\U0001F4A1"), QColor::fromRgbF(0.27f, 0.54f, 1.0f), Qt::white};
    // Any other value falls back to a bullet in textDim, including the empty string used for a
    // step without a gap; stepEntry still reports hasGap false for those.
    return {QStringLiteral("\u2022"), SoulPalette::textDim(), Qt::white};
}

QColor SoulDashboardModel::priorityColour(const QString &priority)
{
    // Only the exact lowercase "mandatory" is red. stepEntry shows the priority uppercased, so
    // "Mandatory" in the data would show the same text in the dim colour.
    return priority == QLatin1String("mandatory") ? stressRed() : SoulPalette::textDim();
}

QVariantMap SoulDashboardModel::laneEntry(const SoulLane &lane)
{
    // done is counted here for the map and counted again inside laneFraction; both read the same
    // steps.
    const auto done = std::count_if(lane.steps.begin(), lane.steps.end(), [](const SoulStep &s) { return s.done; });
    const double fraction = laneFraction(lane);
    QVariantList steps;
    steps.reserve(lane.steps.size());
    for (const SoulStep &step : lane.steps)
        steps.append(stepEntry(step));
    // "editable" is the negation of zoruvizLocked, countText reads like "3/4", and fillWidth
    // scales progressBarWidth by the fraction.
    return {
        {QStringLiteral("id"), lane.id},
        {QStringLiteral("name"), lane.name},
        {QStringLiteral("editable"), !lane.zoruvizLocked},
        {QStringLiteral("done"), qint64(done)},
        {QStringLiteral("total"), qint64(lane.steps.size())},
        {QStringLiteral("countText"), QStringLiteral("%1/%2").arg(done).arg(lane.steps.size())},
        {QStringLiteral("fraction"), fraction},
        {QStringLiteral("fillWidth"), progressBarWidth * fraction},
        {QStringLiteral("steps"), steps},
    };
}

QVariantMap SoulDashboardModel::stepEntry(const SoulStep &step)
{
    // A step without a gap still gets a style from the fallback branch, so every map carries the
    // same keys.
    const GapStyle gap = gapStyle(step.gap.value_or(QString()));
    // hasDetails is true when any of screen, dialogue or logic has text; gapTooltip falls back to
    // "Gap" when the note is empty.
    return {
        {QStringLiteral("id"), step.id},
        {QStringLiteral("role"), step.role},
        {QStringLiteral("roleLabel"), SoulPalette::roleLabel(step.role)},
        {QStringLiteral("roleColour"), SoulPalette::role(step.role)},
        {QStringLiteral("label"), step.label},
        {QStringLiteral("title"), step.title},
        {QStringLiteral("desc"), step.desc},
        {QStringLiteral("screen"), step.screen},
        {QStringLiteral("dialogue"), step.dialogue},
        {QStringLiteral("logic"), step.logic},
        {QStringLiteral("priorityText"), step.priority.toUpper()},
        {QStringLiteral("priorityColour"), priorityColour(step.priority)},
        {QStringLiteral("done"), step.done},
        {QStringLiteral("hasDetails"), !step.screen.isEmpty() || !step.dialogue.isEmpty() || !step.logic.isEmpty()},
        {QStringLiteral("hasGap"), step.gap.has_value()},
        {QStringLiteral("gapGlyph"), gap.glyph},
        {QStringLiteral("gapCircle"), gap.circle},
        {QStringLiteral("gapGlyphColour"), gap.glyphColour},
        {QStringLiteral("gapTooltip"), step.gapNote.isEmpty() ? QStringLiteral("Gap") : step.gapNote},
    };
}

QVariantMap SoulDashboardModel::palette()
{
    using namespace SoulPalette;
    // Static, to match the CONSTANT property, so these colours are not expected to change while
    // the model lives. dialogueLabel and logicLabel are set here rather than taken from
    // SoulPalette.
    return {
        {QStringLiteral("bg"), bg()},           {QStringLiteral("surface"), surface()},
        {QStringLiteral("surface2"), surface2()}, {QStringLiteral("border"), border()},
        {QStringLiteral("text"), text()},       {QStringLiteral("textMuted"), textMuted()},
        {QStringLiteral("textDim"), textDim()}, {QStringLiteral("accent"), accent()},
        {QStringLiteral("role1"), role1()},     {QStringLiteral("role2"), role2()},
        {QStringLiteral("role3"), role3()},     {QStringLiteral("role4"), role4()},
        {QStringLiteral("role5"), role5()},     {QStringLiteral("roleSystem"), roleSystem()},
        {QStringLiteral("roleUser"), roleUser()}, {QStringLiteral("roleMulti"), roleMulti()},
        {QStringLiteral("dialogueLabel"), QColor::fromRgbF(0.31f, 0.76f, 0.97f)},
        {QStringLiteral("logicLabel"), QColor::fromRgbF(0.81f, 0.58f, 0.84f)},
    };
}
