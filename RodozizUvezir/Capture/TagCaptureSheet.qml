import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The small modal sheet in which the user starts, changes or stops tagged
// capture of the conversation. It owns nothing: its presenter (the canvas's
// voice-capture chip) holds the draft on the canvas, the tags service, and
// the three actions; the sheet lays them out and calls one per gesture.
//     TagCaptureSheet { presenter: voiceCaptureChip }
Popup {
    id: sheet

    property QtObject presenter

    readonly property QtObject canvas: presenter ? presenter.canvasState : null
    readonly property QtObject tagsService: presenter ? presenter.voiceTags : null
    readonly property string draft: canvas ? canvas.tagDraft : ""
    readonly property var currentTags: tagsService ? tagsService.tags : []
    readonly property var lastCaptureURL: tagsService ? tagsService.lastCaptureURL : undefined
    readonly property int capturedCount: tagsService ? tagsService.capturedTurnsThisSession : 0
    readonly property bool capturing: currentTags.length > 0

    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color purple: Surface.colours.purple

    function apply() { if (presenter) presenter.apply() }
    function stop() { if (presenter) presenter.clear() }
    function cancel() { if (presenter) presenter.cancel() }

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 480
    height: 380
    padding: 20

    onOpened: {
        tagField.cursorPosition = tagField.length
        tagField.forceActiveFocus()
    }

    background: Rectangle {
        color: Surface.colours.surface
        radius: 10
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    // The main button's Return, for when the field does not hold the focus;
    // it does nothing while the button is disabled.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: sheet.opened && !tagField.activeFocus && mainButton.enabled
        onActivated: sheet.apply()
    }

    contentItem: ColumnLayout {
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DazerorIcon { name: "tag.fill"; size: 16; color: sheet.purple }
            Text {
                objectName: "titleText"
                text: "Tag this conversation for training"
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: sheet.primaryText
            }
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "cancelButton"
                text: "Cancel"
                font.pixelSize: 12
                onClicked: sheet.cancel()
            }
        }

        Text {
            objectName: "explanationText"
            Layout.fillWidth: true
            text: "Every typed or spoken turn between you and the agent gets captured to a JSONL file in Zode1's training queue. The file name uses the tags, so multiple sessions on the same topic accrete into one corpus."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font.pixelSize: 11
            color: sheet.secondaryText
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "tagsLabel"
                text: "Tags"
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: sheet.secondaryText
            }

            TextArea {
                id: tagField
                objectName: "tagField"
                Layout.fillWidth: true
                // Grows downwards from one line to three.
                readonly property real chrome: topPadding + bottomPadding
                Layout.preferredHeight: Math.min(Math.max(implicitHeight, fieldMetrics.lineSpacing + chrome),
                                                 3 * fieldMetrics.lineSpacing + chrome)
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                font.pixelSize: 13
                color: sheet.primaryText
                placeholderText: "e.g. p42 + acme + ios"
                placeholderTextColor: Surface.colours.textTertiary
                text: sheet.draft
                onTextChanged: if (sheet.canvas && sheet.canvas.tagDraft !== text) sheet.canvas.tagDraft = text
                // Return applies whatever the field holds; a blank text ends the session.
                Keys.onReturnPressed: (event) => sheet.apply()
                Keys.onEnterPressed: (event) => sheet.apply()
                background: Rectangle {
                    radius: 5
                    color: Qt.darker(Surface.colours.surface, 1.4)
                    border.width: 1
                    border.color: tagField.activeFocus ? Surface.colours.accent : Surface.colours.ink(0.18)
                }
                FontMetrics { id: fieldMetrics; font: tagField.font }
            }

            Text {
                objectName: "hintText"
                Layout.fillWidth: true
                text: "Separate with commas, plus signs, or \"and\". Lowercased + dasherised in the filename."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 9
                color: sheet.secondaryText
            }
        }

        ColumnLayout {
            objectName: "currentSession"
            Layout.fillWidth: true
            visible: sheet.capturing
            spacing: 4

            Text {
                objectName: "currentSessionHeading"
                text: "CURRENT SESSION"
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.bold: true
                font.letterSpacing: 0.7
                color: sheet.secondaryText
            }

            Flow {
                objectName: "tagChips"
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: sheet.currentTags
                    Rectangle {
                        objectName: "tagChip"
                        readonly property string tagText: modelData
                        width: Math.min(chipText.implicitWidth + 12, sheet.availableWidth)
                        height: chipText.implicitHeight + 4
                        radius: height / 2
                        color: Surface.colours.alpha(sheet.purple, 0.15)
                        border.width: 0.5
                        border.color: Surface.colours.alpha(sheet.purple, 0.5)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, sheet.availableWidth - 12)
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: sheet.primaryText
                        }
                    }
                }
            }

            Text {
                objectName: "countLine"
                text: TagCaptureSheetText.countLine(sheet.capturedCount)
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: sheet.secondaryText
            }

            // Selectable, so the path can be copied.
            TextEdit {
                objectName: "pathLine"
                Layout.fillWidth: true
                readonly property string path: TagCaptureSheetText.displayPath(sheet.lastCaptureURL)
                visible: path.length > 0
                text: path
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: 9
                color: sheet.secondaryText
                selectionColor: Surface.colours.accent
                selectedTextColor: Surface.colours.onAccent
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            DazerorPress {
                id: stopButton
                objectName: "stopButton"
                visible: sheet.capturing
                onClicked: sheet.stop()
                contentItem: Row {
                    spacing: 4
                    DazerorIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "stop.circle"
                        size: 11
                        color: Surface.colours.error
                    }
                    Text {
                        objectName: "stopLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Stop capturing"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Surface.colours.error
                    }
                }
            }

            Item { Layout.fillWidth: true }

            DazerorPress {
                id: mainButton
                objectName: "mainButton"
                enabled: TagCaptureSheetText.mayApply(sheet.draft)
                onClicked: sheet.apply()
                // Disabled, the button greys out and its label stays readable.
                readonly property color labelColour: enabled ? Surface.colours.onAccent : Surface.colours.textSecondary
                contentItem: Rectangle {
                    implicitWidth: mainRow.implicitWidth + 20
                    implicitHeight: 26
                    radius: 5
                    color: mainButton.enabled ? Surface.colours.accent : Surface.colours.ink(0.08)
                    Row {
                        id: mainRow
                        anchors.centerIn: parent
                        spacing: 5
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "checkmark.circle.fill"
                            size: 12
                            color: mainButton.labelColour
                        }
                        Text {
                            objectName: "mainLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: TagCaptureSheetText.mainButtonLabel(sheet.currentTags)
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: mainButton.labelColour
                        }
                    }
                }
            }
        }
    }
}
