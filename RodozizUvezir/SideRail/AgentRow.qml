import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One agent of the rail: avatar, title, tier and brief lines, the soul
// pencil, the updated badge and the target's check. The whole row is the
// button; it gives a little under the finger. Cameos draw faintly and ignore
// taps, but keep their context menu.
AbstractButton {
    id: row

    required property LeftRailModel rail
    required property string agentID
    readonly property var values: rail.rowsByID[agentID] || ({})
    readonly property color accent: values.accent || Surface.colours.textSecondary

    objectName: "agentRow_" + agentID
    hoverEnabled: true
    opacity: values.opacity === undefined ? 1 : values.opacity
    implicitHeight: content.implicitHeight + 12
    ToolTip.visible: hovered && !pencil.hovered
    ToolTip.delay: 600
    ToolTip.text: values.tooltip || ""

    onClicked: rail.tap(agentID)
    onHoveredChanged: hovered ? rail.hoverEntered(agentID) : rail.hoverExited(agentID)

    // The tactile press: a spring to 0.95 and a touch brighter while held.
    scale: pressed ? 0.95 : 1
    Behavior on scale {
        SpringAnimation { spring: CastSpring.spring(0.26, 0.52); damping: CastSpring.damping(0.26, 0.52); epsilon: 0.002 }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }

    Menu {
        id: contextMenu
        objectName: "agentRowMenu_" + row.agentID
        Surface.tone: Surface.Dark
        MenuItem {
            objectName: "editSoulMenuItem"
            text: qsTr("Edit Soul…")
            onTriggered: row.rail.editSoul(row.agentID)
        }
        MenuItem {
            objectName: "meditateMenuItem"
            text: qsTr("Meditate on a topic…")
            onTriggered: row.rail.openMeditation(row.agentID)
        }
    }

    background: RailRowBackground {
        selected: row.values.isTarget === true
        accent: row.accent
        Rectangle {
            anchors.fill: parent
            radius: 9
            color: Surface.colours.textPrimary
            opacity: row.pressed ? 0.05 : 0
        }
    }

    contentItem: Item {}

    Row {
        id: content
        x: 8
        y: 6
        width: row.width - 16
        spacing: 8

        AgentAvatar {
            anchors.verticalCenter: parent.verticalCenter
            agentID: row.agentID
            size: 28
            accentColor: row.accent
        }

        Column {
            id: texts
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            width: parent.width - 28 - 8 - trailing.width - (trailing.width > 0 ? 8 : 0)

            Text {
                objectName: "agentTitle"
                width: parent.width
                text: row.values.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: row.values.isTarget ? Font.DemiBold : Font.Normal
                color: Surface.colours.textPrimary
            }

            Row {
                objectName: "tierLine"
                visible: (row.values.tierLine || "").length > 0
                spacing: 4
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 5
                    height: 5
                    radius: 2.5
                    color: row.values.tierColor || Surface.colours.textSecondary
                }
                Text {
                    objectName: "tierText"
                    text: row.values.tierLine || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "tierScore"
                    visible: text.length > 0
                    text: row.values.tierScore || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.family: "monospace"
                    color: Surface.colours.textSecondary
                }
            }

            Row {
                objectName: "briefLine"
                visible: (row.values.brief || "").length > 0
                spacing: 4
                width: parent.width
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sparkles"
                    size: 8
                    color: row.accent
                }
                Text {
                    objectName: "briefText"
                    width: parent.width - 12
                    text: row.values.brief || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    // The selected row's tint leaves grey text too faint.
                    color: Surface.colours.textPrimary
                }
            }
        }

        Row {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            AbstractButton {
                id: pencil
                objectName: "editSoulButton"
                visible: row.values.showsPencil === true
                hoverEnabled: true
                width: 16
                height: 16
                ToolTip.visible: hovered
                ToolTip.delay: 400
                ToolTip.text: row.values.pencilTooltip || ""
                onClicked: row.rail.editSoul(row.agentID)
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                                          Surface.colours.textPrimary.b, 0.12)
                }
                contentItem: DazerorIcon {
                    name: "pencil"
                    size: 10
                    color: Surface.colours.textSecondary
                }
                padding: 3
            }

            Rectangle {
                objectName: "updatedBadge"
                visible: row.values.flashing === true
                anchors.verticalCenter: parent.verticalCenter
                width: badge.implicitWidth + 10
                height: badge.implicitHeight + 4
                radius: height / 2
                color: Surface.colours.accent
                Row {
                    id: badge
                    anchors.centerIn: parent
                    spacing: 2
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "star.fill"
                        size: 8
                        color: Surface.colours.onAccent
                    }
                    Text {
                        text: qsTr("updated")
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        color: Surface.colours.onAccent
                    }
                }
            }

            DazerorIcon {
                objectName: "targetCheckmark"
                visible: row.values.isTarget === true
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                size: 10
                color: row.accent
            }
        }
    }
}
