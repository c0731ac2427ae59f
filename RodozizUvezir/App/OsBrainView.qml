import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// O's brain: a chat with O on the left and, on the right, its live mind (one
// of two brain pages), its newest document, the bar that opens the fleet's
// brain and the activity strip. The main window shows it while `isOpen`;
// Escape and the close button clear it.
Rectangle {
    id: overlay
    objectName: "osBrainView"

    property bool isOpen: true
    // Pushed by the main window's layer: Escape is ours only while we are in front.
    property bool frontmost: true
    property bool openBrainShown: false
    readonly property alias model: brain
    readonly property Item brainPage: pageLoader.item

    function close() { isOpen = false }

    Surface.tone: Surface.Dark
    color: Qt.rgba(0.039, 0.039, 0.039, 1)
    focus: true

    OsBrainModel { id: brain }

    Component.onCompleted: brain.appeared()

    // Clicks stay in the overlay instead of reaching the canvas below.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (wheel) => wheel.accepted = true }

    Shortcut {
        sequence: "Escape"
        context: Qt.WindowShortcut
        enabled: overlay.isOpen && overlay.frontmost && !overlay.openBrainShown
        onActivated: overlay.close()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "chatColumn"
            Layout.fillHeight: true
            Layout.minimumWidth: 320
            Layout.preferredWidth: 360
            Layout.maximumWidth: 430
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    radius: 17
                    color: Surface.colours.ink(0.1)
                    Text {
                        objectName: "avatarLetter"
                        anchors.centerIn: parent
                        text: brain.avatarLetter
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        objectName: "brainName"
                        Layout.fillWidth: true
                        text: brain.brainName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                    }
                    Text {
                        text: "your on-device mind"
                        font.pointSize: 11.5 * 0.75
                        color: Surface.colours.textSecondary
                    }
                }
                RoundButton {
                    objectName: "closeButton"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    padding: 0
                    flat: true
                    focusPolicy: Qt.NoFocus
                    background: Rectangle { radius: 14; color: Surface.colours.ink(parent.hovered ? 0.14 : 0.08) }
                    contentItem: Item {
                        DazerorIcon { anchors.centerIn: parent; name: "xmark"; size: 12; color: Surface.colours.textPrimary }
                    }
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: "Close O's brain (Esc)"
                    onClicked: overlay.close()
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Surface.colours.ink(0.08) }
            ChatPane {
                objectName: "oChatPane"
                Layout.fillWidth: true
                Layout.fillHeight: true
                voicePresentation: "singleWave"
            }
        }

        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Surface.colours.ink(0.08) }

        ColumnLayout {
            objectName: "brainSection"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                id: brainArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                ColumnLayout {
                    anchors { left: parent.left; right: parent.right; top: parent.top }
                    spacing: 14

                    RowLayout {
                        Layout.leftMargin: 18
                        Layout.rightMargin: 18
                        Layout.topMargin: 6
                        ButtonGroup { id: styleGroup }
                        Row {
                            objectName: "stylePicker"
                            Layout.preferredWidth: 180
                            Repeater {
                                model: brain.styleNames
                                delegate: Button {
                                    required property int index
                                    required property string modelData
                                    objectName: "style:" + modelData
                                    width: 90
                                    height: 26
                                    checkable: true
                                    checked: brain.brainStyle === index
                                    ButtonGroup.group: styleGroup
                                    focusPolicy: Qt.NoFocus
                                    text: modelData
                                    font.pointSize: 11.5 * 0.75
                                    contentItem: Text {
                                        text: parent.text
                                        textFormat: Text.PlainText
                                        font: parent.font
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                        color: parent.checked ? Surface.colours.textPrimary : Surface.colours.textSecondary
                                    }
                                    background: Rectangle {
                                        radius: 6
                                        color: parent.checked ? Surface.colours.ink(0.16) : Surface.colours.ink(0.05)
                                        border.width: 1
                                        border.color: Surface.colours.ink(0.08)
                                    }
                                    onClicked: brain.brainStyle = index
                                }
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }

                    Loader {
                        id: pageLoader
                        objectName: "brainPage"
                        Layout.fillWidth: true
                        // Read here so the height follows a document's coming and going.
                        Layout.preferredHeight: brain.hasDocument, brain.pageHeight(brainArea.height)
                        Behavior on Layout.preferredHeight { NumberAnimation { duration: 450; easing.type: Easing.InOutQuad } }
                        // A fresh page each time the style changes.
                        sourceComponent: brain.brainStyle === OsBrainModel.Apple ? applePage : roomPage
                    }

                    ArtifactDocumentCard {
                        id: documentCard
                        objectName: "documentCard"
                        Layout.fillWidth: true
                        Layout.leftMargin: 18
                        Layout.rightMargin: 18
                        Layout.preferredHeight: brain.cardHeight(brainArea.height)
                        visible: opacity > 0
                        opacity: brain.hasDocument ? 1 : 0
                        transform: Translate { y: brain.hasDocument ? 0 : 40; Behavior on y { NumberAnimation { duration: 450; easing.type: Easing.InOutQuad } } }
                        Behavior on opacity { NumberAnimation { duration: 450; easing.type: Easing.InOutQuad } }
                        html: brain.documentHTML
                    }
                }
            }

            Button {
                id: openBrainBar
                objectName: "openBrainBar"
                Layout.fillWidth: true
                readonly property bool available: PartnerViews.has("OpenBrainView")
                enabled: available
                focusPolicy: Qt.NoFocus
                topPadding: 10
                bottomPadding: 10
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: "Open the magnificent brain — your fleet orbiting the local mind"
                background: Rectangle {
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.rgba(0.03, 0.10, 0.20, 0.92) }
                        GradientStop { position: 1; color: Qt.rgba(0.05, 0.06, 0.13, 0.92) }
                    }
                    Rectangle {
                        anchors { left: parent.left; right: parent.right; top: parent.top }
                        height: 1
                        color: Surface.colours.ink(0.08)
                    }
                }
                contentItem: Item {
                    implicitHeight: barRow.implicitHeight
                    opacity: openBrainBar.enabled ? 1 : 0.6
                    Row {
                        id: barRow
                        anchors.centerIn: parent
                        spacing: 8
                        DazerorIcon { name: "sparkles"; size: 12; color: Qt.rgba(0.62, 0.78, 0.96, 1); anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: "Open Brain"
                            font.pointSize: 12.5 * 0.75
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.4
                            color: Surface.colours.cyan
                        }
                        DazerorIcon { name: "arrow.up.forward"; size: 10; opacity: 0.7; color: Qt.rgba(0.62, 0.78, 0.96, 1); anchors.verticalCenter: parent.verticalCenter }
                    }
                }
                onClicked: overlay.openBrainShown = true
            }

            LiveActivityStrip {
                objectName: "activityStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: 64
                brainState: brain.brainStateName
                hasDocument: brain.hasDocument
                brainName: brain.brainName
            }
        }
    }

    // The fleet's brain above everything here, closing itself through its own isOpen.
    Loader {
        id: openBrainLayer
        objectName: "openBrainLayer"
        anchors.fill: parent
        z: 10
        opacity: overlay.openBrainShown ? 1 : 0
        visible: opacity > 0
        active: visible && openBrainBar.available
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        source: openBrainBar.available ? PartnerViews.url("OpenBrainView") : ""
        onLoaded: item.isOpen = Qt.binding(() => overlay.openBrainShown)
        Connections {
            target: openBrainLayer.item
            ignoreUnknownSignals: true
            function onIsOpenChanged() {
                if (openBrainLayer.item.isOpen)
                    return
                overlay.openBrainShown = false
                // Closing from inside replaced the binding; opening again must find it.
                openBrainLayer.item.isOpen = Qt.binding(() => overlay.openBrainShown)
            }
        }
    }

    Component {
        id: roomPage
        BrainRoomWebView {
            brainState: brain.brainStateName
            modelBillions: brain.modelBillions
            learnProgress: brain.learnProgress
            thoughtsJSON: brain.thoughtsJSON
        }
    }
    Component {
        id: applePage
        AppleBrainBrainView {
            thoughts: brain.thoughtsJSON
            isThinking: brain.brainState === OsBrainModel.Thinking
            isSpeaking: brain.brainState === OsBrainModel.Speaking
        }
    }
}
