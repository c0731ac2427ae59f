#include "CommentDraft.h"

#include <cstdio>

namespace {

QString percent(double fraction)
{
    // Room for every digit of the largest double: a drop far outside the
    // page still prints in full.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", fraction * 100);
    return QString::fromLatin1(text);
}

} // namespace

QString CommentDraft::header(double x, double y)
{
    return QStringLiteral("Comment at (") + percent(x) + QStringLiteral("%, ") + percent(y) + QStringLiteral("%)");
}
