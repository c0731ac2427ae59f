#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The answer of an Ollama server's GET "/api/tags": {"models": [{"name",
// "size", "modified_at", ...}]}. Unknown keys are ignored. A missing
// "models" or "name", or a "size" that is no 64-bit whole number, makes the
// whole answer unreadable; a "modified_at" that does not parse is only absent.
struct OllamaTagsResponse
{
    struct Model
    {
        QString name;
        std::optional<qint64> size;
        std::optional<QDateTime> modifiedAt;
    };

    QList<Model> models;

    static std::optional<OllamaTagsResponse> decode(const QByteArray &body, QString *error = nullptr);
};
