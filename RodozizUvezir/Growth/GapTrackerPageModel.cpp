/*
 * Drives the gap tracker page. It owns a service and a proxy over the service's list, turns the
 * filter state into chip descriptions and a loading/list/empty mode for QML, and forwards refresh
 * and resolve requests. Every filter change goes through applyFilters, which pushes the three
 * criteria into the proxy and then emits filtersChanged and contentChanged. The constructor relays
 * proxy and list changes as contentChanged and chipsChanged.
 */
#include "Growth/GapTrackerPageModel.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>

namespace {

struct GapPageChip
{
    // Text shown on the chip.
    QString label;
    // Filter value the chip sets; empty means no filter.
    QString value;
};

const QList<GapPageChip> &gapPageSeverityChips()
{
    static const QList<GapPageChip> chips = {
        {QStringLiteral("All"), QString()},
        {QStringLiteral("P0 \u00B7 ship-blocker"), QStringLiteral("P0")},
        {QStringLiteral("P1 \u00B7 serious"), QStringLiteral("P1")},
        {QStringLiteral("P2 \u00B7 normal"), QStringLiteral("P2")},
        {QStringLiteral("P3 \u00B7 low / informational"), QStringLiteral("P3")},
    };
    return chips;
}

const QList<GapPageChip> &gapPageJurorChips()
{
    static const QList<GapPageChip> chips = {
        {QStringLiteral("All jurors"), QString()},
        {QStringLiteral("\U0001F3AF Claude"), QStringLiteral("claude")},
        {QStringLiteral("\U0001F528 Codex"), QStringLiteral("codex")},
        {QStringLiteral("\U0001F34E Apple"), QStringLiteral("apple")},
        {QStringLiteral("\U0001F39E\uFE0F Pixar"), QStringLiteral("pixar")},
        {QStringLiteral("\U0001F3AC ChatGPT"), QStringLiteral("chatgpt")},
        {QStringLiteral("\U0001F91D QA"), QStringLiteral("qa")},
    };
    return chips;
}

// The filter after a tap on a chip: the selected chip, "All" included, clears it.
QString gapPageToggled(const QString &filter, const QString &value)
{
    // Tapping P1 while P1 is set gives empty, and tapping P2 then gives P2; empty against empty
    // stays empty.
    return filter == value ? QString() : value;
}

} // namespace

// m_filtered is built from m_service's list, which works only because m_service is declared first
// and so is constructed first; swapping the two members would hand the proxy an unbuilt list.
GapTrackerPageModel::GapTrackerPageModel(QObject *parent)
    : QObject(parent)
    , m_filtered(m_service.gaps())
{
    // Members, owned here whatever QML does with the pointers it reads.
    QQmlEngine::setObjectOwnership(&m_service, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&m_filtered, QQmlEngine::CppOwnership);
    GapListModel *gaps = m_service.gaps();
    QQmlEngine::setObjectOwnership(gaps, QQmlEngine::CppOwnership);
    // Any structural change in the proxy can change filteredCount and the loading/list/empty
    // choice, so all four signals are relayed as contentChanged.
    const auto shownChanged = [this] { emit contentChanged(); };
    connect(&m_filtered, &QAbstractItemModel::modelReset, this, shownChanged);
    connect(&m_filtered, &QAbstractItemModel::layoutChanged, this, shownChanged);
    connect(&m_filtered, &QAbstractItemModel::rowsInserted, this, shownChanged);
    connect(&m_filtered, &QAbstractItemModel::rowsRemoved, this, shownChanged);
    // Chip counts come from the full list, not the filtered one, so they listen to the source
    // list's own signals.
    connect(gaps, &GapListModel::countChanged, this, &GapTrackerPageModel::chipsChanged);
    connect(gaps, &QAbstractItemModel::modelReset, this, &GapTrackerPageModel::chipsChanged);
    connect(gaps, &GapListModel::countChanged, this, &GapTrackerPageModel::contentChanged);
    // The loading state depends on isRefreshing, so its changes also refresh content.
    connect(&m_service, &GapTrackerService::isRefreshingChanged, this, &GapTrackerPageModel::contentChanged);
    connect(&m_service, &GapTrackerService::isRefreshingChanged, this, &GapTrackerPageModel::refreshEnabledChanged);
    connect(this, &GapTrackerPageModel::filtersChanged, this, &GapTrackerPageModel::chipsChanged);
}

void GapTrackerPageModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    applyFilters();
}

QVariantList GapTrackerPageModel::severityChips() const
{
    const QList<Gap> &gaps = m_service.gaps()->gaps();
    QVariantList chips;
    for (const GapPageChip &chip : gapPageSeverityChips()) {
        // "All" counts every gap and other chips count exact severity matches, so a gap of an
        // unlisted severity appears only in the "All" count.
        const auto count = chip.value.isEmpty()
            ? gaps.size()
            : std::count_if(gaps.begin(), gaps.end(), [&](const Gap &gap) { return gap.severity == chip.value; });
        chips.append(QVariantMap{
            {QStringLiteral("label"), chip.label},
            {QStringLiteral("value"), chip.value},
            {QStringLiteral("count"), int(count)},
            {QStringLiteral("selected"), m_severityFilter == chip.value},
            {QStringLiteral("colour"), chip.value.isEmpty() ? QColor() : Gap::colorOf(chip.value)},
        });
    }
    return chips;
}

QVariantList GapTrackerPageModel::jurorChips() const
{
    QVariantList chips;
    for (const GapPageChip &chip : gapPageJurorChips()) {
        chips.append(QVariantMap{
            {QStringLiteral("label"), chip.label},
            {QStringLiteral("value"), chip.value},
            {QStringLiteral("selected"), m_jurorFilter == chip.value},
        });
    }
    return chips;
}

QString GapTrackerPageModel::content() const
{
    // Loading shows only while refreshing with nothing listed yet; a rescan over existing gaps
    // keeps the list visible.
    if (m_service.isRefreshing() && m_service.gaps()->count() == 0)
        return QStringLiteral("loading");
    return filteredCount() > 0 ? QStringLiteral("list") : QStringLiteral("empty");
}

QString GapTrackerPageModel::emptyMessage() const
{
    // Separates a list hidden by the filters from a list that holds no gaps at all.
    return m_service.gaps()->count() > 0
        ? QStringLiteral("Your filters hide every gap. Try clearing them.")
        : QStringLiteral("The jury hasn't surfaced any findings yet \u2014 or they've all been resolved.");
}

bool GapTrackerPageModel::showsClearFilters() const
{
    return !m_severityFilter.isEmpty() || !m_jurorFilter.isEmpty() || !m_search.isEmpty();
}

void GapTrackerPageModel::chooseSeverity(const QString &value)
{
    m_severityFilter = gapPageToggled(m_severityFilter, value);
    applyFilters();
}

void GapTrackerPageModel::chooseJuror(const QString &value)
{
    m_jurorFilter = gapPageToggled(m_jurorFilter, value);
    applyFilters();
}

void GapTrackerPageModel::clearFilters()
{
    m_severityFilter.clear();
    m_jurorFilter.clear();
    m_search.clear();
    applyFilters();
}

void GapTrackerPageModel::refresh()
{
    // A refresh requested while one is running is ignored, not queued.
    if (refreshEnabled())
        m_service.refresh();
}

void GapTrackerPageModel::resolve(int filteredRow)
{
    if (filteredRow < 0 || filteredRow >= filteredCount())
        return;
    // A copy: resolving removes the row the reference points into.
    const Gap gap = m_filtered.gapAt(filteredRow);
    m_service.markResolved(gap);
}

void GapTrackerPageModel::applyFilters()
{
    m_filtered.setFilters(m_severityFilter, m_jurorFilter, m_search);
    // Emitted even when setFilters found nothing new, so the chip selection and the clear-filters
    // button always re-read.
    emit filtersChanged();
    emit contentChanged();
}
