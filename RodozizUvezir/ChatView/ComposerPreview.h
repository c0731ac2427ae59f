#pragma once

#include <QString>
#include <QStringView>

// How much of the composer's text its editor holds. Qt's text editor lays
// out and draws a paragraph at a cost that grows with the square of its
// length, so a huge paste would freeze the window for seconds. Texts beyond
// the budget stay whole in the pane's state (and are sent whole) while the
// editor shows their beginning, read-only. A message bubble's prose is held
// to the same budget.
namespace ComposerPreview {

// Characters in all.
inline constexpr qsizetype maxEditableLength = 100'000;
// The editor's layout cost: the sum over paragraphs of their squared
// lengths, here that of one 10 000-character paragraph.
inline constexpr qint64 maxLayoutCost = 10'000LL * 10'000LL;
// What the editor shows of a longer text: more than its tallest field holds.
inline constexpr qsizetype previewLength = 4'000;

bool fitsEditor(QStringView text);
// The beginning the editor shows of a text that does not fit.
QString preview(const QString &text);
// "Long text · 1000000 characters · Send sends all of it"
QString note(qsizetype length);
// "Long message · 1000000 characters · the first 4000 shown"
QString messageNote(qsizetype length, qsizetype shownLength);

} // namespace ComposerPreview
