import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// One agent's soul dashboard, read-only: the document's first workflow with
// its readiness, a section per lane and step cards that expand on a tap.
// The host hands on the app's one drift service for "Capture drift":
//     SoulDashboardView { agentID: "designer"; driftBridge: DriftBridgeService }
// The document is read again each time the view appears. Texts are plain:
// documents are files.
Rectangle {
    id: view

    property string agentID
    property QtObject driftBridge

    readonly property alias model: dashboard
    readonly property alias driftSheet: driftSheet
    readonly property var colours: dashboard.palette

    // A light page, also inside the dark sheet.
    Surface.tone: Surface.Light
    color: colours.bg
    implicitWidth: 900
    implicitHeight: 640

    onVisibleChanged: if (visible) dashboard.loadSoul()
    Component.onCompleted: if (visible) dashboard.loadSoul()

    SoulDashboardModel {
        id: dashboard
        agentID: view.agentID
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Item {
            width: scroller.availableWidth
            implicitHeight: dashboard.displayState === "loaded" ? content.implicitHeight + 48 : 120

            Text {
                objectName: "failureLine"
                visible: dashboard.displayState === "failed"
                x: 40
                y: 40
                width: parent.width - 80
                text: dashboard.failureLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Surface.colours.textSecondary
            }

            BusyIndicator {
                visible: dashboard.displayState === "loading"
                running: visible
                x: 40
                y: 40
            }

            ColumnLayout {
                id: content
                objectName: "dashboardContent"
                visible: dashboard.displayState === "loaded"
                width: Math.min(parent.width - 56, 1100)
                x: (parent.width - width) / 2
                y: 24
                spacing: 24

                // Header
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    Rectangle {
                        width: 44
                        height: 44
                        radius: 12
                        gradient: Gradient {
                            orientation: Gradient.Vertical
                            GradientStop { position: 0; color: view.colours.role1 }
                            GradientStop { position: 1; color: view.colours.role2 }
                        }
                        Text {
                            objectName: "avatarInitial"
                            anchors.centerIn: parent
                            text: dashboard.initial
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            font.weight: Font.Black
                            color: Surface.colours.onAccent
                        }
                    }

                    ColumnLayout {
                        spacing: 3
                        Layout.fillWidth: true
                        Text {
                            objectName: "workflowTitle"
                            Layout.fillWidth: true
                            text: dashboard.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: Surface.colours.textPrimary
                        }
                        Text {
                            objectName: "workflowSubtitle"
                            Layout.fillWidth: true
                            text: dashboard.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Surface.colours.textSecondary
                        }
                    }

                    DazerorPress {
                        id: driftButton
                        objectName: "driftButton"
                        readonly property string tooltip: dashboard.driftTooltip
                        ToolTip.visible: hovered
                        ToolTip.text: tooltip
                        onClicked: driftSheet.open()
                        contentItem: Rectangle {
                            implicitWidth: driftRow.implicitWidth + 20
                            implicitHeight: driftRow.implicitHeight + 12
                            radius: 8
                            color: view.colours.surface2
                            border.width: 1
                            border.color: Surface.colours.alpha(view.colours.accent, 0.25)
                            Row {
                                id: driftRow
                                anchors.centerIn: parent
                                spacing: 5
                                DazerorIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "arrow.triangle.2.circlepath"
                                    size: 10
                                    color: view.colours.accent
                                }
                                Text {
                                    text: "Capture drift"
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Surface.colours.warning
                                }
                            }
                        }
                    }

                    Rectangle {
                        objectName: "readinessBadge"
                        implicitWidth: badgeColumn.implicitWidth + 24
                        implicitHeight: badgeColumn.implicitHeight + 12
                        radius: 8
                        color: view.colours.surface2
                        border.width: 1
                        border.color: Surface.colours.alpha(view.colours.accent, 0.25)
                        Column {
                            id: badgeColumn
                            anchors.centerIn: parent
                            spacing: 2
                            Text {
                                objectName: "readinessText"
                                anchors.right: parent.right
                                text: dashboard.readinessText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Bold
                                font.letterSpacing: 0.8
                                color: Surface.colours.warning
                            }
                            Text {
                                objectName: "skillsText"
                                anchors.right: parent.right
                                text: dashboard.skillsText
                                textFormat: Text.PlainText
                                font.pixelSize: 9
                                color: Surface.colours.textTertiary
                            }
                        }
                    }
                }

                Repeater {
                    model: dashboard.lanes
                    delegate: SoulLaneSection {
                        Layout.fillWidth: true
                        lane: modelData
                        colours: view.colours
                        expandedSteps: dashboard.expandedSteps
                        onToggled: stepID => dashboard.toggleStep(stepID)
                    }
                }

                Item { Layout.minimumHeight: 40; Layout.fillWidth: true }
            }
        }
    }

    DriftCaptureSheet {
        id: driftSheet
        objectName: "driftSheet"
        agentID: view.agentID
        driftBridge: view.driftBridge
    }
}
