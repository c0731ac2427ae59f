import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The local lane: the Ollama models found on this machine and its peers,
// LM Studio's state, a re-probe of both, and the lane's flag.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "localCard"
    label: "LOCAL"
    cost: "free"
    tint: Qt.rgba(0.18, 0.71, 0.55, 1)
    blurb: "Ollama or LM Studio running on this machine (and any reachable peers). Private, fast, no metering."
    flash: model !== null && model.focus.flashingCard === "local"
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 6

    RowLayout {
        objectName: "localOllamaRow"
        width: parent.width
        spacing: 8

        StatusDot {
            objectName: "localOllamaDot"
            role: card.model !== null ? card.model.localOllamaDot : "orange"
        }
        Text {
            objectName: "localOllamaText"
            Layout.fillWidth: true
            text: card.model !== null ? card.model.localOllamaText : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }
        Button {
            objectName: "refreshLocalButton"
            text: "Refresh"
            font.pixelSize: 11
            onClicked: card.model.pressRefresh()
        }
    }

    RowLayout {
        objectName: "lmStudioStatusRow"
        width: parent.width
        spacing: 8

        StatusDot {
            objectName: "lmStudioDot"
            role: card.model !== null ? card.model.lmStudioDot : "grey"
        }
        Text {
            objectName: "lmStudioText"
            Layout.fillWidth: true
            text: card.model !== null ? card.model.lmStudioText : ""
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Button {
            objectName: "lmStudioButton"
            text: card.model !== null ? card.model.lmStudioButtonLabel : ""
            font.pixelSize: 10
            font.weight: Font.DemiBold
            onClicked: card.model.pressLMStudioButton()
        }
    }

    BrowseFreeModelsButton {
        model: card.model
        tint: card.tint
    }

    LaneToggle {
        lane: LaneIds.local
        model: card.model
    }
}
