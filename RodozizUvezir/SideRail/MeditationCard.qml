import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The sheet that leaves one agent meditating on a topic. It shows while the
// rail holds a meditating agent; the topic is the rail's own text.
Popup {
    id: card

    required property LeftRailModel rail
    readonly property var agent: rail.meditateAgent
    readonly property string title: agent.title || ""
    readonly property color accent: agent.accent || Surface.colours.textSecondary

    objectName: "meditationCard"
    Surface.tone: Surface.Dark
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 380
    padding: 20
    visible: agent.id !== undefined
    onClosed: if (rail.meditateAgent.id !== undefined) rail.cancelMeditation()
    onOpened: topicField.forceActiveFocus()

    background: Rectangle {
        radius: 12
        color: Surface.colours.surfaceElevated
        border.color: Surface.colours.border
    }

    contentItem: Column {
        spacing: 14

        Row {
            spacing: 10
            AgentAvatar {
                anchors.verticalCenter: parent.verticalCenter
                agentID: card.agent.id || ""
                size: 40
                accentColor: card.accent
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                width: card.availableWidth - 50
                Text {
                    objectName: "meditationTitle"
                    width: parent.width
                    text: qsTr("Leave %1 meditating").arg(card.title)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    objectName: "meditationSubtitle"
                    width: parent.width
                    text: qsTr("Slow-burn research bakes into %1's mind. They'll brief you on it.").arg(card.title)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Surface.colours.textSecondary
                }
            }
        }

        TextField {
            id: topicField
            objectName: "meditationTopicField"
            width: card.availableWidth
            placeholderText: qsTr("Topic to meditate on…")
            text: card.rail.meditateTopic
            onTextEdited: card.rail.meditateTopic = text
            onAccepted: card.rail.beginMeditation()
        }

        Row {
            anchors.right: parent.right
            spacing: 8
            Button {
                objectName: "meditationCancelButton"
                text: qsTr("Cancel")
                onClicked: card.rail.cancelMeditation()
            }
            Button {
                objectName: "beginMeditationButton"
                text: qsTr("Begin meditation")
                highlighted: true
                enabled: card.rail.canBeginMeditation
                onClicked: card.rail.beginMeditation()
            }
        }
    }
}
