import QtQuick
import RodozizUvezir

// The frame behind a field of the add competitor form.
Rectangle {
    property bool focused: false

    implicitHeight: 28
    radius: 6
    color: Surface.colours.ink(0.06)
    border.width: 1
    border.color: focused ? Surface.colours.accent : Surface.colours.ink(0.14)
}
