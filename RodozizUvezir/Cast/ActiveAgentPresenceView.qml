import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// A compact figure of the agent the chat engine addresses: its talking head
// or still in a 160-point circle ringed in its accent, or its initial on a
// disc of the accent. While a message is being sent a ring pulses around it
// and a caption says the agent is routing. It follows the chat engine by
// itself and takes no parameters.
Item {
    id: view

    readonly property alias presence: presence
    // The thinking ring's scale.
    property real thinkingPulse: 1.0

    implicitWidth: 160
    implicitHeight: column.implicitHeight

    ActiveAgentPresence {
        id: presence
    }

    Component.onCompleted: presence.appear()

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Item {
            id: figure
            objectName: "presenceFigure"
            width: 160
            height: 160

            Item {
                id: avatarBlock
                anchors.fill: parent

                Loader {
                    objectName: "presenceAvatar"
                    anchors.fill: parent
                    sourceComponent: presence.player ? clipAvatar
                                   : presence.imageURL.toString().length > 0 ? stillAvatar : discAvatar
                }
            }

            Rectangle {
                id: thinkingRing
                objectName: "presenceThinkingRing"
                anchors.fill: parent
                radius: width / 2
                visible: presence.isThinking
                color: "transparent"
                border.color: Surface.colours.alpha(presence.accent, 0.55)
                border.width: 2
                scale: view.thinkingPulse
                opacity: 2 - view.thinkingPulse
            }
        }

        Rectangle {
            objectName: "presenceCaption"
            anchors.horizontalCenter: parent.horizontalCenter
            width: caption.implicitWidth + 20
            height: caption.implicitHeight + 8
            radius: height / 2
            // Dark enough for light text over whatever lies behind the view.
            Surface.tone: Surface.Dark
            color: Qt.rgba(0, 0, 0, 0.7)
            visible: opacity > 0
            opacity: presence.isThinking ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }

            Text {
                id: caption
                objectName: "presenceCaptionText"
                anchors.centerIn: parent
                text: presence.routingText
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Surface.colours.textPrimary
            }
        }
    }

    // Grows from 1.0 to 1.4 times the figure while it fades, then starts
    // again; back at 1.0 once sending ends.
    NumberAnimation {
        objectName: "presencePulse"
        target: view
        property: "thinkingPulse"
        from: 1.0
        to: 1.4
        duration: 1400
        easing.type: Easing.InOutQuad
        loops: Animation.Infinite
        running: presence.isThinking
        onRunningChanged: if (!running) view.thinkingPulse = 1.0
    }

    Component {
        id: clipAvatar
        Item {
            LoopingVideoView {
                id: video
                objectName: "presenceClip"
                anchors.fill: parent
                clip: presence.player
                visible: false
            }
            Rectangle {
                id: clipMask
                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: video
                maskSource: clipMask
            }
            Rectangle {
                objectName: "presenceAccentRing"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: Surface.colours.alpha(presence.accent, 0.6)
                border.width: 2
            }
        }
    }

    Component {
        id: stillAvatar
        Item {
            Image {
                id: still
                objectName: "presenceStill"
                anchors.fill: parent
                source: presence.imageURL
                fillMode: Image.PreserveAspectCrop
                visible: false
            }
            Rectangle {
                id: stillMask
                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: still
                maskSource: stillMask
            }
            Rectangle {
                objectName: "presenceAccentRing"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: Surface.colours.alpha(presence.accent, 0.6)
                border.width: 2
            }
        }
    }

    Component {
        id: discAvatar
        Item {
            objectName: "presenceDisc"
            Rectangle {
                id: discShape
                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            // From the top leading corner to the bottom trailing one.
            LinearGradient {
                anchors.fill: parent
                source: discShape
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                gradient: Gradient {
                    GradientStop { position: 0; color: Surface.colours.alpha(presence.accent, 0.7) }
                    GradientStop { position: 1; color: presence.accent }
                }
            }
            Text {
                objectName: "presenceInitial"
                anchors.centerIn: parent
                text: presence.initial
                textFormat: Text.PlainText
                font.pixelSize: 64
                font.weight: Font.Bold
                color: Surface.colours.onAccent
            }
        }
    }
}
