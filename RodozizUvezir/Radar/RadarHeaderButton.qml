import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// A small bordered header button: a symbol and a label at 11 points.
DazerorBorderedButton {
    id: button

    contentItem: Row {
        spacing: 4
        opacity: button.enabled ? 1 : 0.45
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon.name
            size: 11
            color: button.textColour
        }
        Text {
            objectName: "buttonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: button.textColour
        }
    }
}
