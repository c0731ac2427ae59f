import QtQuick
import RodozizUvezir

// A small word in a hue on a patch of the same hue: the text takes the
// palette's text role, the patch that hue at 18 % (times `tintOpacity`).
Rectangle {
    id: badge

    property string text
    // A palette role for the word.
    property string role: "purple"
    // The patch's own hue when it is not the word's (a blue patch under accent text).
    property color tint: Surface.colours[role]
    property real tintOpacity: 1

    implicitWidth: word.implicitWidth + 10
    implicitHeight: word.implicitHeight + 4
    radius: 4
    color: Surface.colours.alpha(tint, 0.18 * tintOpacity)

    Text {
        id: word
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.text
        font.pixelSize: 9
        font.weight: Font.DemiBold
        color: Surface.colours[badge.role]
    }
}
