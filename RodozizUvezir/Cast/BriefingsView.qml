import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Today's daily brief of every agent, two tiles to a row; one brief large on
// a tap or Watch; Generate and Regenerate run the outside generator.
//     BriefingsView { agents: ["overlord", "designer"] }
Item {
    id: view

    property var agents: []
    // An id to open large at once; "" starts on the grid.
    property string selectedAgent: ""
    readonly property alias model: grid

    implicitWidth: 900
    implicitHeight: 600

    BriefingsGridModel {
        id: grid
        agents: view.agents
        Component.onCompleted: selectedAgent = view.selectedAgent
    }

    // The selection swings in and out on the cast's spring.
    property real largeShown: grid.selectedAgent.length > 0 ? 1 : 0
    Behavior on largeShown {
        SpringAnimation {
            spring: CastSpring.spring(0.4, 0.85)
            damping: CastSpring.damping(0.4, 0.85)
            epsilon: 0.01
        }
    }

    component SymbolButton: DazerorBorderedButton {
        id: button
        property string symbol
        property string tooltip
        property bool prominent: false
        property color tint: Surface.colours.accent
        property int symbolSpacing: 4
        textColour: prominent ? Surface.colours.onAccent : Surface.colours.textPrimary
        ToolTip.visible: hovered && tooltip.length > 0
        ToolTip.text: tooltip
        contentItem: Row {
            spacing: button.symbolSpacing
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: button.font.pixelSize
                color: button.textColour
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font: button.font
                color: button.textColour
            }
        }
        background: Rectangle {
            implicitHeight: 20
            radius: 5
            color: button.prominent ? button.tint : button.down ? Surface.colours.ink(0.16) : Surface.colours.ink(0.07)
            border.width: button.prominent ? 0 : 1
            border.color: Surface.colours.ink(0.18)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.alpha(Surface.colours.window, 0.6)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: Surface.colours.ink(0.04)
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                spacing: 8
                Text {
                    objectName: "briefsTitle"
                    Layout.alignment: Qt.AlignBaseline
                    text: "Daily briefs"
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "briefsSubtitle"
                    Layout.alignment: Qt.AlignBaseline
                    text: "· each agent's 30-45s daily check-in"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "briefsDate"
                    text: grid.dateText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: Surface.colours.textTertiary
                }
                SymbolButton {
                    objectName: "regenerateAllButton"
                    symbol: "arrow.clockwise"
                    text: "Regenerate"
                    tooltip: "Regenerate today's briefs (~30-60s per agent)"
                    onClicked: grid.generateAll()
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: gridScroller
                objectName: "briefsGrid"
                anchors.fill: parent
                visible: grid.selectedAgent.length === 0
                opacity: 1 - view.largeShown
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AsNeeded

                GridLayout {
                    id: tiles
                    x: 18
                    y: 18
                    width: gridScroller.availableWidth - 36
                    columns: 2
                    columnSpacing: 14
                    rowSpacing: 14

                    Repeater {
                        model: grid
                        delegate: Rectangle {
                            id: tile
                            required property string agentID
                            required property string title
                            required property color accent
                            required property url fileUrl
                            required property bool hasBrief
                            objectName: "briefTile_" + agentID
                            Layout.fillWidth: true
                            Layout.preferredWidth: 10
                            implicitHeight: tileColumn.implicitHeight
                            radius: 10
                            color: Surface.colours.alpha(Surface.colours.window, 0.85)

                            Column {
                                id: tileColumn
                                width: parent.width

                                Loader {
                                    width: parent.width
                                    height: width * 9 / 16
                                    sourceComponent: tile.hasBrief ? tileThumb : tilePlaceholder
                                }
                                Component {
                                    id: tileThumb
                                    BriefingPlayerThumb {
                                        objectName: "tileThumb"
                                        url: tile.fileUrl
                                        accent: tile.accent
                                        autoplay: false
                                        onTapped: grid.select(tile.agentID)
                                    }
                                }
                                Component {
                                    id: tilePlaceholder
                                    Rectangle {
                                        objectName: "tilePlaceholder"
                                        color: Surface.colours.alpha(tile.accent, 0.05)
                                        Column {
                                            anchors.centerIn: parent
                                            spacing: 8
                                            DazerorIcon {
                                                anchors.horizontalCenter: parent.horizontalCenter
                                                name: "sparkles"
                                                size: 22
                                                color: Surface.colours.alpha(tile.accent, 0.5)
                                            }
                                            Text {
                                                text: "Today's brief not yet generated"
                                                textFormat: Text.PlainText
                                                font.pixelSize: 10
                                                color: Surface.colours.textSecondary
                                            }
                                        }
                                    }
                                }

                                RowLayout {
                                    x: 10
                                    width: parent.width - 20
                                    height: implicitHeight + 16
                                    spacing: 8
                                    Rectangle { width: 6; height: 6; radius: 3; color: tile.accent }
                                    Text {
                                        objectName: "tileTitle"
                                        Layout.fillWidth: true
                                        text: tile.title
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: Surface.colours.textPrimary
                                    }
                                    SymbolButton {
                                        objectName: tile.hasBrief ? "watchButton" : "generateButton"
                                        symbol: tile.hasBrief ? "play.fill" : "sparkles"
                                        text: tile.hasBrief ? "Watch" : "Generate"
                                        prominent: tile.hasBrief
                                        symbolSpacing: 3
                                        font.pixelSize: 10
                                        onClicked: tile.hasBrief ? grid.select(tile.agentID) : grid.generate(tile.agentID)
                                    }
                                }
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 10
                                color: "transparent"
                                border.width: 0.5
                                border.color: Surface.colours.alpha(tile.accent, 0.18)
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "briefLargeView"
                anchors.fill: parent
                active: grid.selectedAgent.length > 0 && grid.selectedPresent
                opacity: view.largeShown
                sourceComponent: ColumnLayout {
                    id: largeView
                    spacing: 0
                    readonly property color largeAccent: grid.selectedAccent.valid ? grid.selectedAccent : Surface.colours.accent
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        SymbolButton {
                            objectName: "backToAllButton"
                            symbol: "chevron.left"
                            text: "Back to all"
                            onClicked: grid.deselect()
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "largeTitle"
                            text: grid.selectedTitle
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Surface.colours.textPrimary
                        }
                        Item { Layout.fillWidth: true }
                        SymbolButton {
                            objectName: "regenerateOneButton"
                            symbol: "arrow.clockwise"
                            text: "Regenerate"
                            tooltip: "Regenerate today's briefs (~30-60s per agent)"
                            onClicked: grid.generate(grid.selectedAgent)
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.2 * 0.15) }
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        BriefingPlayerThumb {
                            objectName: "largeThumb"
                            anchors.centerIn: parent
                            width: Math.min(parent.width - 16, (parent.height - 16) * 16 / 9)
                            height: width * 9 / 16
                            url: grid.selectedUrl
                            accent: largeView.largeAccent
                            autoplay: true
                        }
                    }
                }
            }
        }
    }
}
