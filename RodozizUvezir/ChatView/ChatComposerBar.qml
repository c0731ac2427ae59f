import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The bottom block of the chat: the voice warning row and the rounded box
// with the attachment chips over one row of the controls around the
// self-sizing editor.
// Every change goes into the pane's state; the decisions are its own.
ColumnLayout {
    id: bar

    required property ChatPaneState paneState
    property color accent: composerBox.Surface.colours.accent
    readonly property var chat: paneState.chat
    readonly property bool sending: chat ? chat.isSending : false
    // A turn or a reply's skill is running: Stop ends it.
    readonly property bool stoppable: chat ? chat.isSending || chat.isRunningSkill : false
    readonly property var speech: paneState.speech
    readonly property bool voiceActive: paneState.pressToTalkActive || (speech ? speech.isListening === true : false)
    readonly property var audioListen: paneState.audioListen
    readonly property bool recording: audioListen ? audioListen.isListening === true : false
    readonly property alias editor: editor

    spacing: 0

    // Voice warning row.
    Rectangle {
        objectName: "voiceWarningRow"
        Layout.fillWidth: true
        visible: bar.paneState.voiceAvailable && bar.paneState.voiceErrorMessage.length > 0
        implicitHeight: warningRow.implicitHeight + 12
        color: Surface.colours.alpha(Surface.colours.warning, 0.10)
        RowLayout {
            id: warningRow
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8
            DazerorIcon { name: "exclamationmark.triangle.fill"; size: 12; color: Surface.colours.warning }
            Text {
                objectName: "voiceWarningText"
                text: bar.paneState.voiceErrorMessage
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.textPrimary
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "soundSettingsButton"
                // Linux asks no consent for the microphone: this opens the
                // desktop's sound settings, where an input is chosen.
                text: qsTr("Sound settings")
                onClicked: bar.paneState.openMicrophonePrivacySettings()
            }
        }
    }

    // Composer box.
    Rectangle {
        id: composerBox
        objectName: "composerBox"
        Surface.tone: Surface.Dark
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        implicitHeight: box.implicitHeight + 20
        radius: 14
        color: Surface.colours.surface
        border.width: 0.5
        border.color: Surface.colours.ink(0.10)

        Connections {
            target: bar.paneState
            function onComposerFocusRequested() { editor.forceActiveFocus() }
        }

        Connections {
            target: bar.speech
            ignoreUnknownSignals: true
            function onTranscriptChanged() { bar.paneState.mirrorTranscript(bar.speech.transcript) }
            function onIsListeningChanged() { bar.paneState.recognizerListeningChanged(bar.speech.isListening) }
        }

        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8

            ScrollView {
                objectName: "attachmentRow"
                Layout.fillWidth: true
                visible: bar.paneState.attachedFiles.length > 0
                implicitHeight: chips.implicitHeight
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical.policy: ScrollBar.AlwaysOff
                contentWidth: chips.implicitWidth
                Row {
                    id: chips
                    spacing: 6
                    Repeater {
                        model: bar.paneState.attachedFiles
                        ChatAttachmentChip {
                            required property url modelData
                            objectName: "attachmentChip"
                            paneState: bar.paneState
                            fileUrl: modelData
                        }
                    }
                }
            }

            MeetingParticipantChips {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                visible: bar.paneState.showsParticipantChips
                paneState: bar.paneState
            }

            // A text too long for the editor: what it shows and how to let go.
            RowLayout {
                objectName: "longTextRow"
                Layout.fillWidth: true
                visible: !bar.paneState.composerFitsEditor
                spacing: 8
                Text {
                    objectName: "longTextNote"
                    Layout.fillWidth: true
                    text: bar.paneState.composerNote
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "longTextClear"
                    text: "Clear"
                    flat: true
                    font.pixelSize: 11
                    onClicked: bar.paneState.composer = ""
                }
            }

            RowLayout {
                objectName: "controlRow"
                Layout.fillWidth: true
                spacing: 8

                MetalIconButton {
                    objectName: "attachButton"
                    icon: "plus"
                    size: 34
                    tint: bar.accent
                    help: "Attach files (text, code, images, PDFs)"
                    action: () => bar.paneState.pickFiles()
                }
                MetalIconButton {
                    objectName: "micButton"
                    visible: bar.paneState.voicePresentation === "standard"
                    enabled: bar.paneState.voiceAvailable
                    icon: bar.voiceActive ? "stop.circle.fill" : "mic.fill"
                    size: 34
                    tint: bar.accent
                    active: bar.voiceActive
                    help: "Press to talk. Speech appears in the input and sends after a short pause."
                    action: () => bar.paneState.micTapped()
                }
                DazerorPress {
                    id: listenButton
                    objectName: "listenButton"
                    visible: bar.paneState.voicePresentation === "standard" && bar.paneState.listenAvailable
                             && bar.chat !== null && bar.chat.targetAgent === "o"
                    contentItem: DazerorIcon {
                        id: listenIcon
                        objectName: "listenIcon"
                        name: bar.recording ? "stop.circle.fill" : "music.mic"
                        size: 16
                        color: bar.recording ? Surface.colours.error : bar.paneState.listenAccent
                        SequentialAnimation on opacity {
                            running: bar.recording
                            loops: Animation.Infinite
                            onRunningChanged: if (!running) listenIcon.opacity = 1
                            NumberAnimation { to: 0.45; duration: 600; easing.type: Easing.InOutQuad }
                            NumberAnimation { to: 1; duration: 600; easing.type: Easing.InOutQuad }
                        }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: bar.recording ? "Tap to stop — O listens + remembers"
                                                : "O: listen to a song through the mic"
                    onClicked: bar.paneState.toggleListen()
                }
                Text {
                    objectName: "listenPhase"
                    visible: listenButton.visible && text.length > 0
                    text: bar.audioListen ? bar.audioListen.phase : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Surface.colours.textSecondary
                }
                DazerorPress {
                    objectName: "talkCapsule"
                    visible: bar.paneState.voicePresentation === "singleWave"
                    enabled: bar.paneState.voiceAvailable
                    opacity: enabled ? 1 : 0.4
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: "Press to talk. Speech appears in the input and sends after a short pause."
                    background: Rectangle {
                        radius: height / 2
                        color: Surface.colours.alpha(bar.accent, bar.voiceActive ? 0.18 : 0.10)
                        border.width: 1
                        border.color: Surface.colours.alpha(bar.accent, bar.voiceActive ? 0.9 : 0.4)
                    }
                    contentItem: Row {
                        spacing: 10
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 9
                        bottomPadding: 9
                        DazerorIcon { name: bar.voiceActive ? "mic.fill" : "mic"; size: 15; color: bar.accent }
                        Text {
                            objectName: "talkCapsuleText"
                            text: bar.voiceActive ? "Listening..." : "Talk to O"
                            textFormat: Text.PlainText
                            font.pointSize: 12.5 * 0.75
                            font.weight: Font.DemiBold
                            color: bar.accent
                        }
                    }
                    onClicked: bar.paneState.micTapped()
                }
                // The editor field, on the buttons' line: one line while empty
                // and without the keyboard, else the stored height, scrolling beyond it.
                Rectangle {
                    objectName: "composerField"
                    readonly property bool oneLine: bar.paneState.composer.length === 0 && !editor.activeFocus
                    Layout.fillWidth: true
                    Layout.preferredHeight: oneLine ? 34 : bar.paneState.composerHeight
                    radius: 10
                    color: Surface.colours.ink(0.04)
                    border.width: 1
                    border.color: Surface.colours.ink(0.08)

                    ScrollView {
                        id: editorScroll
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: 6
                        anchors.topMargin: 1
                        anchors.bottomMargin: 1
                        clip: true

                        TextArea {
                            id: editor
                            objectName: "composerEditor"
                            readonly property bool holdsComposer: bar.paneState.composerFitsEditor
                            text: holdsComposer ? bar.paneState.composer : bar.paneState.composerPreview
                            readOnly: !holdsComposer
                            onTextChanged: if (holdsComposer && text !== bar.paneState.composer) bar.paneState.composer = text
                            font.pixelSize: 13
                            color: Surface.colours.textPrimary
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            selectByMouse: true
                            background: null
                            topPadding: 6
                            bottomPadding: 6
                            leftPadding: 4
                            rightPadding: 4
                            onContentHeightChanged: bar.paneState.reportComposerHeight(contentHeight + 12)
                            Component.onCompleted: bar.paneState.reportComposerHeight(contentHeight + 12)

                            Keys.onReturnPressed: (event) => {
                                event.accepted = bar.paneState.handleReturn(event.modifiers & Qt.ShiftModifier)
                            }
                            // The editor would take Ctrl+. as text before the window's shortcut sees it.
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Period && (event.modifiers & Qt.ControlModifier) && bar.stoppable) {
                                    bar.paneState.cancelRequest()
                                    event.accepted = true
                                } else if (event.matches(StandardKey.Paste)) {
                                    event.accepted = bar.paneState.pasteIntoComposer(selectionStart, selectionEnd)
                                }
                            }
                            Keys.onEnterPressed: (event) => {
                                event.accepted = bar.paneState.handleReturn(event.modifiers & Qt.ShiftModifier)
                            }
                        }
                    }
                    Text {
                        objectName: "composerPlaceholder"
                        visible: bar.paneState.composer.length === 0
                        x: 12
                        y: 9
                        text: "type or speak… (Enter to send · Shift+Enter for newline)"
                        font.pixelSize: 13
                        color: Surface.colours.textTertiary
                    }
                }
                DazerorPress {
                    objectName: "stopButton"
                    visible: bar.stoppable
                    contentItem: DazerorIcon { name: "stop.circle.fill"; size: 22; color: Surface.colours.warning }
                    ToolTip.visible: hovered
                    ToolTip.text: "Stop request"
                    onClicked: bar.paneState.cancelRequest()
                }
                DazerorPress {
                    id: sendButton
                    objectName: "sendButton"
                    visible: !bar.sending
                    enabled: bar.paneState.canSend
                    readonly property color tint: enabled ? bar.accent : Surface.colours.textSecondary
                    contentItem: DazerorIcon { name: "arrow.up.circle.fill"; size: 22; color: sendButton.tint }
                    ToolTip.visible: hovered
                    ToolTip.text: "Send (Enter)"
                    onClicked: bar.paneState.submit()
                }
            }
        }

        // Above the editor, which would otherwise take a dropped file as
        // text; drags of anything but file URLs fall through to it.
        DropArea {
            objectName: "composerDrop"
            anchors.fill: parent
            z: 1
            keys: ["text/uri-list"]
            onDropped: (drop) => {
                if (drop.hasUrls)
                    bar.paneState.handleFileDrop(drop.urls)
                drop.accept(Qt.CopyAction)
            }
        }
    }

    Shortcut {
        objectName: "stopShortcut"
        sequence: "Ctrl+."
        enabled: bar.stoppable
        onActivated: bar.paneState.cancelRequest()
    }
}
