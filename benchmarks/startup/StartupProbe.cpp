#include "StartupProbe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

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
                QTimer::singleShot(webViewCensusMs, this, [this] { listWebViews(m_window->contentItem()); });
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
