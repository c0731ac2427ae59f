import QtQuick
import QtQuick.Controls
import RodozizUvezir

// A switch with its title, and a caption below. `value` is what the profile
// holds now; a turn is reported through `turned`, after which the switch
// follows `value` again, so a change that was not stored springs back.
Column {
    id: row

    property string title
    property string caption
    property bool value
    property real titleSize: 12
    property int titleWeight: Font.DemiBold
    readonly property alias toggle: toggle

    signal turned(bool on)

    spacing: 4

    Switch {
        id: toggle
        objectName: row.objectName + "Switch"
        width: row.width
        text: row.title
        font.pixelSize: row.titleSize
        font.weight: row.titleWeight
        padding: 0
        checked: row.value
        onToggled: {
            row.turned(checked)
            checked = Qt.binding(() => row.value)
        }
        contentItem: Text {
            objectName: row.objectName + "Title"
            leftPadding: toggle.indicator.width + toggle.spacing
            verticalAlignment: Text.AlignVCenter
            text: toggle.text
            textFormat: Text.PlainText
            font: toggle.font
            color: Surface.colours.textPrimary
            wrapMode: Text.Wrap
        }
    }

    Text {
        objectName: row.objectName + "Caption"
        width: row.width
        visible: text.length > 0
        text: row.caption
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: Surface.colours.textSecondary
        wrapMode: Text.Wrap
    }
}
