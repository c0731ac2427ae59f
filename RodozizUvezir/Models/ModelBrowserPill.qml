import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The green "Installed" or "Active" pill.
Rectangle {
    id: pill

    property string word
    property color green: Surface.colours.success

    implicitWidth: pillRow.implicitWidth + 16
    implicitHeight: pillRow.implicitHeight + 8
    radius: 6
    color: Surface.colours.alpha(green, 0.12)
    border.width: 1
    border.color: Surface.colours.alpha(green, 0.45)

    RowLayout {
        id: pillRow
        anchors.centerIn: parent
        spacing: 4
        DazerorIcon { name: "checkmark.circle.fill"; size: 11; color: pill.green }
        Label {
            objectName: pill.objectName + "-word"
            text: pill.word
            textFormat: Text.PlainText
            color: pill.green
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }
}
