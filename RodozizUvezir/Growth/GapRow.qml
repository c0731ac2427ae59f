import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One gap: a bar in the severity's colour, then the heading (severity, juror,
// rule, repeat count, Resolve), the finding in at most three lines, the file
// and line it points at, and the suggested fix in at most two. Findings,
// rules, files and fixes come from outside tools and are drawn as plain text.
Rectangle {
    id: row

    required property int index
    required property string severity
    required property color severityColor
    required property string severityTextRole
    required property string jurorEmoji
    required property string jurorTitle
    required property string ruleText
    required property string countText
    required property string finding
    required property string fileText
    required property string lineText
    required property string fixText

    signal resolveClicked()

    objectName: "gapRow"
    implicitHeight: lines.implicitHeight + 12
    radius: 8
    color: Surface.colours.alpha(Surface.colours.window, 0.85)
    border.width: 0.5
    border.color: Surface.colours.ink(0.12)

    Rectangle {
        objectName: "gapSeverityBar"
        x: 0
        y: 6
        width: 3
        height: row.height - 12
        color: row.severityColor
    }

    Column {
        id: lines
        x: 15
        y: 6
        width: row.width - x - 8
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(heading.implicitHeight, resolveButton.implicitHeight)

            Row {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    objectName: "rowSeverity"
                    anchors.baseline: jurorText.baseline
                    text: row.severity
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 0.8
                    color: Surface.colours[row.severityTextRole]
                }
                Text {
                    objectName: "rowEmoji"
                    anchors.baseline: jurorText.baseline
                    text: row.jurorEmoji
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textPrimary
                }
                Text {
                    id: jurorText
                    objectName: "rowJuror"
                    text: row.jurorTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Surface.colours.textSecondary
                }
                Text {
                    objectName: "rowRule"
                    visible: row.ruleText.length > 0
                    anchors.baseline: jurorText.baseline
                    text: row.ruleText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    width: Math.min(implicitWidth, lines.width * 0.5)
                    font.pixelSize: 10
                    color: Surface.colours.textTertiary
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    objectName: "rowCountBadge"
                    visible: row.countText.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: countLabel.implicitWidth + 8
                    height: countLabel.implicitHeight + 2
                    radius: 3
                    color: Surface.colours.ink(0.15)
                    Text {
                        id: countLabel
                        objectName: "rowCount"
                        anchors.centerIn: parent
                        text: row.countText
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: 9
                        // Tertiary text does not read on the badge's wash.
                        color: Surface.colours.textPrimary
                    }
                }
                DazerorPress {
                    id: resolveButton
                    objectName: "rowResolve"
                    readonly property string tooltip: "Mark this gap as resolved"
                    anchors.verticalCenter: parent.verticalCenter
                    ToolTip.visible: hovered
                    ToolTip.text: tooltip
                    onClicked: row.resolveClicked()
                    contentItem: Row {
                        spacing: 3
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkmark.circle"
                            size: 10
                            color: Surface.colours.accent
                        }
                        Text {
                            objectName: "rowResolveLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Resolve"
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: Surface.colours.accent
                        }
                    }
                }
            }
        }

        Text {
            objectName: "rowFinding"
            width: parent.width
            text: row.finding
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Surface.colours.textPrimary
        }

        Row {
            objectName: "rowFileLine"
            visible: row.fileText.length > 0
            width: parent.width
            spacing: 4
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "doc.text"
                size: 9
                color: Surface.colours.textTertiary
            }
            // The file and, when known, ":<line>" in one style: "index.html:12".
            Text {
                objectName: "rowFile"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, lines.width - 13)
                text: row.fileText + row.lineText
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.family: "monospace"
                font.pixelSize: 9
                color: Surface.colours.textTertiary
            }
        }

        Text {
            objectName: "rowFix"
            visible: row.fixText.length > 0
            width: parent.width
            text: row.fixText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 10
            color: Surface.colours.textSecondary
        }
    }
}
