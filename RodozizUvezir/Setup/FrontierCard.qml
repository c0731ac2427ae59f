import QtQuick
import RodozizUvezir

// The paid cloud lane: the three provider keys, kept only in the keyring, and
// the lane's flag. The voice quality section takes the top of the card.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "frontierCard"
    label: "FRONTIER"
    cost: "$$$"
    tint: Qt.rgba(0.61, 0.44, 0.94, 1)
    blurb: "Top-tier paid models: Claude, GPT-5, Gemini Pro. Best quality, slowest cost ramp."
    flash: model !== null && model.focus.flashingCard === "frontier"
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 12

    VoiceQualitySection {
        width: parent.width
        model: card.model
    }

    Rectangle {
        objectName: "frontierDivider"
        width: parent.width
        height: 1
        color: Surface.colours.ink(0.15)
    }

    KeyField {
        objectName: "anthropicKeyField"
        width: parent.width
        title: "Anthropic API Key"
        placeholder: "sk-ant-…"
        value: card.model !== null ? card.model.anthropicKey : ""
        onEdited: (text) => card.model.editKey("frontier.anthropic", text)
        onSubmitted: card.model.submitKey("frontier.anthropic")
    }

    KeyField {
        objectName: "openAIKeyField"
        width: parent.width
        title: "OpenAI API Key"
        placeholder: "sk-…"
        value: card.model !== null ? card.model.openAIKey : ""
        onEdited: (text) => card.model.editKey("frontier.openai", text)
        onSubmitted: card.model.submitKey("frontier.openai")
    }

    KeyField {
        objectName: "googleKeyField"
        width: parent.width
        title: "Google API Key"
        placeholder: "AIza…"
        value: card.model !== null ? card.model.googleKey : ""
        onEdited: (text) => card.model.editKey("frontier.google", text)
        onSubmitted: card.model.submitKey("frontier.google")
    }

    Text {
        objectName: "keysNotSavedLine"
        width: parent.width
        visible: card.model !== null && card.model.keysNotSaved
        text: "⚠ Keys are not saved — the system keyring (Secret Service) is not available."
        font.pixelSize: 10
        color: Surface.colours.warning
        wrapMode: Text.Wrap
    }

    LaneToggle {
        lane: LaneIds.frontier
        model: card.model
    }
}
