/*
 * Builds the radar list by reading the system registry, overlaying the user registry by id,
 * pairing each entry with a snapshot from the first sweep folder that holds one, sorting, and
 * loading the result into the list model with a status line. Edits to the user registry are
 * written atomically and then queue a refresh rather than running one, and the constructor queues
 * the first read the same way. sweepNow runs the outside script for one checked id through the
 * shared runner and refreshes afterwards, unless the service was destroyed while it waited.
 */
#include "CompetitorRadarService.h"

#include "Radar/RadarFiles.h"
#include "Radar/SweepRunner.h"

#include "Core/AppPaths.h"
#include "Platform/Diagnostics.h"
#include "Platform/Json.h"
#include "Platform/PythonInterpreter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QTimer>

namespace {

const QString radarTag = QStringLiteral("radar");

// This is what loadUserRegistry falls back to, so an add starts from it when no usable file
// exists.
QJsonObject emptyUserRegistry()
{
    return {{QStringLiteral("version"), 1}, {QStringLiteral("competitors"), QJsonArray()}};
}

// Keeps the entries whose id differs; an entry without a string id never matches and is kept.
// *removed is only ever set to true, so the caller must start it at false.
QJsonArray withoutID(const QList<QJsonObject> &entries, const QString &id, bool *removed = nullptr)
{
    QJsonArray kept;
    for (const QJsonObject &entry : entries) {
        if (Json::toString(entry.value(QStringLiteral("id"))) == id) {
            if (removed)
                *removed = true;
            continue;
        }
        kept.append(entry);
    }
    return kept;
}

// Five records, two with threat "high" and one stub, give "Tracking 5 · 2 high-threat · 1
// no-snapshot-yet".
QString radarStatusLine(const QList<CompetitorDeepDive> &records)
{
    const auto high = std::count_if(records.begin(), records.end(),
                                    [](const CompetitorDeepDive &d) { return d.threatLevel == QLatin1String("high"); });
    const auto stubs = std::count_if(records.begin(), records.end(), [](const CompetitorDeepDive &d) { return d.isStub(); });
    return QStringLiteral("Tracking %1 \u00B7 %2 high-threat \u00B7 %3 no-snapshot-yet")
        .arg(records.size())
        .arg(high)
        .arg(stubs);
}

// Built outside the coroutine: GCC 12 cannot keep string literals' arrays in
// a coroutine frame.
QStringList radarSweepArguments(const QString &script, const QString &id)
{
    return {script, QStringLiteral("--only"), id, QStringLiteral("--parallel"), QStringLiteral("1")};
}

void logRefusedSweep(const QString &id)
{
    Diagnostics::log(radarTag, QStringLiteral("sweepNow(%1) refused: invalid id").arg(id));
}

} // namespace

CompetitorRadarService::CompetitorRadarService(QObject *parent)
    : QObject(parent)
    , m_registryPath(AppPaths::competitorRegistry())
    , m_snapshotsDir(AppPaths::competitorSnapshotsDir())
    , m_userRegistryPath(AppPaths::userCompetitorRegistry())
    , m_scriptPath(AppPaths::competitorRadarScript())
    , m_entries(new CompetitorListModel(this))
    , m_statusLine(QStringLiteral("Competitor radar \u00B7 not loaded yet"))
{
    AppPaths::ensureAppSupport();
    // Queued on the event loop, so whoever made the service can connect its signals and set the
    // clock before the first read.
    scheduleRefresh();
}

QDateTime CompetitorRadarService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CompetitorRadarService::setRefreshing(bool refreshing)
{
    // Emits only on a real change, so each refresh's true-then-false pair gives exactly two
    // isRefreshingChanged signals.
    if (refreshing == m_isRefreshing)
        return;
    m_isRefreshing = refreshing;
    emit isRefreshingChanged();
}

void CompetitorRadarService::setStatusLine(const QString &line)
{
    if (line == m_statusLine)
        return;
    m_statusLine = line;
    emit statusLineChanged();
}

void CompetitorRadarService::scheduleRefresh()
{
    QTimer::singleShot(0, this, &CompetitorRadarService::refresh);
}

