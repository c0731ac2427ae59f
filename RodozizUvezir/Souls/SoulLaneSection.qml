import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One lane of the soul dashboard: its name, rule, the "you can edit" badge
// for lanes the user may change, the progress pill, and its step cards in a
// row that scrolls sideways on its own. `lane` is a lane entry of
// SoulDashboardModel.
ColumnLayout {
    id: section

    property var lane
    property var colours
    property var expandedSteps: []

    signal toggled(string stepID)

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            objectName: "laneName"
            text: section.lane.name
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 0.6
            color: Surface.colours.textTertiary
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: section.colours.border
        }
        Rectangle {
            objectName: "editableBadge"
            visible: section.lane.editable
            implicitWidth: editableText.implicitWidth + 12
            implicitHeight: editableText.implicitHeight + 4
            radius: height / 2
            color: Surface.colours.alpha(section.colours.accent, 0.1)
            Text {
                id: editableText
                anchors.centerIn: parent
                text: "you can edit"
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: Surface.colours.alpha(section.colours.accent, 0.8)
            }
        }
        // Progress pill
        Row {
            spacing: 6
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 80
                height: 5
                Rectangle { anchors.fill: parent; radius: 3; color: section.colours.surface2 }
                Rectangle {
                    objectName: "laneFill"
                    width: section.lane.fillWidth
                    height: 5
                    radius: 3
                    color: Surface.colours.success
                }
            }
            Text {
                objectName: "laneCount"
                text: section.lane.countText
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.weight: Font.Bold
                color: Surface.colours.textTertiary
            }
        }
    }

    ListView {
        id: steps
        objectName: "laneSteps"
        Layout.fillWidth: true
        Layout.preferredHeight: contentItem.childrenRect.height + 8
        orientation: ListView.Horizontal
        clip: true
        spacing: 0
        topMargin: 4
        bottomMargin: 4
        boundsBehavior: Flickable.StopAtBounds
        model: section.lane.steps
        delegate: Row {
            required property var modelData
            required property int index
            spacing: 0
            Text {
                visible: index > 0
                width: 28
                topPadding: 24
                horizontalAlignment: Text.AlignHCenter
                text: "\u2192"
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Surface.colours.textTertiary
            }
            SoulStepCard {
                step: modelData
                colours: section.colours
                expanded: section.expandedSteps.indexOf(modelData.id) >= 0
                onTapped: section.toggled(modelData.id)
            }
        }
    }
}
