import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One cast in the workspace bar; the active one sits on a faint plate.
AbstractButton {
    id: pill

    property string label
    property bool isActive: false
    // Whether a change of `isActive` eases in (a pill click) or snaps (a new cast).
    property bool animated: false
    signal select()

    readonly property color primaryColour: Surface.colours.textPrimary
    readonly property color secondaryColour: Surface.colours.textSecondary

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    onClicked: select()

    contentItem: Text {
        objectName: "tabPillTitle"
        text: pill.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: pill.isActive ? Font.DemiBold : Font.Normal
        color: pill.isActive ? pill.primaryColour : pill.secondaryColour
        Behavior on color {
            enabled: pill.animated
            ColorAnimation { duration: 180; easing.type: Easing.InOutQuad }
        }
    }
    background: Rectangle {
        objectName: "tabPillPlate"
        radius: 8
        color: Surface.colours.ink(0.08)
        border.width: 1
        border.color: Surface.colours.ink(0.10)
        opacity: pill.isActive ? 1 : 0
        Behavior on opacity {
            enabled: pill.animated
            NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
        }
    }
}
