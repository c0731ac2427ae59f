#pragma once

#include <QString>

// A message body's prose and how many fenced blocks it held. A fence is three
// backticks anywhere in the text; a closed block leaves the prose whole, with
// its language tag, and an unclosed fence stays prose.
namespace MessageContentSplitter {

struct Parts
{
    QString prose;
    int artifactCount = 0;
};

Parts split(const QString &body);

} // namespace MessageContentSplitter
