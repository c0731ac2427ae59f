import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One step of a soul dashboard lane, exactly 220 wide: done box, label, role,
// title and priority, the description, and when expanded the screen,
// dialogue and logic notes. A tap anywhere asks to toggle the expansion;
// the done box is a display, not a control. `step` is a step entry of
// SoulDashboardModel.
Item {
    id: card

    property var step
    property var colours
    property bool expanded: false

    signal tapped()

    objectName: "card-" + step.id
    width: 220
    implicitHeight: column.implicitHeight + 20

    TapHandler { onTapped: card.tapped() }

    // Background: the fill and the role stripe, then the border over both.
    Rectangle {
        anchors.fill: parent
        radius: 11
        color: card.colours.surface
        opacity: card.step.done ? 0.7 : 1
    }
    Rectangle {
        width: 3
        height: parent.height
        color: card.step.roleColour
    }
    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: 11
        color: "transparent"
        border.width: 1
        border.color: card.step.done ? Surface.colours.alpha(Surface.colours.success, 0.35) : card.colours.border
    }

    ColumnLayout {
        id: column
        x: 10
        y: 10
        width: card.width - 20
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            // Done box
            Rectangle {
                objectName: "doneBox"
                Layout.alignment: Qt.AlignTop
                width: 16
                height: 16
                radius: 4
                color: card.step.done ? Surface.colours.alpha(Surface.colours.success, 0.2) : "transparent"
                border.width: 2
                border.color: card.step.done ? Surface.colours.success : card.colours.border
                DazerorIcon {
                    anchors.centerIn: parent
                    visible: card.step.done
                    name: "checkmark"
                    size: 9
                    color: Surface.colours.success
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 3

                Text {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: card.step.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    color: Surface.colours.textTertiary
                }
                // Role pill
                Rectangle {
                    implicitWidth: roleText.implicitWidth + 12
                    implicitHeight: roleText.implicitHeight + 2
                    radius: height / 2
                    color: Surface.colours.alpha(card.step.roleColour, 0.15)
                    border.width: 1
                    border.color: Surface.colours.alpha(card.step.roleColour, 0.25)
                    Text {
                        id: roleText
                        objectName: "roleText"
                        anchors.centerIn: parent
                        text: card.step.roleLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        font.weight: Font.Bold
                        font.letterSpacing: 0.3
                        color: card.step.roleColour
                    }
                }
                Text {
                    objectName: "stepTitle"
                    Layout.fillWidth: true
                    text: card.step.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    font.strikeout: card.step.done
                    color: Surface.colours.textPrimary
                }
                // Priority pill
                Rectangle {
                    implicitWidth: priorityText.implicitWidth + 10
                    implicitHeight: priorityText.implicitHeight + 2
                    radius: 3
                    color: Surface.colours.alpha(card.step.priorityColour, 0.15)
                    Text {
                        id: priorityText
                        objectName: "priorityText"
                        anchors.centerIn: parent
                        text: card.step.priorityText
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        font.weight: Font.Black
                        font.letterSpacing: 0.4
                        color: card.step.priorityColour
                    }
                }
            }
        }

        Text {
            objectName: "stepDesc"
            Layout.fillWidth: true
            text: card.step.desc
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: card.expanded ? 2147483647 : 3
            elide: card.expanded ? Text.ElideNone : Text.ElideRight
            font.pixelSize: 10
            color: Surface.colours.textSecondary
        }

        ColumnLayout {
            objectName: "expandedDetail"
            visible: card.expanded
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 2
            spacing: 6

            Repeater {
                model: [
                    { label: "Screen", colour: card.colours.accent, text: card.step.screen },
                    { label: "Dialogue", colour: card.colours.dialogueLabel, text: card.step.dialogue },
                    { label: "Logic", colour: card.colours.logicLabel, text: card.step.logic }
                ]
                delegate: ColumnLayout {
                    required property var modelData
                    visible: modelData.text.length > 0
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        objectName: "detailLabel"
                        text: modelData.label.toUpperCase()
                        textFormat: Text.PlainText
                        font.pixelSize: 8
                        font.weight: Font.Bold
                        font.letterSpacing: 0.4
                        color: modelData.colour
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: detailText.implicitHeight + 8
                        radius: 5
                        color: card.colours.surface2
                        Text {
                            id: detailText
                            x: 6
                            y: 4
                            width: parent.width - 12
                            text: modelData.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 9
                            color: Surface.colours.textSecondary
                        }
                    }
                }
            }
        }

        Text {
            objectName: "expandHint"
            visible: !card.expanded && card.step.hasDetails
            text: "Click to expand \u25BE"
            textFormat: Text.PlainText
            font.pixelSize: 8
            font.italic: true
            color: Surface.colours.textTertiary
        }
    }

    // Gap marker over the top-trailing corner.
    Item {
        objectName: "gapMarker"
        visible: card.step.hasGap
        readonly property string tooltip: card.step.gapTooltip
        anchors.top: parent.top
        anchors.right: parent.right
        width: 30
        height: 30
        HoverHandler { id: gapHover }
        ToolTip.visible: gapHover.hovered
        ToolTip.text: tooltip
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 9
            color: card.step.gapCircle
            Text {
                objectName: "gapGlyph"
                anchors.centerIn: parent
                text: card.step.gapGlyph
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Black
                color: card.step.gapGlyphColour
            }
        }
    }
}
