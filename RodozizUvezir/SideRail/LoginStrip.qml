import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The top tool strip, one 40-high line: brand, user, capture and adapter
// badges, the voice-mode button, "ready", and the action buttons, which fold
// into "More tools" when the line is narrow. It presents the capture and
// model browsers itself unless its host already does (the main window sets
// `presentsModelBrowser` and `presentsCaptureBrowser` false and opens its
// own), so one request never opens two sheets. A host must hand it every
// service; what it shows and does lives in LoginStripModel.
Item {
    id: strip
    objectName: "loginStrip"

    required property QtObject cluster
    required property QtObject profileStore
    required property QtObject captureService
    required property QtObject adapterStatus
    required property QtObject chat
    required property QtObject voiceMode
    required property QtObject voiceOutput
    required property QtObject catalogService
    required property QtObject installer
    required property QtObject appleAI
    required property QtObject annotationStore
    required property QtObject camera
    required property QtObject cameraContext
    property QtObject ollamaCatalog: null
    property QtObject lmStudioCatalog: null
    property bool presentsModelBrowser: true
    property bool presentsCaptureBrowser: true
    property alias modelBrowserOpen: stripModel.modelBrowserOpen
    readonly property var modelBrowser: presenter.modelBrowser
    readonly property alias model: stripModel

    // A host that presents the capture browser itself opens it on this.
    signal captureBrowserRequested()

    Surface.tone: Surface.Light
    implicitHeight: 40
    height: 40

    LoginStripModel {
        id: stripModel
        objectName: "loginStripModel"
        cluster: strip.cluster
        profileStore: strip.profileStore
        captureService: strip.captureService
        adapterStatus: strip.adapterStatus
        chat: strip.chat
        voiceMode: strip.voiceMode
        appleAI: strip.appleAI
        annotationStore: strip.annotationStore
        camera: strip.camera
        cameraContext: strip.cameraContext
        presentsModelBrowser: strip.presentsModelBrowser
    }

    // Each time the strip comes on screen.
    Component.onCompleted: if (visible) stripModel.syncOnDeviceModel()
    onVisibleChanged: if (visible) stripModel.syncOnDeviceModel()

    function openCaptureBrowser() {
        if (strip.presentsCaptureBrowser)
            stripModel.browserOpen = true
        else
            strip.captureBrowserRequested()
    }

    Rectangle {
        anchors.fill: parent
        color: Surface.colours.surface
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Surface.colours.border
        }
    }

    // Widths of what never folds, so the folding parts know their room.
    readonly property real fixedWidth: 32 + brand.implicitWidth + person.implicitWidth + 8
                                       + (voiceButton.visible ? voiceButton.implicitWidth + 12 : 0)
                                       + (readyLabel.visible ? readyLabel.implicitWidth + 12 : 0)
                                       + 5 * 12
    // The actions come first, then the name, then the badges.
    readonly property real actionRoom: Math.max(0, width - fixedWidth - 24)
    readonly property real nameRoom: Math.max(0, width - fixedWidth - actions.implicitWidth)
    readonly property real nameWidth: Math.min(nameText.implicitWidth, nameRoom)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        Row {
            id: brand
            spacing: 8
            Layout.alignment: Qt.AlignVCenter
            Text {
                objectName: "stripBrandWord"
                anchors.verticalCenter: parent.verticalCenter
                text: "DAZEROR"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                font.letterSpacing: 2
                color: Surface.colours.textPrimary
            }
            DazerorBrainMark {
                objectName: "stripBrainMark"
                size: 28
                showHoverThought: true
                ToolTip.visible: markHover.hovered
                ToolTip.text: "Dazeror — click to open the brain · hover for live thoughts"
                ToolTip.delay: 500
                HoverHandler { id: markHover }
            }
        }

        DazerorIcon {
            id: person
            name: "person.crop.circle.fill"
            size: 14
            color: Surface.colours.textSecondary
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            id: nameText
            objectName: "stripUserName"
            text: stripModel.displayName
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Surface.colours.textTertiary
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.preferredWidth: strip.nameWidth
            Layout.alignment: Qt.AlignVCenter
            ToolTip.visible: nameHover.hovered
            ToolTip.text: stripModel.nameTooltip
            ToolTip.delay: 500
            HoverHandler { id: nameHover }
        }

        FirstFit {
            id: badges
            objectName: "stripBadges"
            offeredWidth: strip.nameRoom - strip.nameWidth
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignVCenter

            Row {
                objectName: "stripBadgeRow"
                spacing: 12
                StripBadge {
                    id: captureBadge
                    objectName: "captureBadge"
                    symbol: "books.vertical.fill"
                    symbolColour: Surface.colours.cyan
                    textColour: Surface.colours.cyan
                    label: stripModel.captureBadgeText
                    help: stripModel.captureTooltip
                    strokeColour: Surface.colours.alpha(Surface.colours.cyan, 0.4)
                    fillColour: Surface.colours.alpha(Surface.colours.cyan, 0)
                    onClicked: strip.openCaptureBrowser()
                }
                StripBadge {
                    id: adapterBadge
                    objectName: "adapterBadge"
                    visible: stripModel.adapterBadgeShown
                    readonly property color tint: stripModel.adapterTint === "neutral" ? Qt.rgba(0.78, 0.8, 0.85, 1)
                                                : stripModel.adapterTint === "trained" ? Surface.colours.green
                                                : Surface.colours.purple
                    symbol: stripModel.adapterSymbol
                    symbolColour: tint
                    textColour: stripModel.adapterTint === "neutral" ? Surface.colours.textSecondary
                              : stripModel.adapterTint === "trained" ? Surface.colours.success
                              : Surface.colours.purple
                    label: stripModel.adapterLabel
                    help: stripModel.adapterTooltip
                    fillColour: Surface.colours.alpha(tint, stripModel.adapterFillOpacity)
                    strokeColour: Surface.colours.alpha(tint, stripModel.adapterStrokeOpacity)
                    onClicked: stripModel.clickAdapterBadge()

                    Popup {
                        id: adapterPopover
                        objectName: "adapterPopover"
                        y: parent.height + 6
                        x: (parent.width - width) / 2
                        margins: 8
                        padding: 0
                        // Escape reaches a popup only while it holds the focus.
                        focus: true
                        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                        background: null
                        readonly property bool wanted: stripModel.adapterPopoverOpen
                        onWantedChanged: wanted ? open() : close()
                        onClosed: stripModel.adapterPopoverOpen = false
                        contentItem: AdapterInductionPopover {
                            status: strip.adapterStatus
                        }
                    }
                }
            }
            Item { objectName: "stripNoBadges" }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        VoiceModeButton {
            id: voiceButton
            objectName: "stripVoiceModeButton"
            visible: stripModel.voiceButtonShown
            compact: true
            waveform: false
            accentColor: stripModel.currentAgentAccent
            voiceMode: strip.voiceMode
            voiceOutput: strip.voiceOutput
            Layout.alignment: Qt.AlignVCenter
            ToolTip.visible: voiceHover.hovered
            ToolTip.text: stripModel.voiceTooltip
            ToolTip.delay: 500
            HoverHandler { id: voiceHover }
        }

        Row {
            id: readyLabel
            objectName: "stripReady"
            visible: stripModel.ready
            spacing: 3
            Layout.alignment: Qt.AlignVCenter
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "circle.fill"
                size: 7
                color: Surface.colours.green
            }
            Text {
                objectName: "stripReadyText"
                anchors.verticalCenter: parent.verticalCenter
                text: "ready"
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Surface.colours.success
            }
        }

        FirstFit {
            id: actions
            objectName: "stripActions"
            offeredWidth: strip.actionRoom
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignVCenter

            Row {
                objectName: "stripWideActions"
                spacing: 8
                MetalIconButton {
                    objectName: "annotateButton"
                    icon: stripModel.annotateSymbol
                    size: 26
                    tint: Surface.colours.pink
                    active: stripModel.annotateMode
                    help: stripModel.annotateTooltip
                    onClicked: stripModel.toggleAnnotate()
                }
                MetalIconButton {
                    objectName: "digitalTwinButton"
                    icon: "point.3.connected.trianglepath.dotted"
                    size: 26
                    tint: Surface.colours.accent
                    help: "Digital Twin — your universe (Ctrl+Shift+O)"
                    onClicked: stripModel.openDigitalTwin()
                }
                MetalIconButton {
                    objectName: "lineageButton"
                    icon: "flowchart"
                    size: 26
                    tint: Surface.colours.accent
                    help: "Lineage — source → destination (Ctrl+Shift+L)"
                    onClicked: stripModel.openLineage()
                }
                MetalIconButton {
                    objectName: "recordButton"
                    icon: stripModel.recordSymbol
                    size: 26
                    tint: Surface.colours.red
                    active: stripModel.isRecording
                    help: stripModel.recordTooltip
                    onClicked: stripModel.toggleRecording()
                }
                ConnectActions { id: wideConnect; objectName: "wideConnectActions" }
                MetalIconButton {
                    objectName: "setupButton"
                    icon: "gear"
                    size: 26
                    tint: Surface.colours.accent
                    help: "Open Setup"
                    onClicked: stripModel.openSetup()
                }
            }

            Row {
                objectName: "stripNarrowActions"
                spacing: 8
                ConnectActions { id: narrowConnect; objectName: "narrowConnectActions" }
                Item {
                    objectName: "moreToolsButton"
                    width: 26
                    height: 26
                    DazerorPress {
                        objectName: "moreToolsPress"
                        anchors.fill: parent
                        ToolTip.visible: hovered && !moreTools.visible
                        ToolTip.text: "More tools"
                        ToolTip.delay: 500
                        contentItem: MetalDisc {
                            icon: "ellipsis"
                            size: 26
                            tint: Surface.colours.accent
                        }
                        onClicked: moreTools.popup(0, height + 4)
                    }
                    Menu {
                        id: moreTools
                        objectName: "moreToolsMenu"
                        MenuItem {
                            objectName: "menuAnnotate"
                            text: stripModel.annotateMenuTitle
                            onTriggered: stripModel.toggleAnnotate()
                        }
                        MenuItem {
                            objectName: "menuDigitalTwin"
                            text: "Open Digital Twin"
                            onTriggered: stripModel.openDigitalTwin()
                        }
                        MenuItem {
                            objectName: "menuLineage"
                            text: "Open Lineage"
                            onTriggered: stripModel.openLineage()
                        }
                        MenuItem {
                            objectName: "menuRecord"
                            text: stripModel.recordMenuTitle
                            onTriggered: stripModel.toggleRecording()
                        }
                        MenuItem {
                            objectName: "menuSetup"
                            text: "Open Setup"
                            onTriggered: stripModel.openSetup()
                        }
                    }
                }
            }
        }
    }

    // The connect buttons and the camera, kept whatever the width.
    component ConnectActions: Row {
        readonly property alias cameraButton: cameraButton
        spacing: 8
        ConnectMetalButton {
            kind: "mobile"
            size: 30
            anchors.verticalCenter: parent.verticalCenter
        }
        ConnectMetalButton {
            kind: "glasses"
            size: 26
            anchors.verticalCenter: parent.verticalCenter
        }
        MetalIconButton {
            id: cameraButton
            objectName: "cameraButton"
            anchors.verticalCenter: parent.verticalCenter
            icon: "camera.fill"
            size: 26
            tint: Surface.colours.accent
            active: stripModel.cameraRunning
            help: stripModel.cameraTooltip
            onClicked: stripModel.clickCamera()
        }
    }

    // A badge: symbol and text on a rounded, stroked background.
    component StripBadge: DazerorPress {
        property string symbol
        property color symbolColour
        property color textColour
        property string label
        property string help
        property color fillColour
        property color strokeColour
        ToolTip.visible: hovered && help.length > 0
        ToolTip.text: help
        ToolTip.delay: 500
        leftPadding: 6
        rightPadding: 6
        topPadding: 2
        bottomPadding: 2
        background: Rectangle {
            radius: 5
            color: parent.fillColour
            border.width: 1
            border.color: parent.strokeColour
        }
        contentItem: Row {
            spacing: 4
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: parent.parent.symbol
                size: 9
                color: parent.parent.symbolColour
            }
            Text {
                objectName: parent.parent.objectName + "Text"
                anchors.verticalCenter: parent.verticalCenter
                text: parent.parent.label
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: parent.parent.textColour
            }
        }
    }

    // One camera popover, under whichever camera button shows.
    CameraPreviewPopover {
        objectName: "stripCameraPopover"
        parent: actions.chosen === 0 ? wideConnect.cameraButton : narrowConnect.cameraButton
        camera: strip.camera
        caption: stripModel.cameraCaption
        inFlight: stripModel.cameraVisionInFlight
        shown: stripModel.cameraPopoverOpen
        visionLaneOnlyWhileLive: true
        onCaptureRequested: stripModel.captureCameraCaption()
        onDismissed: stripModel.cameraPopoverOpen = false
    }

    CaptureBrowser {
        id: captureBrowser
        objectName: "stripCaptureBrowser"
        captureService: strip.captureService
        profileStore: strip.profileStore
        dismissAction: () => stripModel.browserOpen = false
        readonly property bool wanted: stripModel.browserOpen && strip.presentsCaptureBrowser
        onWantedChanged: wanted ? open() : close()
        onClosed: stripModel.browserOpen = false
    }

    ModelBrowserPresenter {
        id: presenter
        catalogService: strip.catalogService
        installer: strip.installer
        ollamaCatalog: strip.ollamaCatalog
        lmStudioCatalog: strip.lmStudioCatalog
        open: stripModel.modelBrowserOpen
        onDismissed: stripModel.modelBrowserOpen = false
    }
}
