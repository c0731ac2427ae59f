import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One agent of the souls card: the whole padded row opens that agent's soul
// dashboard, in the agent's accent (a text role of its hue, so the white
// initial and the label both read).
AbstractButton {
    id: row

    property string agentID
    property string displayName
    property string adapterName
    property color accent
    property int skillCount

    objectName: "soulRow_" + agentID
    padding: 4
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 800
    ToolTip.text: "Open " + displayName + "'s soul dashboard — capability scores, process flow, gap markers"

    background: Rectangle {
        radius: 8
        color: row.hovered ? Surface.colours.ink(0.04) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            radius: 16
            color: Surface.colours.alpha(row.accent, 0.85)

            Text {
                objectName: "soulInitial"
                anchors.centerIn: parent
                text: row.displayName.charAt(0)
                textFormat: Text.PlainText
                font.pixelSize: 19
                font.weight: Font.Bold
                color: Surface.colours.onAccent
            }
        }

        Column {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "soulName"
                width: parent.width
                text: row.displayName
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
                elide: Text.ElideRight
            }
            Text {
                objectName: "soulModelLine"
                width: parent.width
                text: row.adapterName + " · " + row.skillCount + " capabilities"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textSecondary
                wrapMode: Text.Wrap
            }
        }

        Text {
            objectName: "soulOpenLabel"
            text: "Open dashboard"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: row.accent
        }
        DazerorIcon {
            name: "chevron.right"
            size: 9
            color: row.accent
        }
    }
}
