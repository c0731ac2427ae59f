import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// An agent's card in the rail: a tall rounded portrait (its looping clip, else
// its still, else the first character of its name on its accent), a glow and
// border and an animated overlay for what the agent is doing, then its name,
// its role line, its progress meter and its first three skills. A tap wakes
// the portrait up, then emits tap() and welcomeRequested(), in that order.
// The card keeps its own width and centres itself in the width it is given.
Item {
    id: card

    property string agentID
    property string displayName
    property string role
    property color accentColor: cardModel.neutralAccent
    property var skills: []
    property bool isSelected: false
    // "idle", "wakingUp", "listening", "thinking" or "speaking".
    property string interactionState: "idle"

    signal tap()
    signal welcomeRequested()

    readonly property real w: cardModel.cardWidth
    readonly property real h: cardModel.portraitHeight
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property int easeMs: 250

    implicitWidth: w + 24
    implicitHeight: column.implicitHeight

    AgentCardModel {
        id: cardModel
        objectName: "cardModel"
        agentID: card.agentID
        interactionState: card.interactionState
        isSelected: card.isSelected
    }

    function activate() {
        wakeUp()
        card.tap()
        card.welcomeRequested()
    }

    // The portrait springs up a little, and 0.35 s later eases back.
    function wakeUp() {
        wakeSettle.stop()
        wakeSpring.restart()
        wakeReturn.restart()
    }
    SpringAnimation {
        id: wakeSpring
        target: cardModel
        property: "wakeUpScale"
        to: 1.05
        spring: CastSpring.spring(0.18, 0.55)
        damping: CastSpring.damping(0.18, 0.55)
        epsilon: 0.0005
    }
    NumberAnimation {
        id: wakeSettle
        target: cardModel
        property: "wakeUpScale"
        to: 1.0
        duration: 180
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
    Timer {
        id: wakeReturn
        interval: 350
        onTriggered: {
            wakeSpring.stop()
            wakeSettle.start()
        }
    }

    // An offset from the card's centre as a position for an item of that size.
    function placeX(offsetX, itemWidth) { return card.w / 2 + offsetX - itemWidth / 2 }
    function placeY(offsetY, itemHeight) { return card.h / 2 + offsetY - itemHeight / 2 }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Item {
            id: portraitArea
            objectName: "portraitArea"
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.w + 24
            height: card.h + 24
            scale: cardModel.wakeUpScale

            // Taps land on the rounded portrait area only.
            containmentMask: QtObject {
                function contains(point: point): bool {
                    const r = 16
                    const x = Math.max(r - point.x, 0, point.x - (portraitArea.width - r))
                    const y = Math.max(r - point.y, 0, point.y - (portraitArea.height - r))
                    return point.x >= 0 && point.y >= 0 && point.x <= portraitArea.width
                           && point.y <= portraitArea.height && x * x + y * y <= r * r
                }
            }

            RectangularGlow {
                objectName: "cardGlow"
                anchors.centerIn: parent
                width: card.w + 18 - 14
                height: card.h + 18 - 14
                glowRadius: 14
                cornerRadius: 18 + 14
                color: card.accentColor
                visible: opacity > 0
                opacity: cardModel.glow ? cardModel.glowOpacity : 0
                Behavior on opacity { NumberAnimation { duration: card.easeMs; easing.type: Easing.InOutQuad } }
            }

            Item {
                id: cardFrame
                objectName: "cardFrame"
                anchors.centerIn: parent
                width: card.w
                height: card.h
                opacity: cardModel.cardOpacity
                Behavior on opacity { NumberAnimation { duration: card.easeMs; easing.type: Easing.InOutQuad } }

                RectangularGlow {
                    objectName: "cardShadow"
                    x: 0
                    y: 4
                    width: parent.width
                    height: parent.height
                    glowRadius: 8
                    cornerRadius: 16 + 8
                    color: Surface.colours.alpha(cardModel.shade, 0.18)
                }

                Item {
                    id: cardFace
                    objectName: "cardFace"
                    readonly property bool showsPicture: cardModel.clip !== null
                                                         || cardModel.stillURL.toString().length > 0
                    anchors.fill: parent
                    clip: true
                    // A clip or a still is cut to the rounded corners through a
                    // mask; the drawn tile has its own corners and needs none.
                    layer.enabled: showsPicture
                    layer.effect: OpacityMask {
                        maskSource: Rectangle {
                            width: cardFace.width
                            height: cardFace.height
                            radius: 16
                        }
                    }

                    // Made only for a clip: the first video view loads the media backend.
                    Loader {
                        anchors.fill: parent
                        active: cardModel.clip !== null
                        sourceComponent: LoopingVideoView {
                            objectName: "faceClip"
                            clip: cardModel.clip
                        }
                    }

                    Image {
                        objectName: "faceStill"
                        anchors.fill: parent
                        visible: cardModel.clip === null && cardModel.stillURL.toString().length > 0
                        source: cardModel.clip === null ? cardModel.stillURL : ""
                        fillMode: Image.PreserveAspectCrop
                        smooth: true
                    }

                    MonogramTile {
                        objectName: "faceMonogram"
                        anchors.fill: parent
                        visible: !cardFace.showsPicture
                        accentColor: card.accentColor
                        radius: 16

                        Text {
                            objectName: "monogram"
                            anchors.centerIn: parent
                            text: cardModel.monogram(card.displayName)
                            textFormat: Text.PlainText
                            font.pixelSize: 56
                            font.bold: true
                            color: cardModel.monogramInk(card.accentColor, Surface.colours.window)
                        }
                    }

                    // Listening: the ear badge near the top-leading corner.
                    Rectangle {
                        objectName: "listeningBadge"
                        readonly property point offset: cardModel.offsetOf("listeningBadge")
                        visible: cardModel.overlay === "listening"
                        width: 24
                        height: 24
                        radius: 12
                        x: card.placeX(offset.x, width)
                        y: card.placeY(offset.y, height)
                        scale: cardModel.pulseScale
                        color: Surface.colours.alpha(Surface.colours.surfaceElevated, 0.86)
                        border.width: 0.5
                        border.color: Surface.colours.alpha(card.accentColor, 0.4)
                        DazerorIcon {
                            anchors.centerIn: parent
                            name: "ear.fill"
                            size: 12
                            color: card.accentColor
                        }
                    }

                    // Thinking: orbiting particles, typing dots and a turning cog.
                    // Made only while shown: eight cards would otherwise hold
                    // both overlays from the window's first frame.
                    Loader {
                        objectName: "thinkingOverlay"
                        anchors.fill: parent
                        active: cardModel.overlay === "thinking"
                        visible: active
                        sourceComponent: Item {
                            Repeater {
                                model: 3
                                Rectangle {
                                    required property int index
                                    readonly property var dot: cardModel.particle(index, cardModel.particleAngle)
                                    objectName: "particle" + index
                                    width: dot.diameter
                                    height: dot.diameter
                                    radius: width / 2
                                    x: card.placeX(dot.x, width)
                                    y: card.placeY(dot.y, height)
                                    opacity: dot.opacity
                                    color: card.accentColor
                                    antialiasing: true
                                }
                            }

                            Row {
                                objectName: "typingDots"
                                readonly property point offset: cardModel.offsetOf("typingDots")
                                spacing: 3
                                x: card.placeX(offset.x, width)
                                y: card.placeY(offset.y, height)
                                Repeater {
                                    model: 3
                                    Rectangle {
                                        required property int index
                                        readonly property var dot: cardModel.typingDot(index, cardModel.typingDotsPhase)
                                        objectName: "typingDot" + index
                                        width: 4
                                        height: 4
                                        radius: 2
                                        scale: dot.scale
                                        opacity: dot.opacity
                                        color: card.accentColor
                                    }
                                }
                            }

                            Rectangle {
                                objectName: "cogBadge"
                                readonly property point offset: cardModel.offsetOf("cog")
                                width: 23
                                height: 23
                                radius: width / 2
                                x: card.placeX(offset.x, width)
                                y: card.placeY(offset.y, height)
                                color: Surface.colours.alpha(Surface.colours.surfaceElevated, 0.86)
                                border.width: 0.5
                                border.color: Surface.colours.alpha(card.accentColor, 0.3)
                                DazerorIcon {
                                    anchors.centerIn: parent
                                    name: "gearshape.fill"
                                    size: 11
                                    rotation: cardModel.cogAngle
                                    color: Surface.colours.alpha(card.accentColor, 0.85)
                                }
                            }
                        }
                    }

                    // Speaking: ripple rings, a blinking live dot and sound bars.
                    Loader {
                        objectName: "speakingOverlay"
                        anchors.fill: parent
                        active: cardModel.overlay === "speaking"
                        visible: active
                        sourceComponent: Item {
                            Repeater {
                                model: 3
                                Rectangle {
                                    required property int index
                                    readonly property var ring: cardModel.ripple(index, cardModel.pulseScale)
                                    readonly property point offset: cardModel.offsetOf("ripples")
                                    objectName: "ripple" + index
                                    width: ring.side
                                    height: ring.side
                                    radius: width / 2
                                    x: card.placeX(offset.x, width)
                                    y: card.placeY(offset.y, height)
                                    scale: ring.scale
                                    opacity: ring.opacity
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: Surface.colours.alpha(card.accentColor, ring.strokeOpacity)
                                    antialiasing: true
                                }
                            }

                            Item {
                                objectName: "liveDot"
                                readonly property var dot: cardModel.liveDot(cardModel.speakingBlink)
                                readonly property point offset: cardModel.offsetOf("liveDot")
                                width: 9
                                height: 9
                                x: card.placeX(offset.x, width)
                                y: card.placeY(offset.y, height)
                                scale: dot.scale
                                opacity: dot.opacity
                                RectangularGlow {
                                    anchors.fill: parent
                                    glowRadius: parent.dot.shadowRadius
                                    cornerRadius: 4.5 + glowRadius
                                    color: Surface.colours.alpha(card.accentColor, parent.dot.shadowOpacity)
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 4.5
                                    color: card.accentColor
                                    antialiasing: true
                                }
                            }

                            Rectangle {
                                objectName: "soundBars"
                                readonly property point offset: cardModel.offsetOf("soundBars")
                                width: bars.implicitWidth + 14
                                height: bars.implicitHeight + 10
                                radius: height / 2
                                x: card.placeX(offset.x, width)
                                y: card.placeY(offset.y, height)
                                color: Surface.colours.alpha(cardModel.shade, 0.22)
                                border.width: 0.5
                                border.color: Surface.colours.alpha(card.accentColor, 0.32)
                                Row {
                                    id: bars
                                    anchors.centerIn: parent
                                    spacing: 3
                                    Repeater {
                                        model: 4
                                        Item {
                                            required property int index
                                            objectName: "soundBar" + index
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 3
                                            height: cardModel.soundBarHeight(index, cardModel.speakingWavePhase)
                                            RectangularGlow {
                                                anchors.fill: parent
                                                glowRadius: 2
                                                cornerRadius: 1.5 + glowRadius
                                                color: Surface.colours.alpha(card.accentColor, 0.35)
                                            }
                                            Rectangle {
                                                anchors.fill: parent
                                                radius: width / 2
                                                color: Surface.colours.alpha(card.accentColor, 0.82)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "cardBorder"
                    anchors.fill: parent
                    radius: 16
                    color: "transparent"
                    border.width: cardModel.borderWidth
                    border.color: cardModel.borderInAccent
                                  ? Surface.colours.alpha(card.accentColor, cardModel.borderOpacity)
                                  : Surface.colours.alpha(card.primaryText, cardModel.borderOpacity)
                    Behavior on border.width { NumberAnimation { duration: card.easeMs; easing.type: Easing.InOutQuad } }
                    Behavior on border.color { ColorAnimation { duration: card.easeMs; easing.type: Easing.InOutQuad } }
                }
            }

            TapHandler {
                gesturePolicy: TapHandler.WithinBounds
                onTapped: card.activate()
            }
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2

            Text {
                objectName: "cardName"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, card.width)
                text: card.displayName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: card.primaryText
            }
            Text {
                objectName: "cardRole"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, card.width)
                visible: text.length > 0
                text: card.role
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 10
                color: card.secondaryText
            }
        }

        // The agent's progress meter, when this build has the growth views.
        Loader {
            id: meter
            objectName: "progressMeter"
            anchors.horizontalCenter: parent.horizontalCenter
            width: card.w + 20
            active: PartnerViews.has("AgentProgressMeter")
            source: active ? PartnerViews.url("AgentProgressMeter") : ""
            onLoaded: {
                if ("agentID" in item)
                    item.agentID = Qt.binding(() => card.agentID)
                if ("compact" in item)
                    item.compact = true
                item.width = Qt.binding(() => meter.width)
            }
        }

        Column {
            objectName: "cardSkills"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: card.skills.length > 0
            spacing: 1

            Repeater {
                model: card.skills.slice(0, 3)
                Row {
                    required property string modelData
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: 3
                        radius: 1.5
                        color: Surface.colours.alpha(card.accentColor, 0.7)
                    }
                    Text {
                        objectName: "cardSkill"
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        color: card.secondaryText
                    }
                }
            }
        }
    }
}
