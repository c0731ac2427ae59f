#pragma once

#include "support/PageProbe.h"
#include "support/WindowFocus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTest>

#include <functional>

// Retypes the design page's element `id` with the Type tool, as a tap on it
// and typing would, and ends the edit. The page needs the keyboard for the
// edit's focus and blur. Another test's window on the shared display can take
// the focus at any moment, and a page that loses it ends the edit, as it
// should: so the element is tapped again, with the focus back, until one edit
// went through whole. `currentView` names the page's view at each try, since
// a loaded machine can make it again.
inline bool retypeInPage(PageProbe &probe, QWindow *window, const std::function<QQuickItem *()> &currentView,
                         const QString &id, const QString &text)
{
    const QString element = QStringLiteral("var h = document.getElementById(%1[0]);")
                                .arg(QString::fromUtf8(QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact)));
    const QString tapUntilEditing =
        QStringLiteral("(function () { %1 if (!h.isContentEditable) h.dispatchEvent(new MouseEvent('click',"
                       " {bubbles: true, cancelable: true, view: window})); return h.isContentEditable; })()")
            .arg(element);
    const QString typeAndLeave =
        QStringLiteral("(function () { %1 if (!h.isContentEditable) return false;"
                       " h.innerText = %2[0]; h.blur(); return true; })()")
            .arg(element, QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)));
    for (int attempt = 0; attempt < 5; ++attempt) {
        QQuickItem *view = currentView();
        if (!view || !WindowFocus::activate(window))
            continue;
        view->forceActiveFocus();
        if (!QTest::qWaitFor([view] { return view->hasActiveFocus(); }, 20000))
            continue;
        if (probe.waitFor(view, tapUntilEditing, 20000) && probe.run(view, typeAndLeave).toBool())
            return true;
    }
    return false;
}
