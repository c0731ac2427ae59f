import QtQuick
import RodozizUvezir

// The two shortcut rows at the foot of the agent rail: "Setup" asks the main
// window for its setup drawer; "Souls & training" opens the designer's soul
// dashboard, whichever agent is the target.
Column {
    id: shortcuts

    required property MainCanvasState canvasState

    spacing: 0

    ShortcutRow {
        objectName: "setupShortcut"
        width: shortcuts.width
        label: "Setup"
        systemImage: "gearshape"
        help: "Sign-in, LLM lanes, voice tier, knowledge — opens the setup page."
        perform: () => shortcuts.canvasState.reopenSetup()
    }

    ShortcutRow {
        objectName: "soulsShortcut"
        width: shortcuts.width
        label: "Souls & training"
        systemImage: "brain.head.profile"
        help: "Open Designer + Companion's soul dashboards — capability scores, sub-agents, latest training cycle."
        perform: () => shortcuts.canvasState.openSoulsAndTraining()
    }
}
