import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One row of the model browser: title, chips, description, set-up hint and
// the trailing column. The whole card is the row's button; the install
// column's own controls take their clicks first.
Rectangle {
    id: rowCard

    required property var sheet
    required property var browserRows
    required property string rowID
    required property string displayName
    required property string provider
    required property color laneAccent
    required property var capabilityTags
    required property string rowDescription
    required property string sizeBadge
    required property bool rowEnabled
    required property string tooltip
    required property string setupHint
    required property string trailing
    required property string installView
    required property real percent
    required property string percentText
    required property string failureMessage
    required property string installTooltip

    readonly property color cardAccent: rowEnabled ? laneAccent : sheet.standardGray

    objectName: "row-" + rowID
    implicitHeight: content.implicitHeight + 24
    radius: 9
    color: Surface.colours.ink(rowEnabled ? 0.04 : 0.02)
    border.width: 1
    border.color: sheet.withOpacity(cardAccent, rowEnabled ? 0.25 : 0.15)
    opacity: rowEnabled ? 1 : 0.85

    MouseArea {
        id: rowArea
        objectName: "rowTap-" + rowCard.rowID
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: rowCard.browserRows.tapRow(rowCard.rowID)
        ToolTip.visible: containsMouse
        ToolTip.delay: 600
        ToolTip.text: rowCard.tooltip
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 14

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            RowLayout {
                spacing: 8
                Label {
                    objectName: "title-" + rowCard.rowID
                    Layout.maximumWidth: 320
                    text: rowCard.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: rowCard.rowEnabled ? rowCard.sheet.primaryColour : rowCard.sheet.secondaryColour
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                ModelBrowserChip {
                    text: rowCard.provider
                    accent: rowCard.laneAccent
                    chipEnabled: rowCard.rowEnabled
                    sheet: rowCard.sheet
                }
                Label {
                    objectName: "size-" + rowCard.rowID
                    visible: rowCard.sizeBadge.length > 0
                    text: rowCard.sizeBadge
                    textFormat: Text.PlainText
                    color: rowCard.sheet.tertiaryColour
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    leftPadding: 5
                    rightPadding: 5
                    topPadding: 1
                    bottomPadding: 1
                    background: Rectangle {
                        radius: 4
                        color: "transparent"
                        border.width: 1
                        border.color: Surface.colours.ink(0.15)
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: rowCard.capabilityTags.length > 0
                spacing: 4
                Repeater {
                    model: rowCard.capabilityTags
                    ModelBrowserChip {
                        required property string modelData
                        text: modelData
                        accent: rowCard.sheet.browserCyan
                        chipEnabled: rowCard.rowEnabled
                        sheet: rowCard.sheet
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: rowCard.rowDescription
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: rowCard.rowEnabled ? rowCard.sheet.secondaryColour : rowCard.sheet.withOpacity(rowCard.sheet.secondaryColour, 0.6 * 0.62)
                font.pixelSize: 11
            }
            Label {
                objectName: "hint-" + rowCard.rowID
                Layout.fillWidth: true
                Layout.topMargin: 2
                visible: !rowCard.rowEnabled
                text: rowCard.setupHint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: rowCard.sheet.tertiaryColour
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
        }

        ModelBrowserTrailingColumn {
            Layout.preferredWidth: 150
            Layout.minimumWidth: 150
            Layout.alignment: Qt.AlignTop | Qt.AlignRight
            row: rowCard
        }
    }
}
