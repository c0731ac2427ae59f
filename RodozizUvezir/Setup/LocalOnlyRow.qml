import QtQuick
import QtQuick.Controls
import RodozizUvezir

// "Local only": the profile's wish that every query stay on this machine.
// Reads off without a profile, and then turning it changes nothing.
Column {
    id: row

    property SetupViewModel model

    objectName: "localOnlyRow"
    spacing: 4

    Row {
        spacing: 6

        DazerorIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "lock.fill"
            size: 11
            color: Qt.rgba(0.5, 0.8, 1.0, 1)
        }
        Switch {
            id: toggle
            objectName: "localOnlySwitch"
            anchors.verticalCenter: parent.verticalCenter
            text: "Local only"
            font.pixelSize: 12
            font.weight: Font.DemiBold
            padding: 0
            checked: row.model !== null && row.model.localOnly
            onToggled: {
                if (row.model !== null)
                    row.model.localOnly = checked
                checked = Qt.binding(() => row.model !== null && row.model.localOnly)
            }
            contentItem: Text {
                leftPadding: toggle.indicator.width + toggle.spacing
                verticalAlignment: Text.AlignVCenter
                text: toggle.text
                textFormat: Text.PlainText
                font: toggle.font
                color: Surface.colours.textPrimary
            }
        }
    }

    Text {
        width: row.width
        text: "Complex questions use a secure cloud model to keep answers accurate. Turn this on to keep every query on this machine."
        font.pixelSize: 10
        color: Surface.colours.textSecondary
        wrapMode: Text.Wrap
    }
}
