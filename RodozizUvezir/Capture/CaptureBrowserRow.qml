import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One capture in the browser's list, from the model's roles: feedback, agent,
// artifact mark and time over the cut prompt and reply, and the trash button.
Rectangle {
    id: row

    required property int index
    required property string agent
    required property string prompt
    required property string response
    required property bool artifactPresent
    required property string feedbackSymbol
    required property color feedbackColor
    required property string relativeTime

    signal removeRequested()

    objectName: "captureRow" + index
    implicitHeight: content.implicitHeight + 20
    radius: 7
    color: Surface.colours.ink(0.02)
    border.width: 1
    border.color: Surface.colours.ink(0.05)

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                DazerorIcon {
                    objectName: "rowFeedbackIcon"
                    name: row.feedbackSymbol
                    size: 9
                    color: row.feedbackColor
                }
                Text {
                    objectName: "rowAgent"
                    text: row.agent
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.2
                    color: Surface.colours.textTertiary
                }
                DazerorIcon {
                    objectName: "rowArtifactIcon"
                    visible: row.artifactPresent
                    name: "doc.text.image"
                    size: 9
                    color: Surface.colours.cyan
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "rowTime"
                    text: row.relativeTime
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: Surface.colours.textTertiary
                }
            }
            Text {
                objectName: "rowPrompt"
                Layout.fillWidth: true
                text: row.prompt
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 11
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "rowResponse"
                Layout.fillWidth: true
                text: row.response
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                elide: Text.ElideRight
                font.pixelSize: 10
                color: Surface.colours.textSecondary
            }
        }

        DazerorPress {
            objectName: "rowTrash"
            Layout.alignment: Qt.AlignTop
            ToolTip.visible: hovered
            ToolTip.text: "Remove from this machine"
            onClicked: row.removeRequested()
            contentItem: DazerorIcon { name: "trash"; size: 11; color: Surface.colours.textSecondary }
        }
    }
}
