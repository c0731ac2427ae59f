import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The wide caption card along a window's foot: a chip with where the voice
// loop stands, the words heard or what the agent is doing, and a stop
// button. Shown only with a profile that has voice mode on, while the loop runs.
Item {
    id: overlay

    readonly property VoiceModeViewState look: look

    VoiceModeViewState {
        id: look
        objectName: "transcriptOverlayLook"
    }

    Rectangle {
        id: card
        objectName: "transcriptOverlayCard"
        Surface.tone: Surface.Dark
        visible: opacity > 0
        opacity: look.transcriptCardVisible ? 1 : 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: look.transcriptCardVisible ? 24 : -height
        width: Math.min(720, parent.width - 48)
        height: row.implicitHeight + 20
        radius: 14
        color: Surface.colours.alpha(Surface.colours.surface, 0.96)
        border.width: 1
        border.color: Surface.colours.ink(0.1)
        Behavior on opacity { NumberAnimation { duration: 250 } }
        Behavior on anchors.bottomMargin { SpringAnimation { spring: 4; damping: 0.85 } }

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: -6
            radius: parent.radius
            color: Surface.colours.ink(0.35)
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 12

            Rectangle {
                objectName: "transcriptOverlayChip"
                Layout.preferredWidth: chipRow.implicitWidth + 20
                Layout.preferredHeight: chipRow.implicitHeight + 10
                radius: height / 2
                color: Surface.colours.alpha(look.chipColour, 0.12)
                border.width: 1
                border.color: Surface.colours.alpha(look.chipColour, 0.45)
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: look.chipSymbol
                        size: 12
                        color: look.chipColour
                        SequentialAnimation on opacity {
                            running: look.listening || look.thinking
                            loops: Animation.Infinite
                            NumberAnimation { to: 0.4; duration: 600 }
                            NumberAnimation { to: 1; duration: 600 }
                            onRunningChanged: if (!running) parent.opacity = 1
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: look.chipWord
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: look.chipColour
                    }
                }
            }

            Text {
                id: caption
                objectName: "transcriptOverlayText"
                Layout.fillWidth: true
                // Two lines at most; a longer text keeps its first and last words.
                text: look.shortenMiddle(look.displayText, caption.font, caption.width, 2)
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Surface.colours.textPrimary
                wrapMode: Text.Wrap
                maximumLineCount: 2
                horizontalAlignment: Text.AlignLeft
            }

            DazerorPress {
                objectName: "transcriptOverlayStop"
                ToolTip.visible: hovered
                ToolTip.text: "Stop voice mode (Esc)"
                contentItem: DazerorIcon {
                    name: "stop.circle.fill"
                    size: 18
                    color: Surface.colours.textSecondary
                }
                onClicked: look.stop()
            }
        }
    }
}
