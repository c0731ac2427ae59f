import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The iterate chip of a designer reply's artifact row: runs the
// designer/critic loop on the reply's design. While a loop runs no chip can
// be pressed, and only the chip of the reply it works on shows its progress.
// Without a chat model of this machine no chip can be pressed either, and
// the help says how to get one: the hover is the host's, since a disabled
// button hears none.
Item {
    id: host

    required property ChatReplyActions actions
    required property string body
    readonly property alias button: chip

    implicitWidth: chip.implicitWidth
    implicitHeight: chip.implicitHeight

    HoverHandler { id: helpHover }

    AbstractButton {
        id: chip
        objectName: "iterateChip"
        anchors.fill: parent

        readonly property ChatReplyActions actions: host.actions
        readonly property string body: host.body
        readonly property bool running: actions.iterating && actions.iteratesOn(body)
        readonly property color cyan: Surface.colours.cyan

        enabled: !actions.iterating && !actions.iterateBlocked
        hoverEnabled: true
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        ToolTip.visible: helpHover.hovered
        ToolTip.text: chip.actions.iterateHelp
        ToolTip.delay: 500

        contentItem: Row {
            spacing: 4
            BusyIndicator {
                objectName: "iterateProgress"
                visible: chip.running
                running: chip.running
                width: 16
                height: 16
                scale: 0.65
                anchors.verticalCenter: parent.verticalCenter
            }
            DazerorIcon {
                visible: !chip.running
                name: "arrow.triangle.2.circlepath"
                size: 9
                color: Surface.colours.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "iterateLabel"
                text: (chip.actions.iterateLabel, chip.actions.iterateLabelFor(chip.body))
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: chip.running ? chip.cyan : Surface.colours.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        background: Rectangle {
            radius: 6
            color: Surface.colours.alpha(chip.cyan, chip.running ? 0.18 : 0.05)
            border.width: 1
            border.color: Surface.colours.alpha(chip.cyan, chip.running ? 0.5 : 0.25)
        }

        onClicked: actions.triggerIterate(body)
    }
}
