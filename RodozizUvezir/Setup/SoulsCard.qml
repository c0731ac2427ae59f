import QtQuick
import RodozizUvezir

// The two trained agents, each opening its soul dashboard. The model lines
// and capability counts are the card's own; they follow no registry.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "soulsCard"
    label: "AGENT SOULS · TRAINING"
    cost: "local"
    tint: Qt.rgba(0.61, 0.44, 0.94, 1)
    blurb: "What each agent knows. Tap an agent to open their soul dashboard — capability scores, sub-agents, gap markers, the works."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1
    contentSpacing: 12

    SoulRow {
        width: parent.width
        agentID: "companion"
        displayName: "Companion"
        adapterName: "o-companion-anchor (pending Zode1 cycle)"
        skillCount: 7
        accent: Surface.colours.purple
        onClicked: if (card.model !== null) card.model.openSoulDashboard(agentID)
    }

    CardDivider { objectName: "soulsDivider"; width: parent.width; strength: 0.4 }

    SoulRow {
        width: parent.width
        agentID: "designer"
        displayName: "Designer"
        adapterName: "o-designer:14b · trained on Zode1"
        skillCount: 8
        accent: Surface.colours.cyan
        onClicked: if (card.model !== null) card.model.openSoulDashboard(agentID)
    }
}
