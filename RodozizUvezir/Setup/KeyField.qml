import QtQuick
import QtQuick.Controls
import RodozizUvezir

// One masked API-key field under its title. `edited` reports every change the
// user makes (typing, pasting, clearing) and `submitted` a Return; a new
// `value` from outside replaces the text without reporting anything.
Column {
    id: field

    property string title
    property string placeholder
    property string value
    property real fontSize: 12
    readonly property alias input: input

    signal edited(string text)
    signal submitted()

    spacing: 3

    onValueChanged: if (input.text !== value) input.text = value

    Text {
        objectName: "keyFieldTitle"
        visible: text.length > 0
        text: field.title
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 1
        color: Surface.colours.textTertiary
    }

    TextField {
        id: input
        objectName: "keyFieldInput"
        width: field.width
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        placeholderText: field.placeholder
        // Secondary: the tertiary grey does not read on the field's backing.
        placeholderTextColor: Surface.colours.textSecondary
        color: Surface.colours.textPrimary
        font.family: "monospace"
        font.pixelSize: field.fontSize
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        selectByMouse: true
        text: field.value
        onTextEdited: field.edited(text)
        onAccepted: field.submitted()
        background: Rectangle {
            radius: 6
            color: Surface.colours.ink(0.06)
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }
    }
}
