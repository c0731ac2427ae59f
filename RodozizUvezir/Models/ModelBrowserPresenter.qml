import QtQuick
import QtQuick.Controls
import RodozizUvezir

// Shows the model browser as a modal sheet over its window while `open` is
// true. The sheet's close button, Escape or a row that leads elsewhere ask
// the owner to close it (`dismissed`); the owner decides what opens it. The
// popup exists only while open, so a closed browser leaves nothing in the
// window's overlay.
Item {
    id: presenter

    property ModelCatalogService catalogService
    property ModelInstallerService installer
    property OllamaCatalogService ollamaCatalog
    property LMStudioCatalogService lmStudioCatalog
    property bool open: false
    readonly property var modelBrowser: popupLoader.item !== null ? popupLoader.item.contentItem : null

    signal dismissed()

    implicitWidth: 0
    implicitHeight: 0

    Loader {
        id: popupLoader
        active: presenter.open
        sourceComponent: Popup {
            objectName: "modelBrowserPopup"
            parent: Overlay.overlay
            anchors.centerIn: parent
            modal: true
            focus: true
            padding: 0
            // The sheet answers Escape itself, after any sheet of its own.
            closePolicy: Popup.NoAutoClose
            visible: true
            background: null
            contentItem: ModelBrowserSheet {
                objectName: "modelBrowserSheet"
                catalogService: presenter.catalogService
                installer: presenter.installer
                ollamaCatalog: presenter.ollamaCatalog
                lmStudioCatalog: presenter.lmStudioCatalog
                onCloseRequested: presenter.dismissed()
            }
        }
    }
}
