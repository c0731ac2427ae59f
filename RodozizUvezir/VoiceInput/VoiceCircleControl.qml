import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A small round control of the voice views: a symbol on a disc, a tooltip
// and an action.
DazerorPress {
    id: control

    property string symbol
    property color tint: Surface.colours.accent
    property string help
    property real size: 30

    implicitWidth: size
    implicitHeight: size
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 500
    contentItem: TintedDisc {
        icon: control.symbol
        size: control.size
        tint: control.tint
        active: true
    }
}
