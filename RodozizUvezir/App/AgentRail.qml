import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The left column of the main canvas: the "AGENTS" caption, the seven agent
// cards, and at its foot the brain orb (it opens the Brain Console) and the
// "Setup" and "Souls & training" shortcut rows. A click on a card selects the
// agent and then welcomes the user; what that means lives in `railState`.
// The cast's card and the brain views' orb are used when this build has them,
// a plain card and a plain round button otherwise.
Item {
    id: rail
    objectName: "agentRail"

    // The canvas's view state: the Brain Console flag and the shortcuts' actions.
    property QtObject canvasState: null
    property AgentRailState railState: AgentRailState {}
    // False while something covers the rail: the orb's page then stops drawing.
    property bool orbLive: true

    readonly property url cardSource: PartnerViews.has("AgentCardView") ? PartnerViews.url("AgentCardView")
                                                                        : Qt.resolvedUrl("AgentRailCard.qml")
    readonly property Component orbComponent: PartnerViews.has("AppleBrainOrb")
                                              ? Qt.createComponent(PartnerViews.url("AppleBrainOrb")) : plainOrb
    readonly property int brainConsoleEaseMs: 220

    // The orb's click, for a host without a canvas state.
    signal brainConsoleRequested()

    function openBrainConsole() {
        if (rail.canvasState)
            rail.canvasState.brainConsoleOpen = true
        rail.brainConsoleRequested()
    }

    implicitWidth: 220

    ColumnLayout {
        anchors.fill: parent
        spacing: 14

        Text {
            objectName: "railCaption"
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 18
            text: "AGENTS"
            textFormat: Text.PlainText
            font.pixelSize: 10
            font.weight: Font.DemiBold
            font.letterSpacing: 1.4
            color: Surface.colours.textTertiary
        }

        Flickable {
            id: cardScroller
            objectName: "railCards"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: cardColumn.implicitHeight + 12
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick

            Column {
                id: cardColumn
                x: 18
                y: 4
                width: cardScroller.width - 36
                spacing: 16

                Repeater {
                    model: rail.railState.agentIDs

                    Loader {
                        id: cardLoader
                        required property string modelData
                        objectName: "railCard_" + modelData
                        width: cardColumn.width
                        source: rail.cardSource

                        onLoaded: {
                            const id = cardLoader.modelData
                            const card = cardLoader.item
                            card.width = Qt.binding(() => cardLoader.width)
                            card.agentID = id
                            card.displayName = rail.railState.displayName(id)
                            card.role = rail.railState.railRole(id)
                            card.accentColor = rail.railState.accent(id)
                            card.skills = rail.railState.railSkills(id)
                        }

                        Binding {
                            target: cardLoader.item
                            when: cardLoader.status === Loader.Ready
                            property: "isSelected"
                            value: rail.railState.selectedAgent === cardLoader.modelData
                        }
                        Binding {
                            target: cardLoader.item
                            when: cardLoader.status === Loader.Ready
                            property: "interactionState"
                            // Re-read whenever the selection or the selected state moves.
                            value: {
                                rail.railState.selectedAgent
                                rail.railState.selectedState
                                return rail.railState.interactionStateName(cardLoader.modelData)
                            }
                        }
                        // Every click: select, then welcome, in that order.
                        Connections {
                            target: cardLoader.item
                            ignoreUnknownSignals: true
                            function onTap() { rail.railState.selectAgent(cardLoader.modelData) }
                            function onWelcomeRequested() { rail.railState.fireGreeting(cardLoader.modelData) }
                        }
                    }
                }
            }
        }

        Column {
            objectName: "railFoot"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 14
            spacing: 6

            Rectangle {
                width: parent.width
                height: 1
                color: Surface.colours.ink(0.45)
                opacity: 0.25
            }

            Loader {
                id: orbLoader
                objectName: "brainOrb"
                width: parent.width
                sourceComponent: rail.orbComponent
                Binding {
                    target: orbLoader.item
                    property: "live"
                    value: rail.orbLive
                    when: orbLoader.item !== null && ("live" in orbLoader.item)
                }
                Connections {
                    target: orbLoader.item
                    ignoreUnknownSignals: true
                    function onTap() { rail.openBrainConsole() }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Surface.colours.ink(0.45)
                opacity: 0.25
            }

            // The two shortcut rows, once the rail sits in a canvas. Loaded by
            // name, so a fault in them leaves only this place empty.
            Loader {
                id: shortcutsLoader
                objectName: "railShortcuts"
                width: parent.width
                function load() {
                    if (rail.canvasState)
                        setSource(Qt.resolvedUrl("RailShortcuts.qml"),
                                  { canvasState: rail.canvasState })
                    else
                        source = ""
                }
                Component.onCompleted: load()
                Connections {
                    target: rail
                    function onCanvasStateChanged() { shortcutsLoader.load() }
                }
                onLoaded: item.width = Qt.binding(() => shortcutsLoader.width)
            }
        }
    }

    // A plain round button in place of the orb.
    Component {
        id: plainOrb
        Item {
            implicitHeight: 52
            signal tap()

            AbstractButton {
                id: orbButton
                objectName: "plainBrainOrb"
                anchors.centerIn: parent
                width: 44
                height: 44
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                ToolTip.visible: hovered
                ToolTip.delay: 800
                ToolTip.text: "Open the Brain Console"
                onClicked: parent.tap()
                background: Rectangle {
                    radius: width / 2
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#5ee0f5" }
                        GradientStop { position: 1; color: "#0a84ff" }
                    }
                    opacity: orbButton.hovered ? 1 : 0.85
                }
                contentItem: Item {
                    DazerorIcon {
                        anchors.centerIn: parent
                        name: "brain"
                        size: 20
                        color: "white"
                    }
                }
            }
        }
    }
}
