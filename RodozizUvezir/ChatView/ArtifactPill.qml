import QtQuick
import RodozizUvezir

// How many fenced artifacts a reply carried, and that they went to the
// design canvas. A label: it takes no clicks.
Rectangle {
    id: pill

    property int count: 1
    readonly property color purple: Surface.colours.purple

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: 6
    color: Surface.colours.alpha(purple, 0.12)
    border.width: 1
    border.color: Surface.colours.alpha(purple, 0.35)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right.square.fill"
            size: 9
            color: pill.purple
        }
        Text {
            objectName: "pillText"
            text: ChatViewText.pillText(pill.count)
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: pill.purple
        }
    }
}
