import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// One agent of the floating layer, made by the layer alone: a card with the
// agent's cut-out portrait (its talking head while it speaks, a soft disc of
// its accent without either) and its name beneath. It rests at its home and
// rises to the layer's hover spot, larger and glowing, while selected or
// speaking, springing between the two. Its bobbing is computed from the
// layer's clock alone.
Item {
    id: sprite

    required property string agentID
    required property string name
    required property color accent
    property bool isActive: false
    property bool isSpeaking: false
    property var placement: FloatingAgents.placement(0, 0, 0, 1)
    property real t: 0

    signal tapped()

    readonly property bool raised: isActive || isSpeaking
    readonly property alias media: media
    // 0 at rest, 1 raised; the springs carry it between them.
    property real lift: raised ? 1 : 0
    property real springResponse: 0.55
    property real springDamping: 0.74
    readonly property var motion: FloatingAgents.motion(t, placement.phase, isActive)
    readonly property var resting: FloatingAgents.measures(false)
    readonly property var risen: FloatingAgents.measures(true)
    readonly property point spot: Qt.point(placement.home.x + (placement.hover.x - placement.home.x) * lift,
                                           placement.home.y + (placement.hover.y - placement.home.y) * lift)

    function mix(rest, up) { return rest + (up - rest) * lift }
    // The flag that changed picks the spring the sprite moves with.
    function moveWith(response, damping) {
        springResponse = response
        springDamping = damping
        lift = isActive || isSpeaking ? 1 : 0
    }

    onIsActiveChanged: moveWith(0.55, 0.74)
    onIsSpeakingChanged: moveWith(0.45, 0.8)
    Behavior on lift {
        SpringAnimation {
            spring: CastSpring.spring(sprite.springResponse, sprite.springDamping)
            damping: CastSpring.damping(sprite.springResponse, sprite.springDamping)
            epsilon: 0.0005
        }
    }

    // Centred on its place, shifted by the motion.
    x: spot.x + motion.drift - width / 2
    y: spot.y + motion.bob - height / 2
    z: lift
    width: content.width
    height: content.height
    opacity: mix(resting.opacity, risen.opacity)

    FloatingSpriteMedia {
        id: media
        agentID: sprite.agentID
        isSpeaking: sprite.isSpeaking
    }

    Component.onCompleted: media.appear()

    Column {
        id: content
        spacing: 3

        Item {
            id: cardStack
            width: card.width
            height: card.height
            anchors.horizontalCenter: parent.horizontalCenter

            Shape {
                id: glow
                objectName: "spriteGlow"
                width: sprite.risen.glow.width
                height: sprite.risen.glow.height
                anchors.centerIn: parent
                anchors.verticalCenterOffset: sprite.risen.glowDrop
                anchors.alignWhenCentered: false
                visible: sprite.lift > 0.001
                opacity: sprite.lift
                layer.enabled: visible
                layer.effect: FastBlur {
                    radius: sprite.risen.glowBlur
                    transparentBorder: true
                }
                ShapePath {
                    strokeColor: "transparent"
                    fillColor: Surface.colours.alpha(sprite.accent, sprite.risen.glowOpacity)
                    PathAngleArc {
                        centerX: glow.width / 2
                        centerY: glow.height / 2
                        radiusX: glow.width / 2
                        radiusY: glow.height / 2
                        sweepAngle: 360
                    }
                }
            }

            Item {
                id: card
                objectName: "spriteCard"
                width: sprite.mix(sprite.resting.card.width, sprite.risen.card.width)
                height: sprite.mix(sprite.resting.card.height, sprite.risen.card.height)

                layer.enabled: true
                layer.effect: DropShadow {
                    objectName: "spriteShadow"
                    color: Qt.rgba(0, 0, 0, sprite.mix(sprite.resting.shadowOpacity, sprite.risen.shadowOpacity))
                    radius: sprite.mix(sprite.resting.shadowRadius, sprite.risen.shadowRadius)
                    samples: 33
                    verticalOffset: sprite.mix(sprite.resting.shadowOffset, sprite.risen.shadowOffset)
                    transparentBorder: true
                }

                Loader {
                    objectName: "spriteCardContent"
                    anchors.fill: parent
                    sourceComponent: sprite.isSpeaking && media.player ? clipCard
                                   : media.imageURL.toString().length > 0 ? portraitCard : discCard
                }
            }
        }

        Text {
            objectName: "spriteName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: sprite.name
            textFormat: Text.PlainText
            font.pixelSize: sprite.lift > 0.5 ? sprite.risen.nameSize : sprite.resting.nameSize
            font.weight: Font.DemiBold
            color: sprite.lift > 0.5 ? Surface.colours.textPrimary : Surface.colours.textSecondary
        }
    }

    TapHandler {
        gesturePolicy: TapHandler.WithinBounds
        onTapped: sprite.tapped()
    }

    Component {
        id: clipCard
        Item {
            LoopingVideoView {
                id: video
                objectName: "spriteClip"
                anchors.fill: parent
                clip: media.player
                visible: false
            }
            Rectangle {
                id: clipMask
                anchors.fill: parent
                radius: 18
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: video
                maskSource: clipMask
            }
            Rectangle {
                objectName: "spriteClipOutline"
                anchors.fill: parent
                radius: 18
                color: "transparent"
                border.color: Surface.colours.alpha(sprite.accent, 0.5)
                border.width: 1.5
            }
        }
    }

    Component {
        id: portraitCard
        Image {
            objectName: "spritePortrait"
            source: media.imageURL
            fillMode: Image.PreserveAspectFit
        }
    }

    Component {
        id: discCard
        Item {
            Rectangle {
                objectName: "spriteDisc"
                anchors.centerIn: parent
                width: parent.width
                height: width
                radius: width / 2
                color: Surface.colours.alpha(sprite.accent, 0.3)
            }
        }
    }
}
