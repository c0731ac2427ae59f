#include "StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace StartupProbe {
namespace {

constexpr auto probeKeyText = "k";
// Just before bench_Startup samples memory (5 s after the first frame) and
// stops reading: which web views are alive then.
constexpr int webViewCensusMs = 4500;

void printMoment(const char *name)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("%s %lld\n", name, static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
}

QQuickItem *findComposer(QQuickItem *item)
{
    if (!item)
        return nullptr;
    if (item->objectName() == QLatin1String("composerEditor") && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findComposer(child))
            return found;
    }
    return nullptr;
}

// "objectName<parent's<...": where a live web view sits, for finding who made it.
QByteArray itemPath(const QQuickItem *item)
{
    QByteArrayList names;
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            names << at->objectName().toUtf8();
    }
    return names.isEmpty() ? QByteArray(item->metaObject()->className()) : names.join('<');
}

void listWebViews(const QQuickItem *item)
{
    if (!item)
        return;
    if (item->inherits("QQuickWebEngineView")) {
        std::printf("web-view %s%s\n", itemPath(item).constData(), item->isVisible() ? "" : "(hidden)");
        std::fflush(stdout);
    }
    for (const QQuickItem *child : item->childItems())
        listWebViews(child);
}

int itemCount(const QQuickItem *item)
{
    int count = 1;
    for (const QQuickItem *child : item->childItems())
        count += itemCount(child);
    return count;
}

// Items made but not on screen: each hidden subtree under a shown parent,
// with its size, for finding views made before they are needed.
void listHiddenSubtrees(const QQuickItem *item, QList<QPair<int, QByteArray>> &found)
{
    for (const QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            found.append({itemCount(child), QByteArray(child->metaObject()->className()) + " in " + itemPath(child)});
        else
            listHiddenSubtrees(child, found);
    }
}

// What keeps the window drawing at rest: every running animation and
// repeating timer, by the item it sits in.
void listRunning(const QObject *object, const QQuickItem *within, QSet<const QObject *> &seen)
{
    if (seen.contains(object))
        return;
    seen.insert(object);
    if (auto *item = qobject_cast<const QQuickItem *>(object))
        within = item;
    const bool animation = object->inherits("QQuickAbstractAnimation") && object->property("running").toBool();
    const bool timer = object->inherits("QQmlTimer") && object->property("running").toBool()
                       && object->property("repeat").toBool();
    if (animation || timer)
        std::printf("  running %s in %s\n", object->metaObject()->className(),
                    within ? itemPath(within).constData() : "?");
    for (const QObject *child : object->children())
        listRunning(child, within, seen);
    if (auto *item = qobject_cast<const QQuickItem *>(object)) {
        for (const QQuickItem *child : item->childItems())
            listRunning(child, item, seen);
    }
}

// With STARTUP_PROBE_ITEMS set (for a start by hand with --run): how many
// items the window holds, and its largest hidden subtrees.
void listItems(const QQuickItem *root)
{
    if (!root || !qEnvironmentVariableIsSet("STARTUP_PROBE_ITEMS"))
        return;
    QList<QPair<int, QByteArray>> hidden;
    listHiddenSubtrees(root, hidden);
    std::sort(hidden.begin(), hidden.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    int hiddenTotal = 0;
    for (const auto &subtree : hidden)
        hiddenTotal += subtree.first;
    std::printf("items: %d in the window, %d of them hidden\n", itemCount(root), hiddenTotal);
    for (qsizetype i = 0; i < std::min<qsizetype>(hidden.size(), 20); ++i)
        std::printf("  hidden %5d %s\n", hidden.at(i).first, hidden.at(i).second.constData());
    QSet<const QObject *> seen;
    listRunning(root, root, seen);
    std::fflush(stdout);
}

// One watched window: the first swap types the key (through the GUI
// thread's queue, as a real key would wait), the first swap after the
// composer holds it counts as shown.
class WindowWatch : public QObject
{
public:
    explicit WindowWatch(QQuickWindow *window)
        : QObject(window)
        , m_window(window)
    {
        connect(window, &QQuickWindow::frameSwapped, this, [this] { onSwap(); }, Qt::DirectConnection);
    }

private:
    void onSwap()
    {
        if (!m_firstSwapSeen.exchange(true)) {
            printMoment("frame");
            QMetaObject::invokeMethod(this, [this] { typeKey(); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(this, [this] {
                QTimer::singleShot(webViewCensusMs, this, [this] {
                    listWebViews(m_window->contentItem());
                    listItems(m_window->contentItem());
                });
            }, Qt::QueuedConnection);
            return;
        }
        if (m_keyInComposer.load() && !m_keyShown.exchange(true))
            printMoment("key");
    }

    // The composer may be made after the first frame: the key waits for it.
    void typeKey()
    {
        QQuickItem *composer = findComposer(m_window->contentItem());
        if (!composer) {
            QTimer::singleShot(5, this, [this] { typeKey(); });
            return;
        }
        composer->forceActiveFocus();
        const QString text = QString::fromLatin1(probeKeyText);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_K, Qt::NoModifier, text);
        QGuiApplication::sendEvent(m_window, &press);
        QGuiApplication::sendEvent(m_window, &release);
        if (composer->property("text").toString().contains(text))
            m_keyInComposer.store(true);
        else
            printMoment("key-lost");
        m_window->update();
    }

    QPointer<QQuickWindow> m_window;
    std::atomic<bool> m_firstSwapSeen{false};
    std::atomic<bool> m_keyInComposer{false};
    std::atomic<bool> m_keyShown{false};
};

class ShowWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = qobject_cast<QQuickWindow *>(watched);
            if (window && !window->property("startupProbeWatched").toBool()) {
                window->setProperty("startupProbeWatched", true);
                new WindowWatch(window);
            }
        }
        return false;
    }
};

} // namespace

void install()
{
    printMoment("process");
    QCoreApplication::instance()->installEventFilter(new ShowWatch);
}

} // namespace StartupProbe
