import QtQuick
import RodozizUvezir

// Voice playback: the speaker button's switch, then the voice in use and,
// when a cloud voice key is on file, its voice. Tier line and picker show
// whatever the switch says.
Column {
    id: row

    property VoiceSettingsModel voice

    objectName: "voiceGuidanceRow"
    spacing: 4

    SettingRow {
        objectName: "voiceGuidance"
        width: row.width
        title: "Voice playback (🔊 button on agent messages)"
        caption: "Adds a 🔊 button to every agent response — click to hear it spoken via your highest-quality installed voice."
        value: row.voice === null || row.voice.voiceGuidance
        onTurned: (on) => row.voice.setVoiceGuidance(on)
    }

    VoicePremiumHint {
        width: row.width
        voice: row.voice
    }

    VoicePickerRow {
        voice: row.voice
    }
}
