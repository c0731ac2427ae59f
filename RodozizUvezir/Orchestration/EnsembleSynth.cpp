/*
 * Scores each lane's answer on four measures and picks the successful answer with the highest
 * weighted total. extractTerms turns the brief into a set of words once per call. Each answer is
 * then checked for raw hex colours and rem values, for coverage of those words, for a fenced html
 * or svg block, and for a grapheme length near idealLength. pickWinner reuses score, drops failed
 * results, and sorts stably so ties keep input order.
 */
#include "EnsembleSynth.h"

#include "Platform/Graphemes.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace EnsembleSynth {

namespace {

// Counted in user-perceived characters, not code units.
constexpr qsizetype shortestTerm = 3;
constexpr double idealLength = 1500;
// lengthScore is exp(-(n-1500)²/4,500,000). So 1,500 graphemes scores 1, and both 0 and 3,000
// score exp(-0.5), about 0.61.
constexpr double lengthSpread = 4'500'000;
// Twenty or more raw values bring tokenConformance down to 0.
constexpr double penaltyPerRawValue = 0.05;
// Every answer gets this same value when the brief yields no terms, which also avoids dividing by
// zero.
constexpr double briefMatchWithoutTerms = 0.5;

const QSet<QString> &stopWords()
{
    static const QSet<QString> words{"a",    "an",   "the",  "is",     "with",   "for",    "of",
                                     "to",   "and",  "or",   "that",   "this",   "my",     "your",
                                     "make", "create", "design", "build", "sketch"};
    return words;
}

// Unicode-aware \b and \d, as the brief's own language would read them; case-sensitive.
const QRegularExpression &rawHexColour()
{
    // '#fff' and '#12345678' match. '#123456789' does not, since \b needs a boundary after at most
    // eight hex digits.
    static const QRegularExpression pattern(QStringLiteral("#[0-9a-fA-F]{3,8}\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &rawRemValue()
{
    // 'margin:2rem' and '1.5 rem' match; 'p2rem' does not, because no word boundary falls between
    // 'p' and '2'.
    static const QRegularExpression pattern(QStringLiteral("\\b\\d+(\\.\\d+)?\\s*rem\\b"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

qsizetype matchCount(const QRegularExpression &pattern, const QString &text)
{
    qsizetype count = 0;
    for (auto matches = pattern.globalMatch(text); matches.hasNext(); matches.next())
        ++count;
    return count;
}

// A user-perceived character is part of a word when its base is a letter or a number.
bool isWordCharacter(QStringView cluster)
{
    if (cluster.isEmpty())
        return false;
    // Takes the first code point and joins a surrogate pair, so letters outside the basic plane
    // still count.
    char32_t base = cluster.front().unicode();
    if (cluster.front().isHighSurrogate() && cluster.size() > 1 && cluster[1].isLowSurrogate())
        base = QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return QChar::isLetterOrNumber(base);
}

// The brief's lower-cased words of at least three characters, stop words left out.
QSet<QString> extractTerms(const QString &brief)
{
    const QString text = brief.toLower();
    QSet<QString> terms;
    QString word;
    qsizetype wordLength = 0;
    // A word's length is counted in clusters, so a letter with a combining mark counts once toward
    // shortestTerm.
    const auto endWord = [&] {
        if (wordLength >= shortestTerm && !stopWords().contains(word))
            terms.insert(word);
        word.clear();
        wordLength = 0;
    };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each grapheme cluster either extends the current word or ends it. The final endWord flushes
    // a word that runs to the end of the text.
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).sliced(start, end - start);
        if (isWordCharacter(cluster)) {
            word += cluster;
            ++wordLength;
        } else {
            endWord();
        }
    }
    endWord();
    return terms;
}

double tokenConformance(const QString &content)
{
    // Empty content scores 0 rather than the 1 that having no raw values would give.
    if (content.isEmpty())
        return 0;
    const qsizetype rawValues = matchCount(rawHexColour(), content) + matchCount(rawRemValue(), content);
    return std::max(0.0, 1.0 - penaltyPerRawValue * double(rawValues));
}

// Plain substrings of the already lower-cased content.
double briefMatchScore(const QString &lowerContent, const QSet<QString> &terms)
{
    const auto found = std::count_if(terms.cbegin(), terms.cend(),
                                     [&](const QString &term) { return lowerContent.contains(term); });
    // terms is never empty here, since score substitutes briefMatchWithoutTerms first. Matching is
    // by substring, so the term 'card' is also found in 'discard'.
    return double(found) / double(terms.size());
}

// Only these exact opening fences count, and only when a closing fence follows.
bool hasArtifact(const QString &content)
{
    static const QStringList openings{"```html", "```HTML", "```svg", "```SVG"};
    const QString closing = QStringLiteral("```");
    for (const QString &opening : openings) {
        const qsizetype at = content.indexOf(opening);
        // The closing fence must come after the opening, so a lone ```html never counts.
        if (at >= 0 && content.indexOf(closing, at + opening.size()) >= 0)
            return true;
    }
    return false;
}

double lengthScore(const QString &content)
{
    const double off = double(Graphemes::count(content)) - idealLength;
    return std::exp(-(off * off) / lengthSpread);
}

} // namespace

double Score::total() const
{
    // Example: conformance 0.9, match 0.5, an artifact and length 1 give 0.36 + 0.15 + 0.2 + 0.1 =
    // 0.81.
    return 0.4 * tokenConformance + 0.3 * briefMatch + (artifactPresent ? 0.2 : 0.0) + 0.1 * lengthScore;
}

QList<Score> score(const QList<LaneResult> &results, const QString &brief)
{
    const QSet<QString> terms = extractTerms(brief);
    QList<Score> scores;
    scores.reserve(results.size());
    for (const LaneResult &result : results) {
        const double briefMatch =
            terms.isEmpty() ? briefMatchWithoutTerms : briefMatchScore(result.content.toLower(), terms);
        scores.append({result, tokenConformance(result.content), briefMatch, hasArtifact(result.content),
                       lengthScore(result.content)});
    }
    return scores;
}

std::optional<LaneResult> pickWinner(const QList<LaneResult> &results, const QString &brief)
{
    QList<Score> kept = score(results, brief);
    // Failed results are dropped only after scoring, so score itself still returns all of them.
    kept.removeIf([](const Score &scored) { return !scored.result.ok(); });
    // stable_sort with a strict > keeps earlier results first among equal totals.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Score &a, const Score &b) { return a.total() > b.total(); });
    if (kept.isEmpty())
        return std::nullopt;
    return kept.first().result;
}

} // namespace EnsembleSynth
