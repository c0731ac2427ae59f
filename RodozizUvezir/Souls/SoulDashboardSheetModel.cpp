/*
 * Drives the soul and training sheet for one agent: its tab bar, a freshness banner for the
 * trained model, a pull button and a one-line highlights summary. A BrainPullService owned by the
 * model supplies pull state and timestamps. Its signals are forwarded as pullChanged and
 * bannerChanged, and the text getters read the service on demand. setShown ties work to
 * visibility: showing rereads the highlights, starts automatic pulling and applies the requested
 * opening tab, while hiding stops pulling. Times are measured against an injectable clock, and the
 * static helpers (tab names, freshness grades, relative ages, highlights parsing) take all their
 * input as arguments.
 */
#include "SoulDashboardSheetModel.h"

#include "Platform/TextCase.h"

#include "Adapters/BrainPullService.h"
#include "Core/StandardAgents.h"
#include "Souls/SoulData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace {

using Tab = SoulDashboardSheetModel::Tab;

const QList<std::pair<Tab, QString>> &tabTable()
{
    // One table serves both directions of the tab-to-name mapping. The names are capitalised,
    // which openingTab relies on.
    static const QList<std::pair<Tab, QString>> table = {
        {Tab::soul, QStringLiteral("Soul")},     {Tab::brain, QStringLiteral("Brain")},
        {Tab::briefs, QStringLiteral("Briefs")}, {Tab::gaps, QStringLiteral("Gaps")},
        {Tab::market, QStringLiteral("Market")},
    };
    return table;
}

// Every tab's page exists, so the bar holds the whole table, in its order.
const QList<Tab> &tabsInBar()
{
    // This is also the set that setCurrentTab and setShown accept; a tab missing here could never
    // be selected.
    static const QList<Tab> tabs = {Tab::soul, Tab::brain, Tab::briefs, Tab::gaps, Tab::market};
    return tabs;
}

bool isArrayOfObjects(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // std::all_of is true for an empty array, so [] passes and each caller decides what empty
    // means.
    return std::all_of(array.begin(), array.end(), [](const QJsonValue &each) { return each.isObject(); });
}

std::optional<QString> changeHighlights(const QJsonValue &changes)
{
    if (!isArrayOfObjects(changes))
        return std::nullopt;
    QStringList entries;
    const QJsonArray array = changes.toArray();
    // Only the first three entries are examined. An entry skipped for having neither skill nor
    // note is not replaced by a fourth.
    for (qsizetype i = 0; i < std::min<qsizetype>(array.size(), 3); ++i) {
        const QJsonObject change = array.at(i).toObject();
        const QString skill = change.value(QStringLiteral("skill")).toString();
        const QString note = change.value(QStringLiteral("note")).toString();
        if (skill.isEmpty() && note.isEmpty())
            continue;
        // Example: {"skill":"tone","note":"warmer"} becomes "★ tone — warmer". A missing note
        // drops the dash, and a missing skill leaves "★  — note".
        entries.append(QStringLiteral("\u2605 ") + skill + (note.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + note));
    }
    // Returning nothing here lets soulHighlightsFrom fall back to workflow progress.
    if (entries.isEmpty())
        return std::nullopt;
    return entries.join(QStringLiteral("  \u00B7  "));
}

std::optional<QString> progressHighlights(const QJsonValue &workflows)
{
    if (!isArrayOfObjects(workflows) || workflows.toArray().isEmpty())
        return std::nullopt;
    // Only the first workflow is summarised.
    const QJsonValue lanes = workflows.toArray().first().toObject().value(QStringLiteral("lanes"));
    if (!isArrayOfObjects(lanes))
        return std::nullopt;
    qint64 done = 0;
    qint64 total = 0;
    for (const QJsonValue &lane : lanes.toArray()) {
        const QJsonValue steps = lane.toObject().value(QStringLiteral("steps"));
        // A lane whose steps are not all objects is skipped whole, adding to neither done nor
        // total.
        if (!isArrayOfObjects(steps))
            continue;
        for (const QJsonValue &step : steps.toArray()) {
            ++total;
            const QJsonValue doneValue = step.toObject().value(QStringLiteral("done"));
            // Only a JSON true counts as done; a string "true" or a number still adds to total.
            if (doneValue.isBool() && doneValue.toBool())
                ++done;
        }
    }
    if (total == 0)
        return std::nullopt;
    // Truncates rather than rounds: 1 of 8 is 12.5, shown as 12, where
    // SoulDashboardModel::readiness shows 13. Likewise 2 of 3 shows 66.
    const auto percent = qint64(std::trunc(double(done) / double(total) * 100.0));
    return QStringLiteral("%1/%2 skills trained \u00B7 %3% complete").arg(done).arg(total).arg(percent);
}

} // namespace

