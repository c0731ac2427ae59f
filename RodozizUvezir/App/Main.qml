import QtQuick
import QtQuick.Controls
import QtQuick.Window
import RodozizUvezir

// The studio's one window. Its root view is the first-run flow, which ends
// in the main window layout; the application menu's commands only post their
// notifications, and the window's voice observers act on two of them at
// every stage. The Tools menu opens the main window's own sheets.
ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: qsTr("Dazeror Design")
    minimumWidth: 1280
    minimumHeight: 800
    width: 1440
    height: 900
    x: Math.max(0, (Screen.desktopAvailableWidth - width) / 2)
    y: Math.max(0, (Screen.desktopAvailableHeight - height) / 2)
    visible: true
    color: shell.colorScheme === "light" ? Colours.light.surfaceElevated : Colours.dark.surface

    // Escape belongs to an open popup or dialog first, then to the layout's
    // open panel or overlay. A tooltip is no such popup: it shows while the
    // pointer rests on a control and never takes Escape from the view behind.
    readonly property bool popupOpen: Overlay.overlay !== null
                                      && Overlay.overlay.children.length > (tooltipDefaults.tip.visible ? 1 : 0)

    // Every tooltip of the window is the one shared tooltip: it never takes
    // Escape, and a long text wraps at a readable width instead of running
    // across the window.
    Item {
        id: tooltipDefaults
        objectName: "tooltipDefaults"
        readonly property ToolTip tip: ToolTip.toolTip
        readonly property real maximumWidth: 420
        Component.onCompleted: {
            tip.closePolicy = Popup.NoAutoClose
            tip.width = Qt.binding(() => Math.min(tip.implicitWidth, maximumWidth))
            // Centred over whatever shows it, at the width it really has.
            tip.x = Qt.binding(() => tip.parent ? (tip.parent.width - tip.width) / 2 : 0)
        }
    }

    component CommandAction: Action {
        required property int index
        readonly property var command: VoiceModeCommands.commands[index]
        objectName: "command" + index
        text: command.title
        shortcut: command.shortcut
        onTriggered: VoiceModeCommands.trigger(command.notification)
    }

    menuBar: MenuBar {
        objectName: "menuBar"
        Menu {
            objectName: "applicationMenu"
            title: qsTr("Dazeror Design")
            Action {
                objectName: "aboutAction"
                text: qsTr("About Dazeror Design")
                onTriggered: aboutDialog.open()
            }
            CommandAction { index: 0 }
            CommandAction { index: 1; enabled: !window.popupOpen && !shell.holdsEscape }
            CommandAction { index: 2 }
            CommandAction { index: 3 }
            CommandAction { index: 4 }
            CommandAction { index: 5 }
            MenuSeparator {}
            Action {
                objectName: "quitAction"
                text: qsTr("Quit")
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        Menu {
            objectName: "toolsMenu"
            title: qsTr("Tools")
            Action {
                objectName: "recentCapturesAction"
                text: qsTr("Recent Captures…")
                enabled: shell.mainWindow !== null
                onTriggered: shell.mainWindow.captureBrowserOpen = true
            }
            Action {
                objectName: "orchestrationAction"
                text: qsTr("Agentic Orchestration…")
                enabled: shell.mainWindow !== null
                onTriggered: shell.mainWindow.orchestrationOpen = true
            }
            Action {
                objectName: "annotateAppAction"
                text: AppAnnotationStore.annotateMode ? qsTr("Turn Off Annotation") : qsTr("Annotate App")
                onTriggered: AppAnnotationStore.annotateMode = !AppAnnotationStore.annotateMode
            }
            Action {
                objectName: "recordSessionAction"
                text: SessionRecorder.isRecording ? qsTr("Stop Recording") : qsTr("Record Session")
                onTriggered: SessionRecorder.isRecording ? SessionRecorder.stop() : SessionRecorder.start()
            }
            Action {
                objectName: "showSideRailAction"
                text: qsTr("Show Side Rail")
                checkable: true
                checked: SideRailPreference.shown
                onTriggered: SideRailPreference.shown = checked
            }
            Action {
                objectName: "showToolStripAction"
                text: qsTr("Show Tool Strip")
                checkable: true
                checked: SideRailPreference.toolStripShown
                onTriggered: SideRailPreference.toolStripShown = checked
            }
            Action {
                objectName: "comfyStudioAction"
                text: qsTr("Comfy Studio…")
                onTriggered: {
                    comfyStudioWindow.wanted = true
                    if (window.comfyStudio === null && comfyStudioWindow.component !== null)
                        window.comfyStudio = comfyStudioWindow.component.createObject(null)
                    if (window.comfyStudio !== null)
                        window.comfyStudio.present()
                }
            }
        }
    }

    // Made on first use and kept, so choosing it again raises the same window.
    property var comfyStudio: null
    ViewOnDemand {
        id: comfyStudioWindow
        owner: "Main"
        typeName: "ComfyStudioWindow"
    }

    VoiceModeObservers {
        objectName: "voiceModeObservers"
    }

    OnboardingShell {
        id: shell
        anchors.fill: parent
    }

    Dialog {
        id: aboutDialog
        objectName: "aboutDialog"
        Surface.tone: Surface.Dark
        anchors.centerIn: parent
        modal: true
        focus: true
        padding: 20
        background: Rectangle {
            color: Surface.colours.surfaceElevated
            radius: 10
            border.width: 1
            border.color: Surface.colours.border
        }
        contentItem: Column {
            spacing: 14
            Text {
                text: qsTr("Dazeror Design")
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Text {
                text: qsTr("A design studio with a cast of AI agents.")
                font.pixelSize: 13
                color: Surface.colours.textSecondary
            }
            DazerorBorderedButton {
                objectName: "aboutOkButton"
                anchors.right: parent.right
                text: qsTr("OK")
                onClicked: aboutDialog.accept()
            }
        }
    }
}
