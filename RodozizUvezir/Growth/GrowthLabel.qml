import QtQuick
import RodozizUvezir

// A symbol and a line of daemon text beside it, in the secondary style.
Row {
    id: label

    property string icon
    property string text

    spacing: 6

    DazerorIcon {
        name: label.icon
        color: Surface.colours.textSecondary
        size: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    Text {
        objectName: "labelText"
        width: label.width - 18
        text: label.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: Surface.colours.textSecondary
    }
}
