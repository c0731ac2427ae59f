#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// One adapter the publisher lists: the weights of one agent's ("child's")
// trained adapter and how to build an Ollama model from them.
struct AdapterManifestEntry
{
    Q_GADGET
    Q_PROPERTY(QString child MEMBER child)
    Q_PROPERTY(QString version MEMBER version)
    Q_PROPERTY(QString baseModel MEMBER baseModel)
    Q_PROPERTY(QString ollamaModelName MEMBER ollamaModelName)
    Q_PROPERTY(QString downloadURL MEMBER downloadURL)
    Q_PROPERTY(qint64 sizeBytes MEMBER sizeBytes)
    Q_PROPERTY(QString sha256 MEMBER sha256)
    Q_PROPERTY(QVariant trainingSamples READ trainingSamplesValue)
    Q_PROPERTY(QVariant evalScore READ evalScoreValue)
    Q_PROPERTY(QVariant releasedNotes READ releasedNotesValue)
public:
    QString child;
    QString version;
    QString baseModel;
    QString ollamaModelName;
    QString downloadURL;
    qint64 sizeBytes = 0;
    // Hex, in whatever letter case the publisher wrote it.
    QString sha256;
    std::optional<qint64> trainingSamples;
    std::optional<double> evalScore;
    std::optional<QString> releasedNotes;

    QJsonObject toJson() const;
    // Nothing, with the reason in `problem`, when a required key is missing
    // or any key holds the wrong type.
    static std::optional<AdapterManifestEntry> fromJson(const QJsonObject &object, QString *problem = nullptr);

    // The JSON key of the first field that must not reach a path, a file
    // name, a Modelfile line or the `ollama` tool as it stands; nothing when
    // all of them may.
    std::optional<QString> refusedKey() const;

    // "designer 20250301-0900"
    QString label() const { return child + QLatin1Char(' ') + version; }
    // "<ollama model name>.gguf"
    QString weightsFileName() const;
    // The Ollama build recipe: FROM, ADAPTER and the temperature, no final line feed.
    QByteArray modelfile() const;
    // What the staging folder's "manifest.json" says of these weights.
    QJsonObject stagedManifest() const;

    QVariant trainingSamplesValue() const;
    QVariant evalScoreValue() const;
    QVariant releasedNotesValue() const;

    bool operator==(const AdapterManifestEntry &) const = default;
};

// The publisher's whole list, read strictly: one bad entry refuses it all.
struct AdapterManifest
{
    qint64 schemaVersion = 0;
    QString publishedAt;
    QString publisher;
    QList<AdapterManifestEntry> adapters;

    QJsonObject toJson() const;
    static std::optional<AdapterManifest> fromJson(const QJsonObject &object, QString *problem = nullptr);
    // Bytes that must hold one manifest object.
    static std::optional<AdapterManifest> fromBytes(const QByteArray &bytes, QString *problem = nullptr);

    bool operator==(const AdapterManifest &) const = default;
};

Q_DECLARE_METATYPE(AdapterManifestEntry)
