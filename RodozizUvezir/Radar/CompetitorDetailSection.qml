import QtQuick
import QtQuick.Layouts
import RodozizUvezir

// A titled list of the deep-dive, one "• " row per item; hidden when empty.
ColumnLayout {
    id: section

    property string title
    property color titleColour
    property var items: []

    objectName: "section-" + title
    Layout.fillWidth: true
    visible: items.length > 0
    spacing: 3

    Text {
        objectName: "sectionTitle"
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.Black
        font.letterSpacing: 0.8
        color: section.titleColour
    }
    Repeater {
        model: section.items
        delegate: Text {
            required property string modelData
            Layout.fillWidth: true
            text: "\u2022 " + modelData
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: Surface.colours.textPrimary
        }
    }
}
