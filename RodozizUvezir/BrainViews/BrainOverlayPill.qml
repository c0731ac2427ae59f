import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A pill of the brain overlays: a symbol and a word in a stroked capsule,
// with hover help when it has some; a small spinner in place of the symbol
// while `busy`.
DazerorPress {
    id: pill

    property string symbol: "chevron.left"
    property string label: ""
    property string help: ""
    property bool busy: false

    Accessible.name: label
    ToolTip.visible: help !== "" && hovered
    ToolTip.delay: 500
    ToolTip.text: help

    background: Rectangle {
        radius: height / 2
        color: Surface.colours.ink(pill.hovered ? 0.12 : 0.08)
        border.width: 1
        border.color: Surface.colours.ink(0.14)
    }
    contentItem: Row {
        leftPadding: 14
        rightPadding: 14
        topPadding: 8
        bottomPadding: 8
        spacing: 7
        BusyIndicator {
            objectName: "pillSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.busy
            running: visible
            implicitWidth: 14
            implicitHeight: 14
            padding: 0
        }
        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !pill.busy
            name: pill.symbol
            size: 12
            color: Surface.colours.textPrimary
        }
        Text {
            objectName: "pillLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: pill.enabled ? Surface.colours.textPrimary : Surface.colours.textSecondary
        }
    }
}
