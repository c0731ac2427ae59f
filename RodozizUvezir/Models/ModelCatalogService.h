#pragma once

#include "AuthRequirement.h"
#include "BrainStarter.h"
#include "CatalogEntry.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

struct CatalogEnvelope;

// The studio's model catalog: "ModelCatalog.json" from the resource bundle,
// or the cached copy "cached-model-catalog.json" in the studio's data folder
// when that copy's "_meta" version is greater in text order. Loads once when
// created; `acceptFreshCatalog` stores a new cached copy and loads again.
//
// Every assignment of a published value emits its change signal, even when
// the value stays the same, in the order catalog, dynamicDiscoverySources,
// brainStarters, catalogVersion, catalogRefreshedAt, lastError; an observer
// of one therefore still sees the previous values of the later ones.
//
// Construction is cheap (two small files at most), so callers that want the
// catalog as it is on disk right now simply make a new instance.
class ModelCatalogService : public QObject
{
    Q_OBJECT
    // CatalogEntry values, in file order
    Q_PROPERTY(QVariantList catalog READ catalogForScreens NOTIFY catalogChanged)
    // empty when the last load succeeded
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QStringList dynamicDiscoverySources READ dynamicDiscoverySources NOTIFY dynamicDiscoverySourcesChanged)
    // BrainStarter values, lightest tier first
    Q_PROPERTY(QVariantList brainStarters READ brainStartersForScreens NOTIFY brainStartersChanged)
    Q_PROPERTY(QString catalogVersion READ catalogVersion NOTIFY catalogVersionChanged)
    // invalid when the catalog gives no refresh time
    Q_PROPERTY(QDateTime catalogRefreshedAt READ catalogRefreshedAtValue NOTIFY catalogRefreshedAtChanged)

public:
    using CatalogEntry = ::CatalogEntry;
    using AuthRequirement = ::AuthRequirement;
    using BrainStarter = ::BrainStarter;
    using BrainRecommendation = ::BrainRecommendation;

    static inline const QString bundleFileName = QStringLiteral("ModelCatalog.json");
    static inline const QString cacheFileName = QStringLiteral("cached-model-catalog.json");
    static inline const QString notFoundMessage = QStringLiteral("ModelCatalog.json not found in bundle");
    static inline const QString decodeFailurePrefix = QStringLiteral("decode ModelCatalog.json: ");
    static inline const QString cacheWriteFailurePrefix = QStringLiteral("cache catalog write failed: ");
    // Memory that must stay free beside the heaviest starter a machine can take.
    static constexpr qint64 maximumHeadroomGB = 12;

    // Loads at once, before returning.
    explicit ModelCatalogService(QObject *parent = nullptr);
    ~ModelCatalogService() override;

    const QList<CatalogEntry> &catalog() const { return m_catalog; }
    QString lastError() const { return m_lastError.value_or(QString()); }
    bool hasError() const { return m_lastError.has_value(); }
    QStringList dynamicDiscoverySources() const { return m_dynamicDiscoverySources; }
    const QList<BrainStarter> &brainStarters() const { return m_brainStarters; }
    QString catalogVersion() const { return m_catalogVersion; }
    std::optional<QDateTime> catalogRefreshedAt() const { return m_catalogRefreshedAt; }

    QVariantList catalogForScreens() const;
    QVariantList brainStartersForScreens() const;
    QDateTime catalogRefreshedAtValue() const { return m_catalogRefreshedAt.value_or(QDateTime()); }

    // Stores the bytes, exactly as given, as the cached copy (mode 600) and
    // loads again; bytes that are no catalog are simply not used by that load.
    // A failed write leaves the published catalog as it was.
    Q_INVOKABLE void acceptFreshCatalog(const QByteArray &bytes);

    // Filters that keep catalog order and compare texts exactly.
    QList<CatalogEntry> entriesForCapability(const QString &capability) const;
    QList<CatalogEntry> entriesRecommendedFor(const QString &tag) const;
    QList<CatalogEntry> entriesOnLane(const QString &lane) const;

    // By model id: the id itself; then, for "<host>:<name>", the name; then,
    // when the name has no tag, "<name>:latest".
    std::optional<CatalogEntry> entryFor(const QString &modelID) const;
    // By model name: an exact id, else a display name ignoring case.
    std::optional<CatalogEntry> entryForName(const QString &name) const;

    // Nothing when the catalog has no starters.
    std::optional<BrainRecommendation> brainRecommendations(qint64 ramGB) const;
    // The first starter of that tier index.
    std::optional<BrainStarter> brainStarter(qint64 tierIndex) const;

    // "cached-model-catalog.json" in the studio's data folder, which this
    // creates when missing; empty when the studio has no data folder.
    static QString cachedCatalogPath();

signals:
    void catalogChanged();
    void lastErrorChanged();
    void dynamicDiscoverySourcesChanged();
    void brainStartersChanged();
    void catalogVersionChanged();
    void catalogRefreshedAtChanged();

private:
    void load();
    std::optional<CatalogEnvelope> newerCachedEnvelope() const;
    void loadBundle();
    void applyEnvelope(const CatalogEnvelope &envelope);
    void applyBareArray(const QList<CatalogEntry> &entries);
    void failLoad(const QString &message);

    void setCatalog(const QList<CatalogEntry> &catalog);
    void setLastError(const std::optional<QString> &error);
    void setDynamicDiscoverySources(const QStringList &sources);
    void setBrainStarters(const QList<BrainStarter> &starters);
    void setCatalogVersion(const QString &version);
    void setCatalogRefreshedAt(const std::optional<QDateTime> &refreshedAt);

    QList<CatalogEntry> m_catalog;
    std::optional<QString> m_lastError;
    QStringList m_dynamicDiscoverySources;
    QList<BrainStarter> m_brainStarters;
    QString m_catalogVersion;
    std::optional<QDateTime> m_catalogRefreshedAt;
};
