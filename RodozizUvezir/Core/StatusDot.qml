import QtQuick
import QtQuick.Controls
import RodozizUvezir

// An 8-point status dot by colour role ("green", "red", "orange", "grey"), or
// a small spinner in its place for "spinner".
Item {
    id: dot

    property string role

    implicitWidth: 8
    implicitHeight: 8

    Rectangle {
        objectName: "statusDotFill"
        anchors.fill: parent
        radius: 4
        visible: dot.role !== "spinner"
        color: dot.role === "green" ? Surface.colours.success
             : dot.role === "red" ? Surface.colours.error
             : dot.role === "orange" ? Surface.colours.warning
             : Qt.rgba(0.5, 0.5, 0.5, 0.5)
    }

    BusyIndicator {
        objectName: "statusSpinner"
        anchors.centerIn: parent
        width: 12
        height: 12
        padding: 0
        visible: running
        running: dot.role === "spinner"
    }
}
