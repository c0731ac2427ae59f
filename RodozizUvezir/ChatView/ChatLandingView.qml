import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import RodozizUvezir

// The welcome screen before a design conversation: a greeting, starter
// briefs, the brief field and the two ways on. It always draws dark.
Item {
    id: landing
    Surface.tone: Surface.Dark

    readonly property ChatLandingModel landingModel: landingLogic
    readonly property color primaryColour: Surface.colours.textPrimary
    readonly property color secondaryColour: Surface.colours.textSecondary
    readonly property color tertiaryColour: Surface.colours.textTertiary

    ChatLandingModel { id: landingLogic }

    Shape {
        objectName: "landingBackdrop"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: landing.width; y2: landing.height
                GradientStop { position: 0; color: "#141424" }
                GradientStop { position: 1; color: "#0A0A12" }
            }
            startX: 0; startY: 0
            PathLine { x: landing.width; y: 0 }
            PathLine { x: landing.width; y: landing.height }
            PathLine { x: 0; y: landing.height }
            PathLine { x: 0; y: 0 }
        }
    }

    ColumnLayout {
        id: content
        objectName: "landingContent"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(landing.width, 720) - 56)
        spacing: 22

        ColumnLayout {
            objectName: "landingHeader"
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "landingGreeting"
                Layout.fillWidth: true
                text: landingLogic.greeting
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.letterSpacing: 3
                color: landing.secondaryColour
                elide: Text.ElideRight
            }
            Text {
                objectName: "landingTitle"
                Layout.fillWidth: true
                text: "What are we designing today?"
                font.pixelSize: 24
                font.weight: Font.DemiBold
                color: landing.primaryColour
                wrapMode: Text.WordWrap
            }
            Text {
                objectName: "landingSubtitle"
                Layout.fillWidth: true
                text: "Type a brief or pick a starter. The Zoruviz will think it through with you before the design plane opens."
                font.pixelSize: 12
                color: landing.secondaryColour
                wrapMode: Text.WordWrap
            }
        }

        // The chips wrap onto a second line rather than run past the edge,
        // so every one shows whole.
        Item {
            objectName: "starterChips"
            Layout.fillWidth: true
            Layout.preferredHeight: chipRow.implicitHeight

            Flow {
                id: chipRow
                width: parent.width
                spacing: 8
                Repeater {
                    model: landing.landingModel.chipSeeds
                    AbstractButton {
                        objectName: "starterChip" + index
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 6
                        bottomPadding: 6
                        contentItem: Text {
                            text: modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: landing.secondaryColour
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: Surface.colours.ink(0.06)
                            border.width: 1
                            border.color: Surface.colours.ink(0.10)
                        }
                        onClicked: landing.landingModel.pickStarter(modelData)
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "landingComposer"
            Layout.fillWidth: true
            spacing: 6

            Text {
                text: "BRIEF"
                font.pixelSize: 9
                font.weight: Font.DemiBold
                font.letterSpacing: 1.5
                color: landing.tertiaryColour
            }

            // Grows with the brief from 100 to 160, scrolling beyond.
            Rectangle {
                objectName: "briefField"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(160, Math.max(100, briefEditor.contentHeight + 20))
                radius: 10
                color: Surface.colours.ink(0.04)
                border.width: 1
                border.color: Surface.colours.ink(0.10)

                ScrollView {
                    id: briefScroll
                    objectName: "briefScroll"
                    anchors.fill: parent
                    anchors.margins: 10
                    clip: true

                    TextArea {
                        id: briefEditor
                        objectName: "briefEditor"
                        text: landingLogic.draft
                        onTextChanged: if (text !== landingLogic.draft) landingLogic.draft = text
                        font.pixelSize: 13
                        color: landing.primaryColour
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        background: null
                        padding: 0
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                AbstractButton {
                    id: sendAndOpen
                    objectName: "sendAndOpenButton"
                    enabled: landingLogic.canSend
                    // On the faded fill the dark label would vanish; the light one reads.
                    readonly property color labelColour: enabled ? Surface.colours.onAccent
                                                                 : Surface.colours.textPrimary
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 7
                    bottomPadding: 7
                    contentItem: Row {
                        spacing: 6
                        DazerorIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "paperplane.fill"
                            size: 11
                            color: sendAndOpen.labelColour
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Send and open design"
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: sendAndOpen.labelColour
                        }
                    }
                    background: Rectangle {
                        radius: 8
                        color: Surface.colours.purple
                        // Only the fill fades: a faded label would be unreadable.
                        opacity: sendAndOpen.enabled ? 1 : 0.5
                    }
                    onClicked: landingLogic.sendAndOpenDesign()
                }
            }
        }

        RowLayout {
            objectName: "openPlaneRow"
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "openPlaneButton"
                contentItem: Text {
                    text: "Just open the design plane"
                    font.pixelSize: 11
                    color: landing.tertiaryColour
                }
                background: null
                onClicked: landingLogic.openPlane()
            }
        }
    }
}
