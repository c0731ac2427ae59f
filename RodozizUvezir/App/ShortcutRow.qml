import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One shortcut row at the foot of the agent rail: symbol, label, and a
// chevron at the far end. The whole padded row takes the click, the empty
// middle included; `help` is its tooltip.
//     ShortcutRow { label: "Setup"; systemImage: "gearshape"; help: "…"; perform: () => … }
AbstractButton {
    id: row

    property string label
    property string systemImage
    property string help

    // A function without arguments, run on click.
    property var perform: null

    leftPadding: 8
    rightPadding: 8
    topPadding: 7
    bottomPadding: 7
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered && help.length > 0
    ToolTip.delay: 800
    ToolTip.text: help
    onClicked: {
        if (typeof perform === "function")
            perform()
    }

    background: Rectangle {
        radius: 6
        color: row.hovered ? Surface.colours.alpha(Surface.colours.textSecondary, 0.08) : "transparent"
    }

    contentItem: Row {
        spacing: 8
        Item {
            width: 18
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            DazerorIcon {
                objectName: "shortcutSymbol"
                anchors.centerIn: parent
                name: row.systemImage
                size: 12
                color: Surface.colours.textSecondary
            }
        }
        Text {
            id: title
            objectName: "shortcutLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.availableWidth - 18 - 9 - 3 * 8)
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.weight: Font.Medium
            color: Surface.colours.textPrimary
        }
        DazerorIcon {
            objectName: "shortcutChevron"
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.right"
            size: 9
            color: Surface.colours.textTertiary
        }
    }
}
