import QtQuick
import QtQuick.Controls
import RodozizUvezir

// "Browse free models": asks the studio to open the curated free-models
// browser. The page never opens it itself.
AbstractButton {
    id: button

    property SetupViewModel model
    property color tint: Surface.colours.accent

    objectName: "browseFreeModelsButton"
    padding: 0
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: "Open the curated free-models browser"

    onClicked: if (model !== null) model.browseFreeModels()

    contentItem: Row {
        spacing: 5
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4

        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "gift"
            size: 10
            color: button.tint
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Browse free models"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            // The lane's tint on its own pale wash reads below 4.5:1; the
            // icons carry the tint.
            color: Surface.colours.textPrimary
        }
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 9
            color: button.tint
        }
    }

    background: Rectangle {
        radius: 6
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.10)
        border.width: 1
        border.color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.35)
    }
}
