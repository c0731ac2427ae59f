import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The agents with skills, the active agent first; a card's Add button, a
// click on its header row or a drag onto the canvas adds an agent step.
Rectangle {
    id: sidebar

    property QtObject registry: null
    property string activeAgent: ""
    readonly property alias model: paletteModel

    signal addAgent(string agentID)

    objectName: "skillPaletteSidebar"
    Surface.tone: Surface.Dark
    implicitWidth: 280
    color: paletteModel.backdrop

    SkillPaletteModel {
        id: paletteModel
        registry: sidebar.registry
        activeAgent: sidebar.activeAgent
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 6
            DazerorIcon { name: "person.2.badge.gearshape"; color: Surface.colours.ink(0.6); size: 13 }
            Text {
                text: qsTr("AGENTS")
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.2
                color: Surface.colours.ink(0.65)
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "agentCount"
                text: paletteModel.count
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Surface.colours.ink(0.6)
            }
        }
        WorkflowHairline { Layout.fillWidth: true; opacity: 0.08 }

        Column {
            objectName: "paletteEmptyState"
            visible: paletteModel.count === 0
            Layout.fillWidth: true
            Layout.topMargin: 40
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            spacing: 8
            DazerorIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "tray"
                color: Surface.colours.ink(0.4)
                size: 26
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("No agents with skills found")
                font.pixelSize: 12
                color: Surface.colours.ink(0.7)
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTr("Each agent's capabilities come from its soul.")
                font.pixelSize: 11
                color: Surface.colours.ink(0.55)
            }
        }
        Item {
            visible: paletteModel.count === 0
            Layout.fillHeight: true
        }

        ListView {
            objectName: "paletteList"
            visible: paletteModel.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            topMargin: 10
            bottomMargin: 12
            model: paletteModel.cards
            ScrollBar.vertical: ScrollBar {}
            header: Text {
                width: ListView.view.width - 24
                x: 12
                bottomPadding: 8
                wrapMode: Text.Wrap
                text: qsTr("Tap ＋ (or drag) an agent onto the canvas to build a workflow.")
                font.pixelSize: 11
                color: Surface.colours.ink(0.55)
            }
            delegate: SkillAgentCard {
                required property var modelData
                x: 12
                width: ListView.view.width - 24
                card: modelData
                onAddRequested: sidebar.addAgent(modelData.id)
                onToggleRequested: paletteModel.toggle(modelData.id)
            }
        }
    }

    // Later in this turn: the presenter sets the active agent once the view is made.
    Component.onCompleted: Qt.callLater(paletteModel.appear)
    onVisibleChanged: if (visible) paletteModel.appear()
}
