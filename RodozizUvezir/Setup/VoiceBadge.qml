import QtQuick
import RodozizUvezir

// A small word in a hue on a patch of the same hue: the text takes the
// palette's text role, the patch's outline that hue at 18 % (times
// `tintOpacity`). Its fill is fainter, over the surface colour, since no
// text role reads at 4.5:1 on an 18 % fill of its own hue.
Rectangle {
    id: badge

    property string text
    // A palette text role for the word.
    property color textColour: Surface.colours.textSecondary
    // The patch's own hue when it is not the word's (a blue patch under accent text).
    property color tint: textColour
    property real tintOpacity: 1

    implicitWidth: word.implicitWidth + 10
    implicitHeight: word.implicitHeight + 4
    radius: 4
    color: Surface.colours.surface
    border.width: 1
    border.color: Surface.colours.alpha(tint, 0.18 * tintOpacity)

    Rectangle {
        objectName: "badgeFill"
        anchors.fill: parent
        anchors.margins: parent.border.width
        radius: parent.radius - parent.border.width
        color: Surface.colours.alpha(badge.tint, 0.08 * badge.tintOpacity)
    }

    Text {
        id: word
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.DemiBold
        color: badge.textColour
    }
}
