/*
 * Walks the body from fence to fence, keeping the text outside each closed ``` pair as prose and
 * counting the pair. The text inside a closed pair is dropped, an unclosed fence and all that
 * follows it stay prose, and the prose is trimmed at the end.
 */
#include "MessageContentSplitter.h"

namespace MessageContentSplitter {

Parts split(const QString &body)
{
    static const QString fence = QStringLiteral("```");
    Parts parts;
    qsizetype cursor = 0;
    while (cursor < body.size()) {
        const qsizetype open = body.indexOf(fence, cursor);
        if (open < 0) {
            parts.prose += QStringView(body).mid(cursor);
            break;
        }
        parts.prose += QStringView(body).mid(cursor, open - cursor);
        const qsizetype close = body.indexOf(fence, open + fence.size());
        if (close < 0) {
            parts.prose += QStringView(body).mid(open);
            break;
        }
        ++parts.artifactCount;
        cursor = close + fence.size();
    }
    parts.prose = parts.prose.trimmed();
    return parts;
}

} // namespace MessageContentSplitter
