import QtQuick
import RodozizUvezir

// A one-pixel divider in the surface's ink; `opacity` sets its strength.
Rectangle {
    property bool vertical: false
    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    color: Surface.colours.textPrimary
}
