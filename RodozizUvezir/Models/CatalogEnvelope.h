#pragma once

#include "BrainStarter.h"
#include "CatalogEntry.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

// The two shapes of a catalog document, for the catalog service only. The
// envelope and its version block are strict: a listed key of the wrong type,
// a "_meta" without "version" or one unreadable entry or starter refuses the
// whole document.
struct CatalogMetaBlock
{
    QString version;
    std::optional<qint64> schemaVersion;
    std::optional<QString> refreshedAt;
    std::optional<QString> notes;
};

struct CatalogEnvelope
{
    QList<CatalogEntry> entries;
    QStringList dynamicDiscovery;
    QList<BrainStarter> brainStarters;
    std::optional<CatalogMetaBlock> meta;

    static std::optional<CatalogEnvelope> decode(const QByteArray &bytes, QString *error = nullptr);
    // A bare JSON array of entries, accepted from the resource bundle only.
    static std::optional<QList<CatalogEntry>> decodeBareArray(const QByteArray &bytes, QString *error = nullptr);
};
