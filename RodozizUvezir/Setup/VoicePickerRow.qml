import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The cloud voice of the key on file: ElevenLabs' voices, else OpenAI's;
// without either the row takes no room.
Row {
    id: row

    property VoiceSettingsModel voice

    objectName: "voicePickerRow"
    visible: voice !== null && voice.pickerOptions.length > 0
    topPadding: 4
    spacing: 6

    Text {
        anchors.verticalCenter: picker.verticalCenter
        objectName: "voicePickerLabel"
        text: "Voice"
        font.pixelSize: 11
        color: Surface.colours.textSecondary
    }

    ComboBox {
        id: picker
        objectName: "voicePicker"
        // One width whatever it shows, an unknown stored voice included.
        width: 180
        font.pixelSize: 11
        model: row.voice !== null ? row.voice.pickerOptions : []
        currentIndex: row.voice !== null ? row.voice.pickerMarkedIndex : -1
        onActivated: (index) => {
            row.voice.pickVoice(index)
            currentIndex = Qt.binding(() => row.voice !== null ? row.voice.pickerMarkedIndex : -1)
        }
        contentItem: Text {
            objectName: "voicePickerText"
            leftPadding: 8
            rightPadding: picker.indicator.width + picker.spacing
            verticalAlignment: Text.AlignVCenter
            text: picker.displayText
            textFormat: Text.PlainText
            font: picker.font
            color: Surface.colours.textPrimary
            elide: Text.ElideRight
        }
    }
}
