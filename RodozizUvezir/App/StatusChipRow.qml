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
    property DeviceChips devices
    property int popoverTone: Surface.Light

    // The status chips, in order: memory, glasses, phone web app, camera,
    // iPhone compute, sustained dialogue, voice-capture tags, HomePod,
    // today's briefs. A hidden chip takes no room in the row.
    RamPressureChip {
        objectName: "ramPressureChip"
        devices: row.devices
    }

    MetalChip {
        objectName: "glassesChip"
        symbol: "eyeglasses"
        discTint: row.devices.glassesDiscLive ? Surface.colours.green : Surface.colours.accent
        discActive: row.devices.glassesDiscActive
        tint: row.devices.glassesGreen ? Surface.colours.green : Surface.colours.accent
        active: row.devices.glassesActive
        title: "Meta glasses"
        status: row.devices.glassesStatus
        tooltip: row.devices.glassesTooltip
        onClicked: row.devices.openGlassesConnect()
    }

    MetalChip {
        objectName: "mobileInstallChip"
        symbol: "iphone"
        tint: Surface.colours.accent
        active: row.devices.phoneAppRunning
        title: "iPhone app"
        status: row.devices.phoneAppRunning ? "scan" : "start"
        tooltip: "Scan to open Dazeror Mobile on your iPhone."
        onClicked: row.devices.openPhoneWebApp()
    }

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

    // Tells only; a click does nothing.
    TintedChip {
        objectName: "iphoneComputeChip"
        visible: row.devices.iphoneShown
        symbol: "iphone.gen3"
        symbolColour: row.devices.iphoneThrottled ? Surface.colours.warning : Surface.colours.blue
        tint: Surface.colours.blue
        title: "iPhone"
        detail: row.devices.iphoneLabel
        tooltip: row.devices.iphoneTooltip
    }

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

    HomePodChip {
        objectName: "homePodChip"
        devices: row.devices
        popupTone: row.popoverTone
    }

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
