import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The top tool strip, so far only as the presenter of the model browser: it
// opens the browser each time "dazeror.openModelBrowser" arrives, and nothing
// else in the strip opens it. The application hands it the four services.
// Inside the main window the window presents the browser, and the strip
// stands aside (`presentsModelBrowser` false) so there is only one sheet.
Item {
    id: strip

    property ModelCatalogService catalogService
    property ModelInstallerService installer
    property OllamaCatalogService ollamaCatalog
    property LMStudioCatalogService lmStudioCatalog
    property bool presentsModelBrowser: true
    property bool modelBrowserOpen: false
    readonly property var modelBrowser: presenter.modelBrowser

    implicitHeight: 0

    Connections {
        target: NotificationCenter
        function onPosted(name, userInfo) {
            if (name === NotificationNames.dazerorOpenModelBrowser && strip.presentsModelBrowser)
                strip.modelBrowserOpen = true
        }
    }

    ModelBrowserPresenter {
        id: presenter
        catalogService: strip.catalogService
        installer: strip.installer
        ollamaCatalog: strip.ollamaCatalog
        lmStudioCatalog: strip.lmStudioCatalog
        open: strip.modelBrowserOpen
        onDismissed: strip.modelBrowserOpen = false
    }
}