void CompetitorRadarService::refresh()
{
    setRefreshing(true);
    const std::optional<QList<QJsonObject>> system = RadarFiles::readSystemRegistry(m_registryPath);
    // Without a usable system registry nothing is shown, not even the user's own entries.
    if (!system) {
        setStatusLine(QStringLiteral("Competitor radar \u00B7 registry missing"));
        m_entries->setRecords({});
        setRefreshing(false);
        return;
    }

    // Later entries win: a user entry over a system one with its id, and a
    // repeated id over the one before it.
    QList<QJsonObject> table;
    QHash<QString, qsizetype> positions;
    // Example: system entries a and b, then user entries b2 (id b) and c, give the table a, b2, c,
    // with b2 in b's slot. Entries without a string id are dropped.
    const auto put = [&](const QList<QJsonObject> &entries) {
        for (const QJsonObject &entry : entries) {
            const std::optional<QString> id = Json::toString(entry.value(QStringLiteral("id")));
            if (!id)
                continue;
            if (const auto found = positions.constFind(*id); found != positions.cend()) {
                table[*found] = entry;
            } else {
                positions.insert(*id, table.size());
                table.append(entry);
            }
        }
    };
    put(*system);
    // A missing or malformed user registry is skipped without a message, and the system entries
    // still show.
    if (const std::optional<QJsonObject> user = Json::readObjectFile(m_userRegistryPath)) {
        if (const std::optional<QList<QJsonObject>> userEntries = RadarFiles::competitorEntries(*user))
            put(*userEntries);
    }

    const QStringList folders = RadarFiles::sweepFolders(m_snapshotsDir);
    QList<CompetitorDeepDive> records;
    records.reserve(table.size());
    for (const QJsonObject &entry : std::as_const(table)) {
        // Every table entry has a string id, so each one yields either a snapshot record or a
        // stub.
        if (std::optional<CompetitorDeepDive> record = RadarFiles::recordFor(entry, m_snapshotsDir, folders))
            records.append(std::move(*record));
    }
    // The sort is stable, so the table order survives only as a tie-break.
    RadarFiles::sortForRadar(records);

    m_entries->setRecords(records);
    m_lastRefreshed = QDateTime::currentDateTimeUtc();
    emit lastRefreshedChanged();
    setStatusLine(radarStatusLine(records));
    setRefreshing(false);
}

QSet<QString> CompetitorRadarService::systemRegistryIDs() const
{
    return RadarFiles::systemRegistryIDs(m_registryPath);
}

QJsonObject CompetitorRadarService::loadUserRegistry() const
{
    return Json::readObjectFile(m_userRegistryPath).value_or(emptyUserRegistry());
}

// Returns true when no file exists, when the file reads as a usable registry, or when the copy
// succeeds; false only when the copy fails.
bool CompetitorRadarService::backUpUnreadableUserRegistry()
{
    if (!QFileInfo::exists(m_userRegistryPath))
        return true;
    if (const std::optional<QJsonObject> registry = Json::readObjectFile(m_userRegistryPath);
        registry && RadarFiles::competitorEntries(*registry))
        return true;
    // The name adds the clock's UTC time to the second. QFile::copy does not overwrite, so a name
    // already taken makes the copy fail.
    const QString backup = m_userRegistryPath + QStringLiteral(".bak-")
        + now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QFile original(m_userRegistryPath);
    if (original.copy(backup))
        return true;
    m_lastWriteError = QStringLiteral("cannot keep a copy of the unreadable %1: %2")
                           .arg(QFileInfo(m_userRegistryPath).fileName(), original.errorString());
    Diagnostics::log(radarTag, QStringLiteral("persistUserRegistry failed: ") + m_lastWriteError);
    return false;
}

bool CompetitorRadarService::refuseAdd(AddRefusal refusal, const QString &writeError)
{
    // The validation refusals pass no error text, which clears any earlier write error.
    m_lastAddRefusal = refusal;
    m_lastWriteError = writeError;
    return false;
}

