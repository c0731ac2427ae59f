/*
 * Builds prompt text from a Soul's fields. full() joins these parts in order: the identity header,
 * an optional backing-model line, the soul text between BEGIN and END markers (trimmed by
 * truncateAtSectionBoundary), a note when it was trimmed, and a token block for three agent ids.
 * framing() is a shorter form that uses bodyHead. When a soul has no display name or title, the
 * helpers fall back to the agent id and to "an agent".
 */
#include "SystemPrompt.h"

#include "Platform/Graphemes.h"

namespace SystemPrompt {

namespace {

QString nameOf(const Soul &soul, const QString &agentID)
{
    return soul.displayName.value_or(agentID);
}

QString roleOf(const Soul &soul)
{
    return soul.title.value_or(QStringLiteral("an agent"));
}

QString header(const Soul &soul, const QString &agentID)
{
    return QStringLiteral("You are %1, %2. Stay fully in this voice — adopt every identity, role, "
                          "and constraint described below.")
        .arg(nameOf(soul, agentID), roleOf(soul));
}

QString backingLine(const Soul &soul)
{
    if (!soul.backingDefault)
        return {};
    return QStringLiteral("Backing model (default): ") + *soul.backingDefault + u'\n';
}

// The note tells the model how much of the soul it is missing; the path is
// text for the model only.
QString truncationNote(const Soul &soul, const QString &agentID, const QString &soulText,
                       const QString &cut)
{
    // truncateAtSectionBoundary returns the text unchanged when it fits, so equal sizes mean
    // nothing was cut and no note is added.
    if (cut.size() == soulText.size())
        return {};
    // Counted in graphemes, like the budget, not in QString UTF-16 units.
    const qsizetype included = Graphemes::count(cut);
    return QStringLiteral("\n\n[...soul truncated at section boundary — %1 chars total; %2 included. "
                          "Full file at ~/.claude/data/souls/%3.md]")
        .arg(Graphemes::count(soul.fullBody))
        .arg(included)
        .arg(agentID);
}

QString tokenBlock(const QString &agentID, const ManifestSource &manifest)
{
    // The manifest is called only after the agent check passes, so other agents never run it; an
    // empty manifest also drops the heading.
    if (!carriesTokenBlock(agentID) || !manifest)
        return {};
    const QString text = manifest();
    if (text.isEmpty())
        return {};
    return QStringLiteral("\n\n# Design System Tokens (use ONLY these)\n") + text + u'\n';
}

} // namespace

bool carriesTokenBlock(const QString &agentID)
{
    return agentID == QLatin1String("designer") || agentID == QLatin1String("reviewer")
        || agentID == QLatin1String("builder");
}

QString full(const Soul &soul, const QString &agentID, qsizetype maxChars, const ManifestSource &manifest)
{
    // The charter is used as the soul text when fullBody is empty.
    const QString soulText = soul.fullBody.isEmpty() ? soul.charter : soul.fullBody;
    const QString cut = truncateAtSectionBoundary(soulText, maxChars);
    return header(soul, agentID) + u'\n' + backingLine(soul) + QStringLiteral("\n--- BEGIN SOUL ---\n")
        + cut + truncationNote(soul, agentID, soulText, cut) + QStringLiteral("\n--- END SOUL ---\n")
        + tokenBlock(agentID, manifest);
}

QString framing(const Soul &soul, const QString &agentID)
{
    return QStringLiteral("You are %1, %2. Stay in this voice.\n\n")
               .arg(nameOf(soul, agentID), roleOf(soul))
        + soul.bodyHead;
}

QString truncateAtSectionBoundary(const QString &text, qsizetype maxChars)
{
    // The prefix is the first maxChars graphemes. A negative budget becomes 0, which gives an
    // empty prefix and so an empty result for any non-empty text.
    const QString prefix = Graphemes::left(text, qMax<qsizetype>(maxChars, 0));
    if (prefix.size() == text.size())
        return text;
    // The cut falls before the heading's newline, so the partial section and its heading are
    // dropped. Example: "A\n## B\nlong" with maxChars 8 gives prefix "A\n## B\nl", the heading is
    // found at index 1, and the result is "A".
    if (const qsizetype heading = prefix.lastIndexOf(QLatin1String("\n## ")); heading >= 0)
        return prefix.left(heading);
    if (const qsizetype blank = prefix.lastIndexOf(QLatin1String("\n\n")); blank >= 0)
        return prefix.left(blank);
    return prefix;
}

} // namespace SystemPrompt
