import QtQuick
import RodozizUvezir

// Tokens routing through the studio live: the fleet's hardware diagram in a
// card. The section exists only in a build that has the diagram.
LaneCard {
    id: card

    property SetupViewModel model
    readonly property url diagram: PartnerViews.url("HardwareDiagram")
    readonly property bool available: diagram.toString() !== ""

    objectName: "tokenFlowCard"
    visible: available
    label: "TOKEN FLOW"
    cost: "live"
    tint: Qt.rgba(0.42, 0.74, 0.96, 1)
    blurb: "Watch tokens route through the dazeror as you chat. Each lane lights up its host as inference fires; tensor parallelism shows a parallel CPU+GPU split."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1

    Loader {
        objectName: "tokenFlowDiagram"
        width: parent.width
        active: card.available
        source: card.diagram
    }
}
