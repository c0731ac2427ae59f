import QtQuick
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// A self-contained tile for one agent: a round avatar (its talking head while
// it has one, playing only while the agent speaks, else its portrait, else its
// initial on a disc of its accent), then its name, its role and a short list
// of its skills. A selected tile glows and is fully opaque. A tap on the
// avatar reports the tap, then asks the host for the agent's welcome.
Column {
    id: tile

    required property string agentID
    required property string displayName
    required property string role
    required property color accentColor
    required property var skills
    required property bool isSelected
    required property bool isSpeaking
    required property bool compact

    signal tap()
    signal welcomeRequested()

    readonly property alias tileModel: tileModel
    readonly property var measures: tileModel.measures

    spacing: measures.columnSpacing

    StandaloneAvatarTile {
        id: tileModel
        agentID: tile.agentID
        isSpeaking: tile.isSpeaking
        compact: tile.compact
        skills: tile.skills
    }

    Component.onCompleted: tileModel.appear()

    Item {
        id: avatarStack
        objectName: "tileAvatarStack"
        anchors.horizontalCenter: parent.horizontalCenter
        // As large as the glow while it shows.
        width: tile.isSelected ? tile.measures.glowDiameter : tile.measures.avatarDiameter
        height: width
        Behavior on width { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

        Rectangle {
            objectName: "tileGlow"
            anchors.centerIn: parent
            width: tile.measures.glowDiameter
            height: width
            radius: width / 2
            color: Surface.colours.alpha(tile.accentColor, 0.18)
            visible: opacity > 0
            opacity: tile.isSelected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            layer.enabled: visible
            layer.effect: FastBlur {
                radius: 8
                transparentBorder: true
            }
        }

        Item {
            id: avatar
            objectName: "tileAvatar"
            anchors.centerIn: parent
            width: tile.measures.avatarDiameter
            height: width
            opacity: tile.isSelected ? 1.0 : 0.7
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

            Loader {
                objectName: "tileAvatarContent"
                anchors.fill: parent
                sourceComponent: tileModel.player ? clipAvatar
                               : tileModel.imageURL.toString().length > 0 ? portraitAvatar : discAvatar
            }

            Rectangle {
                objectName: "tileRing"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: tile.isSelected ? 2 : 1
                border.color: tile.isSelected ? tile.accentColor : Surface.colours.alpha(Surface.colours.textPrimary, 0.12)
                Behavior on border.color { ColorAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            }
        }

        // Above the avatar's fade, in an ink that reads on the disc as drawn.
        Text {
            objectName: "tileInitial"
            anchors.centerIn: avatar
            visible: !tileModel.player && tileModel.imageURL.toString().length === 0
            // The first character as it is written, whatever its case.
            text: tile.displayName.length > 0
                  ? tile.displayName.substring(0, tile.displayName.codePointAt(0) > 0xFFFF ? 2 : 1) : ""
            textFormat: Text.PlainText
            font.pixelSize: tile.measures.initialSize
            font.weight: Font.Bold
            color: tileModel.initialInk(Surface.colours.onAccent, Surface.colours.textPrimary, tile.accentColor,
                                        avatar.opacity, Surface.colours.surface)
        }

        TapHandler {
            objectName: "tileTap"
            gesturePolicy: TapHandler.WithinBounds
            onTapped: {
                tile.tap()
                tile.welcomeRequested()
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 2

        Text {
            objectName: "tileName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.displayName
            textFormat: Text.PlainText
            font.pixelSize: tile.measures.nameSize
            font.weight: Font.DemiBold
            color: Surface.colours.textPrimary
        }
        Text {
            objectName: "tileRole"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tile.role
            textFormat: Text.PlainText
            font.pixelSize: tile.measures.roleSize
            color: Surface.colours.textSecondary
        }
    }

    Column {
        objectName: "tileSkills"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: tileModel.visibleSkills.length > 0
        topPadding: tile.measures.spaceAboveSkills
        spacing: 1

        Repeater {
            model: tileModel.visibleSkills
            delegate: Row {
                required property string modelData
                objectName: "tileSkill"
                spacing: 4

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 3
                    height: 3
                    color: Surface.colours.alpha(tile.accentColor, 0.7)
                }
                Text {
                    objectName: "tileSkillText"
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: tile.measures.skillTextSize
                    color: Surface.colours.textSecondary
                }
            }
        }
    }

    Component {
        id: clipAvatar
        Item {
            LoopingVideoView {
                id: video
                objectName: "tileClip"
                anchors.fill: parent
                clip: tileModel.player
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
        }
    }

    Component {
        id: portraitAvatar
        Item {
            Image {
                id: portrait
                objectName: "tilePortrait"
                anchors.fill: parent
                source: tileModel.imageURL
                fillMode: Image.PreserveAspectCrop
                visible: false
            }
            Rectangle {
                id: portraitMask
                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            OpacityMask {
                anchors.fill: parent
                source: portrait
                maskSource: portraitMask
            }
        }
    }

    Component {
        id: discAvatar
        Item {
            objectName: "tileDisc"
            Rectangle {
                id: discShape
                anchors.fill: parent
                radius: width / 2
                visible: false
            }
            // From the top leading edge to the bottom trailing one.
            LinearGradient {
                anchors.fill: parent
                source: discShape
                start: Qt.point(0, 0)
                end: Qt.point(width, height)
                gradient: Gradient {
                    GradientStop { position: 0; color: Surface.colours.alpha(tile.accentColor, 0.7) }
                    GradientStop { position: 1; color: tile.accentColor }
                }
            }
        }
    }
}
