import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The top tool strip, so far only as the presenter of the model browser: it
// opens the browser each time "dazeror.openModelBrowser" arrives, and nothing
// else in the strip opens it. The application hands it the four services.
Item {
    id: strip

    property ModelCatalogService catalogService
    property ModelInstallerService installer
    property OllamaCatalogService ollamaCatalog
    property LMStudioCatalogService lmStudioCatalog
    property bool modelBrowserOpen: false
    readonly property var modelBrowser: browserLoader.item

    implicitHeight: 0

    Connections {
        target: NotificationCenter
        function onPosted(name, userInfo) {
            if (name === NotificationNames.dazerorOpenModelBrowser)
                strip.modelBrowserOpen = true
        }
    }

    Popup {
        id: browserPopup
        objectName: "modelBrowserPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: strip.modelBrowserOpen
        onClosed: strip.modelBrowserOpen = false
        background: null
        contentItem: Loader {
            id: browserLoader
            active: strip.modelBrowserOpen
            sourceComponent: ModelBrowserSheet {
                objectName: "modelBrowserSheet"
                catalogService: strip.catalogService
                installer: strip.installer
                ollamaCatalog: strip.ollamaCatalog
                lmStudioCatalog: strip.lmStudioCatalog
                onCloseRequested: strip.modelBrowserOpen = false
            }
        }
    }
}
