import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The brand lock-up at the leading end of the canvas header: the logo mark
// with its cyan glow, then the word mark with its dot over the tag line.
// A click on the mark asks for the brain view; hovering it shows the next
// live thought. The type beside it takes no clicks.
Item {
    id: logo


    readonly property color glowColour: Qt.rgba(0.196, 0.678, 0.902, 0.24)
    readonly property color dotColour: Qt.rgba(0.02, 0.71, 0.83, 1)
    readonly property string tooltip: "Dazeror — click to open the brain · hover for live thoughts"
    readonly property alias mark: brainMark

    implicitWidth: lockup.implicitWidth
    implicitHeight: 38

    Row {
        id: lockup
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Item {
            width: 38
            height: 38

            // A soft halo 8 points wide around the mark, strongest at its edge.
            Repeater {
                model: 8
                Rectangle {
                    objectName: index === 0 ? "brandGlow" : ""
                    anchors.centerIn: parent
                    width: 38 + 2 * (index + 1)
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(logo.glowColour.r, logo.glowColour.g, logo.glowColour.b,
                                          logo.glowColour.a * (1 - index / 8))
                }
            }

            DazerorBrainMark {
                id: brainMark
                objectName: "brandMark"
                size: 38
                showHoverThought: true
                tapAction: null
                ToolTip.visible: isHovering
                ToolTip.delay: 800
                ToolTip.text: logo.tooltip
            }
        }

        Column {
            objectName: "brandType"
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            Row {
                spacing: 3
                Text {
                    id: wordMark
                    objectName: "wordMark"
                    text: "DAZEROR"
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Black
                    font.letterSpacing: 3.5
                    color: Surface.colours.textPrimary
                }
                Rectangle {
                    objectName: "brandDot"
                    anchors.verticalCenter: wordMark.verticalCenter
                    width: 4
                    height: 4
                    radius: 2
                    color: logo.dotColour
                }
            }
            Text {
                objectName: "tagLine"
                text: "DESIGN · BUILD · SHIP"
                textFormat: Text.PlainText
                font.pixelSize: 7
                font.weight: Font.Medium
                font.letterSpacing: 1.6
                color: Surface.colours.textTertiary
            }
        }
    }
}
