import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The name of the mind that runs on this machine. The field holds exactly
// what was typed; every change is stored at once through the view model.
LaneCard {
    id: card

    property SetupViewModel model

    objectName: "localBrainCard"
    label: "LOCAL BRAIN"
    cost: "on-device"
    tint: Qt.rgba(0.031, 0.569, 0.698, 1)
    blurb: "The mind that runs on your hardware. Give it a name — it shows in the brain room (Ctrl+Shift+O) and its live activity."
    flash: false
    timeScale: model !== null ? model.animationTimeScale : 1

    // Once per build of the page, not at every redraw.
    Component.onCompleted: if (model !== null) model.localBrainCardShown()

    TextField {
        id: nameField
        objectName: "localBrainNameField"
        width: parent.width
        placeholderText: "Local Brain"
        placeholderTextColor: Surface.colours.textSecondary
        color: Surface.colours.textPrimary
        font.pixelSize: 12
        leftPadding: 10
        rightPadding: 10
        topPadding: 6
        bottomPadding: 6
        selectByMouse: true
        text: card.model !== null ? card.model.localBrainNameDraft : ""
        onTextEdited: if (card.model !== null) card.model.localBrainNameDraft = text
        background: Rectangle {
            radius: 6
            color: Surface.colours.ink(0.06)
            border.width: 1
            border.color: Surface.colours.ink(0.12)
        }
    }
}
