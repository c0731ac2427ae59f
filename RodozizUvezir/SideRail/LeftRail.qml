import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The side rail: the router chip, the cast with selection, hover details,
// soul editing and meditation, and today's brief topics; folded, a narrow
// sliver with counts. The host sets its width in both states, owns
// `isExpanded` and hands in every service; the adapter status alone may be
// null (no tiers, no trained adapter).
Rectangle {
    id: rail

    required property QtObject cluster
    required property QtObject chat
    required property QtObject knowledge
    required property QtObject appleAI
    required property QtObject hardware
    required property QtObject budget
    required property QtObject profileStore
    required property QtObject ollamaCatalog
    property QtObject adapterStatus: null
    property bool isExpanded: true
    // The rail's own buttons ask the host to fold or unfold it.
    signal isExpandedEdited(bool value)

    readonly property alias model: railModel
    readonly property alias modelBlock: modelBlock

    objectName: "leftRail"
    Surface.tone: Surface.Dark
    color: Surface.colours.window
    clip: true

    function setExpanded(value) {
        rail.isExpanded = value
        rail.isExpandedEdited(value)
    }

    LeftRailModel {
        id: railModel
        cluster: rail.cluster
        chat: rail.chat
        knowledge: rail.knowledge
        adapterStatus: rail.adapterStatus
        appleAI: rail.appleAI
        ollamaCatalog: rail.ollamaCatalog
    }

    Item {
        id: expandedBody
        objectName: "railExpandedBody"
        width: parent.width
        height: parent.height
        visible: opacity > 0
        opacity: rail.isExpanded ? 1 : 0
        x: rail.isExpanded ? 0 : -width
        Behavior on opacity { NumberAnimation { duration: 200 } }
        Behavior on x {
            SpringAnimation { spring: CastSpring.spring(0.32, 0.82); damping: CastSpring.damping(0.32, 0.82); epsilon: 0.5 }
        }

        Column {
            anchors.fill: parent

            RouterChip {
                width: parent.width
                rail: railModel
            }

            Item {
                width: parent.width
                height: 14 + collapseButton.height
                Text {
                    objectName: "activeAgentsHeader"
                    x: 12
                    anchors.verticalCenter: collapseButton.verticalCenter
                    text: qsTr("ACTIVE AGENTS")
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 1.5
                    color: Surface.colours.textSecondary
                }
                AbstractButton {
                    id: collapseButton
                    objectName: "collapseRailButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    y: 8
                    width: 19
                    height: 19
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Collapse rail")
                    onClicked: rail.setExpanded(false)
                    background: Rectangle {
                        radius: 6
                        color: "transparent"
                        border.width: 1
                        border.color: Qt.rgba(Surface.colours.textPrimary.r, Surface.colours.textPrimary.g,
                                              Surface.colours.textPrimary.b, 0.10)
                    }
                    contentItem: DazerorIcon { name: "chevron.left.2"; size: 11; color: Surface.colours.textSecondary }
                    padding: 4
                }
            }

            ScrollView {
                id: agentList
                objectName: "railAgentList"
                width: parent.width
                // The cast takes what it needs, up to half the rail; the
                // model lanes scroll in the rest.
                height: Math.min(agentColumn.implicitHeight + 8, Math.max(120, expandedBody.height / 2 - y))
                contentWidth: availableWidth
                // Each showing of the list asks for today's briefs once;
                // hiding it ends a request still on its way.
                readonly property bool shown: expandedBody.visible && rail.isExpanded && rail.visible
                Binding {
                    target: railModel
                    property: "listShown"
                    value: agentList.shown
                }

                Column {
                    id: agentColumn
                    x: 6
                    width: agentList.availableWidth - 12
                    spacing: 4
                    Repeater {
                        model: railModel.agentIDs
                        AgentRow {
                            required property string modelData
                            width: agentColumn.width
                            rail: railModel
                            agentID: modelData
                        }
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Surface.colours.border
                opacity: 0.3
            }

            RailModelBlock {
                id: modelBlock
                width: parent.width
                height: expandedBody.height - y
                cluster: rail.cluster
                chat: rail.chat
                hardware: rail.hardware
                budget: rail.budget
                profileStore: rail.profileStore
                ollamaCatalog: rail.ollamaCatalog
            }
        }
    }

    AbstractButton {
        id: sliver
        objectName: "railSliver"
        anchors.fill: parent
        visible: opacity > 0
        opacity: rail.isExpanded ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 200 } }
        hoverEnabled: true
        ToolTip.visible: hovered && !agentsCount.hovered && !llmCount.hovered && !activeDot.hovered
        ToolTip.text: qsTr("Expand rail")
        onClicked: rail.setExpanded(true)
        background: Item {}
        contentItem: Item {}

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            spacing: 12

            DazerorIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "chevron.right.2"
                size: 13
                color: Surface.colours.textSecondary
            }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 18; height: 1; color: Surface.colours.border; opacity: 0.4 }
            SliverCount {
                id: agentsCount
                objectName: "sliverAgents"
                icon: "person.2.fill"
                count: railModel.agentIDs.length
                tooltip: railModel.agentsTooltip
            }
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 18; height: 1; color: Surface.colours.border; opacity: 0.4 }
            SliverCount {
                id: llmCount
                objectName: "sliverLLMs"
                icon: "cpu"
                count: railModel.llmAvailableCount
                tooltip: railModel.llmsTooltip
            }
        }

        Rectangle {
            id: activeDot
            objectName: "sliverActiveDot"
            property bool hovered: dotHover.hovered
            visible: railModel.hasActiveDot
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            width: 10
            height: 10
            radius: 5
            color: railModel.activeDotColor
            HoverHandler { id: dotHover }
            ToolTip.visible: dotHover.hovered
            ToolTip.text: railModel.activeDotTooltip
        }
    }

    component SliverCount: Column {
        property string icon
        property int count
        property string tooltip
        readonly property bool hovered: countHover.hovered
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        HoverHandler { id: countHover }
        ToolTip.visible: countHover.hovered
        ToolTip.text: tooltip
        DazerorIcon { anchors.horizontalCenter: parent.horizontalCenter; name: parent.icon; size: 16; color: Surface.colours.textSecondary }
        Text {
            objectName: parent.objectName + "Count"
            anchors.horizontalCenter: parent.horizontalCenter
            text: parent.count
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Surface.colours.textPrimary
        }
    }

    // The soul editor and the meditation card, each while the rail holds its agent.
    Loader {
        objectName: "railSoulEditorLoader"
        active: railModel.soulEditingAgent.id !== undefined
        onActiveChanged: if (active) setSource("RailSoulSheet.qml", { rail: railModel })
    }

    MeditationCard {
        rail: railModel
    }
}
