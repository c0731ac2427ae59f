import QtQuick
import QtQuick.Templates as T
import RodozizUvezir

// The second stage: how the user will use the studio. Each row, and the skip
// link, is one choice stored through the store; nothing is preselected.
Item {
    id: view
    objectName: "personaPickerView"

    // The raw value of the row under the pointer; empty for none.
    property string hovered: ""

    Surface.tone: Surface.Dark

    PersonaPickerModel {
        id: personaModel
    }

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(0.10, 0.12, 0.22, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.05, 0.06, 0.10, 1) }
        }
    }

    Rectangle {
        id: card
        objectName: "personaCard"
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 560)
        height: cardColumn.implicitHeight + 56
        radius: 18
        color: Qt.rgba(0, 0, 0, 0.55)
        border.width: 1
        border.color: Surface.colours.ink(0.10)

        Column {
            id: cardColumn
            x: 28
            y: 28
            width: parent.width - 56
            spacing: 22

            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "stepCaption"
                    text: personaModel.stepCaption
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2.5
                    color: Surface.colours.textSecondary
                }
                Text {
                    text: qsTr("How will you use Dazeror?")
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    color: Surface.colours.textPrimary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("We tune the agents + Setup to fit. You can change this anytime.")
                    font.pixelSize: 12
                    color: Surface.colours.textSecondary
                }
            }

            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: personaModel.personas
                    delegate: T.AbstractButton {
                        id: row
                        required property var modelData
                        readonly property bool lit: view.hovered === modelData.rawValue
                        objectName: "personaRow_" + modelData.rawValue
                        width: parent ? parent.width : 0
                        implicitHeight: label.implicitHeight + 24
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        onHoveredChanged: {
                            if (hovered)
                                view.hovered = modelData.rawValue
                            else if (view.hovered === modelData.rawValue)
                                view.hovered = ""
                        }
                        onClicked: personaModel.pick(modelData.rawValue)

                        background: Rectangle {
                            objectName: "rowFill"
                            radius: 10
                            color: Surface.colours.ink(row.lit ? 0.06 : 0.025)
                            border.width: 1
                            border.color: Surface.colours.ink(row.lit ? 0.20 : 0.06)
                        }
                        contentItem: Item {
                            Row {
                                id: label
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 12
                                Rectangle {
                                    objectName: "emojiCircle"
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: Surface.colours.ink(row.lit ? 0.12 : 0.06)
                                    Text {
                                        objectName: "emoji"
                                        anchors.centerIn: parent
                                        text: row.modelData.emoji
                                        textFormat: Text.PlainText
                                        font.family: "Noto Color Emoji"
                                        font.pixelSize: 28
                                    }
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    Text {
                                        objectName: "personaName"
                                        text: row.modelData.displayName
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                        color: Surface.colours.textPrimary
                                    }
                                    Text {
                                        objectName: "personaSubtitle"
                                        text: row.modelData.subtitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: 11
                                        color: Surface.colours.textSecondary
                                    }
                                }
                            }
                            DazerorIcon {
                                objectName: "chevron"
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.right"
                                size: 11
                                color: Surface.colours.textTertiary
                                opacity: row.lit ? 1 : 0.5
                            }
                        }
                    }
                }
            }

            T.AbstractButton {
                id: skipLink
                objectName: "skipLink"
                implicitWidth: skipText.implicitWidth
                implicitHeight: skipText.implicitHeight
                focusPolicy: Qt.NoFocus
                onClicked: personaModel.skip()
                contentItem: Text {
                    id: skipText
                    text: qsTr("Skip — show me everything →")
                    font.pixelSize: 11
                    color: Surface.colours.textTertiary
                }
            }
        }
    }
}
