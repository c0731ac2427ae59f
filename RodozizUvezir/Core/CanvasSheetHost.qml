import QtQuick
import QtQuick.Controls
import RodozizUvezir

// Presents one sheet of the canvas while `shown` is true. The sheet is a
// Popup made from `sheet` with `sheetProperties`; a missing view leaves the
// sheet closed. How it went away is reported once: `dismissedByAction` for
// the sheet's own close action (its `dismissAction`, or its "closeButton"),
// `dismissedByWindow` for Escape or a click outside. Turning `shown` off
// closes it quietly; it comes back only when `shown` turns on again.
Item {
    id: host

    property Component sheet: null
    property bool shown: false
    property var sheetProperties: ({})
    readonly property var current: d.current

    signal dismissedByAction()
    signal dismissedByWindow()

    visible: false

    QtObject {
        id: d
        property var current: null
        property bool closingQuietly: false
        property bool actionTaken: false
    }

    // Once the change is complete: the sheet's properties may follow it.
    onShownChanged: Qt.callLater(sync)
    onSheetChanged: Qt.callLater(sync)
    Component.onCompleted: sync()
    // The sheet outlives this host by a moment (its parent is the host's
    // parent): it must not report its closing to a host that is gone.
    Component.onDestruction: {
        const popup = d.current
        if (popup) {
            d.current = null
            popup.closed.disconnect(host.sheetClosed)
            popup.destroy()
        }
    }

    function sync() {
        if (shown && sheet !== null && d.current === null)
            present()
        else if (!shown && d.current !== null)
            closeQuietly()
    }

    function present() {
        const popup = sheet.createObject(host.parent, sheetProperties)
        if (popup === null || typeof popup.open !== "function") {
            if (popup)
                popup.destroy()
            return
        }
        d.current = popup
        d.actionTaken = false
        // Escape and a click outside dismiss every sheet.
        popup.closePolicy = Popup.CloseOnEscape | Popup.CloseOnPressOutside
        popup.closed.connect(host.sheetClosed)
        if ("dismissAction" in popup)
            popup.dismissAction = host.takeAction
        const closeButton = PartnerViews.findChild(popup, "closeButton")
        if (closeButton && closeButton.clicked)
            closeButton.clicked.connect(host.takeAction)
        popup.open()
    }

    function takeAction() {
        if (d.actionTaken)
            return
        d.actionTaken = true
        dismissedByAction()
        if (d.current !== null)
            closeQuietly()
    }

    function closeQuietly() {
        d.closingQuietly = true
        d.current.close()
    }

    // The report waits for the end of the event: a close button that closes
    // its sheet before its action reaches us still counts as the action.
    function sheetClosed() {
        if (d.current !== null)
            Qt.callLater(host.finishClose)
    }

    function finishClose() {
        const popup = d.current
        if (popup === null || popup.opened)
            return
        const quiet = d.closingQuietly || d.actionTaken
        d.current = null
        d.closingQuietly = false
        popup.destroy()
        if (!quiet)
            dismissedByWindow()
    }
}
