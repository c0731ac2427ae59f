#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

namespace Dazeror {

// One agent as the runtime knows it: its metadata, its soul text, an optional
// trained adapter, and where the package came from.
struct AgentPackage
{
    // Where a package came from; when two share an id, the higher rank is held.
    enum class Source { bundled, userInstalled, discovered, overlay };

    // The agent's "metadata.json": "id" and "displayName" are required texts;
    // the rest may be missing or null, but never of another JSON type.
    struct Metadata
    {
        QString id;
        QString displayName;
        std::optional<QString> role;
        std::optional<QString> tier;
        std::optional<QString> recommendedModelID;
        std::optional<QString> recommendedAdapter;
        std::optional<QString> accentHex;
        std::optional<bool> ragEnabled;

        static std::optional<Metadata> fromJson(const QByteArray &json);
        static std::optional<Metadata> fromJsonObject(const QJsonObject &object);
        // Required keys always, optional keys only when present.
        QJsonObject toJson() const;

        bool operator==(const Metadata &) const = default;
    };

    QString id;
    Metadata metadata;
    QString soulMarkdown; // exactly as read, not parsed
    std::optional<QUrl> adapterURL;
    Source source = Source::bundled;

    bool operator==(const AgentPackage &) const = default;
};

QString rawValue(AgentPackage::Source source);
std::optional<AgentPackage::Source> sourceFromRaw(const QString &raw);
// bundled 0, discovered 1, userInstalled 2, overlay 3.
int precedenceRank(AgentPackage::Source source);

} // namespace Dazeror

Q_DECLARE_METATYPE(Dazeror::AgentPackage)
