import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A file a skill produced: click opens it (a plain document only; anything
// else is revealed), the context menu opens or reveals it.
DazerorPress {
    id: chip

    required property var artifact
    readonly property color green: Surface.colours.success

    background: Rectangle {
        radius: 6
        color: Surface.colours.alpha(chip.green, 0.08)
        border.width: 0.5
        border.color: Surface.colours.alpha(chip.green, 0.40)
    }
    contentItem: Row {
        spacing: 6
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        DazerorIcon {
            objectName: "skillChipIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.artifact.iconName
            size: 11
            color: chip.green
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.artifact.displayName
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Surface.colours.textPrimary
            elide: Text.ElideMiddle
            width: Math.min(implicitWidth, 260)
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: tag.implicitWidth + 8
            implicitHeight: tag.implicitHeight + 2
            radius: 3
            color: Surface.colours.alpha(Surface.colours.textSecondary, 0.15)
            Text {
                id: tag
                anchors.centerIn: parent
                text: chip.artifact.skillName
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
            }
        }
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right.square"
            size: 9
            color: Surface.colours.textSecondary
        }
    }

    ToolTip.visible: hovered
    ToolTip.text: "Open " + artifact.displayName
    ToolTip.delay: 500
    onClicked: ChatViewText.openArtifact(artifact.filePath)

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: menu.popup()
    }
    Menu {
        id: menu
        objectName: "skillChipMenu"
        MenuItem { objectName: "openItem"; text: "Open"; onTriggered: ChatViewText.openArtifact(chip.artifact.filePath) }
        MenuItem {
            objectName: "revealItem"
            text: "Reveal in File Manager"
            onTriggered: ChatViewText.revealArtifact(chip.artifact.filePath)
        }
    }
}
