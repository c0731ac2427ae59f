/*
 * Loads the model catalog and publishes it as properties with change signals. The source is the
 * bundled JSON file, or the cached copy when that copy carries a newer version. The constructor
 * loads once. acceptFreshCatalog writes new bytes to the cache and runs the same load again. A
 * load decodes either an envelope (entries, brain starters, discovery sources and metadata) or a
 * bare array of entries, and a failure clears the catalog and sets lastError. The lookup helpers
 * only read m_catalog and m_brainStarters, so they show whatever the last load published.
 */
#include "ModelCatalogService.h"

#include "CatalogEnvelope.h"

#include "Core/AppPaths.h"
#include "Platform/Json.h"
#include "Platform/ResourceBundle.h"

#include "DazerorRuntime/TextOrder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtNumeric>

#include <algorithm>
#include <cmath>

namespace {

// Gives nothing when the file cannot be opened, and fills error only when the caller asks for it.
// An opened file returns whatever readAll gives, which may be empty bytes.
std::optional<QByteArray> readFile(const QString &path, QString *error = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// The bundle's copy, when there is one.
QString bundleCatalogPath()
{
    // Empty both when the bundle has no path for the name and when the path points at no existing
    // file, so callers only need to test for empty.
    const QString path = ResourceBundle::path(ModelCatalogService::bundleFileName);
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// ceil(sizeGB) + headroom in whole gigabytes; nothing when it does not fit
// 64 bits, so an absurd starter never qualifies.
std::optional<qint64> gigabytesNeeded(double sizeGB, qint64 headroomGB)
{
    // Rounds up first, so 7.2 GB counts as 8. NaN and infinities are rejected, and so is any value
    // at or above 2^63 (the double bound, which is exact), because converting it to qint64 would
    // be undefined.
    const double wholeSize = std::ceil(sizeGB);
    if (!std::isfinite(wholeSize) || wholeSize < -9223372036854775808.0 || wholeSize >= 9223372036854775808.0)
        return std::nullopt;
    qint64 needed = 0;
    // A size near the limit can still overflow once the headroom is added. Example: 8 + 4 = 12,
    // but a size close to the qint64 maximum plus 4 gives nothing.
    if (qAddOverflow(qint64(wholeSize), headroomGB, &needed))
        return std::nullopt;
    return needed;
}

// Example: sizeGB 7.2 with headroom 4 needs 12, so 16 GB of RAM fits and 8 GB does not. A size
// with no representable need never fits.
bool fitsWith(const BrainStarter &starter, qint64 ramGB, qint64 headroomGB)
{
    const auto needed = gigabytesNeeded(starter.sizeGB, headroomGB);
    return needed && ramGB >= *needed;
}

template <typename Predicate>
QList<CatalogEntry> filtered(const QList<CatalogEntry> &entries, Predicate keep)
{
    QList<CatalogEntry> result;
    // Keeps the catalog order of the entries that pass.
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(result), keep);
    return result;
}

template <typename Predicate>
std::optional<CatalogEntry> firstWhere(const QList<CatalogEntry> &entries, Predicate match)
{
    const auto found = std::find_if(entries.begin(), entries.end(), match);
    // Returns a copy of the first match in list order.
    return found == entries.end() ? std::nullopt : std::optional(*found);
}

std::optional<CatalogEntry> withID(const QList<CatalogEntry> &entries, const QString &id)
{
    return firstWhere(entries, [&](const CatalogEntry &entry) { return entry.id == id; });
}

// Wraps each record in a QVariant, in list order, for the screens' list properties.
template <typename Record>
QVariantList forScreens(const QList<Record> &records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const Record &record : records)
        list.append(QVariant::fromValue(record));
    return list;
}

} // namespace

ModelCatalogService::ModelCatalogService(QObject *parent)
    : QObject(parent)
{
    load();
}

ModelCatalogService::~ModelCatalogService() = default;

QString ModelCatalogService::cachedCatalogPath()
{
    // A folder that cannot be made is not fatal: reading or writing the cache then fails in its turn.
    AppPaths::ensureAppSupport();
    const QString folder = AppPaths::appSupport();
    // An empty folder gives an empty path. Every caller takes an empty path to mean no cache,
    // never a file in the working directory.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(cacheFileName);
}

QVariantList ModelCatalogService::catalogForScreens() const
{
    return forScreens(m_catalog);
}

QVariantList ModelCatalogService::brainStartersForScreens() const
{
    return forScreens(m_brainStarters);
}

void ModelCatalogService::load()
{
    // The cache wins only when newerCachedEnvelope approves it. Every other case falls back to the
    // bundle.
    if (const auto cached = newerCachedEnvelope()) {
        applyEnvelope(*cached);
        return;
    }
    loadBundle();
}

