import QtQuick
import RodozizUvezir

// A section heading of the Brain Console's right column.
Column {
    property string title
    property string subtitle

    spacing: 2

    Text {
        text: parent.title
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.Bold
        color: Surface.colours.textPrimary
    }
    Text {
        text: parent.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 9
        color: Surface.colours.textTertiary
    }
}
