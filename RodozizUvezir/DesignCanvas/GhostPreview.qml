import QtQuick
import QtQuick.Controls
import QtWebEngine
import RodozizUvezir

// The live preview's ghost in place of the plane's page, with Keep and
// Discard. The ghost is model output: it is drawn in a web view of the
// thumbnails' isolated profile with no web channel, no script of the studio's,
// no windows, dialogs or permissions, and no navigation away, so it cannot
// post edits or reach the studio.
Item {
    id: ghost
    objectName: "ghostPreview"

    required property GhostPreviewState ghostState
    readonly property alias view: web

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(0.05, 0.06, 0.09, 1)
        border.width: 1
        border.color: Colours.dark.alpha(Colours.dark.purple, 0.5)
    }

    WebEngineView {
        id: web
        objectName: "ghostWebView"
        anchors.fill: parent
        anchors.margins: 1

        // Set right before each load of ours: the one main-frame navigation let through.
        property bool expectingLoad: false

        function show(page) {
            if (page === "")
                return
            expectingLoad = true
            loadHtml(page)
        }

        profile: ThumbnailProfile.profile
        backgroundColor: "transparent"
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

        Component.onCompleted: show(ghost.ghostState.page)

        onNavigationRequested: (request) => {
            const address = request.url.toString()
            if (request.isMainFrame) {
                if (expectingLoad && address.startsWith("data:")) {
                    expectingLoad = false
                    return
                }
                request.reject()
                return
            }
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
    }

    Connections {
        target: ghost.ghostState
        function onGhostChanged() { web.show(ghost.ghostState.page) }
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8
        Surface.tone: Surface.Dark

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: liveLabel.implicitWidth + 12
            height: liveLabel.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            Text {
                id: liveLabel
                anchors.centerIn: parent
                text: "LIVE PREVIEW"
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: Colours.dark.textSecondary
            }
        }
        DazerorBorderedButton {
            objectName: "ghostDiscard"
            text: "Discard"
            onClicked: ghost.ghostState.discard()
        }
        DazerorBorderedButton {
            objectName: "ghostKeep"
            text: "Keep"
            onClicked: ghost.ghostState.keep()
        }
    }
}
