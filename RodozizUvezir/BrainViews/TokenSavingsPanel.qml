import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The token-savings card: tokens and dollars on the Claude and the Codex
// line, local work as free, and the dollars saved. It shows its three values
// and reads nothing else; the compact card is the small variant. It keeps
// the dark tone wherever it is placed, so its texts read on its own fill.
Rectangle {
    id: card
    objectName: "tokenSavingsPanel"

    // A TokenSavingsSnapshot.
    property var snapshot
    property string status
    property bool expanded: false

    readonly property real padding: expanded ? 14 : 8
    readonly property real rowSpacing: expanded ? 7 : 4
    readonly property real symbolSize: expanded ? 13 : 10
    readonly property real titleSize: expanded ? 12 : 8
    readonly property real titleTracking: expanded ? 1.8 : 1.2
    readonly property real statusSize: expanded ? 10 : 7
    readonly property real lineSize: expanded ? 10 : 7
    readonly property real localSize: expanded ? 11 : 8
    readonly property real savedSize: expanded ? 13 : 9

    Surface.tone: Surface.Dark
    width: expanded ? 235 : 148
    implicitHeight: rows.implicitHeight + 2 * padding
    height: implicitHeight
    radius: padding
    color: Surface.colours.surface
    border.width: 0.8
    border.color: Surface.colours.alpha(Surface.colours.cyan, 0.2)

    ColumnLayout {
        id: rows
        anchors.fill: parent
        anchors.margins: card.padding
        spacing: card.rowSpacing

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            DazerorIcon {
                objectName: "savingsSymbol"
                Layout.alignment: Qt.AlignVCenter
                name: "dollarsign.arrow.circlepath"
                size: card.symbolSize
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "savingsTitle"
                Layout.alignment: Qt.AlignVCenter
                text: "TOKEN SAVINGS"
                textFormat: Text.PlainText
                font.pixelSize: card.titleSize
                font.weight: Font.Black
                font.letterSpacing: card.titleTracking
                color: Surface.colours.textPrimary
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 4 }
            Text {
                objectName: "savingsStatus"
                Layout.alignment: Qt.AlignVCenter
                Layout.maximumWidth: card.width / 3
                text: card.status
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: card.statusSize
                font.weight: Font.Medium
                font.family: "monospace"
                color: Surface.colours.textSecondary
            }
        }
        SavingsRow {
            objectName: "savingsClaude"
            label: "Claude"
            value: card.snapshot ? card.snapshot.claudeText : ""
        }
        SavingsRow {
            objectName: "savingsCodex"
            label: "Codex"
            value: card.snapshot ? card.snapshot.codexText : ""
        }
        SavingsRow {
            objectName: "savingsLocal"
            label: "LOCAL"
            value: "FREE"
            size: card.localSize
            weight: Font.Bold
            labelColour: Surface.colours.textPrimary
            valueColour: Surface.colours.success
        }
        SavingsRow {
            objectName: "savingsSaved"
            label: "saved"
            value: card.snapshot ? card.snapshot.savedText : ""
            size: card.savedSize
            weight: Font.Black
            labelColour: Surface.colours.textPrimary
            valueColour: Surface.colours.cyan
        }
    }

    // A label, a spacer and a value, in monospaced type.
    component SavingsRow: RowLayout {
        id: row
        property string label
        property string value
        property real size: card.lineSize
        property int weight: Font.Medium
        property color labelColour: Surface.colours.textSecondary
        property color valueColour: Surface.colours.textSecondary
        Layout.fillWidth: true
        spacing: 4
        Text {
            objectName: "rowLabel"
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: row.size
            font.weight: row.weight
            font.family: "monospace"
            color: row.labelColour
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "rowValue"
            Layout.maximumWidth: card.width - 2 * card.padding - 40
            text: row.value
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            font.pixelSize: row.size
            font.weight: row.weight
            font.family: "monospace"
            color: row.valueColour
        }
    }
}
