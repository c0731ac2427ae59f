import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The modal sheet in which the user rewrites one agent's soul, saves it as the
// agent's override or goes back to the built-in soul. Present it from
// anywhere with its three inputs and open():
//     AgentSoulEditor { agentID: "designer"; displayTitle: "Designer"; accent: "#ff2d55" }
// Every text here is plain text: souls come from files other tools write.
Popup {
    id: sheet

    property string agentID
    property string displayTitle
    property color accent: Surface.colours.textSecondary

    readonly property alias controller: editorState
    readonly property color windowBackground: Surface.colours.surface
    readonly property color textBackground: Qt.darker(Surface.colours.surface, 1.4)
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color tertiaryText: Surface.colours.textTertiary
    readonly property color green: Surface.colours.success
    readonly property color grey: Surface.colours.textSecondary
    readonly property color chipColour: editorState.hasOverride ? green : grey

    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    anchors.centerIn: Overlay.overlay
    // Ideal 820 by 640, never under 720 by 560.
    width: Math.max(720, Math.min(820, (parent ? parent.width : 820) - 40))
    height: Math.max(560, Math.min(640, (parent ? parent.height : 640) - 40))

    // The text is what the sheet is for: typing starts there.
    onOpened: editor.forceActiveFocus()

    background: Rectangle {
        color: sheet.windowBackground
        radius: 10
        border.width: 1
        border.color: Surface.colours.ink(0.1)
    }

    AgentSoulEditorController {
        id: editorState
        agentID: sheet.agentID
        displayTitle: sheet.displayTitle
        active: sheet.visible
        onDismissRequested: sheet.close()
        onShowResetConfirmChanged: showResetConfirm ? resetConfirm.open() : resetConfirm.close()
        onHasSaveErrorChanged: hasSaveError ? errorAlert.open() : errorAlert.close()
    }

    contentItem: ColumnLayout {
        spacing: 0
        // Return saves wherever the editor does not take it for a new line.
        Keys.onReturnPressed: if (editorState.saveEnabled) editorState.performSave()
        Keys.onEnterPressed: if (editorState.saveEnabled) editorState.performSave()

        // Header
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 12

            Rectangle {
                objectName: "accentDot"
                width: 10
                height: 10
                radius: 5
                color: sheet.accent
                border.width: 1
                border.color: Surface.colours.alpha(sheet.accent, 0.8)
            }

            ColumnLayout {
                spacing: 2
                RowLayout {
                    spacing: 6
                    Text {
                        objectName: "titleText"
                        text: sheet.displayTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: sheet.primaryText
                    }
                    Text { text: "·"; textFormat: Text.PlainText; font.pixelSize: 13; color: sheet.tertiaryText }
                    Text { text: "Soul"; textFormat: Text.PlainText; font.pixelSize: 13; color: sheet.secondaryText }
                }

                // Status chip
                Rectangle {
                    objectName: "statusChip"
                    implicitWidth: chipRow.implicitWidth + 14
                    implicitHeight: chipRow.implicitHeight + 4
                    radius: 5
                    color: Surface.colours.alpha(sheet.chipColour, 0.08)
                    border.width: 1
                    border.color: Surface.colours.alpha(sheet.chipColour, 0.25)
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: editorState.hasOverride ? sheet.green : Surface.colours.alpha(sheet.grey, 0.7)
                        }
                        Text {
                            objectName: "statusChipText"
                            text: editorState.statusChipText
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: sheet.secondaryText
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }

            DazerorPress {
                id: closeButton
                objectName: "closeButton"
                readonly property string tooltip: "Close without saving"
                ToolTip.visible: hovered
                ToolTip.text: tooltip
                onClicked: sheet.close()
                contentItem: Rectangle {
                    implicitWidth: 23
                    implicitHeight: 23
                    radius: 6
                    color: "transparent"
                    border.width: 1
                    border.color: Surface.colours.ink(0.12)
                    DazerorIcon {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 11
                        color: sheet.secondaryText
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.1 * 0.4) }

        // Editor
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 380
            color: sheet.textBackground

            ScrollView {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 10
                anchors.bottomMargin: 10

                TextArea {
                    id: editor
                    objectName: "soulEditor"
                    focus: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    font.family: "monospace"
                    font.pixelSize: 12
                    color: sheet.primaryText
                    selectionColor: Surface.colours.alpha(Surface.colours.accent, 0.5)
                    background: null
                    padding: 0
                    text: editorState.content
                    onTextChanged: editorState.content = text

                    EditorLineSpacing {
                        objectName: "soulEditorLineSpacing"
                        document: editor.textDocument
                        spacing: 2
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Surface.colours.ink(0.1 * 0.4) }

        // Footer
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10

            RowLayout {
                spacing: 6
                DazerorIcon { name: "info.circle"; size: 11; color: sheet.secondaryText }
                Text {
                    objectName: "infoText"
                    text: "Changes take effect immediately on next chat."
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: sheet.secondaryText
                }
                Item { Layout.fillWidth: true }
            }

            Text {
                objectName: "contentWarning"
                Layout.fillWidth: true
                visible: text.length > 0
                text: editorState.contentWarning
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Surface.colours.warning
            }

            RowLayout {
                spacing: 8

                // The tooltip matters most while the button is disabled, and a
                // disabled button sees no hover: the holder watches instead.
                Item {
                    implicitWidth: resetButton.implicitWidth
                    implicitHeight: resetButton.implicitHeight
                    HoverHandler { id: resetHover }
                    ToolTip.visible: resetHover.hovered
                    ToolTip.text: resetButton.tooltip

                    DazerorBorderedButton {
                        id: resetButton
                        objectName: "resetButton"
                        readonly property string tooltip: editorState.resetTooltip
                        anchors.fill: parent
                        enabled: editorState.hasOverride
                        opacity: enabled ? 1 : 0.4
                        text: "Reset to bundled default"
                        font.pixelSize: 12
                        onClicked: editorState.requestReset()
                        contentItem: Row {
                            spacing: 5
                            DazerorIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.uturn.backward"
                                size: 12
                                color: Surface.colours.error
                            }
                            Text {
                                text: resetButton.text
                                textFormat: Text.PlainText
                                font: resetButton.font
                                color: Surface.colours.error
                            }
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                DazerorBorderedButton {
                    objectName: "cancelButton"
                    text: "Cancel"
                    font.pixelSize: 12
                    onClicked: sheet.close()
                }

                DazerorBorderedButton {
                    id: saveButton
                    objectName: "saveButton"
                    text: "Save"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    textColour: Surface.colours.onAccent
                    enabled: editorState.saveEnabled
                    opacity: enabled ? 1 : 0.4
                    onClicked: editorState.performSave()
                    background: Rectangle {
                        implicitHeight: 22
                        radius: 5
                        color: saveButton.down ? Qt.darker(Surface.colours.accent, 1.15) : Surface.colours.accent
                    }
                }
            }
        }
    }

    Dialog {
        id: resetConfirm
        objectName: "resetConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: "Reset to bundled default?"
        onClosed: editorState.cancelReset()
        Surface.tone: Surface.Dark
        background: Rectangle { color: Surface.colours.surfaceElevated; radius: 10 }
        header: Text {
            text: resetConfirm.title
            textFormat: Text.PlainText
            padding: 16
            bottomPadding: 0
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: sheet.primaryText
        }
        contentItem: Text {
            objectName: "resetConfirmMessage"
            text: editorState.resetConfirmMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: sheet.secondaryText
        }
        footer: RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "resetCancelButton"
                text: "Cancel"
                font.pixelSize: 12
                onClicked: resetConfirm.close()
            }
            DazerorBorderedButton {
                objectName: "resetConfirmButton"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: "Reset"
                font.pixelSize: 12
                onClicked: editorState.confirmReset()
                contentItem: Text {
                    text: "Reset"
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Surface.colours.error
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

    Dialog {
        id: errorAlert
        objectName: "errorAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 380
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: "Couldn't save"
        onClosed: editorState.dismissSaveError()
        Surface.tone: Surface.Dark
        background: Rectangle { color: Surface.colours.surfaceElevated; radius: 10 }
        header: Text {
            text: errorAlert.title
            textFormat: Text.PlainText
            padding: 16
            bottomPadding: 0
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: sheet.primaryText
        }
        contentItem: Text {
            objectName: "errorMessage"
            text: editorState.saveError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: sheet.secondaryText
        }
        footer: RowLayout {
            Item { Layout.fillWidth: true }
            DazerorBorderedButton {
                objectName: "errorOkButton"
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                text: "OK"
                font.pixelSize: 12
                onClicked: errorAlert.close()
            }
        }
    }
}
