/*
 * Builds and tears down the hosted item. Once QML has finished setting up the host, each content
 * setter calls createItem(), which always discards the current item and context before making new
 * ones. The waiting modes go through createItemIfDue() instead, which makes an item only when none
 * exists. mayCreate() holds both gates, waitForWindowFrame() arms the window-frame gate, and
 * readyComponent() supplies a component whose finished compile retries creation.
 */
#include "WebViewHost.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlInfo>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalBlocker>
#include <QTimer>

namespace {

void registerWebViewHost()
{
    qmlRegisterType<WebViewHost>("RodozizUvezir", 1, 0, "WebViewHost");
}

// Set on a window once a waiting host's moment has passed there: later
// hosts in it are made at once.
constexpr char windowSettledProperty[] = "webViewHostsMayStart";

} // namespace

// Runs when the library loads, before main, so QML can import the type as RodozizUvezir 1.0.
Q_CONSTRUCTOR_FUNCTION(registerWebViewHost)

WebViewHost::WebViewHost(QQuickItem *parent)
    : QQuickItem(parent)
{
}

WebViewHost::~WebViewHost()
{
    // No signal from here: whatever listens may be half gone already.
    const QSignalBlocker quiet(this);
    // Done explicitly, so the item goes before its context rather than in the order the host's
    // children would be deleted.
    destroyItem();
}

void WebViewHost::setView(QQmlComponent *view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
    if (isComponentComplete())
        createItem();
}

void WebViewHost::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    // Dropping the old component makes readyComponent() compile the new URL, since the QPointer
    // becomes null.
    delete m_sourceComponent.data();
    emit sourceChanged();
    if (isComponentComplete())
        createItem();
}

void WebViewHost::setProperties(const QVariantMap &properties)
{
    if (m_properties == properties)
        return;
    // Initial properties are applied only at creation, so a change rebuilds the item from scratch.
    m_properties = properties;
    emit propertiesChanged();
    if (isComponentComplete())
        createItem();
}

void WebViewHost::setMadeWhenShown(bool madeWhenShown)
{
    if (m_madeWhenShown == madeWhenShown)
        return;
    m_madeWhenShown = madeWhenShown;
    emit madeWhenShownChanged();
    createItemIfDue();
}

void WebViewHost::setMadeAfterWindowShows(bool madeAfterWindowShows)
{
    if (m_madeAfterWindowShows == madeAfterWindowShows)
        return;
    m_madeAfterWindowShows = madeAfterWindowShows;
    emit madeAfterWindowShowsChanged();
    if (m_madeAfterWindowShows)
        waitForWindowFrame();
    else
        createItemIfDue();
}

void WebViewHost::waitForWindowFrame()
{
    // Only one frame watch exists at a time: a new window or a repeated call replaces the old one.
    QObject::disconnect(m_frameWatch);
    QQuickWindow *shownIn = window();
    if (!m_madeAfterWindowShows || !shownIn)
        return;
    if (windowHasSettled()) {
        createItemIfDue();
        return;
    }
    // Swapped on the render thread; the host hears of it on its own.
    m_frameWatch = connect(shownIn, &QQuickWindow::frameSwapped, this, [this] {
        QObject::disconnect(m_frameWatch);
        // The timer is tied to the host, so it does not fire once the host is gone.
        QTimer::singleShot(afterWindowShowsDelayMs, Qt::PreciseTimer, this, [this] {
            if (QQuickWindow *shownIn = window())
                shownIn->setProperty(windowSettledProperty, true);
            createItemIfDue();
        });
    }, Qt::QueuedConnection);
    // Requests a frame so frameSwapped arrives even when nothing else in the window changes.
    shownIn->update();
}

void WebViewHost::createItemIfDue()
{
    if (isComponentComplete() && !m_item)
        createItem();
}

bool WebViewHost::windowHasSettled() const
{
    return window() && window()->property(windowSettledProperty).toBool();
}

void WebViewHost::componentComplete()
{
    QQuickItem::componentComplete();
    createItem();
}

void WebViewHost::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_item)
        m_item->setSize(newGeometry.size());
}

void WebViewHost::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Entering another window, or leaving one, restarts the wait for that window's frame.
    if (change == ItemSceneChange)
        waitForWindowFrame();
    // Told for the host's own visibility and for each ancestor's.
    if (change == ItemVisibleHasChanged && value.boolValue && !m_shown) {
        m_shown = true;
        if (m_madeWhenShown)
            createItemIfDue();
    }
}

bool WebViewHost::mayCreate() const
{
    if (m_madeAfterWindowShows && !windowHasSettled())
        return false;
    // Example: with madeWhenShown set, a host never shown and still hidden gives false; every
    // other case gives true.
    return !m_madeWhenShown || m_shown || isVisible();
}

QQmlComponent *WebViewHost::readyComponent()
{
    // An explicit view wins over source; with neither, the result is null.
    if (m_view || m_source.isEmpty())
        return m_view;
    if (!m_sourceComponent) {
        m_sourceComponent = new QQmlComponent(qmlEngine(this), m_source, QQmlComponent::Asynchronous, this);
        if (m_sourceComponent->isError())
            qmlWarning(this) << m_sourceComponent->errorString();
        // Connected once per component; a finished compile retries creation, which checks the
        // gates again.
        connect(m_sourceComponent, &QQmlComponent::statusChanged, this, [this](QQmlComponent::Status status) {
            if (status == QQmlComponent::Ready)
                createItemIfDue();
            else if (status == QQmlComponent::Error)
                qmlWarning(this) << m_sourceComponent->errorString();
        });
    }
    return m_sourceComponent->isReady() ? m_sourceComponent.data() : nullptr;
}

void WebViewHost::createItem()
{
    destroyItem();
    QQmlEngine *engine = qmlEngine(this);
    if ((!m_view && m_source.isEmpty()) || !engine || !mayCreate())
        return;
    QQmlComponent *view = readyComponent();
    if (!view)
        return;
    // Marks the host as shown, so a later rebuild, for example after a properties change, does not
    // wait for visibility again.
    m_shown = true;
    // Under the engine's root, not under the host's own context: that one
    // goes when the host's delegate is released, before the host is deleted.
    m_context = new QQmlContext(engine->rootContext(), this);
    QObject *created = view->createWithInitialProperties(m_properties, m_context);
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        if (created)
            qmlWarning(this) << "the view must be an Item";
        else
            qmlWarning(this) << view->errorString();
        delete created;
        delete m_context.data();
        return;
    }
    // Keeps the JavaScript garbage collector from deleting an item the host owns as both its
    // QObject parent and its visual parent.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    item->setParentItem(this);
    item->setSize(size());
    m_item = item;
    emit itemChanged();
}

void WebViewHost::destroyItem()
{
    if (!m_item && !m_context)
        return;
    // Noted before deletion, so itemChanged fires only when an item existed and not for a context
    // left on its own.
    const bool hadItem = m_item;
    // The item first, while its context still stands.
    delete m_item.data();
    delete m_context.data();
    if (hadItem)
        emit itemChanged();
}
