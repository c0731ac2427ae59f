import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The live preview's ghost in place of the plane's page, with Keep and
// Discard. The ghost is model output: it is drawn in an isolated page view
// with no script of the studio's, so it cannot post edits or reach the studio.
Item {
    id: ghost
    objectName: "ghostPreview"

    required property GhostPreviewState ghostState
    readonly property alias view: host.item

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(0.05, 0.06, 0.09, 1)
        border.width: 1
        border.color: Colours.dark.alpha(Colours.dark.purple, 0.5)
    }

    WebViewHost {
        id: host
        anchors.fill: parent
        anchors.margins: 1
        view: Component { IsolatedPageView { objectName: "ghostWebView" } }
        onItemChanged: if (item) item.show(ghost.ghostState.page)
    }

    Connections {
        target: ghost.ghostState
        function onGhostChanged() { if (host.item) host.item.show(ghost.ghostState.page) }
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
