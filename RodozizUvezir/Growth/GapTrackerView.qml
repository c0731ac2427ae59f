import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// What the review juries still hold against the product: one row per gap,
// worst severity first and newest first within a severity, with severity and
// juror chips, a search and a Resolve button per row. The page makes its own
// service, so each new page reads the findings afresh.
Rectangle {
    id: page

    readonly property GapTrackerPageModel model: pageState
    readonly property GapTrackerService service: pageState.service

    color: Surface.colours.alpha(Surface.colours.window, 0.6)
    implicitWidth: 900
    implicitHeight: 600

    GapTrackerPageModel { id: pageState }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header
        Rectangle {
            objectName: "gapHeader"
            Layout.fillWidth: true
            implicitHeight: headerRows.implicitHeight + 24
            color: Surface.colours.ink(0.04)

            ColumnLayout {
                id: headerRows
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
                        objectName: "gapTitle"
                        Layout.alignment: Qt.AlignBaseline
                        text: "Gap Tracker"
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        objectName: "gapSubtitle"
                        Layout.alignment: Qt.AlignBaseline
                        text: "\u00B7 what's left until professional grade"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Surface.colours.textSecondary
                    }
                    Item { Layout.fillWidth: true }
                    DazerorBorderedButton {
                        id: refreshButton
                        objectName: "gapRefresh"
                        enabled: pageState.refreshEnabled
                        font.pixelSize: 11
                        onClicked: pageState.refresh()
                        contentItem: Row {
                            spacing: 4
                            opacity: refreshButton.enabled ? 1 : 0.5
                            DazerorIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.clockwise"
                                size: 11
                                color: Surface.colours.textPrimary
                            }
                            Text {
                                objectName: "gapRefreshLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Refresh"
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Surface.colours.textPrimary
                            }
                        }
                    }
                }

                Text {
                    objectName: "gapStatusLine"
                    Layout.fillWidth: true
                    text: page.service.statusLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "monospace"
                    font.pixelSize: 10
                    color: Surface.colours.textSecondary
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: pageState.severityChips
                        delegate: GapSeverityChip {
                            required property var modelData
                            Layout.alignment: Qt.AlignVCenter
                            chip: modelData
                            onClicked: pageState.chooseSeverity(modelData.value)
                        }
                    }
                    Item { Layout.fillWidth: true }
                    TextField {
                        id: searchField
                        objectName: "gapSearch"
                        Layout.preferredWidth: 200
                        Layout.alignment: Qt.AlignVCenter
                        placeholderText: "Search findings\u2026"
                        placeholderTextColor: Surface.colours.textTertiary
                        text: pageState.search
                        font.pixelSize: 11
                        color: Surface.colours.textPrimary
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 4
                        bottomPadding: 4
                        background: Rectangle {
                            radius: 5
                            color: Surface.colours.ink(0.06)
                            border.width: 1
                            border.color: searchField.activeFocus ? Surface.colours.accent : Surface.colours.ink(0.18)
                        }
                        onTextEdited: pageState.search = text
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: pageState.jurorChips
                        delegate: DazerorPress {
                            id: jurorChip
                            required property var modelData
                            objectName: "jurorChip_" + (modelData.value || "all")
                            Layout.alignment: Qt.AlignVCenter
                            onClicked: pageState.chooseJuror(modelData.value)
                            contentItem: Rectangle {
                                implicitWidth: jurorLabel.implicitWidth + 16
                                implicitHeight: jurorLabel.implicitHeight + 8
                                radius: 5
                                color: jurorChip.modelData.selected ? Surface.colours.alpha(Surface.colours.accent, 0.12)
                                                                    : "transparent"
                                Text {
                                    id: jurorLabel
                                    objectName: "jurorChipLabel"
                                    anchors.centerIn: parent
                                    text: jurorChip.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: jurorChip.modelData.selected ? Font.DemiBold : Font.Normal
                                    color: jurorChip.modelData.selected ? Surface.colours.textPrimary
                                                                        : Surface.colours.textSecondary
                                }
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Surface.colours.ink(0.3 * 0.15)
        }

        // Content: the loading view, the list or the empty state.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                objectName: "gapLoading"
                visible: pageState.content === "loading"
                anchors.centerIn: parent
                spacing: 8
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                    width: 24
                    height: 24
                }
                Text {
                    objectName: "gapLoadingLabel"
                    text: "Scanning jury findings\u2026"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }

            ListView {
                id: gapList
                objectName: "gapList"
                visible: pageState.content === "list"
                anchors.fill: parent
                clip: true
                spacing: 6
                topMargin: 12
                bottomMargin: 12
                boundsBehavior: Flickable.StopAtBounds
                model: pageState.filteredGaps
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: GapRow {
                    x: 18
                    width: gapList.width - 36
                    onResolveClicked: pageState.resolve(index)
                }
            }

            ColumnLayout {
                objectName: "gapEmptyState"
                visible: pageState.content === "empty"
                anchors.centerIn: parent
                width: Math.min(parent.width - 80, 640)
                spacing: 8
                DazerorIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "checkmark.seal"
                    size: 36
                    color: Surface.colours.alpha(Surface.colours.green, 0.8)
                }
                Text {
                    objectName: "gapEmptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: "No gaps in view"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "gapEmptyMessage"
                    Layout.fillWidth: true
                    Layout.leftMargin: 40
                    Layout.rightMargin: 40
                    text: pageState.emptyMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
                DazerorBorderedButton {
                    objectName: "gapClearFilters"
                    Layout.alignment: Qt.AlignHCenter
                    visible: pageState.showsClearFilters
                    text: "Clear filters"
                    onClicked: pageState.clearFilters()
                }
            }
        }
    }
}
