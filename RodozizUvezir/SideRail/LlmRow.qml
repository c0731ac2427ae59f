import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One model of a lane: its marker (a checkbox in multi mode, a status dot in
// single mode), name, subtitle, age, "over budget" and the selected bolt.
AbstractButton {
    id: row

    required property var values
    property bool multiSelectMode: false
    signal tapped(string modelID)

    readonly property color accent: values.accent || Surface.colours.textSecondary

    objectName: "llmRow_" + values.id
    hoverEnabled: true
    enabled: values.enabled === true
    opacity: values.opacity
    implicitHeight: 40
    ToolTip.visible: (hovered || disabledHover.hovered) && !stampBox.hovered
    ToolTip.delay: 600
    ToolTip.text: values.tooltip
    onClicked: row.tapped(values.id)

    // A disabled row still explains itself on hover.
    HoverHandler {
        id: disabledHover
        enabled: !row.enabled
    }

    background: RailRowBackground {
        selected: row.values.selected === true
        accent: row.accent
    }

    contentItem: Item {}

    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width - 16
        spacing: 8

        Item {
            objectName: "llmMarker"
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            DazerorIcon {
                visible: row.multiSelectMode
                anchors.centerIn: parent
                name: row.values.selected ? "checkmark.square.fill" : "square"
                size: 12
                color: row.values.selected ? row.accent : Surface.colours.textSecondary
            }
            Rectangle {
                objectName: "llmStatusDot"
                visible: !row.multiSelectMode
                anchors.centerIn: parent
                width: 8
                height: 8
                radius: 4
                color: row.values.available ? Surface.colours.green : Qt.rgba(0.5, 0.5, 0.5, 0.5)
                border.width: 1
                border.color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.6)
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            width: parent.width - 14 - 8 - trailing.width - (trailing.width > 0 ? 8 : 0)
            Text {
                objectName: "llmName"
                width: parent.width
                text: row.values.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 11
                font.weight: row.values.selected ? Font.DemiBold : Font.Normal
                color: row.values.overBudget ? Surface.colours.textTertiary : Surface.colours.textPrimary
            }
            Text {
                objectName: "llmSubtitle"
                width: parent.width
                text: row.values.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 9
                color: Surface.colours.textSecondary
            }
        }

        Row {
            id: trailing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Rectangle {
                id: stampBox
                objectName: "llmDateStamp"
                property alias hovered: stampHover.hovered
                visible: row.values.dateStamp.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: stampText.implicitWidth + 8
                height: stampText.implicitHeight + 2
                radius: 3
                color: Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                               Surface.colours.textPrimary.b, 0.05)
                HoverHandler { id: stampHover }
                ToolTip.visible: stampHover.hovered
                ToolTip.text: row.values.dateStampTooltip
                Text {
                    id: stampText
                    anchors.centerIn: parent
                    text: row.values.dateStamp
                    textFormat: Text.PlainText
                    font.pixelSize: 8
                    font.weight: Font.Medium
                    font.family: "monospace"
                    color: Surface.colours.textTertiary
                }
            }

            Rectangle {
                objectName: "llmOverBudget"
                visible: row.values.overBudget === true
                anchors.verticalCenter: parent.verticalCenter
                width: overText.implicitWidth + 8
                height: overText.implicitHeight + 2
                radius: 3
                color: Qt.rgba(Surface.colours.warning.r, Surface.colours.warning.g, Surface.colours.warning.b, 0.12)
                Text {
                    id: overText
                    anchors.centerIn: parent
                    text: qsTr("over budget")
                    font.pixelSize: 8
                    font.weight: Font.DemiBold
                    color: Surface.colours.warning
                }
            }

            DazerorIcon {
                objectName: "llmBolt"
                visible: row.values.selected === true
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt.fill"
                size: 10
                color: Surface.colours.warning
            }
        }
    }
}
