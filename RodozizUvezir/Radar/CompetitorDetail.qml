import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// The open card's deep-dive: what changed, what they ship and lack, threats,
// opportunities, our stance and the evidence. Links are text: nothing opens them.
ColumnLayout {
    id: detail

    required property var entry

    spacing: 12

    CompetitorDetailSection {
        title: "NEW SINCE LAST RUN"
        titleColour: Surface.colours.accent
        items: detail.entry.featureDeltas
    }
    CompetitorDetailSection {
        title: "WHAT THEY SHIP WELL"
        titleColour: Surface.colours.textSecondary
        items: detail.entry.whatTheyShipWell
    }
    CompetitorDetailSection {
        title: "WHAT THEY LACK (we can exploit)"
        titleColour: detail.entry.stanceText
        items: detail.entry.whatTheyLack
    }

    ColumnLayout {
        objectName: "section-THREATS"
        Layout.fillWidth: true
        visible: detail.entry.threats.length > 0
        spacing: 3
        Text {
            objectName: "sectionTitle"
            text: "THREATS"
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.weight: Font.Black
            font.letterSpacing: 0.8
            color: Surface.colours.error
        }
        Repeater {
            model: detail.entry.threats
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 5
                Text {
                    objectName: "threatSeverity"
                    Layout.alignment: Qt.AlignTop
                    text: modelData.severity
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.Black
                    color: Surface.colours[modelData.severityTextRole]
                }
                Text {
                    objectName: "threatText"
                    Layout.fillWidth: true
                    text: modelData.label + " \u2014 " + modelData.why
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    color: Surface.colours.textPrimary
                }
            }
        }
    }

    ColumnLayout {
        objectName: "section-OPPORTUNITIES"
        Layout.fillWidth: true
        visible: detail.entry.opportunities.length > 0
        spacing: 3
        Text {
            objectName: "sectionTitle"
            text: "OPPORTUNITIES"
            textFormat: Text.PlainText
            font.pixelSize: 9
            font.weight: Font.Black
            font.letterSpacing: 0.8
            color: Surface.colours.success
        }
        Repeater {
            model: detail.entry.opportunities
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 5
                Text {
                    objectName: "opportunityEffort"
                    Layout.alignment: Qt.AlignTop
                    text: "[" + modelData.effort + "]"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.Black
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "opportunityText"
                    Layout.fillWidth: true
                    text: modelData.label + " \u2014 " + modelData.why
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 10
                    color: Surface.colours.textPrimary
                }
            }
        }
    }

    Text {
        objectName: "stanceReason"
        Layout.fillWidth: true
        visible: detail.entry.stanceReason.length > 0
        text: "Stance: " + detail.entry.stanceReason
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: detail.entry.stanceText
    }

    RowLayout {
        objectName: "evidenceLine"
        Layout.fillWidth: true
        visible: detail.entry.evidenceLinks.length > 0
        spacing: 6
        DazerorIcon { name: "link"; size: 9; color: Surface.colours.textTertiary }
        Text {
            objectName: "evidenceText"
            Layout.fillWidth: true
            text: detail.entry.evidenceLinks.join(" \u00B7 ")
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 9
            font.family: "monospace"
            color: Surface.colours.textTertiary
        }
    }
}
