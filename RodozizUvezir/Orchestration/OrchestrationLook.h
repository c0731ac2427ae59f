#pragma once

#include <QColor>
#include <QString>

// The colours of the orchestration page. Its own: amber, the page's
// background and the data designer's blue; the named hues are the chat's;
// the secondary and tertiary text shades are the dark palette's. Each text
// colour reads at 4.5:1 or better on the page background.
namespace OrchestrationLook {

QColor amber();
QColor pageBackground();
QColor dataDesigner();
QColor secondary();
QColor tertiary();
// White, black, and any colour, at an opacity from 0 to 1.
QColor white(qreal opacity = 1);
QColor black(qreal opacity);
QColor alpha(const QColor &colour, qreal opacity);

// Text in `ink` on a capsule of `ink` at `tint` over a card of white at
// `cardWhite` over the page: the ink itself where it reads at 4.5:1, else
// lightened just enough.
QColor inkOnTint(const QColor &ink, qreal tint, qreal cardWhite);

} // namespace OrchestrationLook
