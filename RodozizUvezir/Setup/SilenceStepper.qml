import QtQuick
import QtQuick.Controls
import RodozizUvezir

// The auto-submit threshold in seconds, with a step down and a step up; each
// press stores the profile's value ± 0.1 and the store keeps it in range.
Row {
    id: stepper

    property VoiceSettingsModel voice

    objectName: "silenceStepper"
    spacing: 4

    Text {
        objectName: "thresholdLabel"
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        horizontalAlignment: Text.AlignRight
        text: stepper.voice !== null ? stepper.voice.thresholdLabel : ""
        textFormat: Text.PlainText
        font.family: "monospace"
        font.pixelSize: 11
        color: Surface.colours.textPrimary
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            model: [{ name: "thresholdDown", glyph: "−", direction: -1 },
                    { name: "thresholdUp", glyph: "+", direction: 1 }]

            AbstractButton {
                id: step

                required property var modelData

                objectName: modelData.name
                width: 22
                height: 18
                enabled: stepper.voice !== null
                         && (modelData.direction > 0 ? stepper.voice.canRaiseThreshold
                                                     : stepper.voice.canLowerThreshold)
                focusPolicy: Qt.TabFocus
                onClicked: stepper.voice.stepSilenceThreshold(modelData.direction)

                background: Rectangle {
                    radius: 4
                    color: step.down ? Surface.colours.ink(0.14) : Surface.colours.ink(0.06)
                    border.width: 1
                    border.color: Surface.colours.ink(0.18)
                }
                contentItem: Text {
                    objectName: step.modelData.name + "Glyph"
                    text: step.modelData.glyph
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: step.enabled ? Surface.colours.textPrimary : Surface.colours.textTertiary
                }
            }
        }
    }
}
