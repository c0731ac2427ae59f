import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The AirPlay speaker chip: where the sound goes, and a menu of the speakers
// the sound server offers, with the way back while one of them plays.
TintedChip {
    id: chip

    required property DeviceChips devices
    property int popupTone: Surface.Dark
    readonly property alias menu: popup

    visible: devices.homePodShown
    symbol: devices.homePodRouted ? "hifispeaker.fill" : "hifispeaker"
    symbolColour: devices.homePodRouted ? Surface.colours.green : Surface.colours.textSecondary
    tint: devices.homePodRouted ? Surface.colours.green : Surface.colours.textSecondary
    title: devices.homePodRouted ? "HomePod \u00b7 live" : "HomePod"
    detail: devices.homePodOutputName
    tooltip: popup.visible ? "" : "Route this computer's audio output to HomePod / Apple TV via AirPlay. Once selected, "
                                  + "music, agent F5-TTS voice, and talking-head MP4 audio all play on the speaker. "
                                  + "Mic input stays on this computer / AirPods / Meta glasses."
    onClicked: popup.visible ? popup.close() : popup.open()

    Popup {
        id: popup
        objectName: "homePodMenu"
        y: chip.height + 4
        padding: 4
        Surface.tone: chip.popupTone
        background: Rectangle {
            radius: 8
            color: Surface.colours.surfaceElevated
            border.width: 0.5
            border.color: Surface.colours.ink(0.12)
        }
        contentItem: Column {
            Repeater {
                model: chip.devices.speakerMenu
                MenuRow {
                    required property var modelData
                    objectName: "homePodSpeaker"
                    symbol: modelData.symbol
                    title: modelData.title
                    onClicked: {
                        popup.close()
                        chip.devices.chooseSpeaker(modelData.id)
                    }
                }
            }
            Item {
                objectName: "homePodMenuDivider"
                visible: chip.devices.homePodRouted
                width: 200
                height: 9
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    height: 1
                    color: Surface.colours.ink(0.12)
                }
            }
            MenuRow {
                objectName: "homePodBuiltIn"
                visible: chip.devices.homePodRouted
                symbol: "laptopcomputer"
                title: "Back to built-in speakers"
                onClicked: {
                    popup.close()
                    chip.devices.backToBuiltInSpeakers()
                }
            }
        }
    }

    component MenuRow: DazerorPress {
        id: row
        property string symbol
        property string title
        width: Math.max(200, implicitWidth)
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
                objectName: "homePodItemTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: row.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Surface.colours.textPrimary
            }
        }
    }
}
