import QtQuick
import QtWebEngine

// Stops a web view's load of which nothing has arrived for `limit`
// milliseconds and asks its owner to load `address` again, at most
// `restartLimit` times until a load finishes. The studio's own pages come
// from disk or memory and arrive at once; one still waiting after seconds is
// a navigation the web engine has lost (seen on a crowded machine), and the
// view would otherwise stay empty for good. Stopping it also lets the
// engine's other held-up loads go on. Only the owner knows how it loaded the
// page, so it does the loading again.
//     WebEngineView {
//         id: page
//         StalledLoadWatch { view: page; onStalled: (address) => page.url = address }
//     }
QtObject {
    id: watch

    property Item view: null
    property int limit: 10000
    property int restartLimit: 2
    readonly property int restarts: m_restarts

    signal stalled(url address)

    property int m_restarts: 0

    // The progress the engine shows for a navigation it has begun before
    // anything has arrived; a lost one sits at nothing or at this.
    readonly property int m_startedProgress: 10

    readonly property Timer m_clock: Timer {
        interval: watch.limit
        running: watch.view !== null && watch.view.loading && watch.view.loadProgress <= watch.m_startedProgress
                 && watch.m_restarts < watch.restartLimit
        onTriggered: {
            const address = watch.view.url
            watch.m_restarts += 1
            console.warn("Nothing of a web page arrived in " + watch.limit + " ms; it is loaded again: " + address)
            watch.view.stop()
            watch.stalled(address)
        }
    }

    readonly property Connections m_finish: Connections {
        target: watch.view
        // Not on progress 100: a stopped load reports that too.
        function onLoadingChanged(request) {
            if (request.status === WebEngineView.LoadSucceededStatus)
                watch.m_restarts = 0
        }
    }
}
