import QtQuick
import RodozizUvezir

// The voice tier in use, with one hint towards a better voice while there is one.
Column {
    id: hint

    property VoiceSettingsModel voice

    objectName: "voicePremiumHint"
    spacing: 4
    topPadding: 2

    Row {
        width: hint.width
        spacing: 4

        DazerorIcon {
            objectName: "voiceTierIcon"
            anchors.verticalCenter: parent.verticalCenter
            size: 9
            name: hint.voice !== null ? hint.voice.tierIcon : "info.circle"
            color: hint.voice !== null
                   ? Surface.colours.alpha(Surface.colours[hint.voice.tierColourRole], hint.voice.tierOpacity)
                   : Surface.colours.textSecondary
        }
        Text {
            objectName: "voiceTierLine"
            width: hint.width - 9 - parent.spacing
            text: hint.voice !== null ? hint.voice.tierLine : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }
    }

    Text {
        objectName: "voiceHintLine"
        width: hint.width
        visible: text.length > 0
        text: hint.voice !== null ? hint.voice.hintLine : ""
        textFormat: Text.PlainText
        font.pixelSize: 9
        color: Surface.colours.textTertiary
        wrapMode: Text.Wrap
    }
}
