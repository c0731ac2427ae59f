import QtQuick
import RodozizUvezir

// What the studio learns from the user and what leaves this machine: the
// on-device model, the learning lanes, "Local only" and the voice settings.
// Every switch shows what the profile holds and writes it at once.
LaneCard {
    id: card

    property SetupViewModel model
    readonly property VoiceSettingsModel voice: model !== null ? model.voice : null

    function shown(lane) { return model !== null && model.learningLanes[lane] === true }
    function setLane(lane, on) { if (model !== null) model.setLane(lane, on) }

    objectName: "privacyCard"
    label: "PRIVACY"
    cost: "local"
    tint: Qt.rgba(0.5, 0.8, 1.0, 1)
    blurb: "Two layers of learning. The first stays on your machine forever. The second is opt-in and helps the wider agent ecosystem."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 12

    AppleIntelligenceStatusRow {
        width: parent.width
        model: card.model
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    SettingRow {
        objectName: "personalizeRow"
        width: parent.width
        title: "Personalize my agents (on-device)"
        caption: "Designer, Reviewer, Builder, and Companion learn YOUR style from your interactions. Trains a small adapter on this machine only. Never leaves your machine."
        value: card.shown(LaneIds.personalize)
        onTurned: (on) => card.setLane(LaneIds.personalize, on)
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    LocalOnlyRow {
        width: parent.width
        model: card.model
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    VoiceGuidanceRow {
        width: parent.width
        voice: card.voice
    }

    SettingRow {
        objectName: "autoSpeakRow"
        width: parent.width
        title: "Auto-speak agent responses"
        caption: "Every Companion / Designer / Reviewer / Builder message is spoken aloud as it arrives. System speech (espeak-ng) with your highest-quality installed voice."
        value: card.voice === null || card.voice.autoSpeakAgentMessages
        onTurned: (on) => card.voice.setAutoSpeakAgentMessages(on)
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    VoiceModeSection {
        width: parent.width
        voice: card.voice
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    SettingRow {
        objectName: "oLearningRow"
        width: parent.width
        title: "Pull the latest design intelligence (continuous knowledge upgrades)"
        caption: "Mirrors patterns + aesthetics distilled nightly from accepted designs into your bundled knowledge index. The agents keep evolving without shipping a new app version. Read-only — your designs and prompts are not uploaded by this toggle."
        value: card.shown(LaneIds.oLearning)
        onTurned: (on) => card.setLane(LaneIds.oLearning, on)
    }

    CardDivider { objectName: "privacyDivider"; width: parent.width }

    SettingRow {
        objectName: "contributeRow"
        width: parent.width
        title: "Contribute anonymized captures to the agent training corpus"
        caption: "Off by default. When on, anonymized snippets of your prompts + agent responses flow to a shared training corpus that makes the agents smarter for everyone. No email, no API keys, no identifiable content."
        value: card.shown(LaneIds.contribute)
        onTurned: (on) => card.setLane(LaneIds.contribute, on)
    }
}
