#pragma once

#include <QString>
#include <QStringList>

// Words as the knowledge search compares them: the text lower-cased, then cut
// at every code point that is neither a letter nor a number (Unicode
// properties, so accented letters and other scripts' digits stay inside
// words), empty pieces dropped.
namespace WordSet {
// The distinct words, in the order they first occur.
QStringList of(const QString &text);
} // namespace WordSet
