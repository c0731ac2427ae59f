import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The card at the foot of the chat column, above its composer, while
// hands-free voice runs: what the loop is doing, the words being heard, the
// agent addressed, and the controls to interrupt the agent or end voice mode.
// While voice mode is off it draws nothing and takes no clicks.
Item {
    id: overlay

    readonly property VoiceModeViewState look: voiceLook
    // The height of what the card must leave free at the foot (the host's
    // composer with its "+" and mic buttons): the card sits above it.
    property real bottomInset: 0
    // What the card leaves free at its trailing side, for a handle the host
    // keeps on that edge.
    property real trailingInset: 12
    // The height the card takes above that foot while it shows, gaps
    // included, so the host can keep its own content clear of it.
    readonly property real cardRoom: cardLoader.item ? cardLoader.height + 10 : 0

    // Named apart from the button's own `look`, which would hide it inside the card.
    VoiceModeViewState {
        id: voiceLook
        objectName: "voiceOverlayLook"
    }

    // The card is made only while voice mode runs.
    Loader {
        id: cardLoader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: overlay.trailingInset
        anchors.bottomMargin: 10 + overlay.bottomInset
        height: item ? item.implicitHeight : 0
        active: voiceLook.active
        sourceComponent: card
    }

    Component {
        id: card
        Rectangle {
            objectName: "voiceOverlayCard"
            Surface.tone: Surface.Dark
            implicitHeight: row.implicitHeight + 18
            radius: 16
            color: Surface.colours.alpha(Surface.colours.surface, 0.96)
            border.width: 0.5
            border.color: Surface.colours.alpha(voiceLook.accentColor, 0.35)

            // The card's shadow: 3 points down, soft.
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 3
                anchors.bottomMargin: -3
                radius: parent.radius
                color: Surface.colours.ink(0.18)
            }

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.topMargin: 9
                anchors.bottomMargin: 9
                spacing: 12

                Item {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    VoiceModeButton {
                        objectName: "voiceOverlayButton"
                        anchors.centerIn: parent
                        compact: true
                        accentColor: voiceLook.accentColor
                        waveform: false
                        voiceMode: voiceLook.voiceMode
                        voiceOutput: voiceLook.voiceOutput
                        scale: 1.25
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    Text {
                        id: headline
                        objectName: "voiceOverlayHeadline"
                        Layout.fillWidth: true
                        text: voiceLook.headline
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "voiceOverlayDetail"
                        readonly property bool showsTranscript: voiceLook.listening && voiceLook.detailLine !== voiceLook.agentDisplay
                        Layout.fillWidth: true
                        // One line; a long transcript keeps its newest words.
                        text: voiceLook.detailLine.replace(/[\t\n\r]+/g, " ")
                        textFormat: Text.PlainText
                        font.pixelSize: showsTranscript ? 12 : 11
                        color: Surface.colours.textSecondary
                        elide: showsTranscript ? Text.ElideLeft : Text.ElideRight
                        maximumLineCount: 1
                        wrapMode: Text.NoWrap
                    }
                }

                VoiceCircleControl {
                    objectName: "voiceOverlayInterrupt"
                    visible: voiceLook.showsInterrupt
                    symbol: "hand.raised.fill"
                    tint: Surface.colours.warning
                    help: "Interrupt"
                    onClicked: voiceLook.interrupt()
                }
                VoiceCircleControl {
                    objectName: "voiceOverlayEnd"
                    symbol: "xmark"
                    tint: Surface.colours.error
                    help: "End voice"
                    onClicked: voiceLook.stop()
                }
            }
        }
    }
}
