import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One attached file: its symbol, its name (elided in the middle) and a
// remove button that drops every entry of the same file.
Rectangle {
    id: chip

    required property ChatPaneState paneState
    required property url fileUrl

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: Surface.colours.ink(0.06)

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: paneState.localPath(fileUrl)
    ToolTip.delay: 500

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        DazerorIcon {
            objectName: "chipIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.paneState.iconName(chip.fileUrl)
            size: 11
            color: Surface.colours.textSecondary
        }
        Text {
            objectName: "chipName"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.paneState.fileName(chip.fileUrl)
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textPrimary
            elide: Text.ElideMiddle
            width: Math.min(implicitWidth, 160)
        }
        DazerorPress {
            objectName: "chipRemove"
            anchors.verticalCenter: parent.verticalCenter
            contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 11; color: Surface.colours.textTertiary }
            onClicked: chip.paneState.removeAttachment(chip.fileUrl)
        }
    }
}
