#pragma once

#include <QTest>
#include <QWindow>

// Test programs run side by side on one virtual display with no window
// manager, so another program's new window can take the keyboard focus at any
// moment: the window asks for it again until it holds it.
namespace WindowFocus {

inline bool activate(QWindow *window, int timeoutMs = 20000)
{
    return QTest::qWaitFor(
        [window] {
            if (!window->isActive())
                window->requestActivate();
            return window->isActive();
        },
        timeoutMs);
}

} // namespace WindowFocus

// Types Latin-1 text into the window, one key click per character.
inline void typeText(QWindow &window, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(&window, character.toLatin1());
}
