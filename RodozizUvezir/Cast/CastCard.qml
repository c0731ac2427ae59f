import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// One cast member on the onboarding cast page: portrait, name and tagline,
// three stars for the user's brain tier with the count of unlocked skills,
// the skills each unlocked or locked, and Speak (the hello: recorded, else
// said through the studio's speech output) beside a
// Chat that is shown but not yet open. The page hands it:
//     CastCard { cast: <CastPage::CastDef>; brainTier: 2 }
// A tap on the portrait plays the hello too. The card takes the width it is
// given and grows as tall as its content.
Item {
    id: card

    property var cast
    property int brainTier: 1

    readonly property alias model: cardModel
    readonly property alias hello: hello
    readonly property color cardFill: Surface.colours.ink(0.04)
    readonly property color behindRows: Qt.tint(Surface.colours.surface, cardFill)
    readonly property color lockedInk: cardModel.lockedInk(Surface.colours.textTertiary, behindRows)

    implicitWidth: 290
    implicitHeight: column.implicitHeight + 2 * 14

    CastCardModel {
        id: cardModel
        objectName: "castCardModel"
        cast: card.cast
        brainTier: card.brainTier
    }

    CastHello {
        id: hello
        objectName: "castHello"
        agentID: cardModel.agentID
        // Said in the agent's voice when no recorded hello ships.
        spokenHello: cardModel.name.length > 0 ? "Hi, I'm " + cardModel.name + "." : ""
    }

    Rectangle {
        objectName: "castCardBackground"
        anchors.fill: parent
        radius: 14
        color: card.cardFill
        border.width: 1
        border.color: Surface.colours.alpha(cardModel.accent, 0.4)
    }

    Column {
        id: column
        x: 14
        y: 14
        width: card.width - 2 * 14
        spacing: 12

        Item {
            id: portrait
            objectName: "castPortrait"
            width: parent.width
            height: 160

            readonly property bool showsImage: portraitImage.status === Image.Ready

            Item {
                id: imageFrame
                anchors.fill: parent
                visible: portrait.showsImage
                layer.enabled: visible
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: imageFrame.width
                        height: imageFrame.height
                        radius: 10
                    }
                }
                Image {
                    id: portraitImage
                    objectName: "castPortraitImage"
                    anchors.fill: parent
                    source: cardModel.portraitURL
                    cache: false
                    asynchronous: false
                    fillMode: Image.PreserveAspectCrop
                    smooth: true
                }
            }

            Item {
                objectName: "castPortraitDrawn"
                anchors.fill: parent
                visible: !portrait.showsImage

                LinearGradient {
                    anchors.fill: parent
                    start: Qt.point(0, 0)
                    end: Qt.point(width, height)
                    source: Rectangle {
                        width: portrait.width
                        height: portrait.height
                        radius: 10
                    }
                    gradient: Gradient {
                        GradientStop { position: 0; color: Surface.colours.alpha(cardModel.deepAccent, 0.7) }
                        GradientStop { position: 1; color: Surface.colours.alpha(cardModel.deepAccent, 0.95) }
                    }
                }
                Text {
                    objectName: "castPortraitInitial"
                    anchors.centerIn: parent
                    text: cardModel.initial
                    textFormat: Text.PlainText
                    font.pixelSize: 54
                    font.bold: true
                    color: Surface.colours.alpha(cardModel.onDeepAccent, 0.85)
                }
            }

            TapHandler {
                objectName: "castPortraitTap"
                onTapped: hello.speakHello()
            }
        }

        Column {
            width: parent.width
            spacing: 2
            Text {
                objectName: "castName"
                width: parent.width
                text: cardModel.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            Text {
                objectName: "castPersona"
                width: parent.width
                text: cardModel.persona
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Surface.colours.textSecondary
            }
        }

        Item {
            objectName: "castStarRow"
            width: parent.width
            height: Math.max(stars.height, countText.height)

            Row {
                id: stars
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Repeater {
                    model: cardModel.starCount
                    DazerorIcon {
                        required property int index
                        readonly property bool filled: index < cardModel.filledStars
                        objectName: "castStar"
                        name: filled ? "star.fill" : "star"
                        size: 11
                        color: filled ? cardModel.accent : Surface.colours.alpha(Surface.colours.textSecondary, 0.4)
                    }
                }
            }
            Text {
                id: countText
                objectName: "castSkillCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("%1 of %2 skills").arg(cardModel.unlockedCount).arg(cardModel.skillCount)
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: Surface.colours.textTertiary
            }
        }

        Column {
            objectName: "castSkills"
            width: parent.width
            spacing: 4
            topPadding: 4
            bottomPadding: 4

            Repeater {
                model: cardModel.skills
                Item {
                    id: skillRow
                    required property var modelData
                    readonly property bool unlocked: modelData.unlocked
                    objectName: "castSkill_" + modelData.id
                    width: parent.width
                    height: Math.max(skillIcon.height, skillLabel.height)
                    opacity: unlocked ? 1 : cardModel.lockedRowOpacity

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        DazerorIcon {
                            id: skillIcon
                            objectName: "castSkillIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            name: skillRow.unlocked ? "checkmark.circle.fill" : "lock.fill"
                            size: 11
                            color: skillRow.unlocked ? cardModel.accent : card.lockedInk
                        }
                        Text {
                            id: skillLabel
                            objectName: "castSkillLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: skillRow.modelData.label
                            textFormat: Text.PlainText
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: skillRow.unlocked ? Surface.colours.textPrimary : card.lockedInk
                        }
                    }
                    Text {
                        objectName: "castSkillStars"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !skillRow.unlocked
                        text: skillRow.modelData.stars
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        color: card.lockedInk
                    }
                }
            }
        }

        Row {
            objectName: "castActionRow"
            spacing: 8

            DazerorPress {
                id: speakButton
                objectName: "castSpeakButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !hello.isPlaying
                onClicked: hello.speakHello()
                contentItem: Rectangle {
                    implicitWidth: speakRow.implicitWidth + 2 * 12
                    implicitHeight: speakRow.implicitHeight + 2 * 7
                    radius: height / 2
                    color: cardModel.deepAccent
                    Row {
                        id: speakRow
                        anchors.centerIn: parent
                        spacing: 5
                        DazerorIcon {
                            objectName: "castSpeakIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            name: hello.isPlaying ? "speaker.wave.2.fill" : "play.fill"
                            size: 11
                            color: cardModel.onDeepAccent
                        }
                        Text {
                            objectName: "castSpeakLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: hello.isPlaying ? qsTr("Playing…") : qsTr("Speak")
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: cardModel.onDeepAccent
                        }
                    }
                }
            }

            // A disabled button takes no hover, so its place shows the help text.
            Item {
                id: chatPlace
                objectName: "castChatPlace"
                readonly property string tooltip: qsTr("Cast chat room opens after onboarding completes (v2)")
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: chatButton.implicitWidth
                implicitHeight: chatButton.implicitHeight

                HoverHandler { id: chatHover }
                ToolTip.visible: chatHover.hovered
                ToolTip.text: tooltip
                ToolTip.delay: 500

                DazerorPress {
                    id: chatButton
                    objectName: "castChatButton"
                    anchors.fill: parent
                    enabled: false
                    contentItem: Rectangle {
                        implicitWidth: chatRow.implicitWidth + 2 * 10
                        implicitHeight: chatRow.implicitHeight + 2 * 7
                        radius: height / 2
                        color: "transparent"
                        border.width: 1
                        border.color: Surface.colours.alpha(cardModel.accent, 0.45)
                        Row {
                            id: chatRow
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                objectName: "castChatLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Chat")
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: cardModel.accent
                            }
                            DazerorIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow.up.right"
                                size: 10
                                color: cardModel.accent
                            }
                        }
                    }
                }
            }
        }
    }
}
