import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The user's own Personal Voice: whether one is in use, can be, or is
// missing, with the one action that applies.
Rectangle {
    id: card

    property SetupViewModel model
    readonly property VoiceQualityModel quality: model !== null ? model.voiceQuality : null

    objectName: "personalVoiceCard"
    implicitHeight: body.implicitHeight
    radius: 8
    // A faint wash of the surface: the texts inside keep their contrast.
    color: Surface.colours.alpha(Surface.colours.surface, 0.6)
    border.width: 1
    border.color: Surface.colours.ink(0.1)

    Column {
        id: body
        width: card.width
        padding: 8
        spacing: 6

        readonly property real innerWidth: width - leftPadding - rightPadding

        Flow {
            width: body.innerWidth
            spacing: 5

            Text {
                objectName: "personalVoiceTitle"
                text: "Your voice (Apple Personal Voice)"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Surface.colours.textPrimary
            }
            VoiceBadge { objectName: "personalVoiceFreeBadge"; text: "free"; textColour: Surface.colours.success }
            VoiceBadge {
                objectName: "personalVoiceOnDeviceBadge"
                text: "on-device"
                textColour: Surface.colours.accent
                tint: Surface.colours.blue
            }
        }

        Text {
            objectName: "personalVoiceBlurb"
            width: body.innerWidth
            text: card.quality !== null ? card.quality.personalVoiceBlurb : ""
            textFormat: Text.PlainText
            font.pixelSize: 10
            color: Surface.colours.textSecondary
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "personalVoiceStateRow"
            width: body.innerWidth
            spacing: 6

            StatusDot {
                objectName: "personalVoiceDot"
                role: card.quality !== null ? card.quality.personalVoiceDot : ""
            }
            Text {
                objectName: "personalVoiceStateText"
                Layout.fillWidth: true
                text: card.quality !== null ? card.quality.personalVoiceText : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Surface.colours[card.quality !== null ? card.quality.personalVoiceTextRole : "textSecondary"]
                wrapMode: Text.Wrap
            }
            AbstractButton {
                id: action
                objectName: "personalVoiceButton"
                readonly property bool enables: text === "Enable"
                visible: text.length > 0
                text: card.quality !== null ? card.quality.personalVoiceButton : ""
                leftPadding: 10
                rightPadding: 10
                topPadding: 3
                bottomPadding: 3
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                onClicked: {
                    if (enables)
                        card.model.enablePersonalVoice()
                    else
                        card.quality.disablePersonalVoice()
                }
                background: Rectangle {
                    radius: 5
                    color: action.enables ? Surface.colours.alpha(Surface.colours.success, 0.15)
                                          : Surface.colours.ink(0.06)
                    border.width: action.enables ? 1 : 0
                    border.color: Surface.colours.alpha(Surface.colours.success, 0.5)
                }
                contentItem: Text {
                    objectName: "personalVoiceButtonText"
                    text: action.text
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: action.enables ? Surface.colours.success : Surface.colours.textSecondary
                }
            }
        }
    }
}
