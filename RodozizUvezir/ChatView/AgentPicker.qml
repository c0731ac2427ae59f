import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The header's agent picker: the target agent of the next message, and a
// menu of the agents the user may address, titled by their raw ids. A long
// cast scrolls.
Item {
    id: picker

    required property ChatPaneState paneState
    readonly property alias menu: popup
    readonly property real maxMenuHeight: 320

    objectName: "agentPicker"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    DazerorPress {
        id: label
        objectName: "agentPickerLabel"
        anchors.fill: parent
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        background: Rectangle {
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Surface.colours.ink(0.10)
        }
        contentItem: Row {
            spacing: 4
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "person.crop.circle"
                size: 11
                color: Surface.colours.textSecondary
            }
            Text {
                objectName: "agentPickerText"
                anchors.verticalCenter: parent.verticalCenter
                text: picker.paneState.agentPickerLabel
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textSecondary
            }
        }
        onClicked: popup.visible ? popup.close() : popup.open()
    }

    Popup {
        id: popup
        objectName: "agentPickerPopup"
        y: label.height + 4
        x: label.width - width
        width: 180
        padding: 4
        Surface.tone: Surface.Dark
        background: Rectangle {
            radius: 8
            color: Surface.colours.surfaceElevated
            border.width: 0.5
            border.color: Surface.colours.ink(0.12)
        }
        contentItem: ListView {
            objectName: "agentPickerList"
            implicitHeight: Math.min(contentHeight, picker.maxMenuHeight)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            model: picker.paneState.selectableAgentSlugs
            delegate: DazerorPress {
                id: row
                required property string modelData
                objectName: "agentRow-" + modelData
                width: ListView.view.width
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                background: Rectangle { radius: 5; color: row.hovered ? Surface.colours.ink(0.10) : "transparent" }
                contentItem: Text { text: row.modelData; textFormat: Text.PlainText; font.pixelSize: 12; color: Surface.colours.textPrimary }
                onClicked: {
                    popup.close()
                    picker.paneState.chooseAgent(row.modelData)
                }
            }
        }
    }
}
