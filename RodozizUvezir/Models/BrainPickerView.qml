import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// Where one agent's brain lives: this machine's measurement, the four option
// cards and the active tier. Everything shown comes from the presenter, which
// follows the download manager.
ScrollView {
    id: picker

    property string agentID
    property BrainDownloadManager manager

    readonly property ColourGroup colours: Surface.colours
    readonly property color accentColour: colours.accent
    readonly property color primaryColour: colours.textPrimary
    readonly property color secondaryColour: colours.textSecondary
    readonly property color tertiaryColour: colours.textTertiary
    readonly property color recommendedColour: colours.warning
    readonly property color warningColour: colours.error
    readonly property color materialColour: colours.ink(0.06)

    function chipColour(role) {
        switch (role) {
        case "accent": return accentColour
        case "recommended": return recommendedColour
        case "installed": return colours.success
        case "warning": return warningColour
        default: return secondaryColour
        }
    }

    implicitWidth: 900
    implicitHeight: 600
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    BrainPickerPresenter {
        id: presenter
        objectName: "presenter"
        agentID: picker.agentID
        manager: picker.manager
    }

    ColumnLayout {
        width: picker.availableWidth
        spacing: 18

        ColumnLayout {
            Layout.margins: 22
            Layout.bottomMargin: 0
            spacing: 4
            Label {
                objectName: "title"
                text: presenter.title
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: picker.primaryColour
            }
            Label {
                objectName: "subtitle"
                text: presenter.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: picker.secondaryColour
            }
        }

        Rectangle {
            Layout.leftMargin: 22
            implicitWidth: machineRow.implicitWidth + 20
            implicitHeight: machineRow.implicitHeight + 12
            radius: height / 2
            color: picker.materialColour
            RowLayout {
                id: machineRow
                anchors.centerIn: parent
                spacing: 6
                DazerorIcon { name: "desktopcomputer"; size: 11; color: picker.secondaryColour }
                Label {
                    objectName: "machineLine"
                    text: presenter.machineLine
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.family: "monospace"
                    color: picker.secondaryColour
                }
            }
        }

        ColumnLayout {
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                objectName: "cards"
                model: presenter.cards
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "card-" + modelData.tier
                    Layout.fillWidth: true
                    implicitHeight: cardColumn.implicitHeight + 28
                    radius: 12
                    color: modelData.isActive ? picker.colours.alpha(picker.accentColour, 0.12) : picker.colours.surfaceElevated
                    border.width: modelData.isActive ? 1.5 : 0.5
                    border.color: {
                        const c = modelData.isActive ? picker.accentColour
                                : modelData.isRecommended ? picker.recommendedColour : picker.primaryColour
                        const base = modelData.isActive || modelData.isRecommended ? 1 : 0.15
                        return picker.colours.alpha(c, base * (modelData.isActive ? 0.5 : 0.2))
                    }

                    ColumnLayout {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 10

                        RowLayout {
                            spacing: 12
                            Layout.fillWidth: true
                            Label {
                                Layout.alignment: Qt.AlignTop
                                color: picker.primaryColour
                                text: card.modelData.sign
                                textFormat: Text.PlainText
                                font.pixelSize: 26
                                font.family: "Noto Color Emoji"
                            }
                            ColumnLayout {
                                spacing: 4
                                Layout.fillWidth: true
                                RowLayout {
                                    spacing: 8
                                    Label {
                                        objectName: "cardLabel-" + card.modelData.tier
                                        text: card.modelData.label
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        font.weight: Font.DemiBold
                                        color: picker.primaryColour
                                    }
                                    Repeater {
                                        model: card.modelData.chips
                                        delegate: Rectangle {
                                            required property var modelData
                                            readonly property color tone: picker.chipColour(modelData.role)
                                            implicitWidth: chipText.implicitWidth + 10
                                            implicitHeight: chipText.implicitHeight + 4
                                            radius: height / 2
                                            color: picker.colours.alpha(tone, 0.12)
                                            border.width: 0.5
                                            border.color: picker.colours.alpha(tone, 0.3)
                                            Label {
                                                id: chipText
                                                anchors.centerIn: parent
                                                text: parent.modelData.text
                                                textFormat: Text.PlainText
                                                font.pixelSize: 9
                                                font.weight: Font.DemiBold
                                                color: parent.tone
                                            }
                                        }
                                    }
                                }
                                RowLayout {
                                    spacing: 8
                                    visible: card.modelData.badges.length > 0
                                    Repeater {
                                        model: card.modelData.badges
                                        delegate: Rectangle {
                                            required property var modelData
                                            implicitWidth: badgeRow.implicitWidth + 12
                                            implicitHeight: badgeRow.implicitHeight + 4
                                            radius: height / 2
                                            color: picker.colours.alpha(picker.secondaryColour, 0.1)
                                            RowLayout {
                                                id: badgeRow
                                                anchors.centerIn: parent
                                                spacing: 3
                                                DazerorIcon { name: parent.parent.modelData.icon; size: 9; color: picker.secondaryColour }
                                                Label {
                                                    text: parent.parent.modelData.label
                                                    textFormat: Text.PlainText
                                                    font.pixelSize: 10
                                                    font.family: "monospace"
                                                    color: picker.secondaryColour
                                                }
                                            }
                                        }
                                    }
                                }
                                Label {
                                    objectName: "cardDescription-" + card.modelData.tier
                                    Layout.fillWidth: true
                                    text: card.modelData.description
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font.pixelSize: 11
                                    color: picker.secondaryColour
                                }
                            }
                        }

                        ColumnLayout {
                            visible: card.modelData.following
                            Layout.fillWidth: true
                            spacing: 4
                            ProgressBar {
                                Layout.fillWidth: true
                                from: 0
                                to: 1
                                value: card.modelData.progress
                            }
                            Label {
                                visible: text.length > 0
                                text: card.modelData.statusLine
                                textFormat: Text.PlainText
                                font.pixelSize: 10
                                font.family: "monospace"
                                color: picker.tertiaryColour
                            }
                        }

                        Label {
                            objectName: "error-" + card.modelData.tier
                            visible: text.length > 0
                            Layout.fillWidth: true
                            text: card.modelData.errorLine
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: 10
                            color: picker.colours.error
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            Item { Layout.fillWidth: true }
                            Rectangle {
                                id: button
                                objectName: "button-" + card.modelData.tier
                                enabled: card.modelData.buttonEnabled
                                implicitWidth: buttonText.implicitWidth + 24
                                implicitHeight: buttonText.implicitHeight + 10
                                radius: height / 2
                                color: picker.colours.alpha(picker.accentColour, card.modelData.isActive ? 0.15 : 0.3)
                                border.width: 0.5
                                border.color: picker.colours.alpha(picker.accentColour, 0.45)
                                opacity: enabled ? 1 : 0.5
                                Label {
                                    id: buttonText
                                    anchors.centerIn: parent
                                    text: card.modelData.buttonText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.Medium
                                    color: picker.primaryColour
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: presenter.choose(card.index)
                                }
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            Layout.bottomMargin: 22
            Layout.fillWidth: true
            implicitHeight: footerRow.implicitHeight + 24
            radius: 10
            color: picker.materialColour
            RowLayout {
                id: footerRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                DazerorIcon { name: "brain.head.profile"; size: 14; color: picker.accentColour }
                Label {
                    objectName: "footer"
                    textFormat: Text.StyledText
                    text: "Active brain · <b>" + presenter.activeTierName + "</b>"
                    font.pixelSize: 13
                    color: picker.primaryColour
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
