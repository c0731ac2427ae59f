/*
 * Answers fixed questions about the built-in agents from static tables, and one question that
 * depends on the user defaults. Title and colour lookups scan a nine-row style table that also
 * holds the reviewer and builder, who are not offered. Only the active list reads the tier
 * setting, so it and its set are rebuilt on each call while the others are built once.
 */
#include "StandardAgents.h"

#include "Platform/UserDefaults.h"

namespace StandardAgents {

namespace {

struct AgentStyle
{
    // Refers to one of the header's inline id strings, which live for the whole program.
    const QString &id;
    const char *title;
    float red, green, blue;
};

const AgentStyle *styleOf(const QString &agentID)
{
    // Built on first call and searched with an exact, case-sensitive comparison.
    static const AgentStyle styles[] = {
        {overlordID, "M", 0.96f, 0.62f, 0.04f},       {zoruvizClaudeID, "Zoruviz", 0.66f, 0.33f, 0.97f},
        {oID, "O", 0.81f, 0.83f, 0.87f},              {companionID, "Companion", 0.61f, 0.44f, 0.94f},
        {designerID, "Designer", 0.02f, 0.71f, 0.83f}, {reviewerID, "Reviewer", 0.98f, 0.45f, 0.09f},
        {builderID, "Builder", 0.13f, 0.77f, 0.37f},   {vidediID, "Videdi", 0.09f, 0.64f, 0.29f},
        {lexID, "Lex", 0.85f, 0.18f, 0.55f},
    };
    for (const AgentStyle &style : styles) {
        if (style.id == agentID)
            return &style;
    }
    return nullptr;
}

qint64 globalTier()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Another tool may have changed the file since it was last read.
    defaults.sync();
    bool ok = false;
    // Surrounding spaces are dropped before parsing; a value that is not a whole number, such as
    // "1.5" or an empty one, fails the parse and reads as 0.
    const qint64 tier = defaults.value(globalTierKey).toString().trimmed().toLongLong(&ok);
    return ok ? tier : 0;
}

Agent seated(const QString &id, const char *title, const char *role, int seat, const char *color)
{
    // The id fills both of the first two arguments, the two optional arguments stay empty, and
    // every fallback agent starts as "ready".
    return Agent(id, id, QString::fromUtf8(title), QString::fromUtf8(role), seat, QString::fromLatin1(color),
                 std::nullopt, std::nullopt, QStringLiteral("ready"));
}

} // namespace

std::optional<QString> displayTitle(const QString &agentID)
{
    const AgentStyle *style = styleOf(agentID);
    return style ? std::optional(QString::fromLatin1(style->title)) : std::nullopt;
}

std::optional<QColor> accentColor(const QString &agentID)
{
    const AgentStyle *style = styleOf(agentID);
    return style ? std::optional(QColor::fromRgbF(style->red, style->green, style->blue)) : std::nullopt;
}

const QStringList &publicIDs()
{
    static const QStringList ids = {overlordID, zoruvizClaudeID, companionID, designerID, oID, vidediID, lexID};
    return ids;
}

const QSet<QString> &publicIDSet()
{
    // Built once from the same seven ids, so it matches publicIDs() in content.
    static const QSet<QString> ids(publicIDs().begin(), publicIDs().end());
    return ids;
}

QStringList activeIDs()
{
    if (globalTier() == 1)
        return {companionID, oID};
    return {overlordID, zoruvizClaudeID, companionID, designerID, oID};
}

QSet<QString> activeIDSet()
{
    // Rebuilt per call because the tier behind activeIDs() may change between calls.
    const QStringList ids = activeIDs();
    return QSet<QString>(ids.begin(), ids.end());
}

const QList<Agent> &fallbackBundled()
{
    // Seats follow list order; the hex colours here are written separately from the style table's
    // floats, so changing one does not change the other.
    static const QList<Agent> cast = {
        seated(overlordID, "M", "Your voice · directives · north-star calls", 0, "#f59e0b"),
        seated(zoruvizClaudeID, "Zoruviz", "Build partner · cross-domain judgment · code + design", 1, "#a855f7"),
        seated(companionID, "Companion", "Warm guide · recall · voice-first · hardware recs", 2, "#9c70f0"),
        seated(designerID, "Designer", "All-doing · plan · design · build · ship", 3, "#06b6d4"),
        seated(oID, "O", "Vault sage · researcher · deep memory · craft specialist", 4, "#cfd3de"),
        seated(vidediID, "Videdi", "Markets · equity research · signals · daily brief", 5, "#16a34a"),
        seated(lexID, "Lex", "Corporate sales · Informatica × Salesforce · strategy · outreach", 6, "#d92e8c"),
    };
    return cast;
}

} // namespace StandardAgents