// Any failure gives nothing, so the bundle is used instead. This covers no cache path, an
// unreadable or undecodable cache, a cache or bundle without meta, and a missing bundle. A cache
// is therefore ignored whenever the bundle itself cannot be read.
std::optional<CatalogEnvelope> ModelCatalogService::newerCachedEnvelope() const
{
    const QString cachePath = cachedCatalogPath();
    if (cachePath.isEmpty())
        return std::nullopt;
    const auto cachedBytes = readFile(cachePath);
    if (!cachedBytes)
        return std::nullopt;
    auto cached = CatalogEnvelope::decode(*cachedBytes);
    // Only an envelope with meta can come from the cache. A cached bare array is never used.
    if (!cached || !cached->meta)
        return std::nullopt;

    const QString bundlePath = bundleCatalogPath();
    if (bundlePath.isEmpty())
        return std::nullopt;
    const auto bundleBytes = readFile(bundlePath);
    if (!bundleBytes)
        return std::nullopt;
    const auto bundled = CatalogEnvelope::decode(*bundleBytes);
    if (!bundled || !bundled->meta)
        return std::nullopt;
    // Text order on purpose: versions are written fixed-width ("2025.06.01"), so text order is age order.
    if (!Dazeror::TextOrder::less(bundled->meta->version, cached->meta->version))
        return std::nullopt;
    // Reached only when the bundle's version is strictly less. With equal versions the bundle is
    // loaded.
    return cached;
}

void ModelCatalogService::loadBundle()
{
    const QString path = bundleCatalogPath();
    // No bundle means an empty catalog with the not-found message. The other published values keep
    // what they held.
    if (path.isEmpty()) {
        setCatalog({});
        setLastError(notFoundMessage);
        return;
    }
    QString readError;
    const auto bytes = readFile(path, &readError);
    if (!bytes) {
        failLoad(readError);
        return;
    }
    QString envelopeError;
    if (const auto envelope = CatalogEnvelope::decode(*bytes, &envelopeError)) {
        applyEnvelope(*envelope);
        return;
    }
    QString arrayError;
    // The fallback for files that hold only a list of entries. It clears starters, sources and
    // version as it applies.
    if (const auto entries = CatalogEnvelope::decodeBareArray(*bytes, &arrayError)) {
        applyBareArray(*entries);
        return;
    }
    // For an object the array attempt can only say "not an array"; the envelope's own problem is the useful part.
    if (Json::parseObject(*bytes))
        arrayError += QStringLiteral(" (as a catalog envelope: %1)").arg(envelopeError);
    // failLoad only replaces the catalog and the error. Starters, sources, version and refresh
    // time stay as the previous load left them.
    failLoad(arrayError);
}

void ModelCatalogService::applyEnvelope(const CatalogEnvelope &envelope)
{
    setCatalog(envelope.entries);
    setDynamicDiscoverySources(envelope.dynamicDiscovery);
    QList<BrainStarter> starters = envelope.brainStarters;
    // A stable sort keeps file order among starters of the same tier. brainStarter's "first of
    // that tier" relies on this order.
    std::stable_sort(starters.begin(), starters.end(),
                     [](const BrainStarter &a, const BrainStarter &b) { return a.tierIndex < b.tierIndex; });
    setBrainStarters(starters);
    if (envelope.meta) {
        setCatalogVersion(envelope.meta->version);
        // A missing refreshedAt is parsed as an empty text.
        setCatalogRefreshedAt(Iso8601::parseWithOffset(envelope.meta->refreshedAt.value_or(QString())));
    } else {
        setCatalogVersion({});
        setCatalogRefreshedAt(std::nullopt);
    }
    setLastError(std::nullopt);
}

void ModelCatalogService::applyBareArray(const QList<CatalogEntry> &entries)
{
    setCatalog(entries);
    setDynamicDiscoverySources({});
    setBrainStarters({});
    setCatalogVersion({});
    setCatalogRefreshedAt(std::nullopt);
    setLastError(std::nullopt);
}

void ModelCatalogService::failLoad(const QString &message)
{
    setCatalog({});
    setLastError(decodeFailurePrefix + message);
}

void ModelCatalogService::acceptFreshCatalog(const QByteArray &bytes)
{
    const QString path = cachedCatalogPath();
    // Without a data folder nothing is written and no error is set.
    if (path.isEmpty())
        return;
    // The private mode is set before the bytes become visible under the cache's name.
    QString error;
    // The final argument asks the atomic write to create the file with the private mode before it
    // is renamed into place.
    if (!Json::writeBytesAtomically(path, bytes, &error, true)) {
        setLastError(cacheWriteFailurePrefix + error);
        return;
    }
    AppPaths::tightenPermissions(path);
    // The reload goes through the usual choice. Bytes that do not decode, or that carry a version
    // not newer than the bundle's, leave the bundle as the loaded catalog.
    load();
}

QList<CatalogEntry> ModelCatalogService::entriesForCapability(const QString &capability) const
{
    return filtered(m_catalog, [&](const CatalogEntry &entry) { return entry.capabilityTags.contains(capability); });
}

