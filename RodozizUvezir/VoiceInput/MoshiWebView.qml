import QtQuick
import QtWebEngine
import RodozizUvezir

// The local full-duplex voice server's own page. Only that server's pages
// load (the first included); its origin gets the microphone and nothing
// else, without a prompt; media plays without a gesture; scripts open no
// windows. Each view has an off-the-record profile of its own, so nothing
// the page stored survives the overlay. Made inside a WebViewHost: `voice`
// and `address` are handed in as it is made.
WebEngineView {
    id: web
    objectName: "moshiWebView"

    property MoshiVoiceState voice
    property url address

    profile: WebEngineProfile { offTheRecord: true }
    // Loaded once, as the view is made: a later change of either input
    // does not reload the page.
    Component.onCompleted: {
        if (voice && voice.allowsNavigation(address))
            url = address
    }
    backgroundColor: "transparent"
    settings.playbackRequiresUserGesture: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localContentCanAccessFileUrls: false
    settings.pluginsEnabled: false
    settings.screenCaptureEnabled: false
    settings.allowWindowActivationFromJavaScript: false
    settings.focusOnNavigationEnabled: false

    onNavigationRequested: (request) => {
        if (!web.voice || !web.voice.allowsNavigation(request.url))
            request.reject()
    }
    onFeaturePermissionRequested: (securityOrigin, feature) => {
        const microphone = feature === WebEngineView.MediaAudioCapture
        web.grantFeaturePermission(securityOrigin, feature,
                                   microphone && web.voice !== null && web.voice.grantsMicrophone(securityOrigin))
    }
    onNewWindowRequested: (request) => {}
    onJavaScriptDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onFileDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onColorDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onAuthenticationDialogRequested: (request) => { request.accepted = true; request.dialogReject() }
    onFullScreenRequested: (request) => request.reject()
    onRegisterProtocolHandlerRequested: (request) => request.reject()
    onSelectClientCertificate: (selection) => selection.selectNone()
}
