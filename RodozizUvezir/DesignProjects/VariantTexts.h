#pragma once

#include <QList>
#include <QString>

// The fixed texts of the variants: the three styles, the prompt that asks
// for one styled alternative, and the card shown when no model wrote one.
namespace VariantTexts {

struct Style
{
    QString label;     // "Minimal"
    QString direction; // what the style asks of the design
};

// Minimal, Dense, Experimental: the order in which their work starts.
const QList<Style> &styles();

// The prompt for one style; the brief goes in exactly as given.
QString prompt(const QString &brief, const Style &style);

// How much of the brief a placeholder card repeats, in user-perceived characters.
inline constexpr qsizetype placeholderBriefLength = 80;

// Why a card stands in for a model's variant when no other reason is known.
inline const QString connectLaneLine = QStringLiteral("Connect a faster LLM lane in Setup to produce real variants.");

// The dashed card of a variant no model wrote: the style label (upper case),
// why, and the start of the brief. The label and the brief go in as they are,
// unescaped: the brief is the user's own text and the card only renders
// inside an isolated thumbnail. Its type is large enough to read at the
// thumbnail's 45 %.
QString placeholderCard(const QString &brief, const Style &style, const QString &why = connectLaneLine);

} // namespace VariantTexts
