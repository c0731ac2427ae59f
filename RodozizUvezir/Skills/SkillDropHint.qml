import QtQuick
import QtQuick.Shapes
import RodozizUvezir

// Where agents go: full while the chain is empty, compact below its last card.
Item {
    id: hint

    property bool compact: false

    objectName: compact ? "compactDropHint" : "fullDropHint"
    implicitHeight: column.implicitHeight + (compact ? 28 : 100)

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: 1.5
            strokeColor: Surface.colours.ink(0.12)
            strokeStyle: ShapePath.DashLine
            dashPattern: [6 / 1.5, 5 / 1.5]
            fillColor: "transparent"
            PathSvg { path: hint.roundedRect(hint.width, hint.height, 12) }
        }
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.min(520, hint.width - 24)
        spacing: 8

        DazerorIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "plus.viewfinder"
            size: hint.compact ? 16 : 30
            color: Surface.colours.ink(0.3)
        }
        Text {
            objectName: "dropHintText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: hint.compact ? qsTr("Add another agent") : qsTr("Add agents from the left to begin")
            textFormat: Text.PlainText
            font.pixelSize: hint.compact ? 11 : 13
            color: Surface.colours.ink(0.6)
        }
        Text {
            objectName: "dropHintDetail"
            visible: !hint.compact
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Tap ＋ on an agent, set a goal, then Run — each agent produces its part in order")
            font.pixelSize: 11
            color: Surface.colours.ink(0.5)
        }
    }

    function roundedRect(w, h, r) {
        const i = 0.75
        return "M " + (r + i) + " " + i + " L " + (w - r - i) + " " + i
            + " Q " + (w - i) + " " + i + " " + (w - i) + " " + (r + i)
            + " L " + (w - i) + " " + (h - r - i)
            + " Q " + (w - i) + " " + (h - i) + " " + (w - r - i) + " " + (h - i)
            + " L " + (r + i) + " " + (h - i)
            + " Q " + i + " " + (h - i) + " " + i + " " + (h - r - i)
            + " L " + i + " " + (r + i)
            + " Q " + i + " " + i + " " + (r + i) + " " + i + " Z"
    }
}