SoulDashboardSheetModel::SoulDashboardSheetModel(QObject *parent)
    : QObject(parent)
    , m_brainPull(new BrainPullService(this))
{
    connect(m_brainPull, &BrainPullService::isPullingChanged, this, &SoulDashboardSheetModel::pullChanged);
    connect(m_brainPull, &BrainPullService::statusChanged, this, &SoulDashboardSheetModel::pullChanged);
    // All three timestamp signals change the banner, so each one is wired to bannerChanged through
    // its member-function pointer.
    for (auto changed : {&BrainPullService::macModifiedAtChanged, &BrainPullService::zode1ModifiedAtChanged,
                         &BrainPullService::effectiveTrainedAtChanged})
        connect(m_brainPull, changed, this, &SoulDashboardSheetModel::bannerChanged);
}

SoulDashboardSheetModel::~SoulDashboardSheetModel() = default;

void SoulDashboardSheetModel::setAgentID(const QString &agentID)
{
    if (agentID == m_agentID)
        return;
    m_agentID = agentID;
    emit agentIDChanged();
    emit bannerChanged();
    // Highlights are reread only while the sheet is shown; otherwise setShown reads them the next
    // time the sheet opens.
    if (m_shown)
        readHighlights();
}

void SoulDashboardSheetModel::setInitialTab(const QString &tab)
{
    if (tab == m_initialTab)
        return;
    // Only stored here; it takes effect the next time the sheet is shown.
    m_initialTab = tab;
    emit initialTabChanged();
}

QString SoulDashboardSheetModel::title() const
{
    return TextCase::capitalisedWords(m_agentID) + QStringLiteral(" \u00B7 Soul & Training");
}

QStringList SoulDashboardSheetModel::briefAgents()
{
    return StandardAgents::publicIDs();
}

QStringList SoulDashboardSheetModel::tabs() const
{
    QStringList raw;
    for (Tab tab : tabsInBar())
        raw.append(rawValue(tab));
    return raw;
}

void SoulDashboardSheetModel::setCurrentTab(const QString &raw)
{
    const auto tab = tabFromRawValue(raw);
    // Unknown names, tabs absent from the bar and the tab already current are ignored, and no
    // signal is sent.
    if (!tab || !tabsInBar().contains(*tab) || *tab == m_currentTab)
        return;
    m_currentTab = *tab;
    emit currentTabChanged();
}

void SoulDashboardSheetModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown) {
        // Runs on every show, so a document edited while the sheet was hidden is picked up.
        readHighlights();
        m_brainPull->startAutoPull(m_agentID, m_autoPullInterval);
        // The opening tab is reapplied on every show, so the sheet reopens on initialTab (or Soul)
        // even if another tab was chosen last time.
        const Tab opening = openingTab(m_initialTab);
        if (tabsInBar().contains(opening) && opening != m_currentTab) {
            m_currentTab = opening;
            emit currentTabChanged();
        }
    } else {
        // Hiding only stops automatic pulling; the highlights and the current tab are kept.
        m_brainPull->stopAutoPull();
    }
    // Emitted after the pulling and tab changes, so listeners see them already applied.
    emit shownChanged();
}

QString SoulDashboardSheetModel::pullHelp() const
{
    return QStringLiteral("Check Zode1 for a newer trained o-") + m_agentID
        + QStringLiteral(" adapter via Ollama, pull it to this machine if newer.");
}

QString SoulDashboardSheetModel::pullLabel() const
{
    if (!m_brainPull->isPulling())
        return QStringLiteral("Pull latest brain");
    // A null status shows "Pulling…", while an empty but non-null status is shown as it is.
    return m_brainPull->status().isNull() ? QStringLiteral("Pulling\u2026") : m_brainPull->status();
}

bool SoulDashboardSheetModel::pullEnabled() const
{
    return !m_brainPull->isPulling();
}

void SoulDashboardSheetModel::pullLatest()
{
    // Ignored while a pull is running, so a second press does not call requestPull again.
    if (pullEnabled())
        m_brainPull->requestPull(m_agentID);
}

QString SoulDashboardSheetModel::trainedDateText() const
{
    const QDateTime trained = m_brainPull->effectiveTrainedAt();
    // Shown in local time. Until the service has a valid time, the banner reads "Probing…".
    return trained.isValid() ? trained.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                             : QStringLiteral("Probing\u2026");
}

QString SoulDashboardSheetModel::trainedAgeText() const
{
    const QDateTime trained = m_brainPull->effectiveTrainedAt();
    return trained.isValid() ? relativeAge(trained, now()) : QString();
}

QString SoulDashboardSheetModel::thisMachineAge() const
{
    const QDateTime date = m_brainPull->macModifiedAt();
    // An unknown time shows an em dash rather than an age.
    return date.isValid() ? relativeAge(date, now()) : QStringLiteral("\u2014");
}

QString SoulDashboardSheetModel::zode1Age() const
{
    const QDateTime date = m_brainPull->zode1ModifiedAt();
    return date.isValid() ? relativeAge(date, now()) : QStringLiteral("\u2014");
}

