#pragma once

#include <QString>

// The script texts the studio runs in its brain pages. Every text that goes
// into a page script passes through `jsString`, so a reply holding quotes,
// backslashes, carriage returns or line separators still gives a valid call.
namespace BrainScript {

// `text` as a JSON string literal, quotes included: `"` `\` and "/" escaped,
// \b \f \n \r \t, \u00XX for other control characters, U+2028 and U+2029
// escaped, a lone surrogate written as U+FFFD; everything else literal.
QString quoted(const QString &text);

// Text for a script string: line feeds become spaces (what the page shows),
// then the text is written as a string literal, quotes included.
QString jsString(const QString &text);

// The shortest decimal that reads back to `value`, always with a fractional
// part: 7.0, 0.5, 1000.0.
QString number(double value);

// True for the three states a brain page knows: "idle", "thinking", "speaking".
bool isBrainState(const QString &state);

// The brain-room page's update. `thoughtsJson` is inserted as an expression,
// so anything that is not JSON is sent as an empty list.
QString brainSphere(const QString &state, double modelBillions, double learnProgress, const QString &thoughtsJson);

QString appleThink(const QString &fragment);
QString applePulse();

// The document card's page: a fragment between the fixed head and the tail;
// a complete document unchanged but for light-page defaults ahead of its own
// styles.
QString documentPage(const QString &html);
// The brain-room page: the fixed head, the body fragment, the tail.
QString roomPage(const QString &bodyFragment);

} // namespace BrainScript

// The model size in billions the brain-room page draws, from a model id's
// size tag (":14b", ":1t" …); 7 when there is none.
double billionsFromModelID(const QString &modelID);
