#pragma once

#include <QList>
#include <QChar>
#include <QString>
#include <QStringList>

#include <algorithm>

// How the studio's trained models are named on an Ollama server. An agent's
// adapters on this machine share one prefix ("rodozizuvezirer-mac" for the
// designer, "dazeror<agent id>-mac" for every other agent); a rotation adapter
// adds a date and time stamp, "<prefix>-20250107-1432", optionally followed by
// more pieces and an Ollama tag. Larger trained brains are "o-<agent id>".
namespace TrainedAdapterNames {

inline const QString designerAgentID = QStringLiteral("designer");
inline const QString designerAdapterPrefix = QStringLiteral("rodozizuvezirer-mac");

// The prefix of the agent's trained adapters on this machine.
inline QString adapterPrefix(const QString &agentID)
{
    return agentID == designerAgentID ? designerAdapterPrefix : QStringLiteral("dazeror") + agentID + QStringLiteral("-mac");
}

// Listed names that discovery marks as trained (case-sensitive).
inline bool isTrainedModelName(const QString &name)
{
    return name.startsWith(QLatin1String("rodozizuvezirer-")) || name.startsWith(QLatin1String("o-sage"));
}

namespace detail {
// `count` code points, each with the Unicode number property.
inline bool isNumberRun(const QString &piece, qsizetype count)
{
    const QList<uint> codePoints = piece.toUcs4();
    return codePoints.size() == count
        && std::all_of(codePoints.begin(), codePoints.end(), [](uint point) { return QChar::isNumber(point); });
}
} // namespace detail

// A date-stamped adapter: the base (the name up to its first ":") begins with
// "dazeror" or "rodozizuvezirer", and after its first "-mac-" come an
// 8-digit date and a 4-digit time as the first two "-"-separated pieces.
inline bool isRotationAdapter(const QString &name)
{
    const QStringList tagPieces = name.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString base = tagPieces.isEmpty() ? name : tagPieces.first();
    if (!base.startsWith(QLatin1String("dazeror")) && !base.startsWith(QLatin1String("rodozizuvezirer")))
        return false;
    const qsizetype marker = base.indexOf(QLatin1String("-mac-"));
    if (marker < 0)
        return false;
    const QStringList stamp = base.mid(marker + 5).split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return stamp.size() >= 2 && detail::isNumberRun(stamp.at(0), 8) && detail::isNumberRun(stamp.at(1), 4);
}

// One agent's trained models, recognised by the start of their names.
struct AgentPrefix
{
    QString prefix;
    QString agentID;
};

// The prefixes whose newest model the Ollama discovery announces, in the
// order they are examined.
inline const QList<AgentPrefix> &announcedPrefixes()
{
    static const QList<AgentPrefix> prefixes = {
        {designerAdapterPrefix, designerAgentID},
        {QStringLiteral("dazerorbuilder-mac"), QStringLiteral("builder")},
        {QStringLiteral("dazerorcompanion-mac"), QStringLiteral("companion")},
        {QStringLiteral("dazerorreviewer-mac"), QStringLiteral("reviewer")},
        {QStringLiteral("o-designer"), QStringLiteral("designer")},
        {QStringLiteral("o-builder"), QStringLiteral("builder")},
        {QStringLiteral("o-companion"), QStringLiteral("companion")},
        {QStringLiteral("o-reviewer"), QStringLiteral("reviewer")},
        {QStringLiteral("o-data-designer"), QStringLiteral("data-designer")},
    };
    return prefixes;
}

// The agents' own brain models and trained adapters: the announced prefixes
// and the sage's. Model lists meant for picking a chat model leave them out.
inline const QStringList &agentModelPrefixes()
{
    static const QStringList prefixes = [] {
        QStringList list;
        for (const AgentPrefix &entry : announcedPrefixes())
            list << entry.prefix;
        list << QStringLiteral("o-sage");
        return list;
    }();
    return prefixes;
}

} // namespace TrainedAdapterNames
