/*
 * Turns chat text into short thought fragments. snippets splits one message at sentence ends,
 * clean strips marks and bounds the length in graphemes, and json gathers up to two fragments from
 * each of the last eight messages into a JSON array. Nothing is kept between calls.
 */
#include "ThoughtFragmentBridge.h"

#include "BrainViews/BrainScript.h"
#include "Platform/Graphemes.h"

namespace ThoughtFragmentBridge {

namespace {

// Three below the 72 limit, so a cut text plus "..." stays within 72 graphemes.
constexpr qsizetype fragmentCutLength = 69;

QString withoutMarks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Only backticks, hashes and asterisks are dropped; underscores and other Markdown marks stay.
    for (const QChar c : text) {
        if (c != QLatin1Char('`') && c != QLatin1Char('#') && c != QLatin1Char('*'))
            out += c;
    }
    return out;
}

// One pass gives what replacing every pair of spaces until none is left gives.
QString singleSpaced(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out += c;
    }
    return out;
}

bool isFragmentSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char('\n');
}

} // namespace

QString clean(const QString &text)
{
    // Example: a 100-grapheme text gives a 73-grapheme head. That is over 72, so it becomes its
    // first 69 graphemes plus "...".
    const QString spaced = singleSpaced(withoutMarks(text).trimmed());
    // Counting stops at the limit: a long text costs no more than a short one.
    const QString head = Graphemes::left(spaced, longestFragment + 1);
    if (Graphemes::count(head) <= longestFragment)
        return spaced;
    return Graphemes::left(head, fragmentCutLength).trimmed() + QStringLiteral("...");
}

QStringList snippets(const QString &text)
{
    QStringList found;
    qsizetype start = 0;
    const qsizetype size = text.size();
    // i runs up to size inclusive, so the text after the last separator is a piece too; separators
    // themselves are dropped. "Hi. Ok? Then." gives "Hi" and "Ok", then stops.
    for (qsizetype i = 0; i <= size && found.size() < fragmentsPerMessage; ++i) {
        if (i < size && !isFragmentSeparator(text.at(i)))
            continue;
        const QString piece = clean(text.mid(start, i - start));
        if (!piece.isEmpty())
            found.append(piece);
        start = i + 1;
    }
    return found;
}

QString json(const QList<ChatMessage> &messages)
{
    QStringList fragments;
    // With ten messages the window starts at index 2; with eight or fewer it starts at 0.
    const qsizetype first = qMax<qsizetype>(0, messages.size() - messageWindow);
    for (qsizetype i = first; i < messages.size(); ++i) {
        const ChatMessage &message = messages.at(i);
        fragments += snippets(message.prose().isEmpty() ? message.body() : message.prose());
    }
    return json(fragments);
}

QString json(const QStringList &fragments)
{
    QString out;
    for (const QString &fragment : fragments) {
        // Entries are cleaned again here, so raw strings can be passed in directly.
        const QString cleaned = clean(fragment);
        if (cleaned.isEmpty())
            continue;
        out += out.isEmpty() ? QLatin1Char('[') : QLatin1Char(',');
        out += BrainScript::quoted(cleaned);
    }
    return out.isEmpty() ? QStringLiteral("[]") : out + QLatin1Char(']');
}

} // namespace ThoughtFragmentBridge
