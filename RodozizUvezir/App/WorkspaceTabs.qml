import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The thin bar of casts: one pill per tab from the leading edge, then the
// "new cast" button at the trailing end. More casts than fit scroll sideways.
Item {
    id: bar

    property WorkspaceViewModel workspace
    // A pill click eases the selection; a new cast takes it at once.
    property bool animateSelection: false

    implicitHeight: 36
    height: 36

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0

        Flickable {
            id: pills
            objectName: "tabPills"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: pillRow.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            // After a new cast the row scrolls to keep it in view, until the
            // row is moved by hand.
            property bool followNewest: false
            onContentWidthChanged: if (followNewest) contentX = Math.max(0, contentWidth - width)
            onMovementStarted: followNewest = false

            Row {
                id: pillRow
                height: pills.height
                Repeater {
                    model: bar.workspace ? bar.workspace.tabs : []
                    TabPill {
                        required property var modelData
                        objectName: "tabPill_" + modelData.id
                        anchors.verticalCenter: parent.verticalCenter
                        label: modelData.label
                        isActive: bar.workspace !== null && modelData.id === bar.workspace.activeTabID
                        animated: bar.animateSelection
                        onSelect: {
                            bar.animateSelection = true
                            bar.workspace.activeTabID = modelData.id
                        }
                    }
                }
            }
        }

        AbstractButton {
            objectName: "newCastButton"
            Layout.alignment: Qt.AlignVCenter
            leftPadding: 10
            rightPadding: 10
            topPadding: 4
            bottomPadding: 4
            contentItem: Row {
                spacing: 4
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "plus"
                    size: 10
                    color: Surface.colours.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "new cast"
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }
            background: Rectangle {
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: Surface.colours.ink(0.10)
            }
            onClicked: {
                if (!bar.workspace)
                    return
                bar.animateSelection = false
                pills.followNewest = true
                bar.workspace.addNewTab()
            }
        }
    }
}
