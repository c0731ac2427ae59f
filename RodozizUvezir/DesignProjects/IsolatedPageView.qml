import QtQuick
import QtWebEngine
import RodozizUvezir

// Model-made markup drawn on the thumbnails' profile (off the record, shared
// with no studio page, local addresses and files refused), with no web
// channel, no windows, no dialogs, no permissions and no navigation away from
// the page it was given. Scripts stay on: a design may need them. Made inside
// a WebViewHost, so it reads nothing around it: `show` gives it each page.
// Pages are served from memory by the profile's page scheme (HTML text loaded
// directly stops at 2 MB), each at an address of its own without a base.
WebEngineView {
    id: web

    readonly property string pageName: ThumbnailProfile.newPageName()
    // The address of the page last published: the one main-frame navigation let through.
    property url expectedUrl

    function show(page) {
        if (page === undefined || page === "")
            return
        expectedUrl = ThumbnailProfile.publish(pageName, page)
        url = expectedUrl
    }

    // Under the page where it paints nothing: transparent, or as a browser.
    property color pageColor: "transparent"

    profile: ThumbnailProfile.profile
    backgroundColor: pageColor
    activeFocusOnPress: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.javascriptCanPaste: false
    settings.localContentCanAccessFileUrls: false
    settings.localContentCanAccessRemoteUrls: false
    settings.pluginsEnabled: false
    settings.fullScreenSupportEnabled: false
    settings.screenCaptureEnabled: false
    settings.webRTCPublicInterfacesOnly: true
    settings.allowGeolocationOnInsecureOrigins: false
    settings.allowWindowActivationFromJavaScript: false
    settings.focusOnNavigationEnabled: false

    // A load the web engine loses on the way is started again.
    StalledLoadWatch {
        objectName: "stalledLoadWatch"
        view: web
        onStalled: {
            if (web.expectedUrl.toString() !== "")
                web.url = web.expectedUrl
        }
    }

    onNavigationRequested: (request) => {
        const address = request.url.toString()
        if (request.isMainFrame) {
            if (request.url.toString() !== expectedUrl.toString())
                request.reject()
            return
        }
        // Frames of the page may hold inline documents, nothing fetched.
        if (!(address.startsWith("about:") || address.startsWith("data:") || address.startsWith("blob:")))
            request.reject()
    }
    onFeaturePermissionRequested: (securityOrigin, feature) =>
                                  web.grantFeaturePermission(securityOrigin, feature, false)
    onNewWindowRequested: (request) => {}
    onJavaScriptDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onFileDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onColorDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onAuthenticationDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onContextMenuRequested: (request) => { request.accepted = true }
    onFullScreenRequested: (request) => request.reject()
    onRegisterProtocolHandlerRequested: (request) => request.reject()
    onSelectClientCertificate: (selection) => selection.selectNone()
    Component.onDestruction: ThumbnailProfile.withdraw(pageName)
}
