import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The market radar page: one card per competitor from the page's own radar
// service, filtered by threat and stance, one card open at a time. Built with
// no arguments; each new page reads the radar files afresh.
Item {
    id: radarView

    readonly property alias model: pageState
    readonly property var radar: pageState.radar
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color tertiaryText: Surface.colours.textTertiary

    implicitWidth: 900
    implicitHeight: 600

    RadarPageModel { id: pageState }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.alpha(Surface.colours.window, 0.6)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: Surface.colours.ink(0.04)
            ColumnLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        objectName: "radarTitle"
                        text: "Market radar"
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: radarView.primaryText
                    }
                    Text {
                        objectName: "radarSubtitle"
                        Layout.alignment: Qt.AlignBaseline
                        text: "\u00B7 continuous competitor deep-dive"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: radarView.secondaryText
                    }
                    Item { Layout.fillWidth: true }
                    RadarHeaderButton {
                        objectName: "addButton"
                        icon.name: "plus.circle"
                        text: "Add"
                        onClicked: pageState.showAddSheet = true
                    }
                    RadarHeaderButton {
                        objectName: "refreshButton"
                        icon.name: "arrow.clockwise"
                        text: "Refresh"
                        enabled: !radarView.radar.isRefreshing
                        onClicked: pageState.refresh()
                    }
                }

                Text {
                    objectName: "radarStatus"
                    Layout.fillWidth: true
                    text: radarView.radar.statusLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 10
                    font.family: "monospace"
                    color: radarView.secondaryText
                }

                Row {
                    spacing: 6
                    Repeater {
                        model: [
                            { label: "All", value: "" },
                            { label: "High", value: "high" },
                            { label: "Medium", value: "medium" },
                            { label: "Low", value: "low" }
                        ]
                        delegate: RadarFilterChip {
                            required property var modelData
                            objectName: "chip-" + modelData.label
                            text: modelData.label
                            active: pageState.threatFilter === modelData.value
                            tint: modelData.value === "" ? Surface.colours.accent : pageState.threatTint(modelData.value)
                            onClicked: pageState.tapThreatChip(modelData.value)
                        }
                    }
                    Item {
                        width: 9
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            objectName: "chipDivider"
                            anchors.centerIn: parent
                            width: 1
                            height: 14
                            color: Surface.colours.ink(0.15)
                        }
                    }
                    Repeater {
                        model: [
                            { label: "Lead", value: "lead" },
                            { label: "Match", value: "match" },
                            { label: "Concede", value: "concede" }
                        ]
                        delegate: RadarFilterChip {
                            required property var modelData
                            objectName: "chip-" + modelData.label
                            text: modelData.label
                            active: pageState.stanceFilter === modelData.value
                            // Concede takes the accent, not its own stance hue.
                            tint: modelData.value === "concede" ? Surface.colours.accent : pageState.stanceTint(modelData.value)
                            onClicked: pageState.tapStanceChip(modelData.value)
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.3 * 0.15) }

        // Content: loading, empty or the cards.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "loadingState"
                visible: pageState.content === "loading"
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                    palette.dark: Surface.colours.textSecondary
                    implicitWidth: 28
                    implicitHeight: 28
                }
                Text {
                    text: "Loading radar\u2026"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: radarView.secondaryText
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                visible: pageState.content === "empty"
                anchors.fill: parent
                anchors.margins: 40
                spacing: 8
                Item { Layout.fillHeight: true }
                DazerorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "scope"
                    size: 36
                    color: radarView.tertiaryText
                }
                Text {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "No competitor data in view"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: radarView.primaryText
                }
                Text {
                    objectName: "emptyHint"
                    Layout.alignment: Qt.AlignHCenter
                    horizontalAlignment: Text.AlignHCenter
                    text: "The radar runs nightly at 03:30. To populate now:  \n`python3 ~/.claude/bin/competitor-radar.py`"
                    textFormat: Text.MarkdownText
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: radarView.secondaryText
                }
                Item { Layout.fillHeight: true }
            }

            ListView {
                id: cards
                objectName: "cardList"
                visible: pageState.content === "list"
                anchors.fill: parent
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                topMargin: 14
                bottomMargin: 14
                spacing: 8
                clip: true
                model: pageState.filtered
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
                delegate: CompetitorCard {
                    width: cards.width - 12
                    page: pageState
                    view: radarView
                }
            }
        }
    }

    // A fresh sheet, every field at its default, for each presentation.
    Loader {
        objectName: "addSheetLoader"
        active: pageState.showAddSheet
        sourceComponent: Item {
            AddCompetitorSheet {
                radar: radarView.radar
                onDismissed: pageState.showAddSheet = false
            }
        }
    }
}
