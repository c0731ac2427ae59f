import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The brief of the current design project: the editor, quick subject chips,
// a fresh project, and "Sketch this" (Ctrl+Return in the brief), which asks
// the chat's agent for a first HTML cut. DefineBlockState holds the rules; this draws.
Item {
    id: block
    objectName: "defineBlock"

    readonly property alias blockState: blockState

    implicitHeight: column.implicitHeight
    Surface.tone: Surface.Dark

    DefineBlockState { id: blockState }

    // A plain pill: a label on a hairline outline.
    component Pill: DazerorPress {
        id: pill
        property alias label: pillRow.data
        property color fill: "transparent"
        property color stroke: Qt.rgba(1, 1, 1, 0.10)
        property string help
        ToolTip.visible: hovered && help !== ""
        ToolTip.text: help
        ToolTip.delay: 600
        contentItem: Rectangle {
            implicitWidth: pillRow.implicitWidth + 20
            implicitHeight: pillRow.implicitHeight + 10
            radius: 8
            color: pill.fill
            border.width: 1
            border.color: pill.stroke
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 5
            }
        }
    }

    ColumnLayout {
        id: column
        width: block.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "DEFINE"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.5
                color: Surface.colours.textSecondary
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "defineProjectTitle"
                visible: blockState.projectTitle !== ""
                text: blockState.projectTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.maximumWidth: block.width / 2
                font.pixelSize: 11
                color: Surface.colours.textTertiary
            }
        }

        Text {
            objectName: "defineHint"
            Layout.fillWidth: true
            visible: text !== ""
            text: blockState.hint
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: Surface.colours.textTertiary
        }

        // While the first design is on its way, or once the brief was asked
        // in the chat: the brief that went out.
        Text {
            objectName: "defineSentBrief"
            Layout.fillWidth: true
            visible: blockState.showsSentBrief
            text: blockState.sentBrief
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Surface.colours.textPrimary
        }

        Rectangle {
            Layout.fillWidth: true
            visible: !blockState.showsSentBrief
            Layout.preferredHeight: Math.max(64, Math.min(96, briefEditor.contentHeight + 16))
            radius: 10
            color: Qt.rgba(1, 1, 1, 0.04)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)

            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                TextArea {
                    id: briefEditor
                    objectName: "defineBriefEditor"
                    text: blockState.brief
                    onTextChanged: if (text !== blockState.brief) blockState.brief = text
                    font.pixelSize: 13
                    color: Surface.colours.textPrimary
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    background: null
                    padding: 0
                    // Only here: the same keys in the composer belong to the composer.
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & Qt.ControlModifier)) {
                            event.accepted = true
                            blockState.sketchFirstCut()
                        }
                    }
                }
            }
            Text {
                objectName: "defineBriefPlaceholder"
                visible: blockState.brief === ""
                x: 14
                y: 14
                width: parent.width - 28
                elide: Text.ElideRight
                text: blockState.placeholder
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Colours.dark.alpha(Surface.colours.textTertiary, 0.6)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: !blockState.showsSentBrief
            spacing: 8
            // The subject chips wrap in a narrow pane (O's chat column) rather
            // than push the block past its edge; the actions keep the right.
            Flow {
                objectName: "defineChips"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Repeater {
                    model: blockState.chips
                    delegate: Pill {
                        required property string modelData
                        objectName: "chip_" + modelData
                        onClicked: blockState.addChip(modelData)
                        label: Text {
                            text: modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Surface.colours.textSecondary
                        }
                    }
                }
            }
            Pill {
                Layout.alignment: Qt.AlignTop
                id: sketch
                objectName: "sketchThis"
                enabled: blockState.canSketch
                help: blockState.sketchHelp
                fill: enabled ? Colours.dark.alpha(Colours.dark.purple, 0.18) : "transparent"
                stroke: enabled ? Colours.dark.alpha(Colours.dark.purple, 0.5) : Qt.rgba(1, 1, 1, 0.10)
                onClicked: blockState.sketchFirstCut()
                label: [
                    DazerorIcon {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        name: "sparkles"
                        size: 11
                        color: sketch.enabled ? Surface.colours.textPrimary
                                              : Colours.dark.alpha(Surface.colours.textSecondary, 0.5)
                    },
                    Text {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: "Sketch this"
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: sketch.enabled ? Surface.colours.textPrimary
                                              : Colours.dark.alpha(Surface.colours.textSecondary, 0.5)
                    }
                ]
            }
            Pill {
                Layout.alignment: Qt.AlignTop
                objectName: "newProject"
                onClicked: blockState.newProject()
                label: [
                    DazerorIcon {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        name: "plus"
                        size: 10
                        color: Surface.colours.textSecondary
                    },
                    Text {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: "new"
                        font.pixelSize: 11
                        color: Surface.colours.textSecondary
                    }
                ]
            }
        }
    }
}
