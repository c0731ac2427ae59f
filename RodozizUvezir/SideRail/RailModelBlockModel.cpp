/*
 * Builds the side rail's model list as one map per lane section, each holding display rows, and
 * works out the memory pill from the budget service's fit plan for the current selection. Each
 * setter that changes a partner, and each connected partner signal, runs recompute, which rebuilds
 * every section and memory field from scratch and then emits passed. Row taps and mode or sort
 * picks write to the chat, catalog and profile partners, and those partners' change signals,
 * connected in the setters, drive the next pass. The clock and locale can be replaced, so date
 * stamps can be computed against a fixed present.
 */
#include "RailModelBlockModel.h"

#include "Core/LLMHostNames.h"
#include "Core/NotificationNames.h"
#include "Models/OllamaCatalogService.h"
#include "Models/OllamaModelOrder.h"
#include "Models/TrainedAdapterNames.h"
#include "Platform/NotificationCenter.h"
#include "SideRail/LeftRailModel.h"

#include <QMetaMethod>
#include <QMetaProperty>

#include <QCoro/QCoroTask>

namespace {

// Fixed text for one lane's section; the C strings become QStrings again on every pass in
// recompute.
struct RailLaneSection
{
    LLMLane lane;
    const char *placeholder;
    const char *placeholderTooltip;
};

// The lane sections in the order they are listed; built on first use, as
// the lanes themselves are constants of another file.
const QList<RailLaneSection> &railLaneSections()
{
    // Only the dazerorFree entry's tooltip repeats its placeholder, which matches tapPlaceholder:
    // that lane goes to the model browser and every other lane goes to Setup.
    static const QList<RailLaneSection> sections{
        {LLMLane::local, "Install Ollama or download models", "Open Setup to configure this lane"},
        {LLMLane::free, "Sign in to Ollama Cloud", "Open Setup to configure this lane"},
        {LLMLane::dazerorFree, "Browse curated free models", "Browse curated free models"},
        {LLMLane::frontier, "Connect API keys in Setup", "Open Setup to configure this lane"},
    };
    return sections;
}

constexpr double railRedRatio = 1.0;
constexpr double railOrangeRatio = 0.7;

} // namespace

RailModelBlockModel::RailModelBlockModel(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // One pass with no partners, so sections already list all four lanes with zero rows before any
    // setter runs.
    recompute();
}

// ---- Partners ----------------------------------------------------------------

void RailModelBlockModel::watch(QObject *partner)
{
    if (!partner)
        return;
    // Any published change of a partner is one more pass.
    const QMetaMethod pass = metaObject()->method(metaObject()->indexOfMethod("refreshAvailability()"));
    const QMetaObject *meta = partner->metaObject();
    // Starting at propertyOffset watches only properties declared by the partner's most-derived
    // class, so base-class properties such as QObject's objectName are skipped.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(partner, property.notifySignal(), this, pass, Qt::UniqueConnection);
    }
}

