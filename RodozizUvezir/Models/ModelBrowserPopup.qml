import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The model browser's modal sheet, made by its presenter while open; the
// browser's services and its close request go through the presenter.
Popup {
    required property Item presenter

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
