import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The one-line strip of design controls: the chat mode, the six canvas
// tools, variants, live preview, the viewport and Revise, closed by a hint
// for the active tool, which wraps onto a second line when the row is short
// of room. The row scrolls sideways when narrower still. DesignToolbarModel
// works everything out; this draws and forwards.
Item {
    id: bar
    objectName: "designToolbar"

    readonly property alias model: toolbarModel

    implicitHeight: row.implicitHeight + 8

    DesignToolbarModel { id: toolbarModel }

    // One chip: a symbol and a label on a rounded fill with a hairline.
    component Chip: DazerorPress {
        id: chip
        property string symbol
        property string label
        property color foreground: Surface.colours.textPrimary
        property color fill: "transparent"
        property color stroke: Surface.colours.ink(0.10)
        property bool pulsing: false
        property string help
        property int gap: 5

        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 600

        contentItem: Rectangle {
            implicitWidth: chipRow.implicitWidth + 20
            implicitHeight: chipRow.implicitHeight + 10
            radius: 7
            color: chip.fill
            border.width: 1
            border.color: chip.stroke
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: chip.gap
                DazerorIcon {
                    id: chipIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: chip.symbol
                    size: 11
                    color: chip.foreground
                    SequentialAnimation on opacity {
                        running: chip.pulsing
                        loops: Animation.Infinite
                        alwaysRunToEnd: true
                        NumberAnimation { to: 0.35; duration: 500; easing.type: Easing.InOutQuad }
                        NumberAnimation { to: 1; duration: 500; easing.type: Easing.InOutQuad }
                    }
                }
                Text {
                    objectName: chip.objectName + "Label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: chip.label
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: chip.foreground
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: row.width + 4
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        RowLayout {
            id: row
            x: 2
            y: (flick.height - height) / 2
            // As wide as the bar: the hint wraps before the row scrolls.
            width: Math.max(flick.width - 4, Layout.minimumWidth)
            spacing: 6

            Chip {
                objectName: "modeBadge"
                symbol: toolbarModel.isDesignMode ? "sparkles" : "text.bubble"
                label: toolbarModel.isDesignMode ? "Design mode" : "Plan mode"
                foreground: toolbarModel.isDesignMode ? Surface.colours.textPrimary : Surface.colours.textSecondary
                fill: toolbarModel.isDesignMode ? Surface.colours.alpha(Surface.colours.purple, 0.18)
                                                : Surface.colours.ink(0.04)
                stroke: toolbarModel.isDesignMode ? Surface.colours.alpha(Surface.colours.purple, 0.5)
                                                  : Surface.colours.ink(0.12)
                help: toolbarModel.modeHelp
                onClicked: toolbarModel.toggleMode()
            }

            Repeater {
                model: toolbarModel.tools
                delegate: DazerorPress {
                    id: toolButton
                    required property var modelData
                    readonly property bool active: toolbarModel.activeTool === modelData.id
                    readonly property string help: modelData.help
                    readonly property int count: modelData.id === "notes" ? toolbarModel.noteCount : 0
                    objectName: "tool_" + modelData.id
                    ToolTip.visible: hovered
                    ToolTip.text: help
                    ToolTip.delay: 600
                    onClicked: toolbarModel.selectTool(modelData.id)
                    contentItem: Rectangle {
                        implicitWidth: toolRow.implicitWidth + 18
                        implicitHeight: toolRow.implicitHeight + 10
                        radius: 7
                        color: toolButton.active ? Surface.colours.ink(0.08) : "transparent"
                        border.width: toolButton.active ? 1 : 0
                        border.color: Surface.colours.ink(0.10)
                        Row {
                            id: toolRow
                            anchors.centerIn: parent
                            spacing: 5
                            readonly property color tint: toolButton.active ? Surface.colours.textPrimary
                                                                            : Surface.colours.textSecondary
                            DazerorIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: toolButton.modelData.symbol
                                size: 11
                                color: toolRow.tint
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: toolButton.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: toolRow.tint
                            }
                            Rectangle {
                                objectName: "noteCountBadge"
                                visible: toolButton.count >= 1
                                anchors.verticalCenter: parent.verticalCenter
                                width: countText.implicitWidth + 10
                                height: countText.implicitHeight + 2
                                radius: height / 2
                                color: Surface.colours.ink(0.10)
                                Text {
                                    id: countText
                                    objectName: "noteCountText"
                                    anchors.centerIn: parent
                                    text: toolButton.count
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    color: toolRow.tint
                                }
                            }
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true; Layout.minimumWidth: 12; implicitHeight: 1 }

            Chip {
                objectName: "variantsButton"
                enabled: toolbarModel.variantsEnabled
                symbol: "sparkles"
                label: toolbarModel.variantsInFlight ? "generating…" : "Variants"
                pulsing: toolbarModel.variantsInFlight
                foreground: enabled ? Surface.colours.textPrimary
                                    : Surface.colours.alpha(Surface.colours.textSecondary, 0.5)
                fill: enabled ? Surface.colours.alpha(Surface.colours.purple, 0.18) : "transparent"
                stroke: enabled ? Surface.colours.alpha(Surface.colours.purple, 0.5) : Surface.colours.ink(0.10)
                help: "Generate 3 parallel design alternatives"
                onClicked: toolbarModel.generateVariants()
            }

            Chip {
                objectName: "liveToggle"
                enabled: toolbarModel.liveAllowed
                gap: 4
                symbol: toolbarModel.liveMode ? "bolt.fill" : "bolt"
                label: "Live"
                foreground: toolbarModel.liveMode ? Surface.colours.warning
                          : toolbarModel.liveAllowed ? Surface.colours.textSecondary
                                                     : Surface.colours.alpha(Surface.colours.textSecondary, 0.4)
                fill: toolbarModel.liveMode ? Surface.colours.alpha(Surface.colours.warning, 0.18) : "transparent"
                stroke: toolbarModel.liveMode ? Surface.colours.alpha(Surface.colours.warning, 0.5)
                                              : Surface.colours.ink(0.10)
                help: toolbarModel.liveHelp
                onClicked: toolbarModel.toggleLive()
            }

            Rectangle {
                objectName: "viewportPicker"
                implicitWidth: viewportRow.implicitWidth + 8
                implicitHeight: viewportRow.implicitHeight + 4
                radius: 7
                color: "transparent"
                border.width: 1
                border.color: Surface.colours.ink(0.08)
                Row {
                    id: viewportRow
                    anchors.centerIn: parent
                    spacing: 2
                    Repeater {
                        model: toolbarModel.viewports
                        delegate: DazerorPress {
                            id: viewportButton
                            required property var modelData
                            readonly property bool selected: toolbarModel.viewport === modelData.id
                            readonly property string help: modelData.help
                            objectName: "viewport_" + modelData.id
                            ToolTip.visible: hovered
                            ToolTip.text: help
                            ToolTip.delay: 600
                            onClicked: toolbarModel.selectViewport(modelData.id)
                            contentItem: Rectangle {
                                implicitWidth: 11 + 12
                                implicitHeight: 11 + 8
                                radius: 5
                                color: viewportButton.selected ? Surface.colours.ink(0.08) : "transparent"
                                DazerorIcon {
                                    anchors.centerIn: parent
                                    name: viewportButton.modelData.symbol
                                    size: 11
                                    color: viewportButton.selected ? Surface.colours.textPrimary
                                                                   : Surface.colours.textSecondary
                                }
                            }
                        }
                    }
                }
            }

            Chip {
                objectName: "reviseButton"
                enabled: toolbarModel.reviseEnabled
                symbol: "wand.and.stars"
                label: toolbarModel.reviseLabel
                foreground: enabled ? Surface.colours.textPrimary
                                    : Surface.colours.alpha(Surface.colours.textSecondary, 0.5)
                fill: enabled ? Surface.colours.alpha(Surface.colours.pink, 0.18) : "transparent"
                stroke: enabled ? Surface.colours.alpha(Surface.colours.pink, 0.5) : Surface.colours.ink(0.10)
                help: toolbarModel.reviseHelp
                onClicked: toolbarModel.applyRevise()
            }

            Text {
                objectName: "statusHint"
                Layout.fillWidth: true
                Layout.minimumWidth: Math.min(implicitWidth, 96)
                Layout.maximumWidth: implicitWidth
                text: toolbarModel.statusHint
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }
    }
}
