// The text rules of SkillRegistry: skills from a soul, slugs and task tokens.
#include "SkillRegistry.h"

#include "Platform/Graphemes.h"
#include "Skills/SkillText.h"

#include <algorithm>

namespace {

// A slug is built from at most this many words of the title.
constexpr qsizetype slugPieces = 5;
// Tokens shorter than this many user-perceived characters are dropped.
constexpr qsizetype shortestToken = 3;

// A line containing this marker ends the skills section, as a heading does.
const QString autogenEnd = QStringLiteral("SAG-AUTOGEN-END");

QStringList linesOf(const QString &text)
{
    // "\r\n" is replaced before lone "\r", so Windows line ends do not become two line breaks.
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    return normalised.split(u'\n');
}

bool opensSkills(const QString &line)
{
    // Only the prefix is tested, case-insensitively and after trimming, so "## Skills and tools"
    // opens the section too.
    return line.trimmed().toLower().startsWith(QStringLiteral("## skills"));
}

struct Split
{
    QString title;
    QString detail;
};

// The first kind of separator found anywhere wins, at its first occurrence:
// "A - B — C" splits at the em dash.
Split splitBullet(const QString &bullet)
{
    // The array's order sets precedence: em dash, then en dash, then hyphen. Each needs a space on
    // both sides, so "re-use" never splits.
    static const QString separators[] = {QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "),
                                         QStringLiteral(" - ")};
    for (const QString &separator : separators) {
        const qsizetype at = bullet.indexOf(separator);
        if (at >= 0) {
            return {SkillText::trimHorizontal(bullet.left(at)),
                    SkillText::trimHorizontal(bullet.mid(at + separator.size()))};
        }
    }
    // With no separator, the whole bullet is the title and the detail is empty.
    return {bullet, QString()};
}

} // namespace

const QSet<QString> &SkillRegistry::stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word : {"a",    "an",    "the",   "is",   "with", "for",  "of",  "to",   "and",
                                 "or",   "that",  "this",  "every", "never", "from", "than", "into", "onto",
                                 "via",  "not",   "but",   "i",    "my",   "me",   "it",  "its",  "you",
                                 "your", "they",  "their", "we",   "our",  "by"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QList<SkillRegistry::Skill> SkillRegistry::parseSkills(const QString &soulText, const QString &agentID)
{
    const QStringList lines = linesOf(soulText);
    // Only the first skills heading counts.
    const auto heading = std::find_if(lines.cbegin(), lines.cend(), opensSkills);
    if (heading == lines.cend())
        return {};
    QList<Skill> skills;
    QSet<QString> takenSlugs;
    QMap<QString, int> nextSuffix;
    for (auto it = heading + 1; it != lines.cend(); ++it) {
        const QString line = SkillText::trimHorizontal(*it);
        // A "### " subheading is neither a section end nor a bullet, so it is skipped. Only a
        // level-two heading or the marker ends the section.
        if (line.startsWith(QStringLiteral("## ")) || line.contains(autogenEnd))
            break;
        // Only "- " and "* " bullets count; plain text and numbered lines are ignored.
        if (!line.startsWith(QStringLiteral("- ")) && !line.startsWith(QStringLiteral("* ")))
            continue;
        const QString bullet = SkillText::trimHorizontal(line.mid(2));
        if (std::optional<Skill> skill = makeSkill(bullet, agentID, takenSlugs, nextSuffix))
            skills.append(std::move(*skill));
    }
    return skills;
}

std::optional<SkillRegistry::Skill> SkillRegistry::makeSkill(const QString &bullet, const QString &agentID,
                                                             QSet<QString> &takenSlugs,
                                                             QMap<QString, int> &nextSuffix)
{
    if (bullet.isEmpty())
        return std::nullopt;
    const Split parts = splitBullet(bullet);
    // A bullet whose title part trims to nothing yields no skill.
    if (parts.title.isEmpty())
        return std::nullopt;

    QString base = slug(parts.title);
    // When the title yields no words, the slug is "skill" plus one more than the slugs taken so
    // far; the third skill in a soul gets "skill3".
    if (base.isEmpty())
        base = QStringLiteral("skill") + QString::number(takenSlugs.size() + 1);
    QString chosen = base;
    // Repeated titles get suffixes starting at 2: "Draft", "Draft", "Draft" give draft, draft-2,
    // draft-3.
    if (takenSlugs.contains(base)) {
        // Slugs are only ever added, so a suffix found taken stays taken:
        // the next search for this base starts where the last one ended.
        int suffix = nextSuffix.value(base, 2);
        while (takenSlugs.contains(base + u'-' + QString::number(suffix)))
            ++suffix;
        chosen = base + u'-' + QString::number(suffix);
        nextSuffix.insert(base, suffix + 1);
    }
    takenSlugs.insert(chosen);

    // Keywords come from the title and the detail together, deduplicated by the set.
    QStringList keywords = tokenize(parts.title + u' ' + parts.detail).values();
    // Sorted, so the same soul always gives equal skills.
    keywords.sort();
    return Skill{agentID + u'.' + chosen, agentID, parts.title, parts.detail, keywords};
}

QString SkillRegistry::slug(const QString &text)
{
    QStringList pieces = SkillText::words(text);
    if (pieces.size() > slugPieces)
        pieces.resize(slugPieces);
    return pieces.join(u'-');
}

QSet<QString> SkillRegistry::tokenize(const QString &text)
{
    QSet<QString> tokens;
    const QSet<QString> &stop = stopWords();
    for (const QString &piece : SkillText::words(text)) {
        // Fewer code units than the minimum can never make enough characters.
        if (piece.size() < shortestToken || stop.contains(piece) || tokens.contains(piece))
            continue;
        // Graphemes decide in the end, so a combining accent does not count as a character.
        if (Graphemes::count(piece) >= shortestToken)
            tokens.insert(piece);
    }
    return tokens;
}
