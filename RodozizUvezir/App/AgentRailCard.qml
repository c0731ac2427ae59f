import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A plain agent card for the rail, standing in while the cast's own card is
// not in this build: name, role line, skill tags, an accent bar and a
// selection ring, and a line naming what the selected agent is doing. A click
// plays the wake-up pulse, then emits tap() and welcomeRequested(), in that
// order, as the cast's card does.
Rectangle {
    id: card

    property string agentID
    property string displayName
    property string role
    property color accentColor: Surface.colours.textSecondary
    property var skills: []
    property bool isSelected: false
    // "idle", "wakingUp", "listening", "thinking" or "speaking".
    property string interactionState: "idle"

    signal tap()
    signal welcomeRequested()

    readonly property string stateText: {
        switch (card.interactionState) {
        case "listening": return "listening…"
        case "thinking": return "thinking…"
        case "speaking": return "speaking…"
        case "wakingUp": return "waking up…"
        default: return ""
        }
    }

    implicitWidth: 184
    implicitHeight: content.implicitHeight + 20
    radius: 12
    color: card.isSelected ? Surface.colours.alpha(accentColor, 0.10)
                           : Surface.colours.alpha(Surface.colours.textSecondary, hover.hovered ? 0.10 : 0.05)
    border.width: card.isSelected ? 2 : 1
    border.color: card.isSelected ? accentColor : Surface.colours.alpha(Surface.colours.textSecondary, 0.18)

    // Runs the click's steps in order; the pulse only decorates it.
    function activate() {
        wake.restart()
        card.tap()
        card.welcomeRequested()
    }

    Rectangle {
        objectName: "accentBar"
        x: 6
        width: 3
        radius: 1.5
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height - 20
        color: card.accentColor
    }

    Rectangle {
        id: glow
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.width: 3
        border.color: card.accentColor
        opacity: 0
    }

    SequentialAnimation {
        id: wake
        NumberAnimation { target: glow; property: "opacity"; to: 0.9; duration: 90 }
        NumberAnimation { target: glow; property: "opacity"; to: 0; duration: 260; easing.type: Easing.OutQuad }
    }

    Column {
        id: content
        x: 16
        y: 10
        width: parent.width - 26
        spacing: 4

        Text {
            objectName: "cardName"
            width: parent.width
            text: card.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Surface.colours.textPrimary
        }

        Text {
            objectName: "cardRole"
            width: parent.width
            visible: text.length > 0
            text: card.role
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Surface.colours.textSecondary
        }

        Flow {
            objectName: "cardSkills"
            width: parent.width
            spacing: 4
            visible: card.skills.length > 0

            Repeater {
                model: card.skills
                Rectangle {
                    required property string modelData
                    width: tag.implicitWidth + 10
                    height: tag.implicitHeight + 4
                    radius: height / 2
                    color: Surface.colours.alpha(card.accentColor, 0.14)
                    Text {
                        id: tag
                        anchors.centerIn: parent
                        text: parent.modelData
                        textFormat: Text.PlainText
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        color: Surface.colours.textSecondary
                    }
                }
            }
        }

        Text {
            objectName: "cardState"
            width: parent.width
            visible: text.length > 0
            text: card.stateText
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.Medium
            // An agent's accent can be too pale to read as text; its bar carries the colour.
            color: Surface.colours.textSecondary
        }
    }

    HoverHandler { id: hover }

    TapHandler {
        gesturePolicy: TapHandler.WithinBounds
        onTapped: card.activate()
    }
}
