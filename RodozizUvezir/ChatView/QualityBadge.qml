import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The header's quality badge: the model of the last turn under its short
// name and why it was chosen; its menu pins the manual lane and switches the
// auto-critic. Absent until the engine has recorded both values.
Item {
    id: qualityBadge

    required property ChatPaneState paneState
    readonly property var badge: paneState.qualityBadge
    readonly property bool present: badge !== null && badge !== undefined
    readonly property alias menu: popup

    objectName: "qualityBadge"
    visible: present
    implicitWidth: present ? label.implicitWidth : 0
    implicitHeight: present ? label.implicitHeight : 0

    DazerorPress {
        id: label
        objectName: "qualityBadgeLabel"
        anchors.fill: parent
        enabled: qualityBadge.present
        leftPadding: 7
        rightPadding: 7
        topPadding: 2
        bottomPadding: 2
        readonly property color tone: qualityBadge.present ? qualityBadge.badge.color : "transparent"
        background: Rectangle {
            radius: 5
            color: Surface.colours.alpha(label.tone, 0.06)
            border.width: 0.5
            border.color: Surface.colours.alpha(label.tone, 0.40)
        }
        contentItem: Row {
            spacing: 4
            DazerorIcon {
                objectName: "qualityBadgeSymbol"
                anchors.verticalCenter: parent.verticalCenter
                name: qualityBadge.present ? qualityBadge.badge.symbol : ""
                size: 9
                color: label.tone
            }
            Text {
                objectName: "qualityBadgeText"
                anchors.verticalCenter: parent.verticalCenter
                text: qualityBadge.present ? qualityBadge.badge.text : ""
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textPrimary
                maximumLineCount: 1
            }
            DazerorIcon {
                id: shield
                objectName: "qualityBadgeShield"
                anchors.verticalCenter: parent.verticalCenter
                visible: qualityBadge.present && qualityBadge.badge.showsShield
                name: "checkmark.shield"
                size: 8
                color: Surface.colours.alpha(label.tone, 0.70)
                HoverHandler { id: shieldHover }
                ToolTip.visible: shieldHover.hovered
                ToolTip.text: "Auto-critic enabled — Designer's artifacts iterate before display."
                ToolTip.delay: 500
            }
        }
        onClicked: popup.visible ? popup.close() : popup.open()
    }

    Popup {
        id: popup
        objectName: "qualityMenuPopup"
        y: label.height + 4
        padding: 4
        Surface.tone: Surface.Dark
        background: Rectangle {
            radius: 8
            color: Surface.colours.surfaceElevated
            border.width: 0.5
            border.color: Surface.colours.ink(0.12)
        }
        contentItem: Column {
            BadgeMenuRow {
                objectName: "pinMenuRow"
                title: qualityBadge.present ? qualityBadge.badge.pinMenuTitle : ""
                help: "When pinned, quality auto-routing is disabled."
                onClicked: { popup.close(); qualityBadge.paneState.togglePinManualOnly() }
            }
            Rectangle { width: 200; height: 9; color: "transparent"
                Rectangle { anchors.centerIn: parent; width: parent.width - 8; height: 1; color: Surface.colours.ink(0.12) }
            }
            BadgeMenuRow {
                objectName: "criticMenuRow"
                title: qualityBadge.present ? qualityBadge.badge.criticMenuTitle : ""
                help: "Designer's artifacts iterate through DesignCritic before display."
                onClicked: { popup.close(); qualityBadge.paneState.toggleAutoCritic() }
            }
        }
    }

    component BadgeMenuRow: DazerorPress {
        id: row
        property string title
        property string help
        width: 200
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        ToolTip.visible: hovered
        ToolTip.text: help
        ToolTip.delay: 500
        background: Rectangle { radius: 5; color: row.hovered ? Surface.colours.ink(0.10) : "transparent" }
        contentItem: Text { text: row.title; textFormat: Text.PlainText; font.pixelSize: 12; color: Surface.colours.textPrimary }
    }
}
