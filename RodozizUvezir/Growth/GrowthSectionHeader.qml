import QtQuick
import RodozizUvezir

// A growth section's title: upper case, small, bold and spaced out.
Text {
    property string title

    text: title.toUpperCase()
    textFormat: Text.PlainText
    font.pixelSize: 10
    font.bold: true
    font.letterSpacing: 1.2
    color: Surface.colours.textTertiary
}
