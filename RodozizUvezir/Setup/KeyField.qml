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
    readonly property alias input: input

    signal edited(string text)
    signal submitted()

    spacing: 3

    onValueChanged: if (input.text !== value) input.text = value

    Text {
        objectName: "keyFieldTitle"
        text: field.title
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
        placeholderTextColor: Surface.colours.textTertiary
        color: Surface.colours.textPrimary
        font.family: "monospace"
        font.pixelSize: 12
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
            color: Qt.rgba(0, 0, 0, 0.18)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
    }
}
