import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The sheet in which one comment on the canvas is written. It opens with an
// empty editor that holds the focus; Escape cancels, Ctrl+Return saves. The
// typed text goes out as it is: the plane trims it.
Popup {
    id: sheet

    property string headerText

    signal save(string text)
    signal cancel()

    readonly property string text: editor.text
    readonly property bool canSave: editor.text.trim().length > 0

    // Saving or cancelling closes the sheet through its owner; anything else
    // that closes it counts as a cancel.
    property bool answered: false

    function saveNow() {
        if (!canSave)
            return
        answered = true
        save(editor.text)
    }
    function cancelNow() {
        answered = true
        cancel()
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    padding: 20
    width: Math.max(440, Math.min(480, parent ? parent.width - 40 : 480))
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0

    Surface.tone: Surface.Dark

    onOpened: {
        answered = false
        editor.text = ""
        editor.forceActiveFocus()
    }
    onClosed: if (!answered) cancel()

    background: Rectangle {
        radius: 12
        color: sheet.Surface.colours.surfaceElevated
        border.width: 1
        border.color: sheet.Surface.colours.ink(0.10)
    }

    contentItem: ColumnLayout {
        spacing: 14

        RowLayout {
            spacing: 8
            DazerorIcon {
                name: "bubble.left.fill"
                size: 13
                color: sheet.Surface.colours.pink
            }
            Text {
                objectName: "commentSheetHeader"
                text: sheet.headerText
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 0.5
                color: sheet.Surface.colours.textSecondary
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            objectName: "commentSheetHint"
            Layout.fillWidth: true
            text: "What would you change here? This will be saved with the marker and can be sent to the agents as a revision request."
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: sheet.Surface.colours.textTertiary
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            Layout.minimumHeight: 100
            background: Rectangle {
                radius: 10
                color: sheet.Surface.colours.ink(0.04)
                border.width: 1
                border.color: sheet.Surface.colours.ink(0.10)
            }
            TextArea {
                id: editor
                objectName: "commentEditor"
                padding: 8
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: 13
                color: sheet.Surface.colours.textPrimary
                background: null
                Keys.onPressed: (event) => {
                    if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && (event.modifiers & Qt.ControlModifier)) {
                        event.accepted = true
                        sheet.saveNow()
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "commentCancel"
                text: "Cancel"
                onClicked: sheet.cancelNow()
            }
            Button {
                objectName: "commentSave"
                text: "Save comment"
                highlighted: true
                enabled: sheet.canSave
                onClicked: sheet.saveNow()
            }
        }
    }
}
