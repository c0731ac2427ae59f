#pragma once

#include "Core/LLM.h"
#include "DazerorRuntime/Expected.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ModelCatalogService;

// Answers one prompt with several models at once: splits the prompt into parts
// by keyword, gives each part one of the selected models by the models'
// catalog capability tags, runs all the calls side by side and merges the
// answers into one reply. Holds no state and makes no model call of its own:
// callers hand in `invoke`, which performs one call.
class MultiModelRouter
{
public:
    enum class Part { code, design, reasoning, general };

    // The sub-prompt of each part the prompt touches; iterates in Part order.
    using PartMap = QMap<Part, QString>;

    struct ModelAssignment
    {
        LLM model;
        QString subPrompt;
        Part part = Part::general;
        // Where to run the model instead of its own host; assign() leaves it
        // empty for the caller's memory plan to fill.
        std::optional<LLMHost> overrideHost;

        bool operator==(const ModelAssignment &) const = default;
    };

    // One model's answer. Not the runtime's Dazeror::LaneResult.
    struct LaneResult
    {
        QString modelID;
        QString modelDisplayName;
        QString part; // the part's raw value
        QString response;
        qint64 latencyMs = 0;
        qint64 tokenCount = 0; // runs of non-white-space characters

        bool operator==(const LaneResult &) const = default;
    };

    // One model call: model, prompt, system text, optional host to run it on.
    // A failure is an error value; a thrown exception counts as one too.
    using Invoke = std::function<QCoro::Task<Dazeror::Expected<QString>>(
        LLM model, QString prompt, QString system, std::optional<LLMHost> overrideHost)>;

    // The capability tags of a model's catalog entry, or nothing when the
    // catalog has no entry. byID is asked first with the model's id, then
    // byName with its name.
    struct CatalogLookup
    {
        std::function<std::optional<QStringList>(const QString &modelID)> byID;
        std::function<std::optional<QStringList>(const QString &name)> byName;
    };

    static inline const QString mergerSystemPrompt = QStringLiteral(
        "You are a synthesis assistant. Combine multi-source responses into one coherent answer.");

    MultiModelRouter() = default;

    // "code", "design", "reasoning", "general" (case-sensitive).
    static QString rawValue(Part part);
    static std::optional<Part> partFromRaw(const QString &raw);
    // The catalog capability tag that qualifies a model for the part:
    // "code", "vision", "reasoning", "general".
    static QString capabilityTag(Part part);
    static const QList<Part> &allParts();

    // Every part whose keywords occur in the lower-cased prompt, each with the
    // whole prompt as given; general alone when none does.
    static PartMap classify(const QString &prompt);

    // One assignment per part in Part order, to the first model of the pool
    // whose tags qualify it (else the pool's first), each model used once;
    // models left over answer general. Empty models give no assignment.
    static QList<ModelAssignment> assign(const PartMap &parts, const QList<LLM> &models,
                                         const ModelCatalogService &catalog);
    static QList<ModelAssignment> assign(const PartMap &parts, const QList<LLM> &models,
                                         const CatalogLookup &catalog);

    // Runs every assignment at once; results in the order the calls finish,
    // failed calls left out. Waits for every call (each bounds its own time).
    static QCoro::Task<QList<LaneResult>> fanOut(QList<ModelAssignment> assignments, QString system,
                                                 Invoke invoke);

    // No results: ""; one: its response; more: the merger's answer to the
    // synthesis prompt, or the merger's error.
    static QCoro::Task<Dazeror::Expected<QString>> merge(QList<LaneResult> results, QString originalPrompt,
                                                         LLM merger, std::optional<LLMHost> mergerHost,
                                                         Invoke invoke);

    // The prompt merge() sends for two or more results.
    static QString synthesisPrompt(const QList<LaneResult> &results, const QString &originalPrompt);
    static qint64 tokenCount(const QString &text);
};
