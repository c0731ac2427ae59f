import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import RodozizUvezir

// The designer's starter card on the empty plane: a topic and three starters
// that each drop a clean scaffold into the chat and set the designer
// meditating on the topic. DesignerWorkflowStripState does the work.
Item {
    id: strip
    objectName: "designerWorkflowStrip"

    property alias chat: stripState.chat
    readonly property alias stripState: stripState

    implicitWidth: Math.min(460, card.implicitWidth)
    implicitHeight: card.implicitHeight

    DesignerWorkflowStripState { id: stripState }

    // The card's soft cyan shadow, 8 below it and blurred over 18: a glow
    // around a card inset by half the blur, drawn directly. A blur of the card
    // would copy it offscreen and build its shaders as it is made. Its colour
    // takes the card's own opacity, as the card's blurred shadow did.
    RectangularGlow {
        objectName: "cardShadow"
        readonly property real blur: 18
        x: card.x + blur / 2
        y: card.y + 8 + blur / 2
        width: card.width - blur
        height: card.height - blur
        glowRadius: blur
        cornerRadius: 16 - blur / 2 + glowRadius
        spread: 0
        color: Colours.dark.alpha(Colours.dark.cyan, 0.12 * 0.55)
    }

    Rectangle {
        id: cardBackground
        anchors.fill: card
        radius: 16
        color: Qt.rgba(0, 0, 0, 0.55)
        border.width: 1
        border.color: Colours.dark.alpha(Colours.dark.cyan, 0.22)
    }

    ColumnLayout {
        id: card
        width: strip.width
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            DazerorIcon { name: "sparkles"; size: 12; color: Colours.dark.cyan }
            Text {
                text: "Start something"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Colours.dark.textPrimary
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "meditationBadge"
                spacing: 4
                visible: stripState.badge !== ""
                opacity: visible ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.OutQuad } }
                DazerorIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "brain.head.profile"
                    size: 9
                    color: Colours.dark.textSecondary
                }
                Text {
                    objectName: "meditationBadgeText"
                    width: Math.min(implicitWidth, 200)
                    elide: Text.ElideRight
                    text: stripState.badge
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Colours.dark.textSecondary
                }
            }
        }

        TextField {
            id: topicField
            objectName: "topicField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: stripState.topic
            onTextChanged: if (text !== stripState.topic) stripState.topic = text
            placeholderText: stripState.placeholder
            placeholderTextColor: Colours.dark.textTertiary
            font.pixelSize: 12
            color: Colours.dark.textPrimary
            padding: 8
            background: Rectangle {
                radius: 8
                color: Qt.rgba(1, 1, 1, 0.05)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.10)
            }
            onAccepted: {
                stripState.submitTopic()
                topicField.focus = false
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 10
            Repeater {
                model: stripState.starters
                delegate: DazerorPress {
                    id: starter
                    required property var modelData
                    objectName: "starter_" + modelData.kind
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 64
                    onClicked: {
                        stripState.kick(modelData.kind)
                        topicField.focus = false
                    }
                    contentItem: Rectangle {
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.05)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.10)
                        Column {
                            anchors.centerIn: parent
                            spacing: 6
                            DazerorIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: starter.modelData.symbol
                                size: 18
                                color: Colours.dark.cyan
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: starter.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: Qt.rgba(1, 1, 1, 0.92)
                            }
                        }
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 16
            wrapMode: Text.WordWrap
            text: "Each starter drops a clean scaffold into the chat AND quietly meditates on your topic. As R&D bakes, ask Designer to refine."
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Colours.dark.textSecondary
        }
    }
}
