import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The hands-free voice control: a disc (or, with `waveform`, a pill with a
// live waveform) that shows where the voice loop stands; a tap toggles it.
Item {
    id: button

    property bool compact: false
    property color accentColor: Surface.colours.purple
    property bool waveform: false
    // Pill form only: the idle text; undefined shows the waveform alone.
    property var label: undefined
    // The loop and the voice output; unset, the studio's.
    property QtObject voiceMode: null
    property QtObject voiceOutput: null

    readonly property VoiceModeViewState look: look

    implicitWidth: waveform ? pill.implicitWidth : (compact ? 40 : 80)
    implicitHeight: waveform ? pill.implicitHeight : (compact ? 40 : 80)
    transformOrigin: Item.Center

    VoiceModeViewState {
        id: look
        objectName: "voiceModeLook"
        accentColor: button.accentColor
        compact: button.compact
    }
    Binding { target: look; property: "voiceMode"; value: button.voiceMode; when: button.voiceMode !== null }
    Binding { target: look; property: "voiceOutput"; value: button.voiceOutput; when: button.voiceOutput !== null }

    // Breathing while listening, one turn a second while routing.
    SequentialAnimation on scale {
        running: look.listening
        loops: Animation.Infinite
        NumberAnimation { from: 1.0; to: 1.1; duration: 1000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1.1; to: 1.0; duration: 1000; easing.type: Easing.InOutQuad }
        onRunningChanged: if (!running) button.scale = 1.0
    }
    RotationAnimation on rotation {
        running: look.thinking
        loops: Animation.Infinite
        from: 0
        to: 360
        duration: 1000
        onRunningChanged: if (!running) button.rotation = 0
    }

    DazerorPress {
        id: press
        objectName: "voiceModeButtonPress"
        anchors.fill: parent
        ToolTip.visible: hovered
        ToolTip.text: look.tooltip
        ToolTip.delay: 500
        contentItem: Item {
            // The fleet's metal disc, found by name as views above this
            // folder are; the plain disc stands in for a build without it.
            Loader {
                id: disc
                objectName: "voiceModeDisc"
                visible: !button.waveform
                anchors.centerIn: parent
                readonly property url metal: PartnerViews.url("MetalDisc")
                Component.onCompleted: {
                    if (metal.toString() !== "")
                        setSource(metal)
                    else
                        sourceComponent = plainDisc
                }
                Binding { target: disc.item; property: "icon"; value: look.symbol; when: disc.item !== null }
                Binding { target: disc.item; property: "size"; value: button.compact ? 40 : 80; when: disc.item !== null }
                Binding { target: disc.item; property: "tint"; value: look.tint; when: disc.item !== null }
                Binding { target: disc.item; property: "active"; value: look.active; when: disc.item !== null }
                Component {
                    id: plainDisc
                    TintedDisc {}
                }
            }
            Rectangle {
                id: pill
                visible: button.waveform
                anchors.centerIn: parent
                implicitWidth: pillRow.implicitWidth + 28
                implicitHeight: pillRow.implicitHeight + 18
                width: implicitWidth
                height: implicitHeight
                radius: height / 2
                color: Surface.colours.alpha(button.accentColor, look.pillFillOpacity)
                border.width: 1
                border.color: look.rim

                // The glow: the glow colour spread around the capsule.
                Rectangle {
                    z: -1
                    anchors.centerIn: parent
                    width: parent.width + look.glowRadius
                    height: parent.height + look.glowRadius
                    radius: height / 2
                    color: Surface.colours.alpha(look.glow, 0.35)
                    visible: look.glowRadius > 0
                }
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 10
                    VoiceWaveform {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 64
                        height: 24
                        look: look
                        active: look.active
                        intense: look.intense
                        tint: look.tint
                    }
                    Text {
                        readonly property var word: look.pillWord(button.label)
                        anchors.verticalCenter: parent.verticalCenter
                        visible: word !== undefined && word !== null
                        text: visible ? word : ""
                        textFormat: Text.PlainText
                        font.pointSize: 12.5 * 0.75
                        font.weight: Font.DemiBold
                        color: Surface.colours.textPrimary
                        opacity: 0.85
                    }
                }
            }
        }
        onClicked: look.toggle()
    }
}