void SoulDashboardSheetModel::setClock(Clock clock)
{
    // Emits bannerChanged so every age and the grade are recomputed against the new clock.
    m_clock = std::move(clock);
    emit bannerChanged();
}

void SoulDashboardSheetModel::readHighlights()
{
    // A missing or unreadable document gives an empty line, which clears any earlier highlights.
    const QString line = soulHighlights(m_agentID).value_or(QString());
    // Emits only on a real change, so rereading on every show does not disturb bindings.
    if (line == m_highlights)
        return;
    m_highlights = line;
    emit highlightsChanged();
}

SoulDashboardSheetModel::Grade SoulDashboardSheetModel::grade() const
{
    return freshness(m_brainPull->effectiveTrainedAt(), now());
}

QDateTime SoulDashboardSheetModel::now() const
{
    // Without an injected clock, times are measured against the current UTC time. msecsTo compares
    // instants, so time zones do not affect ages.
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString SoulDashboardSheetModel::rawValue(Tab tab)
{
    for (const auto &[each, raw] : tabTable()) {
        if (each == tab)
            return raw;
    }
    return {};
}

std::optional<SoulDashboardSheetModel::Tab> SoulDashboardSheetModel::tabFromRawValue(const QString &raw)
{
    for (const auto &[tab, each] : tabTable()) {
        if (each == raw)
            return tab;
    }
    return std::nullopt;
}

SoulDashboardSheetModel::Tab SoulDashboardSheetModel::openingTab(const QString &initialTab)
{
    // Example: "brain" is capitalised to "Brain" and matches; an empty or unknown value opens
    // Soul.
    return tabFromRawValue(TextCase::capitalisedWords(initialTab)).value_or(Tab::soul);
}

SoulDashboardSheetModel::Grade SoulDashboardSheetModel::freshness(const QDateTime &trainedAt, const QDateTime &now)
{
    // A missing training time counts as infinitely old and so grades BROKEN. Example: a time 7
    // hours before now gives 7.0, which is RECENT; exactly 6 hours is also RECENT, since each
    // bound is strict.
    const double hours = trainedAt.isValid() ? double(trainedAt.msecsTo(now)) / 3'600'000.0
                                             : std::numeric_limits<double>::infinity();
    const auto colour = [](float r, float g, float b) { return QColor::fromRgbF(r, g, b); };
    if (hours < 6)
        return {QStringLiteral("FRESH"), colour(0.13f, 0.77f, 0.37f),
                QStringLiteral("trained within the last 6 hours \u00B7 brain is current")};
    if (hours < 12)
        return {QStringLiteral("RECENT"), colour(0.85f, 0.69f, 0.21f),
                QStringLiteral("trained in the last half-day \u00B7 next cycle pending on Zode1")};
    if (hours < 24)
        return {QStringLiteral("STALE"), colour(0.98f, 0.55f, 0.10f),
                QStringLiteral("older than 12 hours \u00B7 Zode1 should produce a new cycle soon")};
    if (hours < 48)
        return {QStringLiteral("UNACCEPTABLE"), colour(0.93f, 0.20f, 0.20f),
                QStringLiteral("over 24 hours old \u00B7 Zode1 training daemon may have stalled")};
    return {QStringLiteral("BROKEN"), colour(0.75f, 0.10f, 0.10f),
            QStringLiteral("no training in days \u00B7 Zode1 daemon needs attention")};
}

QString SoulDashboardSheetModel::relativeAge(const QDateTime &date, const QDateTime &now)
{
    const double seconds = double(date.msecsTo(now)) / 1000.0;
    // Each unit is truncated: 119 seconds gives "1m ago", and 90,000 seconds gives "1d ago".
    if (seconds < 60)
        return QString::number(qint64(std::trunc(seconds))) + QStringLiteral("s ago");
    if (seconds < 3600)
        return QString::number(qint64(std::trunc(seconds / 60))) + QStringLiteral("m ago");
    if (seconds < 86400)
        return QString::number(qint64(std::trunc(seconds / 3600))) + QStringLiteral("h ago");
    return QString::number(qint64(std::trunc(seconds / 86400))) + QStringLiteral("d ago");
}

std::optional<QString> SoulDashboardSheetModel::soulHighlights(const QString &agentID)
{
    const auto bytes = SoulDocument::readFirst(agentID);
    // No document for the agent gives no highlights, the same as a document with nothing to
    // report.
    return bytes ? soulHighlightsFrom(*bytes) : std::nullopt;
}

std::optional<QString> SoulDashboardSheetModel::soulHighlightsFrom(const QByteArray &document)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    // Invalid JSON gives no highlights, and so does valid JSON whose top level is an array or a
    // scalar.
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return std::nullopt;
    const QJsonObject top = parsed.object();
    // Recent changes win over progress. Progress is used only when latest_changes is missing,
    // malformed or holds nothing usable.
    if (auto line = changeHighlights(top.value(QStringLiteral("latest_changes"))))
        return line;
    return progressHighlights(top.value(QStringLiteral("workflows")));
}
