import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The header's routing badge: where the selected model runs, a direct Ollama
// host or the cluster route, with its own form for the vault agent. No action.
Item {
    id: routingBadge

    required property ChatPaneState paneState
    readonly property var badge: paneState.routingBadge
    readonly property bool present: badge !== null && badge !== undefined

    objectName: "routingBadge"
    visible: present
    implicitWidth: present ? row.implicitWidth + 12 : 0
    implicitHeight: present ? row.implicitHeight + 4 : 0

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "transparent"
        border.width: 1
        border.color: routingBadge.present
                      ? Surface.colours.alpha(routingBadge.badge.outline, 0.45)
                      : "transparent"
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        DazerorIcon {
            objectName: "routingBadgeSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: routingBadge.present ? routingBadge.badge.symbol : ""
            size: 9
            color: routingBadge.present ? routingBadge.badge.symbolColor : "transparent"
        }
        Text {
            objectName: "routingBadgeText"
            anchors.verticalCenter: parent.verticalCenter
            text: routingBadge.present ? routingBadge.badge.text : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: routingBadge.present && routingBadge.badge.semibold ? Font.DemiBold : Font.Normal
            color: Surface.colours.textSecondary
            maximumLineCount: 1
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && present
    ToolTip.text: present ? badge.tooltip : ""
    ToolTip.delay: 500
}
