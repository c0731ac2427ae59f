import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// What a running meeting or timed dialogue is doing now, its topic, and the
// Stop that ends it. The message list shows it only while one runs.
Rectangle {
    id: strip

    required property ChatPaneState paneState
    readonly property var meeting: paneState.meeting
    readonly property color amber: Surface.colours.warning
    readonly property color orange: Surface.colours.warning

    objectName: "meetingStatusStrip"
    implicitHeight: layout.implicitHeight + 16
    radius: 8
    color: Surface.colours.alpha(amber, 0.06)
    border.width: 0.5
    border.color: Surface.colours.alpha(amber, 0.25)

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10

        DazerorIcon { name: "person.3.fill"; size: 11; color: strip.amber }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "meetingStatusText"
                Layout.fillWidth: true
                text: strip.meeting && strip.meeting.statusLine.length > 0 ? strip.meeting.statusLine
                                                                           : "Meeting in progress…"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
                elide: Text.ElideRight
            }
            Text {
                objectName: "meetingTopicText"
                Layout.fillWidth: true
                text: "Topic: " + (strip.meeting ? strip.meeting.topic : "")
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Surface.colours.textSecondary
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        DazerorPress {
            objectName: "meetingStopButton"
            leftPadding: 8
            rightPadding: 8
            topPadding: 3
            bottomPadding: 3
            ToolTip.visible: hovered
            ToolTip.text: "Stop the meeting — agents return to standby."
            ToolTip.delay: 500
            background: Rectangle {
                radius: height / 2
                color: Surface.colours.alpha(Surface.colours.warning, 0.15)
                border.width: 0.5
                border.color: Surface.colours.alpha(Surface.colours.warning, 0.40)
            }
            contentItem: Row {
                spacing: 4
                DazerorIcon { anchors.verticalCenter: parent.verticalCenter; name: "stop.fill"; size: 9 }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Stop"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Surface.colours.textPrimary
                }
            }
            onClicked: strip.paneState.stopMeeting()
        }
    }
}
