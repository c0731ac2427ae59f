import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The rail's model block: the "LLMS" header with the single/multi switch and,
// for a multiple pick, the memory pill and the first fit warning; the sort
// picker; and the four lane sections with their rows or placeholders.
Item {
    id: block

    required property QtObject cluster
    required property QtObject chat
    required property QtObject hardware
    required property QtObject budget
    required property QtObject profileStore
    required property QtObject ollamaCatalog
    readonly property alias model: blockModel

    objectName: "railModelBlock"
    implicitHeight: header.implicitHeight + sortRow.implicitHeight + laneColumn.implicitHeight + 24

    function tint(colour, opacity) { return Qt.rgba(colour.r, colour.g, colour.b, opacity) }
    // The model's memory status names the palette role that colours it.
    function statusColour(name) {
        const roles = { red: Surface.colours.error, orange: Surface.colours.warning }
        return roles[name] !== undefined ? roles[name] : Surface.colours.success
    }

    RailModelBlockModel {
        id: blockModel
        cluster: block.cluster
        chat: block.chat
        hardware: block.hardware
        budget: block.budget
        profileStore: block.profileStore
        ollamaCatalog: block.ollamaCatalog
    }

    Component.onCompleted: blockModel.refreshAvailability()

    Column {
        id: header
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 4

        Item {
            width: parent.width
            height: modeSwitch.height
            Text {
                objectName: "llmsHeader"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("LLMS")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.5
                color: Surface.colours.textSecondary
            }
            Rectangle {
                id: modeSwitch
                anchors.right: parent.right
                width: modeRow.implicitWidth + 4
                height: modeRow.implicitHeight + 4
                radius: 7
                color: block.tint(Surface.colours.textPrimary, 0.03)
                border.color: block.tint(Surface.colours.textPrimary, 0.08)
                Row {
                    id: modeRow
                    anchors.centerIn: parent
                    spacing: 2
                    ModePill {
                        objectName: "singleModePill"
                        label: qsTr("Single")
                        symbol: "square"
                        active: !blockModel.multiSelectMode
                        tooltip: qsTr("Pick one LLM at a time")
                        onClicked: blockModel.pickMode(false)
                    }
                    ModePill {
                        objectName: "multiModePill"
                        label: qsTr("Multi")
                        symbol: "checkmark.square"
                        active: blockModel.multiSelectMode
                        tooltip: qsTr("Pick 2+ LLMs — Dazeror fans out content-aware then merges")
                        onClicked: blockModel.pickMode(true)
                    }
                }
            }
        }

        Rectangle {
            objectName: "memoryPill"
            visible: blockModel.memoryPillShown
            width: parent.width
            height: pillRow.implicitHeight + 6
            radius: 5
            readonly property color status: block.statusColour(blockModel.memoryStatus)
            color: block.tint(status, 0.08)
            border.color: block.tint(status, 0.25)
            Row {
                id: pillRow
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12
                spacing: 6
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "memorychip"
                    size: 9
                    color: parent.parent.status
                }
                Text {
                    objectName: "memorySummary"
                    width: parent.width - 15 - (overBudget.visible ? overBudget.width + 6 : 0)
                    text: blockModel.memorySummary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Surface.colours.textSecondary
                }
                Text {
                    id: overBudget
                    objectName: "memoryOverBudget"
                    visible: blockModel.memoryOverBudget
                    text: qsTr("over budget")
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Surface.colours.error
                }
            }
        }

        Row {
            objectName: "memoryWarning"
            visible: blockModel.memoryPillShown && blockModel.firstWarning.length > 0
            width: parent.width
            spacing: 4
            HoverHandler { id: warningHover }
            ToolTip.visible: warningHover.hovered
            ToolTip.text: blockModel.warningsTooltip
            DazerorIcon {
                name: "exclamationmark.triangle"
                size: 9
                color: Surface.colours.warning
            }
            Text {
                objectName: "memoryWarningText"
                width: parent.width - 13
                text: blockModel.firstWarning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 9
                color: Surface.colours.textSecondary
            }
        }
    }

    Rectangle {
        id: sortRow
        x: 12
        anchors.top: header.bottom
        anchors.topMargin: 6
        width: parent.width - 24
        implicitHeight: sortPills.implicitHeight + 4
        height: implicitHeight
        radius: 7
        color: block.tint(Surface.colours.textPrimary, 0.03)
        border.color: block.tint(Surface.colours.textPrimary, 0.06)
        Row {
            id: sortPills
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Repeater {
                model: [{ mode: "latest", label: qsTr("Latest") }, { mode: "largest", label: qsTr("Largest") },
                        { mode: "fastest", label: qsTr("Fastest") }]
                AbstractButton {
                    required property var modelData
                    objectName: "sortPill_" + modelData.mode
                    readonly property bool current: blockModel.sortMode === modelData.mode
                    implicitWidth: sortLabel.implicitWidth + 16
                    implicitHeight: sortLabel.implicitHeight + 6
                    onClicked: blockModel.pickSort(modelData.mode)
                    background: Rectangle {
                        radius: 5
                        color: parent.current ? block.tint(Surface.colours.textPrimary, 0.08) : "transparent"
                    }
                    contentItem: Text {
                        id: sortLabel
                        text: parent.modelData.label
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: parent.current ? Surface.colours.textPrimary : Surface.colours.textSecondary
                    }
                }
            }
        }
    }

    ScrollView {
        id: laneList
        objectName: "laneList"
        anchors.top: sortRow.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width
        contentWidth: availableWidth

        Column {
            id: laneColumn
            x: 6
            width: laneList.availableWidth - 12
            spacing: 4
            Repeater {
                model: blockModel.sections
                Column {
                    id: section
                    required property var modelData
                    objectName: "laneSection_" + modelData.lane
                    width: laneColumn.width
                    spacing: 4
                    Item {
                        width: parent.width
                        height: 20
                        Row {
                            x: 6
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 7
                                height: 7
                                radius: 3.5
                                color: section.modelData.accent
                            }
                            Text {
                                objectName: "laneTitle"
                                text: section.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                font.letterSpacing: 1.5
                                color: Surface.colours.textSecondary
                            }
                            Text {
                                objectName: "laneCostHint"
                                anchors.verticalCenter: parent.verticalCenter
                                text: section.modelData.costHint
                                textFormat: Text.PlainText
                                font.pixelSize: 9
                                font.weight: Font.DemiBold
                                color: Surface.colours.textTertiary
                            }
                        }
                        Text {
                            objectName: "laneCount"
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: section.modelData.count
                            textFormat: Text.PlainText
                            font.pixelSize: 9
                            color: Surface.colours.textTertiary
                        }
                    }
                    Repeater {
                        model: section.modelData.rows
                        LlmRow {
                            required property var modelData
                            width: section.width
                            values: modelData
                            multiSelectMode: blockModel.multiSelectMode
                            onTapped: (id) => blockModel.tapRow(id)
                        }
                    }
                    LanePlaceholderRow {
                        objectName: "lanePlaceholder_" + section.modelData.lane
                        visible: section.modelData.count === 0
                        width: section.width
                        laneText: section.modelData.placeholder
                        tooltip: section.modelData.placeholderTooltip
                        accent: section.modelData.accent
                        onClicked: blockModel.tapPlaceholder(section.modelData.lane)
                    }
                }
            }
        }
    }

    component ModePill: AbstractButton {
        id: pill
        property string label
        property string symbol
        property bool active
        property string tooltip
        hoverEnabled: true
        implicitWidth: pillContent.implicitWidth + 14
        implicitHeight: pillContent.implicitHeight + 6
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: tooltip
        background: Rectangle {
            radius: 5
            color: pill.active ? Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                                         Surface.colours.textPrimary.b, 0.1) : "transparent"
        }
        contentItem: Item {}
        Row {
            id: pillContent
            anchors.centerIn: parent
            spacing: 4
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: pill.symbol
                size: 9
                color: pill.active ? Surface.colours.textPrimary : Surface.colours.textSecondary
            }
            Text {
                text: pill.label
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: pill.active ? Font.DemiBold : Font.Normal
                color: pill.active ? Surface.colours.textPrimary : Surface.colours.textSecondary
            }
        }
    }
}
