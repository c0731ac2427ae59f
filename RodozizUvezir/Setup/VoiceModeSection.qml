import QtQuick
import RodozizUvezir

// Hands-free voice mode and, while it is on, how its turns end. Turning it
// off hides the details and keeps what they hold.
Column {
    id: section

    property VoiceSettingsModel voice
    readonly property bool on: voice !== null && voice.voiceModeEnabled

    objectName: "voiceModeSection"
    spacing: 6

    Row {
        spacing: 6

        DazerorIcon {
            objectName: "voiceModeIcon"
            anchors.verticalCenter: parent.verticalCenter
            name: "mic.fill"
            size: 10
            color: section.on ? Surface.colours.purple : Surface.colours.textSecondary
        }
        Text {
            objectName: "voiceModeHeader"
            anchors.verticalCenter: parent.verticalCenter
            text: "Voice mode"
            font.pixelSize: 11
            font.weight: Font.DemiBold
            font.letterSpacing: 1.2
            color: Surface.colours.textSecondary
        }
    }

    SettingRow {
        objectName: "handsFree"
        width: section.width
        spacing: 6
        title: "Hands-free voice mode"
        caption: "Audio is processed on-device via PocketSphinx. Nothing is uploaded unless you've connected a cloud TTS lane."
        value: section.on
        onTurned: (on) => section.voice.setVoiceModeEnabled(on)
    }

    SettingRow {
        objectName: "continuousMode"
        width: section.width
        visible: section.on
        topPadding: 2
        title: "Continuous mode"
        titleSize: 11
        titleWeight: Font.Normal
        caption: section.voice !== null ? section.voice.continuousCaption : ""
        value: section.voice !== null && section.voice.voiceModeContinuous
        onTurned: (on) => section.voice.setVoiceModeContinuous(on)
    }

    Row {
        objectName: "silenceThresholdRow"
        visible: section.on
        topPadding: 4
        spacing: 6

        Text {
            anchors.verticalCenter: stepper.verticalCenter
            objectName: "silenceThresholdTitle"
            text: "Auto-submit silence threshold"
            font.pixelSize: 11
            color: Surface.colours.textPrimary
        }
        SilenceStepper {
            id: stepper
            voice: section.voice
        }
    }

    Row {
        objectName: "hotkeyLine"
        visible: section.on
        topPadding: 2
        spacing: 4

        DazerorIcon {
            anchors.verticalCenter: hotkeyText.verticalCenter
            name: "keyboard"
            size: 9
            color: Surface.colours.textTertiary
        }
        Text {
            id: hotkeyText
            objectName: "hotkeyText"
            width: section.width - 13
            text: "Hotkey: Ctrl+Shift+V to toggle · Esc to interrupt (rebinding in v2)"
            font.pixelSize: 9
            color: Surface.colours.textTertiary
            wrapMode: Text.Wrap
        }
    }
}
