// How long the window stays frozen when a huge text lands in the chat
// composer: the time from setting the composer's text to the next frame the
// window shows, for one long line and for many short lines, and for
// emptying the composer again. Prints one line per measurement and the
// median of each.

#include "App/RodozizUvezirApp.h"
#include "ChatView/ChatPaneState.h"
#include "ChatView/ChatViewQmlTypes.h"
#include "Core/CoreQmlTypes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>

namespace {

// Five runs per case; median then takes the third smallest.
constexpr int repeats = 5;
// A two-minute wait for one frame; past that, the measurement stays -1.
constexpr int frameTimeoutMs = 120000;

// Milliseconds from `change` to the next swapped frame; -1 when none came.
qint64 timeToNextFrame(QQuickWindow &window, const std::function<void()> &change)
{
    // frameSwapped can be emitted on the render thread, and DirectConnection runs the lambda
    // there. The atomic compare-exchange records only the first swap and quits the loop only once.
    std::atomic<qint64> swappedAt{-1};
    QElapsedTimer clock;
    QEventLoop loop;
    const QMetaObject::Connection swapped = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            qint64 none = -1;
            // The quit is queued to the loop's own thread; it is delivered once exec runs.
            if (swappedAt.compare_exchange_strong(none, clock.elapsed()))
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // The timer is tied to the loop's lifetime, so a later measurement never sees a stale quit.
    QTimer::singleShot(frameTimeoutMs, &loop, &QEventLoop::quit);
    // The clock starts before change, so the time includes the setter's own work as well as layout
    // and rendering.
    clock.start();
    change();
    // Requests a frame even when change alters nothing visible; settle relies on this to get
    // frames.
    window.update();
    // If a frame swapped during change, the recorded time stands and the loop is skipped.
    if (swappedAt.load() < 0)
        loop.exec();
    QObject::disconnect(swapped);
    return swappedAt.load();
}

// Lets the window settle: a few frames with nothing changing.
void settle(QQuickWindow &window)
{
    for (int i = 0; i < 3; ++i)
        timeToNextFrame(window, [] {});
}

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    // Takes the upper middle. A timed-out -1 sorts first, so one timeout in five does not move the
    // median.
    return values.at(values.size() / 2);
}

void measure(QQuickWindow &window, ChatPaneState &state, const char *label, const QString &text)
{
    QList<qint64> pastes, clears;
    for (int i = 0; i < repeats; ++i) {
        settle(window);
        pastes << timeToNextFrame(window, [&] { state.setComposer(text); });
        settle(window);
        // The clear is timed from the filled composer, after settling.
        clears << timeToNextFrame(window, [&] { state.setComposer(QString()); });
        std::printf("%s: paste %lld ms, clear %lld ms (composer height %.0f)\n", label,
                    static_cast<long long>(pastes.last()), static_cast<long long>(clears.last()),
                    state.composerHeight());
        std::fflush(stdout);
    }
    std::printf("%s: median paste %lld ms, median clear %lld ms\n", label, static_cast<long long>(median(pastes)),
                static_cast<long long>(median(clears)));
}

} // namespace

int main(int argc, char *argv[])
{
    RodozizUvezirApp::prepareProcess();
    QApplication application(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerCoreQmlTypes(engine);
    registerChatViewQmlTypes();

    QQmlComponent component(&engine);
    // objectName lets findChild reach the state object below; the URL only names the inline
    // component in error messages.
    component.setData("import QtQuick\nimport RodozizUvezir\n"
                      "Rectangle { width: 720; height: 480; color: '#1c1c1e'\n"
                      "  ChatPaneState { id: paneState; objectName: 'paneState' }\n"
                      "  ChatComposerBar { anchors.left: parent.left; anchors.right: parent.right;"
                      " anchors.bottom: parent.bottom; paneState: paneState } }",
                      QUrl(QStringLiteral("file:///benchmarks/ComposerPaste.qml")));
    // root is declared before window, so it is destroyed after the window is.
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto *state = root->findChild<ChatPaneState *>(QStringLiteral("paneState"));
    QQuickWindow window;
    window.resize(720, 480);
    root->setParentItem(window.contentItem());
    window.show();

    // One line of 1,000,000 characters with no break.
    const QString oneLine(1'000'000, QLatin1Char('y'));
    QString lines;
    lines.reserve(1'000'000);
    // 80-character lines are added while the next one still fits: 12,500 lines, exactly 1,000,000
    // characters.
    while (lines.size() + 80 <= 1'000'000)
        lines += QString(79, QLatin1Char('x')) + QLatin1Char('\n');
    measure(window, *state, "1000000 characters on one line", oneLine);
    measure(window, *state, "1000000 characters in lines of 80", lines);
    return 0;
}
