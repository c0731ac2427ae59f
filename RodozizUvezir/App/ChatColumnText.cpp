/*
 * Maps engine values to the words the chat column shows: a compute-surface label from the dispatch
 * host, an agent's stage title and the chatting caption. The singleton exposes these to QML. It
 * converts between QVariant null and std::optional, and adds a lookup for an agent's accent
 * colour.
 */
#include "ChatColumnText.h"

#include "Core/StandardAgents.h"
#include "Platform/TextCase.h"

#include <QColor>
#include <QHash>

namespace ChatColumnText {

std::optional<QString> activeSurfaceLabel(bool isSending, const std::optional<QString> &dispatchHost)
{
    if (!isSending || !dispatchHost)
        return std::nullopt;
    // The checks run in order and are case-sensitive. For example, "mac-cloud" misses the exact
    // "mac" test and becomes "Cloud", while "Cloud1" matches nothing.
    const QString &host = *dispatchHost;
    if (host == QLatin1String("mac"))
        return QStringLiteral("This machine");
    if (host == QLatin1String("windows") || host == QLatin1String("zode1"))
        return QStringLiteral("Zode1");
    if (host.contains(QLatin1String("cloud"), Qt::CaseSensitive))
        return QStringLiteral("Cloud");
    return std::nullopt;
}

QString stageDisplayName(const QString &agentID)
{
    // Built once per process. The lookup matches the id exactly, so "Designer" falls through to
    // the capitalised fallback.
    static const QHash<QString, QString> titles{
        {QStringLiteral("companion"), QStringLiteral("Companion")},
        {QStringLiteral("designer"), QStringLiteral("Designer")},
        {QStringLiteral("builder"), QStringLiteral("Builder")},
        {QStringLiteral("reviewer"), QStringLiteral("Reviewer")},
        {QStringLiteral("o"), QStringLiteral("O")},
        {QStringLiteral("videdi"), QStringLiteral("Videdi")},
        {QStringLiteral("lex"), QStringLiteral("Lex")},
        {QStringLiteral("overlord"), QStringLiteral("Overlord")},
        {QStringLiteral("zoruviz-claude"), QStringLiteral("Zoruviz")},
    };
    return titles.value(agentID, TextCase::capitalisedWords(agentID));
}

QString chattingCaption(const QString &targetAgent)
{
    return QStringLiteral("Chatting with ")
           + TextCase::capitalisedWords(targetAgent, TextCase::WordBreak::blankOrHyphen);
}

} // namespace ChatColumnText

QVariant ChatColumnTextSingleton::activeSurfaceLabel(bool isSending, const QVariant &dispatchHost) const
{
    std::optional<QString> host;
    // An undefined and a null QML value both mean no host, which gives a null label.
    if (dispatchHost.isValid() && !dispatchHost.isNull())
        host = dispatchHost.toString();
    const std::optional<QString> label = ChatColumnText::activeSurfaceLabel(isSending, host);
    return label ? QVariant(*label) : QVariant();
}

QColor ChatColumnTextSingleton::stageAccent(const QString &agentID) const
{
    // An agent with no accent colour gets the fallback blue, which is (0.4, 0.78, 1.0) in RGB
    // fractions.
    return StandardAgents::accentColor(agentID).value_or(QColor::fromRgbF(0.4f, 0.78f, 1.0f));
}
