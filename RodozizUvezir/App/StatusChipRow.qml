import QtQuick
import RodozizUvezir

// The header's row of status chips.
Row {
    id: row
    objectName: "statusChips"
    spacing: 8

    // The canvas's state and the chips' own states, made in the canvas.
    property var canvasState
    property var voiceCapture
    property var dialogue
    property var briefs
    property int popoverTone: Surface.Light

    // The status chips, in order: memory, glasses, phone web app, camera,
    // iPhone compute, sustained dialogue, voice-capture tags, HomePod,
    // today's briefs. A chip whose service has not arrived keeps its place
    // hidden, and a hidden chip takes no room in the row.
    Item { objectName: "memoryChipPlace"; visible: false }
    Item { objectName: "glassesChipPlace"; visible: false }
    Item { objectName: "phoneWebAppChipPlace"; visible: false }

    MetalChip {
        id: cameraChip
        objectName: "cameraVisionChip"
        readonly property bool running: row.canvasState.camera ? row.canvasState.camera.isRunning === true : false
        symbol: "camera.fill"
        tint: Surface.colours.accent
        active: running
        title: "Camera"
        status: running ? "live" : "connect"
        tooltip: "Connect device camera for the visual lane."
        onClicked: row.canvasState.cameraChipClicked()

        CameraPreviewPopover {
            canvasState: row.canvasState
            tone: row.popoverTone
        }
    }

    Item { objectName: "iPhoneComputeChipPlace"; visible: false }

    TintedChip {
        objectName: "sustainedDialogueChip"
        visible: row.dialogue.shown
        symbol: "waveform.circle.fill"
        symbolColour: Surface.colours.warning
        tint: Surface.colours.warning
        title: "Dialogue"
        detail: row.dialogue.countdown
        trailingSymbol: "stop.circle.fill"
        trailingColour: Surface.colours.error
        tooltip: row.dialogue.tooltip
        onClicked: row.dialogue.stop()
    }

    TintedChip {
        objectName: "voiceCaptureTagChip"
        symbol: row.voiceCapture.symbol
        symbolColour: row.voiceCapture.capturing ? Surface.colours.purple
                                                 : Surface.colours.textSecondary
        tint: symbolColour
        title: row.voiceCapture.title
        detail: row.voiceCapture.detail
        tooltip: row.voiceCapture.tooltip
        onClicked: row.voiceCapture.open()
    }

    Item { objectName: "homePodChipPlace"; visible: false }

    TintedChip {
        objectName: "todaysBriefsChip"
        symbol: "play.rectangle.fill"
        symbolColour: row.briefs.tint
        tint: row.briefs.tint
        fillOpacity: 0.08
        title: "Today's briefs"
        detail: row.briefs.countText
        detailSize: 10
        // A figure, as the memory chip's: secondary grey does not
        // read on the violet wash of the dark header.
        detailColour: Surface.colours.textPrimary
        tooltip: "Watch today's animated daily briefs (Soul Dashboard \u2192 Briefs)"
        onClicked: row.briefs.open()
    }
}
