import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The header's interaction-mode menu: the label reads the pane's current
// mode on a tinted rounded rectangle; the menu lists the seven modes in order
// with a divider after Meeting and no check mark.
Item {
    id: modeMenu

    required property ChatPaneState paneState
    readonly property var current: paneState.currentChatMode
    readonly property alias menu: popup
    readonly property string help: "Switch interaction mode. Plan = structured plan output. Chat = conversational "
                                   + "replies with inline artifacts. Conversation = continuous voice loop, mic "
                                   + "auto-rearms after each reply."

    objectName: "modeMenu"
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    DazerorPress {
        id: label
        objectName: "modeMenuLabel"
        anchors.fill: parent
        ToolTip.visible: hovered && !popup.visible
        ToolTip.text: modeMenu.help
        ToolTip.delay: 500
        leftPadding: 9
        rightPadding: 9
        topPadding: 4
        bottomPadding: 4
        background: Rectangle {
            radius: 6
            color: Surface.colours.alpha(modeMenu.current.tint, 0.12)
            border.width: 0.5
            border.color: Surface.colours.alpha(modeMenu.current.tint, 0.30)
        }
        contentItem: Row {
            spacing: 5
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: modeMenu.current.symbol
                color: modeMenu.current.tint
                size: 10
            }
            Text {
                objectName: "modeLabelText"
                anchors.verticalCenter: parent.verticalCenter
                text: modeMenu.current.label
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                // The mode's tint marks the symbol; a tint can be too pale to read as text.
                color: Surface.colours.textPrimary
            }
            DazerorIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                color: modeMenu.current.tint
                size: 8
                opacity: 0.6
            }
        }
        onClicked: popup.visible ? popup.close() : popup.open()
    }

    Popup {
        id: popup
        objectName: "modeMenuPopup"
        y: label.height + 4
        padding: 4
        Surface.tone: Surface.Dark
        background: Rectangle {
            radius: 8
            color: Surface.colours.surfaceElevated
            border.width: 0.5
            border.color: Surface.colours.ink(0.12)
        }
        contentItem: Column {
            Repeater {
                model: modeMenu.paneState.chatModeChoices
                Column {
                    required property var modelData
                    MenuRow {
                        objectName: "modeRow-" + modelData.rawValue
                        symbol: modelData.symbol
                        title: modelData.menuTitle
                        onClicked: {
                            popup.close()
                            modeMenu.paneState.setMode(modelData.rawValue)
                        }
                    }
                    Rectangle {
                        objectName: "modeMenuDivider"
                        visible: modelData.rawValue === "meeting"
                        width: 180
                        height: visible ? 9 : 0
                        color: "transparent"
                        Rectangle {
                            anchors.centerIn: parent
                            width: parent.width - 8
                            height: 1
                            color: Surface.colours.ink(0.12)
                        }
                    }
                }
            }
        }
    }

    component MenuRow: DazerorPress {
        id: row
        property string symbol
        property string title
        width: 180
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        background: Rectangle {
            radius: 5
            color: row.hovered ? Surface.colours.ink(0.10) : "transparent"
        }
        contentItem: Row {
            spacing: 8
            DazerorIcon { anchors.verticalCenter: parent.verticalCenter; name: row.symbol; size: 12 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Surface.colours.textPrimary
            }
        }
    }
}
