import QtQuick
import RodozizUvezir

// A hairline across a card, in the tone's ink.
Rectangle {
    property real strength: 0.2

    height: 1
    color: Surface.colours.ink(strength)
}