bool CompetitorRadarService::addUserCompetitor(const QString &id, const QString &name, const QString &vendor,
                                               const QString &category, const QString &threatLevel,
                                               const std::optional<QString> &productURL,
                                               const std::optional<QString> &newsQuery,
                                               const std::optional<QString> &differentiator)
{
    // Checks run in this order and stop at the first failure, and nothing is written unless all of
    // them pass.
    if (name.isEmpty())
        return refuseAdd(AddRefusal::blankName);
    if (systemRegistryIDs().contains(id))
        return refuseAdd(AddRefusal::systemRegistryID);
    if (!backUpUnreadableUserRegistry())
        return refuseAdd(AddRefusal::writeFailed, m_lastWriteError);

    QJsonObject registry = loadUserRegistry();
    // Any existing user entry with this id is dropped, so re-adding it replaces the entry and
    // moves it to the end of the array.
    QJsonArray competitors =
        withoutID(RadarFiles::competitorEntries(registry).value_or(QList<QJsonObject>()), id);

    QJsonObject entry{{QStringLiteral("id"), id},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("vendor"), vendor},
                      {QStringLiteral("category"), category.isEmpty() ? QStringLiteral("custom") : category},
                      {QStringLiteral("threat_level"), threatLevel}};
    // With a product URL, "urls" holds both keys. Without one, a non-empty news query alone still
    // gets a "urls" object, and with neither no "urls" key is written.
    if (productURL && !productURL->isEmpty()) {
        entry.insert(QStringLiteral("urls"),
                     QJsonObject{{QStringLiteral("product"), *productURL},
                                 {QStringLiteral("news_query"), newsQuery.value_or(name + QStringLiteral(" update 2026"))}});
    } else if (newsQuery && !newsQuery->isEmpty()) {
        entry.insert(QStringLiteral("urls"), QJsonObject{{QStringLiteral("news_query"), *newsQuery}});
    }
    if (differentiator && !differentiator->isEmpty())
        entry.insert(QStringLiteral("differentiator_we_have"), *differentiator);

    competitors.append(entry);
    registry.insert(QStringLiteral("competitors"), competitors);
    registry.insert(QStringLiteral("version"), 1);
    registry.insert(QStringLiteral("updated"), Iso8601::format(now()));
    if (!persistUserRegistry(registry))
        return refuseAdd(AddRefusal::writeFailed, m_lastWriteError);
    // Success resets both the refusal and the error text, so they describe only the last add.
    m_lastAddRefusal = AddRefusal::none;
    m_lastWriteError.clear();
    return true;
}

bool CompetitorRadarService::removeUserCompetitor(const QString &id)
{
    QJsonObject registry = loadUserRegistry();
    // A file whose "competitors" is not an array of objects is left untouched, and nothing is
    // removed.
    const std::optional<QList<QJsonObject>> competitors = RadarFiles::competitorEntries(registry);
    if (!competitors)
        return false;
    bool removed = false;
    const QJsonArray kept = withoutID(*competitors, id, &removed);
    if (!removed)
        return false;
    registry.insert(QStringLiteral("competitors"), kept);
    registry.insert(QStringLiteral("updated"), Iso8601::format(now()));
    if (!persistUserRegistry(registry))
        return false;
    // Drops the row at once. The refresh queued by the write then rebuilds the list from the
    // files, so an id that is also in the system registry comes back with its system entry.
    m_entries->removeID(id);
    return true;
}

bool CompetitorRadarService::persistUserRegistry(const QJsonObject &registry)
{
    QString error;
    // On failure the text lands in m_lastWriteError, which addUserCompetitor then passes to
    // refuseAdd.
    if (!Json::writeFileAtomically(m_userRegistryPath, registry, &error)) {
        m_lastWriteError = error;
        Diagnostics::log(radarTag, QStringLiteral("persistUserRegistry failed: ") + error);
        return false;
    }
    scheduleRefresh();
    return true;
}

bool CompetitorRadarService::isSweepSafeID(const QString &id)
{
    // Rejects an empty id, one starting with '-' that the script could read as an option, and one
    // containing '/'. The next line also rejects NUL and control characters anywhere in the id.
    if (id.isEmpty() || id.startsWith(QLatin1Char('-')) || id.contains(QLatin1Char('/')))
        return false;
    return std::none_of(id.begin(), id.end(), [](QChar c) { return c.isNull() || c.category() == QChar::Other_Control; });
}

QCoro::Task<> CompetitorRadarService::sweepNow(QString id)
{
    // With no script there is neither a sweep nor a refresh.
    if (!QFileInfo::exists(m_scriptPath))
        co_return;
    if (!isSweepSafeID(id)) {
        logRefusedSweep(id);
        // A refused id still refreshes, so the caller's wait ends after a fresh read, just as with
        // a real sweep.
        refresh();
        co_return;
    }
    // The QPointer goes null if the service is deleted during the wait, and the check after
    // resuming relies on that.
    QPointer<CompetitorRadarService> self(this);
    // Runs the script for this id alone with "--parallel 1", under the configured time limit, and
    // also passes the id to the runner separately.
    co_await SweepRunner::instance().run(PythonInterpreter::fallbackInterpreter(), radarSweepArguments(m_scriptPath, id),
                                         id, m_sweepTimeLimit);
    // The page may have closed while the script ran.
    if (!self)
        co_return;
    refresh();
}
