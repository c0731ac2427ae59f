import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import RodozizUvezir

// The cyan Install button of a browser row and of the custom-model sheet.
Button {
    id: button

    property color tint: Qt.rgba(0.024, 0.714, 0.831, 1)

    implicitHeight: 24
    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    background: Rectangle {
        radius: 5
        color: button.enabled ? (button.down ? Qt.darker(button.tint, 1.2) : button.tint)
                              : Surface.colours.alpha(button.tint, 0.35)
    }
    contentItem: RowLayout {
        spacing: 4
        DazerorIcon { name: "arrow.down.circle.fill"; size: 11; color: Surface.colours.onAccent }
        Label { text: "Install"; color: Surface.colours.onAccent; font.pixelSize: 12; font.weight: Font.DemiBold }
    }
}
