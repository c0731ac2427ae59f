import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The brief once there is a design: one line that shows the current
// project's brief and takes edits of it, as the brief block does before the
// first design, reached by the mouse or by Tab. DefineBlockState holds the
// rules; this draws and forwards.
RowLayout {
    id: row
    objectName: "briefField"

    readonly property alias blockState: blockState
    readonly property alias editor: field

    spacing: 6

    DefineBlockState { id: blockState }

    Text {
        text: "BRIEF"
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        color: Surface.colours.textSecondary
    }

    TextField {
        id: field
        objectName: "briefFieldEditor"
        Layout.fillWidth: true
        text: blockState.brief
        onTextEdited: blockState.brief = text
        // The ask the user typed in the chat, until the brief is written:
        // the first comment or build makes it the project's brief.
        placeholderText: blockState.conversationBrief !== "" ? blockState.conversationBrief
                                                            : blockState.placeholder
        placeholderTextColor: Surface.colours.textTertiary
        font.pixelSize: 11
        color: Surface.colours.textPrimary
        selectByMouse: true
        leftPadding: 8
        rightPadding: 8
        topPadding: 3
        bottomPadding: 3
        background: Rectangle {
            radius: 6
            color: Surface.colours.ink(0.04)
            border.width: 1
            border.color: field.activeFocus ? Surface.colours.alpha(Surface.colours.purple, 0.6)
                                            : Surface.colours.ink(0.10)
        }
    }
}
