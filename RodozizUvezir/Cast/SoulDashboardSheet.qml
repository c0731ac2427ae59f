import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The per-agent sheet: the soul dashboard with its training freshness and the
// brain picker, under a header that keeps the agent's trained model current.
// The presenter hands on the app's services the pages need:
//     SoulDashboardSheet { agentID: "designer"; initialTab: "soul";
//                          driftBridge: DriftBridgeService; downloadManager: manager }
// While open the sheet pulls the brain at once and every 60 s after a pull.
Popup {
    id: sheet

    property string agentID
    property string initialTab
    property QtObject driftBridge
    property QtObject downloadManager

    readonly property alias model: sheetState
    readonly property color accentColour: Surface.colours.accent
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color tertiaryText: Surface.colours.textTertiary

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    anchors.centerIn: Overlay.overlay
    width: Math.max(1000, parent ? parent.width - 40 : 1000)
    height: Math.max(720, parent ? parent.height - 40 : 720)

    onAboutToShow: sheetState.shown = true
    onClosed: sheetState.shown = false

    background: Rectangle { color: Surface.colours.surface; radius: 10 }

    SoulDashboardSheetModel {
        id: sheetState
        agentID: sheet.agentID
        initialTab: sheet.initialTab
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: Surface.colours.ink(0.04)
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                spacing: 12
                Text {
                    objectName: "sheetTitle"
                    text: sheetState.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: sheet.primaryText
                }
                Text {
                    objectName: "pullStatus"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: sheetState.brainPull.status
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: sheet.secondaryText
                }
                Item { Layout.fillWidth: true; visible: !sheetState.brainPull.status }

                DazerorPress {
                    id: pullButton
                    objectName: "pullButton"
                    readonly property string tooltip: sheetState.pullHelp
                    enabled: sheetState.pullEnabled
                    ToolTip.visible: hovered
                    ToolTip.text: tooltip
                    onClicked: sheetState.pullLatest()
                    contentItem: Rectangle {
                        implicitWidth: pullRow.implicitWidth + 20
                        implicitHeight: pullRow.implicitHeight + 12
                        radius: height / 2
                        color: Surface.colours.alpha(Surface.colours.accent, 0.12)
                        border.width: 0.5
                        border.color: Surface.colours.alpha(Surface.colours.accent, 0.35)
                        Row {
                            id: pullRow
                            anchors.centerIn: parent
                            spacing: 6
                            BusyIndicator {
                                visible: !sheetState.pullEnabled
                                running: visible
                                width: 14
                                height: 14
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            DazerorIcon {
                                visible: sheetState.pullEnabled
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.down.circle.fill"
                                size: 12
                                color: sheet.primaryText
                            }
                            Text {
                                objectName: "pullLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: sheetState.pullLabel
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: sheet.primaryText
                            }
                        }
                    }
                }

                DazerorPress {
                    objectName: "closeButton"
                    readonly property string tooltip: "Close"
                    ToolTip.visible: hovered
                    ToolTip.text: tooltip
                    onClicked: sheet.close()
                    contentItem: DazerorIcon { name: "xmark.circle.fill"; size: 18; color: sheet.secondaryText }
                }
            }
        }

        // Tab bar
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: tabRow.implicitHeight
            color: Surface.colours.ink(0.04)
            Row {
                id: tabRow
                x: 18
                Repeater {
                    model: sheetState.tabs
                    delegate: DazerorPress {
                        required property string modelData
                        readonly property bool selected: sheetState.currentTab === modelData
                        objectName: "tab-" + modelData
                        onClicked: {
                            sheetState.currentTab = modelData
                            // Escape keeps closing the sheet after a tab click.
                            sheet.contentItem.forceActiveFocus()
                        }
                        contentItem: Rectangle {
                            implicitWidth: tabLabel.implicitWidth + 28
                            implicitHeight: tabLabel.implicitHeight + 12
                            color: parent.selected ? Surface.colours.alpha(Surface.colours.accent, 0.1) : "transparent"
                            Text {
                                id: tabLabel
                                objectName: "tabLabel"
                                anchors.centerIn: parent
                                text: modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: parent.parent.selected ? Font.DemiBold : Font.Normal
                                color: parent.parent.selected ? sheet.primaryText : sheet.secondaryText
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: parent.parent.selected ? 2 : 0
                                color: sheet.accentColour
                            }
                        }
                    }
                }
            }
        }

        // The selected page, built afresh on every switch.
        Loader {
            id: page
            objectName: "page"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 900
            Layout.minimumHeight: 600
            sourceComponent: sheetState.currentTab === "Brain" ? brainPage
                           : sheetState.currentTab === "Briefs" ? briefsPage
                           : sheetState.currentTab === "Gaps" ? gapsPage
                           : sheetState.currentTab === "Market" ? marketPage : soulPage
        }
    }

    Component {
        id: soulPage
        ColumnLayout {
            spacing: 0

            // Training freshness banner
            Rectangle {
                objectName: "freshnessBanner"
                Layout.fillWidth: true
                implicitHeight: 56
                color: Surface.colours.alpha(sheetState.gradeColour, 0.05)
                Rectangle { width: 4; height: parent.height; x: 18; color: sheetState.gradeColour }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 36
                    anchors.rightMargin: 18
                    spacing: 14
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Row {
                            spacing: 8
                            Text {
                                objectName: "gradeLabel"
                                text: sheetState.gradeLabel
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.Black
                                font.letterSpacing: 1.2
                                color: sheetState.gradeColour
                            }
                            Text {
                                objectName: "trainedDate"
                                text: sheetState.trainedDateText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: sheetState.trainedAgeText ? Font.DemiBold : Font.Normal
                                color: sheetState.trainedAgeText ? sheet.primaryText : sheet.secondaryText
                            }
                            Text {
                                visible: sheetState.trainedAgeText.length > 0
                                text: "\u00B7 " + sheetState.trainedAgeText
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: sheet.secondaryText
                            }
                        }
                        Text {
                            objectName: "gradeMessage"
                            text: sheetState.gradeMessage
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            color: sheet.tertiaryText
                        }
                        Text {
                            objectName: "highlights"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: sheetState.highlights
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            color: Surface.colours.alpha(sheetState.gradeColour, 0.85)
                        }
                    }
                    Column {
                        spacing: 2
                        Repeater {
                            model: [
                                { label: "This machine", age: sheetState.thisMachineAge },
                                { label: "Zode1", age: sheetState.zode1Age }
                            ]
                            delegate: Row {
                                required property var modelData
                                anchors.right: parent.right
                                spacing: 6
                                Text {
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: sheet.secondaryText
                                }
                                Text {
                                    objectName: "hostAge-" + modelData.label
                                    text: modelData.age
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.family: "monospace"
                                    color: modelData.age === "\u2014" ? sheet.tertiaryText : sheet.primaryText
                                }
                            }
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }
            SoulDashboardView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                agentID: sheet.agentID
                driftBridge: sheet.driftBridge
            }
        }
    }

    Component {
        id: briefsPage
        BriefingsView {
            agents: sheetState.briefAgents
        }
    }

    Component {
        id: gapsPage
        GapTrackerView {}
    }

    Component {
        id: brainPage
        BrainPickerView {
            agentID: sheet.agentID
            manager: sheet.downloadManager
        }
    }

    Component {
        id: marketPage
        CompetitorRadarView {}
    }
}
