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

    // By name: the browser's types load when it first opens.
    Loader {
        id: popupLoader
        active: presenter.open
        Component.onCompleted: setSource(PartnerViews.url("ModelBrowserPopup"), { presenter: presenter })
    }
}
