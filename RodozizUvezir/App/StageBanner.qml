import QtQuick
import RodozizUvezir

// "🎭 ON STAGE" and one pill per agent on the chat engine's stage roster:
// the speaking agent highlighted, the consulted ones with their role. Shown
// only while the roster holds someone; it slides in from the top and leaves
// the same way when the engine empties the roster, taking no room at all.
Item {
    id: banner

    property QtObject chat: null
    // AgentAvatar when this build has it; otherwise a dot in the accent.
    property Component agentAvatar: null
    // Under the strip, for a banner laid over other content.
    property color backing: "transparent"
    readonly property color primaryText: Surface.colours.textPrimary
    readonly property color secondaryText: Surface.colours.textSecondary
    readonly property color tertiaryText: Surface.colours.textTertiary

    readonly property var roster: chat && chat.stageRoster ? chat.stageRoster : []
    readonly property bool onStage: roster.length > 0
    // Kept while the strip slides away, so its pills leave with it.
    property var shownRoster: []
    onRosterChanged: if (roster.length > 0) shownRoster = roster
    Component.onCompleted: shownRoster = roster

    implicitHeight: onStage ? strip.implicitHeight : 0
    height: implicitHeight
    visible: height > 0
    clip: true
    Behavior on implicitHeight { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

    Item {
        id: strip
        objectName: "stageStrip"
        width: banner.width
        implicitHeight: stripRow.implicitHeight + 12
        height: implicitHeight
        // Moves down from the top edge as the banner opens.
        y: banner.height - height
        opacity: banner.onStage ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 260 } }

        Rectangle {
            anchors.fill: parent
            color: banner.backing
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: Surface.colours.ink(0.06) }
                GradientStop { position: 1.0; color: Surface.colours.ink(0.02) }
            }
        }
        Rectangle {
            objectName: "stageRule"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 0.5
            color: Surface.colours.ink(0.10)
        }

        Row {
            id: stripRow
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Text {
                objectName: "stageLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: "🎭 ON STAGE"
                textFormat: Text.PlainText
                font.pixelSize: 9
                font.bold: true
                font.letterSpacing: 0.7
                color: banner.tertiaryText
            }

            Repeater {
                objectName: "stagePills"
                model: banner.shownRoster
                delegate: stagePill
            }
        }
    }

    Component {
        id: stagePill

        Rectangle {
            id: pill
            required property var modelData
            readonly property string agentID: modelData.id
            readonly property string role: modelData.role
            readonly property bool speaking: role === "speaking"
            readonly property color accent: ChatColumnText.stageAccent(agentID)
            readonly property string title: ChatColumnText.stageDisplayName(agentID)

            objectName: "stagePill_" + agentID
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            implicitWidth: pillRow.implicitWidth + 16
            implicitHeight: pillRow.implicitHeight + 6
            width: implicitWidth
            height: implicitHeight
            radius: height / 2
            color: speaking ? Surface.colours.alpha(accent, 0.16) : Surface.colours.ink(0.04)
            border.width: 0.8
            border.color: Surface.colours.alpha(accent, speaking ? 0.45 : 0.18)

            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 5

                Loader {
                    objectName: "pillAvatar"
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: banner.agentAvatar !== null ? banner.agentAvatar : accentDot
                    onLoaded: {
                        for (const [name, value] of [["agentID", pill.agentID], ["size", 18],
                                                     ["accentColor", pill.accent]]) {
                            if (name in item)
                                item[name] = value
                        }
                    }
                }
                Text {
                    objectName: "pillTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 140)
                    text: pill.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    font.weight: pill.speaking ? Font.DemiBold : Font.Medium
                    color: pill.speaking ? banner.primaryText : banner.secondaryText
                }
                Text {
                    objectName: "pillDot"
                    visible: !pill.speaking
                    anchors.verticalCenter: parent.verticalCenter
                    text: "·"
                    font.pixelSize: 11
                    color: banner.tertiaryText
                }
                Text {
                    objectName: "pillRole"
                    visible: !pill.speaking
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 80)
                    text: pill.role
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 9
                    color: banner.tertiaryText
                }
            }

            Component {
                id: accentDot
                Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 8
                        height: 8
                        radius: 4
                        color: pill.accent
                    }
                }
            }
        }
    }
}