QList<CatalogEntry> ModelCatalogService::entriesRecommendedFor(const QString &tag) const
{
    return filtered(m_catalog, [&](const CatalogEntry &entry) { return entry.recommendedFor.contains(tag); });
}

QList<CatalogEntry> ModelCatalogService::entriesOnLane(const QString &lane) const
{
    return filtered(m_catalog, [&](const CatalogEntry &entry) { return entry.lane == lane; });
}

std::optional<CatalogEntry> ModelCatalogService::entryFor(const QString &modelID) const
{
    if (auto exact = withID(m_catalog, modelID))
        return exact;
    // The split is at the first colon. Example: "studio:llama3" tries "studio:llama3", then
    // "llama3", then "llama3:latest". A plain tagged id such as "llama3:8b" that is missing from
    // the catalog is also split, so "8b" and "8b:latest" are tried.
    const qsizetype colon = modelID.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    // "<host id>:<model name>": try the model name alone.
    const QString modelName = modelID.mid(colon + 1);
    if (auto byName = withID(m_catalog, modelName))
        return byName;
    // A name that already has a tag, such as "host:qwen:7b" giving "qwen:7b", gets no ":latest"
    // attempt.
    if (modelName.contains(QLatin1Char(':')))
        return std::nullopt;
    return withID(m_catalog, modelName + QStringLiteral(":latest"));
}

std::optional<CatalogEntry> ModelCatalogService::entryForName(const QString &name) const
{
    if (auto exact = withID(m_catalog, name))
        return exact;
    // Case is ignored only for display names, and the first match in catalog order wins.
    return firstWhere(m_catalog, [&](const CatalogEntry &entry) {
        return entry.displayName.compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<BrainRecommendation> ModelCatalogService::brainRecommendations(qint64 ramGB) const
{
    // lightest is the first starter, which is the lowest tier after the sort in applyEnvelope.
    if (m_brainStarters.isEmpty())
        return std::nullopt;
    // brainStarters is already in stable tier order; scanning from the back finds the heaviest first.
    const auto heaviestWhere = [&](auto qualifies) -> std::optional<BrainStarter> {
        const auto found = std::find_if(m_brainStarters.rbegin(), m_brainStarters.rend(), qualifies);
        return found == m_brainStarters.rend() ? std::nullopt : std::optional(*found);
    };
    BrainRecommendation recommendation;
    recommendation.lightest = m_brainStarters.first();
    // recommended is the heaviest starter whose RAM threshold is met and which fits with its own
    // headroom, else the lightest. Example: with 32 GB of RAM and sizes 4, 9 and 20 at headroom 4,
    // each threshold met, it is 20, since ceil(20) + 4 = 24.
    recommendation.recommended = heaviestWhere([&](const BrainStarter &starter) {
                                     return ramGB >= starter.recommendedForRAMGB
                                         && fitsWith(starter, ramGB, starter.headroomRequiredGB);
                                 }).value_or(recommendation.lightest);
    // maximum uses the fixed 12 GB headroom: with 32 GB of RAM a 20 GB starter needs exactly 32,
    // so it qualifies. When nothing fits it falls back to recommended. With a starter headroom
    // below 12, maximum can be a lighter tier than recommended.
    recommendation.maximum = heaviestWhere([&](const BrainStarter &starter) {
                                 return fitsWith(starter, ramGB, maximumHeadroomGB);
                             }).value_or(recommendation.recommended);
    return recommendation;
}

std::optional<BrainStarter> ModelCatalogService::brainStarter(qint64 tierIndex) const
{
    // The first starter of that tier in the sorted list, which is the earliest one in file order.
    const auto found = std::find_if(m_brainStarters.begin(), m_brainStarters.end(),
                                    [&](const BrainStarter &starter) { return starter.tierIndex == tierIndex; });
    return found == m_brainStarters.end() ? std::nullopt : std::optional(*found);
}

// Each assignment is announced, changed or not, so observers see every load.
void ModelCatalogService::setCatalog(const QList<CatalogEntry> &catalog)
{
    m_catalog = catalog;
    emit catalogChanged();
}

void ModelCatalogService::setLastError(const std::optional<QString> &error)
{
    m_lastError = error;
    emit lastErrorChanged();
}

void ModelCatalogService::setDynamicDiscoverySources(const QStringList &sources)
{
    m_dynamicDiscoverySources = sources;
    emit dynamicDiscoverySourcesChanged();
}

void ModelCatalogService::setBrainStarters(const QList<BrainStarter> &starters)
{
    m_brainStarters = starters;
    emit brainStartersChanged();
}

void ModelCatalogService::setCatalogVersion(const QString &version)
{
    m_catalogVersion = version;
    emit catalogVersionChanged();
}

void ModelCatalogService::setCatalogRefreshedAt(const std::optional<QDateTime> &refreshedAt)
{
    m_catalogRefreshedAt = refreshedAt;
    emit catalogRefreshedAtChanged();
}
