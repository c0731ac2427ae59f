import QtQuick
import RodozizUvezir

// The voice the studio speaks with now, and the ways to a better one: the
// user's Personal Voice, an ElevenLabs key, an OpenAI key, the system voice.
Column {
    id: section

    property SetupViewModel model
    readonly property VoiceQualityModel quality: model !== null ? model.voiceQuality : null

    objectName: "voiceQualitySection"
    spacing: 10

    Row {
        spacing: 6

        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "waveform"
            size: 12
            color: Surface.colours.purple
        }
        Text {
            objectName: "voiceQualityTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: "VOICE QUALITY"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 1.5
            color: Surface.colours.textSecondary
        }
    }

    Text {
        objectName: "currentTierLine"
        width: section.width
        text: section.quality !== null ? section.quality.currentTierLine : ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Surface.colours.textSecondary
        wrapMode: Text.Wrap
    }

    PersonalVoiceCard {
        width: section.width
        model: section.model
    }

    Row {
        id: tiers
        objectName: "voiceTierCards"
        width: section.width
        spacing: 8

        readonly property real cardWidth: (width - 2 * spacing) / 3

        VoiceUpgradeCard {
            objectName: "elevenLabsCard"
            width: tiers.cardWidth
            title: "ElevenLabs"
            badge: "best"
            badgeColour: Surface.colours.purple
            blurb: "Paste an ElevenLabs key → top-grade assistant voice, instantly."
            cost: "~$0.30 per 1k chars"

            KeyField {
                objectName: "elevenLabsKeyField"
                width: parent.width
                placeholder: "Paste ElevenLabs key"
                fontSize: 10
                value: section.model !== null ? section.model.elevenLabsKey : ""
                onEdited: (text) => section.model.editKey("frontier.elevenlabs", text)
                onSubmitted: section.model.submitKey("frontier.elevenlabs")
            }
        }

        VoiceUpgradeCard {
            objectName: "openAIVoiceCard"
            width: tiers.cardWidth
            title: "OpenAI"
            badge: section.quality !== null ? section.quality.openAIBadge : ""
            badgeColour: section.quality !== null ? Surface.colours[section.quality.openAIBadgeRole]
                                                  : Surface.colours.purple
            badgeTintOpacity: section.quality !== null ? section.quality.openAIBadgeTintOpacity : 1
            blurb: "Paste OpenAI key below → tts-1-hd fable voice."
            cost: "~$0.015 per 1k chars"

            Row {
                objectName: "openAIStatusLine"
                width: parent.width
                spacing: 4

                DazerorIcon {
                    objectName: "openAIStatusIcon"
                    anchors.verticalCenter: openAIStatusText.verticalCenter
                    size: 10
                    name: section.quality !== null ? section.quality.openAIStatusIcon : ""
                    color: Surface.colours[section.quality !== null ? section.quality.openAIStatusIconRole
                                                                     : "textSecondary"]
                }
                Text {
                    id: openAIStatusText
                    objectName: "openAIStatusText"
                    width: parent.width - 14
                    text: section.quality !== null ? section.quality.openAIStatusText : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textSecondary
                    wrapMode: Text.Wrap
                }
            }
        }

        // Linux has no downloadable premium voice: the voices here are espeak-ng's.
        VoiceUpgradeCard {
            objectName: "systemVoiceCard"
            width: tiers.cardWidth
            title: "System voice"
            badge: "free"
            badgeColour: Surface.colours.success
            blurb: "espeak-ng voices, installed with the studio."
            cost: "no download"
        }
    }
}