void RailModelBlockModel::setCluster(ClusterClient *cluster)
{
    if (m_cluster == cluster)
        return;
    m_cluster = cluster;
    watch(cluster);
    // Key presence lives on a separate cache object that watch does not reach, so its
    // answersChanged is connected here by hand.
    if (cluster)
        connect(&cluster->keyPresence(), &KeyPresenceCache::answersChanged, this, &RailModelBlockModel::recompute);
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setChat(ChatViewModel *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    if (chat)
        connect(chat, &ChatViewModel::selectedLLMIDsChanged, this, &RailModelBlockModel::recompute);
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setHardware(HardwareProfiler *hardware)
{
    if (m_hardware == hardware)
        return;
    m_hardware = hardware;
    if (hardware)
        connect(hardware, &HardwareProfiler::budgetsChanged, this, &RailModelBlockModel::recompute);
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setBudget(MemoryBudgetService *budget)
{
    if (m_budget == budget)
        return;
    // No signal is connected for the budget service; its plans are only read during a pass.
    m_budget = budget;
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setProfileStore(ProfileStore *store)
{
    if (m_profileStore == store)
        return;
    m_profileStore = store;
    if (store)
        connect(store, &ProfileStore::profileChanged, this, &RailModelBlockModel::recompute);
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setOllamaCatalog(OllamaCatalogService *catalog)
{
    if (m_ollamaCatalog == catalog)
        return;
    m_ollamaCatalog = catalog;
    if (catalog)
        connect(catalog, &OllamaCatalogService::sortModeChanged, this, &RailModelBlockModel::recompute);
    recompute();
    emit partnersChanged();
}

void RailModelBlockModel::setClock(Clock clock)
{
    // There is no equality check, because std::function values cannot be compared, so every call
    // recomputes.
    m_clock = std::move(clock);
    recompute();
}

void RailModelBlockModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    recompute();
}

// ---- Rules -------------------------------------------------------------------

bool RailModelBlockModel::isHiddenName(const QString &name)
{
    // Only the name is lowered, so a prefix containing capitals can never match; hiding is a
    // case-insensitive prefix test against lowercase prefixes.
    const QString lowered = name.toLower();
    const QStringList &prefixes = TrainedAdapterNames::agentModelPrefixes();
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&lowered](const QString &prefix) { return lowered.startsWith(prefix); });
}

QString RailModelBlockModel::subtitle(const LLM &model)
{
    // A cloud model that this machine's Ollama relays runs in the cloud, not here.
    const QString where = OllamaCatalogService::isCloudModel(model) ? LLMHostNames::rowWord(LLMHost::ollamaCloud)
                                                                    : LLMHostNames::rowWord(model.host);
    // LM Studio rows ignore host and cloud status and always show the fixed localhost:1234 text
    // after the lane.
    QString text = model.providerKey == QLatin1String("lmstudio")
                       ? model.lane.rawValue() + QStringLiteral(" · LM Studio · localhost:1234")
                       : model.lane.rawValue() + QStringLiteral(" · ") + where;
    // A missing or zero requirement adds nothing. Under 10 GB the figure keeps one decimal (4.7
    // gives "4.7 GB"); from 10 GB up it is rounded to a whole number (12.3 gives "12 GB").
    if (model.requiredMemoryGB && *model.requiredMemoryGB > 0) {
        const double gb = *model.requiredMemoryGB;
        text += QStringLiteral(" · %1 GB").arg(gb, 0, 'f', gb >= 10 ? 0 : 1);
    }
    return text;
}

std::optional<QString> RailModelBlockModel::dateStamp(const std::optional<QDateTime> &modified, const QDateTime &now,
                                                      const QLocale &locale)
{
    if (!modified || !modified->isValid())
        return std::nullopt;
    const QDateTime local = modified->toLocalTime();
    const QDateTime present = now.toLocalTime();
    // Same calendar date gives "today" and the previous date gives "1d", whatever the hours.
    if (local.date() == present.date())
        return QStringLiteral("today");
    if (local.date() == present.date().addDays(-1))
        return QStringLiteral("1d");
    // Whole calendar days, so a day with a clock change still counts as one.
    qint64 days = local.date().daysTo(present.date());
    // Days are trimmed when the present time of day is still before the stamp's time. For example,
    // a stamp three dates back at 18:00, read at 09:00, counts 2 and shows "2d".
    if (days > 0 && present.time() < local.time())
        --days;
    else if (days < 0 && present.time() > local.time())
        ++days;
    // Only 0 to 6 days get a count; a week or more, or a date still in the future, falls through
    // to the locale's day and short month.
    if (days >= 0 && days <= 6)
        return QStringLiteral("%1d").arg(days);
    return locale.toString(local.date(), QStringLiteral("d MMM"));
}

QString RailModelBlockModel::dateStampFull(const std::optional<QDateTime> &modified, const QLocale &locale)
{
    // rowFor puts "last updated " in front of this, so a missing date reads "last updated
    // unknown".
    if (!modified || !modified->isValid())
        return QStringLiteral("unknown");
    const QDateTime local = modified->toLocalTime();
    return locale.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ")
           + locale.toString(local.time(), QLocale::ShortFormat);
}

QString RailModelBlockModel::memoryStatusFor(double usedGB, std::optional<double> availableGB)
{
    // Missing or non-positive available memory is treated as green rather than dividing by it.
    if (!availableGB || *availableGB <= 0)
        return QStringLiteral("green");
    const double ratio = usedGB / *availableGB;
    if (ratio >= railRedRatio)
        return QStringLiteral("red");
    if (ratio >= railOrangeRatio)
        return QStringLiteral("orange");
    return QStringLiteral("green");
}

// ---- The pass ----------------------------------------------------------------

std::optional<LLM> RailModelBlockModel::model(const QString &id) const
{
    if (!m_cluster)
        return std::nullopt;
    // Linear search over the cluster's list; the first model with a matching id is returned as a
    // copy.
    for (const LLM &candidate : m_cluster->llms()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

QList<LLM> RailModelBlockModel::selectedModels() const
{
    QList<LLM> selected;
    if (!m_chat)
        return selected;
    // Selection order is kept, and ids the cluster no longer lists are dropped without notice.
    for (const QString &id : m_chat->selectedLLMIDs()) {
        if (const std::optional<LLM> found = model(id))
            selected << *found;
    }
    return selected;
}

bool RailModelBlockModel::tensorSplit() const
{
    return m_profileStore && m_profileStore->profile() && m_profileStore->profile()->tensorSplitEnabled;
}

HardwareProfiler::Budgets RailModelBlockModel::budgets() const
{
    // Without a profiler, plans are made against default-constructed budgets.
    return m_hardware ? m_hardware->budgets() : HardwareProfiler::Budgets{};
}

MemoryBudgetService::FitPlan RailModelBlockModel::currentPlan() const
{
    if (!m_budget)
        return {};
    return m_budget->plan(selectedModels(), budgets(), tensorSplit());
}

bool RailModelBlockModel::wouldFitIfAdded(const LLM &candidate) const
{
    // An already selected model is counted as fitting, since it is already part of the current
    // plan.
    if (m_chat && m_chat->selectedLLMIDs().contains(candidate.id))
        return true;
    // The candidate is placed before the current selection in the trial plan; with no budget
    // service every model fits.
    return !m_budget || m_budget->plan(QList<LLM>{candidate} + selectedModels(), budgets(), tensorSplit()).canFit;
}

bool RailModelBlockModel::canFitAtAll(const LLM &candidate) const
{
    return !m_budget || m_budget->canFitSomewhere(candidate, budgets(), tensorSplit());
}

QVariantMap RailModelBlockModel::rowFor(const LLM &candidate, const QDateTime &now) const
{
    const bool available = m_cluster && m_cluster->isAvailable(candidate);
    const bool selected = m_chat && m_chat->selectedLLMIDs().contains(candidate.id);
    const bool fitsAnywhere = canFitAtAll(candidate);
    // A refusal applies only in multi-select mode and only to unselected rows; single-select rows
    // are dimmed only when they fit on no host.
    const bool refusedInMulti = m_multiSelectMode && !selected && !wouldFitIfAdded(candidate);
    const bool overBudget = !fitsAnywhere || refusedInMulti;
    QString tooltip;
    // Tooltip priority runs from unavailability, to fitting on no host, to a multi-select refusal,
    // and only then to the model's help text.
    if (!available)
        tooltip = QStringLiteral("provider %1 not available on cluster").arg(candidate.providerKey);
    else if (!fitsAnywhere)
        tooltip = QStringLiteral("Doesn't fit on any reachable host. Enable Tensor split in Setup to layer-split "
                                 "across CPU+GPU.");
    else if (refusedInMulti)
        tooltip = QStringLiteral("Adding this would push your selection over the available memory budget. Deselect "
                                 "another model first, or enable Tensor split in Setup.");
    else
        tooltip = LeftRailModel::helpText(candidate);
    return {
        {QStringLiteral("id"), candidate.id},
        {QStringLiteral("name"), candidate.name},
        {QStringLiteral("subtitle"), subtitle(candidate)},
        {QStringLiteral("tooltip"), tooltip},
        {QStringLiteral("dateStamp"), dateStamp(candidate.modifiedAt, now, m_locale).value_or(QString())},
        {QStringLiteral("dateStampTooltip"),
         QStringLiteral("last updated ") + dateStampFull(candidate.modifiedAt, m_locale)},
        {QStringLiteral("available"), available},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("overBudget"), overBudget},
        {QStringLiteral("refused"), refusedInMulti},
        {QStringLiteral("enabled"), available},
        {QStringLiteral("opacity"), !available ? 0.4 : overBudget ? 0.5 : 1.0},
        {QStringLiteral("accent"), candidate.lane.accentColor()},
    };
}

void RailModelBlockModel::recompute()
{
    // An empty clock function falls back to the real current time rather than being called.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QList<LLM> all = m_cluster ? m_cluster->llms() : QList<LLM>{};
    QVariantList sections;
    for (const RailLaneSection &section : railLaneSections()) {
        QVariantList rows;
        for (const LLM &candidate : all) {
            // Hidden names are filtered out here, and a model whose lane has no entry in
            // railLaneSections never appears in any section.
            if (candidate.lane == section.lane && !isHiddenName(candidate.name))
                rows << rowFor(candidate, now);
        }
        sections << QVariantMap{
            {QStringLiteral("lane"), section.lane.rawValue()},
            {QStringLiteral("title"), section.lane.label().toUpper()},
            {QStringLiteral("costHint"), section.lane.costHint()},
            {QStringLiteral("accent"), section.lane.accentColor()},
            {QStringLiteral("count"), rows.size()},
            {QStringLiteral("placeholder"), QString::fromUtf8(section.placeholder)},
            {QStringLiteral("placeholderTooltip"), QString::fromUtf8(section.placeholderTooltip)},
            {QStringLiteral("rows"), rows},
        };
    }
    m_sections = sections;

    const MemoryBudgetService::FitPlan plan = currentPlan();
    // The pill looks only at the mac host: used memory defaults to 0, and available memory is
    // nullopt when the budgets have no mac entry, which memoryStatusFor reports as green.
    const double used = plan.totalUsedGB.value(LLMHost::mac, 0);
    const HardwareProfiler::Budgets hostBudgets = budgets();
    const std::optional<double> macAvailable = hostBudgets.contains(LLMHost::mac)
                                                   ? std::optional(hostBudgets.value(LLMHost::mac).availableGB)
                                                   : std::nullopt;
    // The pill shows only in multi-select mode with at least one model selected.
    m_memoryPillShown = m_multiSelectMode && m_chat && !m_chat->selectedLLMIDs().isEmpty();
    m_memoryStatus = memoryStatusFor(used, macAvailable);
    const QString summary = m_hardware ? m_hardware->macPillSummary(used) : QString();
    m_memorySummary = summary.isEmpty() ? QStringLiteral("probing memory…") : summary;
    m_memoryOverBudget = !plan.canFit;
    // value(0) gives an empty string when the plan has no warnings.
    m_firstWarning = plan.warnings.value(0);
    m_warningsTooltip = plan.warnings.join(u'\n');
    emit passed();
}

void RailModelBlockModel::refreshAvailability()
{
    recompute();
    // Starts the cluster's key learning with a 0 ms argument and ignores the result; any later
    // pass comes from the cluster's signals, including answersChanged wired in setCluster.
    if (m_cluster)
        QCoro::connect(m_cluster->learnKeys(std::chrono::milliseconds(0)), this, [] {});
}

QString RailModelBlockModel::sortMode() const
{
    // Without a catalog the mode reads as latest.
    return OllamaModelOrder::rawValue(m_ollamaCatalog ? m_ollamaCatalog->sortMode() : OllamaModelOrder::SortMode::latest);
}

// ---- What the user does ------------------------------------------------------

void RailModelBlockModel::tapRow(const QString &modelID)
{
    const std::optional<LLM> tapped = model(modelID);
    // tapped can only be found when m_cluster is set, so the isAvailable call here always has a
    // cluster.
    if (!m_chat || !tapped || !m_cluster->isAvailable(*tapped))
        return;
    if (m_multiSelectMode) {
        // An unselected model that would push the plan over budget is ignored, while a selected
        // one can always be toggled off.
        if (!m_chat->selectedLLMIDs().contains(modelID) && !wouldFitIfAdded(*tapped))
            return;
        m_chat->toggleLLM(modelID);
        return;
    }
    // The engine keeps the pick in the order it was made: the first is the first picked.
    const QStringList &selected = m_chat->selectedLLMIDs();
    m_chat->setSelectedLLMID(!selected.isEmpty() && selected.first() == modelID ? std::nullopt
                                                                                : std::optional<QString>(modelID));
}

void RailModelBlockModel::pickMode(bool multi)
{
    if (multi == m_multiSelectMode)
        return;
    m_multiSelectMode = multi;
    // Leaving multi-select keeps only the first pick; for example, a selection of [a, b, c]
    // becomes [a].
    if (!multi && m_chat && m_chat->selectedLLMIDs().size() >= 2)
        m_chat->setSelectedLLMIDs({m_chat->selectedLLMIDs().first()});
    // Recomputes here because a mode change alters refusals and the pill even when the selection
    // itself does not change.
    recompute();
}

void RailModelBlockModel::pickSort(const QString &mode)
{
    const std::optional<OllamaModelOrder::SortMode> picked = OllamaModelOrder::fromRawValue(mode);
    // An unknown raw mode is ignored, so neither the catalog nor the profile is touched.
    if (!picked)
        return;
    if (m_ollamaCatalog)
        m_ollamaCatalog->setSortMode(*picked);
    // The profile stores the raw string exactly as passed in; the new pass comes from the
    // catalog's sortModeChanged rather than from here.
    if (m_profileStore)
        m_profileStore->setLLMSortMode(mode);
}

void RailModelBlockModel::tapPlaceholder(const QString &laneRawValue)
{
    // Any lane value other than dazerorFree's, including an unknown one, reopens Setup.
    NotificationCenter::shared().post(laneRawValue == LLMLane::dazerorFree.rawValue()
                                          ? NotificationNames::dazerorOpenModelBrowser
                                          : NotificationNames::dazerorReopenSetup);
}
