import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// The chat's agent standing in the canvas's corner: its figure on a soft
// floor glow, gently bobbing, with a pill that says whether it is ready,
// routing or speaking. It grows and plays its clip while it speaks, a ring
// pulses around it while it works, and it slides away and springs back in
// when the agent changes. It takes no clicks; its owner says so.
Item {
    id: workspace

    property string agentID
    property bool isSpeaking: false
    property bool isWorking: false
    // The height its host leaves it. Where that is short the stage shrinks
    // (the pill keeps its size, so its text stays readable); where it would
    // have to shrink too far the figure is not shown.
    property real availableHeight: Infinity

    readonly property real stageScale: figure.stageScale(availableHeight - pill.height - column.spacing)
    readonly property alias figure: figure
    readonly property alias timeline: timeline
    readonly property real bob: figure.bob(timeline.t, figure.isSpeaking)
    readonly property real pulse: figure.pulse(timeline.t)
    readonly property color dotColour: figure.dotRole === EmbodiedAgentFigure.GreenDot
                                       ? Surface.colours.green
                                       : figure.dotRole === EmbodiedAgentFigure.AccentDot
                                         ? figure.accent
                                         : Surface.colours.alpha(Surface.colours.textSecondary, 0.45)

    visible: stageScale > 0
    implicitWidth: visible ? column.implicitWidth : 0
    implicitHeight: visible ? column.implicitHeight : 0

    EmbodiedAgentFigure {
        id: figure
        agentID: workspace.agentID
        isSpeaking: workspace.isSpeaking
        isWorking: workspace.isWorking
    }

    CastTimeline {
        id: timeline
    }

    FrameAnimation {
        running: workspace.visible
        onTriggered: timeline.tick()
    }

    Component.onCompleted: figure.appear()

    Column {
        id: column
        objectName: "embodiedColumn"
        spacing: 8
        opacity: figure.steppedOut ? 1 : 0
        transform: Translate {
            id: stepOffset
            x: figure.steppedOut ? 0 : 92
            y: figure.steppedOut ? 0 : 16
            Behavior on x { SpringAnimation { spring: CastSpring.spring(0.62, 0.78); damping: CastSpring.damping(0.62, 0.78) } }
            Behavior on y { SpringAnimation { spring: CastSpring.spring(0.62, 0.78); damping: CastSpring.damping(0.62, 0.78) } }
        }
        Behavior on opacity {
            SpringAnimation { spring: CastSpring.spring(0.62, 0.78); damping: CastSpring.damping(0.62, 0.78); epsilon: 0.005 }
        }

        Item {
            width: stage.width * workspace.stageScale
            height: stage.height * workspace.stageScale
            anchors.horizontalCenter: parent.horizontalCenter

            Item {
                id: stage
                objectName: "embodiedStage"
                // As wide as the ring and as tall as the speaking frame.
                width: 176
                height: 194
                scale: workspace.stageScale
                transformOrigin: Item.TopLeft

                // A soft capsule of the accent, drawn directly as a glow around
                // a slightly smaller capsule: it looks as the capsule blurred
                // did, without copying it offscreen and blurring it in passes.
                Item {
                    id: floorGlow
                    objectName: "embodiedFloorGlow"
                    width: 118
                    height: 30
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: -20
                    opacity: figure.glowOpacity
                    Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }

                    RectangularGlow {
                        objectName: "embodiedFloorGlowBlur"
                        readonly property real inset: 3
                        anchors.fill: parent
                        anchors.margins: inset
                        glowRadius: 6
                        spread: 0.5
                        cornerRadius: floorGlow.height / 2 - inset + glowRadius
                        color: figure.accent
                    }
                }

                // The tile and the clip are rounded rectangles: their shadow is
                // drawn directly, as a glow around the frame moved down. Only the
                // figure and the picture need the shadow of their own shape.
                readonly property bool shadowOfShape: figure.avatar === EmbodiedAgentFigure.ModelAvatar
                                                      || figure.avatar === EmbodiedAgentFigure.ImageAvatar
                RectangularGlow {
                    objectName: "embodiedAvatarShadow"
                    readonly property real verticalOffset: 10
                    visible: !stage.shadowOfShape
                    x: avatarFrame.x
                    y: avatarFrame.y + verticalOffset
                    width: avatarFrame.width
                    height: avatarFrame.height
                    glowRadius: 4
                    spread: 0.4
                    cornerRadius: 18 + glowRadius
                    color: Qt.rgba(0, 0, 0, 0.24)
                }

                Item {
                    id: avatarFrame
                    objectName: "embodiedAvatarFrame"
                    width: figure.frameSize.width
                    height: figure.frameSize.height
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: -workspace.bob
                    Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                    Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }

                    layer.enabled: stage.shadowOfShape
                    layer.effect: DropShadow {
                        objectName: "embodiedShapeShadow"
                        color: Qt.rgba(0, 0, 0, 0.24)
                        radius: 14
                        samples: 29
                        verticalOffset: 10
                        transparentBorder: true
                    }

                    Loader {
                        id: avatarLoader
                        objectName: "embodiedAvatar"
                        anchors.centerIn: parent
                        width: parent.width
                        height: parent.height
                        sourceComponent: {
                            switch (figure.avatar) {
                            case EmbodiedAgentFigure.ModelAvatar: return modelAvatar
                            case EmbodiedAgentFigure.ClipAvatar: return clipAvatar
                            case EmbodiedAgentFigure.ImageAvatar: return stillAvatar
                            default: return tileAvatar
                            }
                        }
                    }
                }

                Rectangle {
                    id: ring
                    objectName: "embodiedRing"
                    visible: figure.showsRing
                    width: 176
                    height: 176
                    radius: width / 2
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: avatarFrame.verticalCenter
                    color: "transparent"
                    border.color: Surface.colours.alpha(figure.accent, 0.45)
                    border.width: 1.4
                    scale: workspace.pulse
                }
            }
        }

        Rectangle {
            id: pill
            objectName: "embodiedPill"
            anchors.horizontalCenter: parent.horizontalCenter
            width: pillRow.implicitWidth + 20
            height: pillRow.implicitHeight + 10
            radius: height / 2
            // The platform's translucent material has no counterpart here.
            color: Surface.colours.alpha(Surface.colours.surfaceElevated, 0.86)
            border.color: Surface.colours.alpha(figure.accent, 0.2)
            border.width: 0.7

            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6

                Rectangle {
                    objectName: "embodiedDot"
                    width: 6
                    height: 6
                    radius: 3
                    anchors.verticalCenter: parent.verticalCenter
                    color: workspace.dotColour
                    Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                }
                Text {
                    objectName: "embodiedStatus"
                    text: figure.statusText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                    opacity: 0.78
                }
            }
        }
    }

    // By name: the 3-D figure's types, Qt Quick 3D among them, load only for
    // an agent that has a model.
    Component {
        id: modelAvatar
        Item {
            Loader {
                objectName: "embodiedAgent3DLoader"
                anchors.centerIn: parent
                source: PartnerViews.url("Agent3DView")
                onLoaded: {
                    item.objectName = "embodiedAgent3D"
                    item.agentID = Qt.binding(() => figure.agentID)
                    item.size = 200
                    item.isSpeaking = Qt.binding(() => figure.isSpeaking)
                    item.isWorking = Qt.binding(() => figure.isWorking)
                }
            }
        }
    }

    Component {
        id: clipAvatar
        Item {
            LoopingVideoView {
                id: video
                objectName: "embodiedClip"
                anchors.fill: parent
                clip: figure.player
                visible: false
            }
            Rectangle {
                id: roundMask
                anchors.fill: parent
                radius: 18
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: video
                maskSource: roundMask
            }
            Rectangle {
                objectName: "embodiedClipOutline"
                anchors.fill: parent
                radius: 18
                color: "transparent"
                border.color: Surface.colours.alpha(figure.accent, 0.55)
                border.width: 1.2
            }
        }
    }

    Component {
        id: stillAvatar
        Image {
            objectName: "embodiedStill"
            source: figure.imageURL
            fillMode: Image.PreserveAspectFit
        }
    }

    Component {
        id: tileAvatar
        // On the surface colour, so its letter reads whatever the canvas
        // shows beneath (the chat landing is dark).
        Rectangle {
            radius: 18
            color: Surface.colours.surface
            Rectangle {
                objectName: "embodiedTile"
                anchors.fill: parent
                radius: 18
                color: Surface.colours.alpha(figure.accent, 0.22)
            }
            Text {
                objectName: "embodiedInitial"
                anchors.centerIn: parent
                text: figure.name.length > 0 ? figure.name.charAt(0) : ""
                textFormat: Text.PlainText
                font.pixelSize: 48
                font.weight: Font.Black
                color: Surface.colours.textPrimary
            }
        }
    }
}
