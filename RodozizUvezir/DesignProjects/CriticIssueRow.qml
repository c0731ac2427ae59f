import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// One finding of the Reviewer's drawer, tinted by its severity.
Rectangle {
    id: row

    // One of the critic's issue rows.
    property var issue: ({})
    readonly property color tint: CriticPalette.colourIn(issue.colourRole || "", Surface.colours)

    implicitHeight: layout.implicitHeight + 20
    radius: 7
    color: Surface.colours.alpha(tint, 0.08)
    border.width: 1
    border.color: Surface.colours.alpha(tint, 0.3)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Item {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 16
            implicitHeight: 16
            DazerorIcon { anchors.centerIn: parent; name: row.issue.icon || ""; size: 11; color: row.tint }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            RowLayout {
                spacing: 6
                Text {
                    objectName: "criticIssueCategory"
                    text: row.issue.category || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Surface.colours.textTertiary
                }
                Text {
                    objectName: "criticIssueSelector"
                    visible: text.length > 0
                    text: row.issue.selector || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.family: "monospace"
                    color: CriticPalette.colourIn(CriticPalette.selectorRole, Surface.colours)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Layout.maximumWidth: layout.width - 120
                }
            }
            Text {
                objectName: "criticIssueMessage"
                Layout.fillWidth: true
                text: row.issue.message || ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                wrapMode: Text.Wrap
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "criticIssueSuggestion"
                Layout.fillWidth: true
                visible: (row.issue.suggestion || "").length > 0
                text: "→ " + (row.issue.suggestion || "")
                textFormat: Text.PlainText
                font.pixelSize: 11
                wrapMode: Text.Wrap
                color: Surface.colours.textSecondary
            }
        }
    }
}
