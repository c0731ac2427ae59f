import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import RodozizUvezir

// One agent's daily brief, played once from the start with sound:
//     BriefingSheet { agentID: "zoruviz"; url: "file:///…/zoruviz-daily-2026-12-10.mp4" }
// The presenter gives `dismissAction`; the close button and the end of the
// brief (two seconds after any end announcement) run it.
Popup {
    id: sheet

    property string agentID
    property url url
    property var dismissAction: null

    readonly property alias model: sheetState

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    padding: 0
    anchors.centerIn: Overlay.overlay
    width: parent ? Math.max(640, Math.min(880, parent.width - 40)) : 880
    height: parent ? Math.max(480, Math.min(600, parent.height - 40)) : 600

    function dismiss() {
        sheetState.disappear()
        if (typeof sheet.dismissAction === "function")
            sheet.dismissAction()
    }

    onAboutToShow: sheetState.appear()
    onClosed: sheetState.disappear()

    background: Rectangle { color: Surface.colours.surface; radius: 10 }

    BriefingSheetModel {
        id: sheetState
        agentID: sheet.agentID
        url: sheet.url
        onCloseRequested: sheet.dismiss()
    }

    contentItem: ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: Surface.colours.ink(0.04)
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                spacing: 10
                Text {
                    objectName: "briefTitle"
                    text: sheetState.title
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "briefDate"
                    text: sheetState.dateText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
                Item { Layout.fillWidth: true }
                DazerorPress {
                    objectName: "closeButton"
                    readonly property string tooltip: "Close"
                    ToolTip.visible: hovered
                    ToolTip.text: tooltip
                    onClicked: sheet.dismiss()
                    contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 18; color: Surface.colours.textSecondary }
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }

        Item {
            objectName: "videoArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                objectName: "briefVideoLoader"
                active: sheetState.clip !== null
                anchors.centerIn: parent
                // 16:9, as large as fits.
                width: Math.min(parent.width, parent.height * 16 / 9)
                height: width * 9 / 16
                sourceComponent: LoopingVideoView {
                    objectName: "briefVideo"
                    clip: sheetState.clip
                    fillMode: VideoOutput.PreserveAspectFit
                    Component.onCompleted: sheetState.videoShown()
                    Component.onDestruction: sheetState.videoHidden()
                }
            }

            Column {
                objectName: "briefLoading"
                visible: sheetState.clip === null
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Loading…"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 16
            color: Surface.colours.ink(0.04)
            Text {
                id: footer
                objectName: "briefFooter"
                anchors.centerIn: parent
                text: "Short & sweet · auto-cached daily · tap card again to replay"
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }
    }
}
