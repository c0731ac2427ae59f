#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QUrl>

class QQmlComponent;
class QQmlContext;

// Shows one item made from `view`, sized to the host, in a QML context that
// lives exactly as long as the host. A web view declared in a delegate or a
// Loader loses its context an event-loop turn before it is deleted, and a
// page callback in that gap (a navigation, a dialog, a context menu) finds no
// QML engine and brings the process down; a view made here keeps its context
// until the host deletes it.
//
// The object `view` makes sees none of the ids around the host: it is created
// in a context of its own. Give it what it needs through `properties`, set
// as it is made, or through `item`'s properties afterwards.
//     WebViewHost {
//         view: Component { DesignPageView {} }
//         properties: ({ bridge: pageBridge })
//     }
//
// With `source` in place of `view`, the host reads the view's file itself,
// in the background, when the view is due: a view that waits costs nothing
// at start, not even the reading of its file and of the modules it imports.
//     WebViewHost { madeAfterWindowShows: true; source: PartnerViews.url("Scene") }
//
// With `madeWhenShown`, a host that starts hidden makes its view (and with
// it a web renderer process) only the first time it is shown, and keeps it
// from then on: a page that may never be looked at costs nothing.
//
// With `madeAfterWindowShows`, the view waits until the host's window has
// shown a frame with the host in it, and half a second more: starting a web
// engine takes the GUI thread for a while, and a page that is only
// decoration should not hold back the window's first frame or its first key
// (nor should a view made for a moment while the window builds itself). Once
// that moment has passed in a window, later hosts there are made at once.
class WebViewHost : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQmlComponent *view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties NOTIFY propertiesChanged)
    Q_PROPERTY(QQuickItem *item READ item NOTIFY itemChanged)
    Q_PROPERTY(bool madeWhenShown READ madeWhenShown WRITE setMadeWhenShown NOTIFY madeWhenShownChanged)
    Q_PROPERTY(bool madeAfterWindowShows READ madeAfterWindowShows WRITE setMadeAfterWindowShows NOTIFY
                   madeAfterWindowShowsChanged)

public:
    explicit WebViewHost(QQuickItem *parent = nullptr);
    ~WebViewHost() override;

    QQmlComponent *view() const { return m_view; }
    void setView(QQmlComponent *view);
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties);
    QQuickItem *item() const { return m_item; }
    bool madeWhenShown() const { return m_madeWhenShown; }
    void setMadeWhenShown(bool madeWhenShown);
    bool madeAfterWindowShows() const { return m_madeAfterWindowShows; }
    void setMadeAfterWindowShows(bool madeAfterWindowShows);

    // How long after that frame the view is made.
    static constexpr int afterWindowShowsDelayMs = 500;

signals:
    void viewChanged();
    void sourceChanged();
    void propertiesChanged();
    void itemChanged();
    void madeWhenShownChanged();
    void madeAfterWindowShowsChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void createItem();
    // `view`, or the component read from `source`; null while it loads.
    QQmlComponent *readyComponent();
    bool mayCreate() const;
    void destroyItem();
    void waitForWindowFrame();
    bool windowHasSettled() const;
    // Made now, unless it exists or the host is still being set up.
    void createItemIfDue();

    QPointer<QQmlComponent> m_view;
    QUrl m_source;
    QPointer<QQmlComponent> m_sourceComponent;
    QVariantMap m_properties;
    QPointer<QQmlContext> m_context;
    QPointer<QQuickItem> m_item;
    bool m_madeWhenShown = false;
    bool m_shown = false;
    bool m_madeAfterWindowShows = false;
    QMetaObject::Connection m_frameWatch;
};
