#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The answer of an Ollama server's GET "/api/tags": {"models": [{"name",
// "size", "modified_at", "details", ...}]}. Unknown keys are ignored. A missing
// "models" or "name", or a "size" that is no 64-bit whole number, makes the
// whole answer unreadable; a "modified_at" that does not parse is only absent,
// and so are details of another shape.
struct OllamaTagsResponse
{
    struct Model
    {
        QString name;
        std::optional<qint64> size;
        std::optional<QDateTime> modifiedAt;
        // "details.family" and then "details.families", each named once.
        QStringList families;
    };

    QList<Model> models;

    static std::optional<OllamaTagsResponse> decode(const QByteArray &body, QString *error = nullptr);
};
